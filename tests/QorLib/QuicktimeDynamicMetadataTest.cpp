// Per-frame camera state of camera QuickTime clips: family, version, template and the four layouts.
#include "ErrorCapture.h"
#include "Input/QuicktimeAdmdRecord.h"
#include "Input/QuicktimeMetadataConverter.h"
#include "QtAtomBytes.h"

#include <gtest/gtest.h>

using namespace QorLib;
using namespace QorLib::Input;
using Converter = QorLib::Input::QuicktimeMetadataConverter;

namespace {

// The cast to unsigned keeps the two's complement bits, so a negative value survives the trip: -3
// is stored as FF FF FF FD and is read back as -3 because the type says signed.
QtDataAtomPayload int32(std::int32_t value) {
    return {QtDataType::SignedIntBE, 0, kbtest::qt::be32(static_cast<std::uint32_t>(value))};
}

// A raw record of 256 zero bytes whose setters write big-endian numbers at absolute byte offsets
// and return the record, so that calls can be chained. Whatever a test does not set reads as zero,
// and several expectations below depend on that. The setters do not check the range: the last byte
// written must lie inside the buffer.
struct Record {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(256, 0);
    Record& u32(std::size_t pos, std::uint32_t v) {
        // The shifts run 24, 16, 8, 0, so the highest byte comes first: 1500 (0x5DC) is stored as
        // 00 00 05 DC.
        for (int i = 0; i < 4; ++i)
            bytes[pos + i] = std::uint8_t(v >> (24 - 8 * i));
        return *this;
    }
    Record& u16(std::size_t pos, std::uint16_t v) {
        bytes[pos] = std::uint8_t(v >> 8);
        bytes[pos + 1] = std::uint8_t(v);
        return *this;
    }
};

// Runs the per-frame steps the reader runs: layout by family and version, then its converter.
DynamicMetadata convert(const Record& record, bool family, std::int32_t version, bool imperial,
                        const DynamicMetadata& templ = {}) {
    // Work starts from a copy of the template, so fields that the converter leaves alone keep the
    // template's value and the caller's template stays unchanged.
    DynamicMetadata target = templ;
    const AdmdRecord layout = parseAdmdAtom(record.bytes, family, version);
    // The layout type held by the variant picks the converter at compile time. The last branch
    // takes whatever is not one of the three named types, so an alternative added to the variant
    // would end up in the Talora conversion unless it gets a branch of its own.
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, t_admd_atom>)
                Converter::convertDynamicMetadataStandard(r, target, imperial);
            else if constexpr (std::is_same_v<T, t_admd_atom_new_lnk>)
                Converter::convertDynamicMetadataNewLnk(r, target, imperial);
            else if constexpr (std::is_same_v<T, t_admd_atom_v3>)
                Converter::convertDynamicMetadataV3(r, target, imperial);
            else
                Converter::convertDynamicMetadataTalora(r, target, imperial);
        },
        layout);
    return target;
}

// The family test is case-sensitive. The version depends on the family flag as well as on the
// stored number, so each case names both.
TEST(QuicktimeDynamicMetadataTest, FamilyAndVersion) {
    EXPECT_FALSE(Converter::isTaloraFamily("ZORV CORVEN Nuro KW"));
    EXPECT_TRUE(Converter::isTaloraFamily("ZORV Talora"));
    EXPECT_FALSE(Converter::isTaloraFamily("zorv talora"));

    struct Case {
        std::optional<std::int32_t> item;
        bool family;
        std::int32_t version;
    };
    // Without the family flag, 2 and 3 are returned as stored. With it, 65536 and 3 both become 1
    // while 7 stays 7. A missing item gives 1 either way.
    const Case cases[] = {{std::nullopt, false, 1}, {2, false, 2}, {3, false, 3},
                          {65536, true, 1},         {3, true, 1},  {7, true, 7},
                          {std::nullopt, true, 1}};
    for (const Case& c : cases) {
        QtMetadataMap map;
        if (c.item)
            map["com.zorv.camera.DynamicMetadataVersion"] = int32(*c.item);
        EXPECT_EQ(Converter::parseMetadataVersion(map, c.family), c.version);
        // Reading the version also takes its item out of the map, so nothing is left for later
        // steps.
        EXPECT_TRUE(map.empty());
    }
    // 0 and 4 lie just outside the accepted range 1 to 3. 65536 is refused here although the same
    // number is accepted when the family flag is set.
    for (std::int32_t bad : {0, 4, 65536}) {
        QtMetadataMap map{{"com.zorv.camera.DynamicMetadataVersion", int32(bad)}};
        const ErrorValue e = Testing::catchError([&] { Converter::parseMetadataVersion(map, false); });
        EXPECT_EQ(std::string(e.msg()), "Quicktime reader: unexpected dynamic metadata version");
    }
}

TEST(QuicktimeDynamicMetadataTest, RecordSizeAndLayoutChoice) {
    Record longer;
    // Only the 44 added bytes become 0xff, the first 256 stay zero. Byte 255 of the parsed record
    // must therefore be 0, which shows that the surplus is ignored and the record is taken from
    // the front.
    longer.bytes.resize(300, 0xff);
    EXPECT_TRUE(std::holds_alternative<t_admd_atom_v3>(parseAdmdAtom(longer.bytes, false, 3)));
    // The family flag outranks the version: version 2 gives the Talora layout here, but
    // t_admd_atom_new_lnk without the flag.
    EXPECT_TRUE(std::holds_alternative<t_admd_atom_talora>(parseAdmdAtom(longer.bytes, true, 2)));
    EXPECT_EQ(std::get<t_admd_atom>(parseAdmdAtom(longer.bytes, false, 1)).raw[255], 0);

    Record shortRecord;
    // One byte less than the 256 a layout needs. The message names the layout, so the same version
    // 2 must report a different name for each family flag.
    shortRecord.bytes.resize(255);
    const std::pair<bool, const char*> names[] = {{false, "t_admd_atom_new_lnk"},
                                                  {true, "t_admd_atom_talora"}};
    for (const auto& [family, name] : names) {
        const ErrorValue e = Testing::catchError([&] { parseAdmdAtom(shortRecord.bytes, family, 2); });
        EXPECT_EQ(e.errorCode(), ErrorCode::QUICKTIME_ERROR);
        EXPECT_EQ(std::string(e.msg()), std::string("Metadata buffer too small for ") + name);
    }
    // The buffer is long enough, so the unknown version is the only possible cause of the error.
    const ErrorValue e = Testing::catchError([&] { parseAdmdAtom(longer.bytes, false, 4); });
    EXPECT_EQ(std::string(e.msg()), "Quicktime reader: invalid metadata version 4");
}

TEST(QuicktimeDynamicMetadataTest, VersionLayouts) {
    Record v1;
    // Version 1 keeps the lens values at 180, 184 and 188, the position from 208 and the pan at
    // 220. A zero at 188 means that there is no iris value.
    v1.u32(180, 1500).u32(184, 35000).u32(188, 0).u32(208, 1).u32(212, 2).u32(216, 3).u32(220, 0xFFFFFFFF);
    const auto one = convert(v1, false, 1, false);
    EXPECT_EQ(one.lensState.lensFocusDistanceMetric, 1500);
    EXPECT_EQ(one.lensState.lensFocalLength, 35000);
    EXPECT_FALSE(one.lensState.lensIris.has_value());
    ASSERT_TRUE(one.positional.position.has_value());
    EXPECT_EQ(one.positional.position->posZCoordinate, 3.0);
    EXPECT_EQ(one.positional.orientation->pan, 4294967295.0); // numeric value, not reinterpreted bits
    // Nothing was written for the tilt, so its bytes are zero. For an angle zero is a real value,
    // unlike the zero iris above, which counts as absent.
    EXPECT_EQ(one.positional.orientation->tilt, 0.0);

    Record v2;
    // Versions 2 and 3 start the lens values at 164 and follow them with 16-bit encoder values.
    // The word at 184 is left out on purpose: it stays zero, and the iris scale encoder is
    // expected to have no value.
    v2.u32(164, 0)
        .u32(168, 50000)
        .u32(172, 2800)
        .u16(176, 11)
        .u16(178, 12)
        .u16(180, 13)
        .u16(182, 14)
        .u16(186, 16);
    // Both versions must read the same bytes to the same lens values, although they are parsed
    // into different types.
    for (std::int32_t version : {2, 3}) {
        const auto lens = convert(v2, false, version, true).lensState;
        // A zero focus distance means none, so neither unit is filled, even though the imperial
        // flag is set.
        EXPECT_FALSE(lens.lensFocusDistanceMetric.has_value());
        EXPECT_FALSE(lens.lensFocusDistanceImperial.has_value());
        EXPECT_EQ(lens.lensFocalLength, 50000);
        EXPECT_EQ(lens.lensIris, 2800);
        EXPECT_EQ(lens.lensScaleRawEncoderValueFocus, 11);
        EXPECT_EQ(lens.lensMotorRawEncoderValueFocus, 12);
        EXPECT_EQ(lens.lensScaleRawEncoderValueFL, 13);
        EXPECT_EQ(lens.lensMotorRawEncoderValueFL, 14);
        EXPECT_FALSE(lens.lensScaleRawEncoderValueIris.has_value());
        EXPECT_EQ(lens.lensMotorRawEncoderValueIris, 16);
    }
    // The stored number is not converted between units. The flag only decides which field receives
    // it, so 900 turns up unchanged as imperial or as metric.
    v2.u32(164, 900);
    EXPECT_EQ(convert(v2, false, 2, true).lensState.lensFocusDistanceImperial, 900);
    EXPECT_EQ(convert(v2, false, 2, false).lensState.lensFocusDistanceMetric, 900);
}

TEST(QuicktimeDynamicMetadataTest, FamilyLayout) {
    Record r;
    // The family layout shares offsets with version 2 but not their meaning: 176 holds the motor
    // value and 178 the scale value, the reverse of the order above. All ones is -1 when read as
    // signed and stands for a missing value.
    r.u32(164, 0)
        .u32(168, 0)
        .u32(172, 0xFFFFFFFF)
        .u16(176, 21)
        .u16(178, 22)
        .u32(224, 0xFFFFFFFF)
        .u32(228, 90);
    const auto out = convert(r, true, 1, false);
    EXPECT_EQ(out.lensState.lensFocusDistanceMetric, 0); // only -1 means none here
    EXPECT_FALSE(out.lensState.lensFocalLength.has_value());
    EXPECT_FALSE(out.lensState.lensIris.has_value());
    EXPECT_EQ(out.lensState.lensMotorRawEncoderValueFocus, 21);
    EXPECT_EQ(out.lensState.lensScaleRawEncoderValueFocus, 22);
    // One usable angle is enough for an orientation to exist. The other angles are then left empty
    // one by one instead of being set to zero.
    ASSERT_TRUE(out.positional.orientation.has_value());
    EXPECT_FALSE(out.positional.orientation->tilt.has_value());
    EXPECT_FALSE(out.positional.orientation->pan.has_value());
    EXPECT_EQ(out.positional.orientation->roll, 90.0);
    EXPECT_FALSE(out.positional.position.has_value());
    r.u32(164, 0xFFFFFFFE);
    EXPECT_EQ(convert(r, true, 1, false).lensState.lensFocusDistanceMetric, -2); // signed
}

TEST(QuicktimeDynamicMetadataTest, Template) {
    // Items are scaled integers: 1200 is a density of 1.2, 25000 a rate of 25 and 1800 an angle of
    // 180 degrees. The exposure time follows from the last two: 180/360 of 1/25 second is 1/50.
    QtMetadataMap map{{"com.zorv.camera.NdFilterDensity", int32(1200)},
                      {"com.zorv.camera.NdFilterType", int32(2)},
                      {"com.zorv.camera.WhiteBalanceKelvin", int32(5600)},
                      {"com.zorv.camera.WhiteBalanceTintCc", int32(-3)},
                      {"com.zorv.camera.SensorFps", int32(25000)},
                      {"com.zorv.camera.ShutterAngle", int32(1800)}};
    const auto templ = Converter::createDynamicMetadataTemplate(map);
    // The density goes through a float before it is widened. Comparing with the double literal 1.2
    // would fail, because 1.2f is slightly larger than 1.2.
    EXPECT_EQ(templ.filter->ndFilterDensity, double(1.2f));
    EXPECT_EQ(templ.filter->ndFilterIndex, 2);
    EXPECT_EQ(templ.whiteBalance->colorTemperature, 5600);
    EXPECT_EQ(templ.whiteBalance->whiteBalanceTint, -3.0);
    EXPECT_EQ(templ.sensorState->sensorSampleRate, "25/1");
    EXPECT_EQ(templ.sensorState->exposureTime, "1/50");
    EXPECT_TRUE(map.empty());

    // The rate is 23976/1000 reduced by 8, which gives 2997/125. It is not rounded to the nearby
    // 24000/1001.
    QtMetadataMap ntsc{{"com.zorv.camera.SensorFps", int32(23976)}};
    EXPECT_EQ(Converter::createDynamicMetadataTemplate(ntsc).sensorState->sensorSampleRate, "2997/125");

    // An angle alone gives no exposure time. Its item then stays in the map, so a caller can still
    // see that it was not used.
    QtMetadataMap noFps{{"com.zorv.camera.ShutterAngle", int32(1800)}};
    const auto bare = Converter::createDynamicMetadataTemplate(noFps);
    EXPECT_EQ(bare.sensorState->exposureTime, "");
    EXPECT_TRUE(noFps.contains("com.zorv.camera.ShutterAngle"));

    // The exposure time divides by the rate, so a zero rate has to be refused before the division.
    QtMetadataMap zeroFps{{"com.zorv.camera.SensorFps", int32(0)},
                          {"com.zorv.camera.ShutterAngle", int32(1800)}};
    EXPECT_EQ(Testing::catchError([&] { Converter::createDynamicMetadataTemplate(zeroFps); }).errorCode(),
              ErrorCode::INVALID_VALUE);
    // A rate whose product overflows 32 bits is refused instead of giving a wrapped exposure time.
    QtMetadataMap hugeFps{{"com.zorv.camera.SensorFps", int32(200'000'000)},
                          {"com.zorv.camera.ShutterAngle", int32(1800)}};
    // The rate itself fits into 32 bits, so reading the item succeeds and the refusal has to come
    // from the arithmetic after it.
    EXPECT_EQ(Testing::catchError([&] { Converter::createDynamicMetadataTemplate(hugeFps); }).errorCode(),
              ErrorCode::INVALID_VALUE);

    // The converters write into a copy; a template value the record does not touch survives.
    Record r;
    // Offset 184 is the focal length in version 1. The record has no say in the exposure time, so
    // the template's value has to come through.
    r.u32(184, 50);
    EXPECT_EQ(convert(r, false, 1, false, templ).sensorState->exposureTime, "1/50");
}

} // namespace
