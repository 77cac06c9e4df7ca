// Raw frame-file header and look-LUT block to a clip's static metadata.
#include <gtest/gtest.h>

#include "../ErrorCapture.h"
#include "Metadata/EnumText.h"
#include "Metadata/Sdk/StaticV3Converter.h"
#include "RawHeaderFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace QorLib;
using namespace QorLib::Testing;
using ZorvRawMeta::ZorvFileHeaderV3;

namespace {

// Raw v3 headers, an HDE type, an optional look-LUT block and a frame count are turned into static
// metadata, and the result is checked field by field. Each test starts from validRawHeader() and
// overwrites the words it needs at their byte offsets. Most then go through convert(), which
// plants a stale UMID in the model first, so that a converter that merged into its output would be
// noticed. Failures are caught with catchError(); where warnings matter, a LogRecorder has to be
// created before the conversion it observes.
StaticMetadata convert(const ZorvFileHeaderV3& h, std::uint8_t hde = 0, ByteSpan lut = {},
                       std::uint64_t frames = 10) {
    StaticMetadata m;
    m.clipInfo.clipUMID = "stale"; // the output is replaced as a whole
    StaticV3Converter::toStaticMetadata(h, hde, lut, frames, m);
    return m;
}

} // namespace

TEST(StaticV3ConverterTest, UnsetFieldsGiveTheirDefaults) {
    LogRecorder log;
    const StaticMetadata m = convert(validRawHeader(), 0, {}, 42);
    const auto& sets = m.descriptiveMetadataSets;
    ASSERT_TRUE(sets.cameraDevice && sets.slateInfo && sets.lensDevice && sets.recordingMedium);
    // An unset serial number reads "-", while the unset model is an empty string.
    EXPECT_EQ(*sets.cameraDevice, (Camera::CameraDevice{"", "-", {}, {}, {}}));
    Clip::SlateInfo slate;
    // A missing camera letter falls back to "A". Everything else must equal a default-built slate,
    // so a field that took its 0xFF filling for text would fail here.
    slate.cameraIndex = "A";
    EXPECT_EQ(*sets.slateInfo, slate);
    EXPECT_EQ(*sets.lensDevice, Optic::LensDevice{});
    EXPECT_EQ(*sets.recordingMedium, Recording::Medium{});
    EXPECT_FALSE(sets.frameline || sets.lensConverter || m.audio || m.checksumStatic.checksumType);
    EXPECT_FALSE(m.sensorState->exposureIndex);         // unset, not 4294967295
    // With all bits set, the word would split into the drop-frame flag in its top bit and
    // 0x7FFFFFFF thousandths of a frame, so it has to be recognised as unset before it is split.
    EXPECT_EQ(m.projectRate, Recording::ProjectRate{}); // unset, not 2147483.647 fps drop-frame
    EXPECT_FALSE(m.sensorState->imageReversal.vertical || m.sensorState->userPixelMasking);
    EXPECT_EQ(m.sensorState->acquisitionRect.width, 4448);
    EXPECT_EQ(m.sensorState->acquisitionRect.left, 0);
    EXPECT_EQ(m.sensorDevice->sensorName, "SENVA III");
    EXPECT_EQ(m.clipInfo.videoCodec, Clip::VideoCodec::ZorvrawUncompressed);
    EXPECT_EQ(m.clipInfo.zorvRawPictureEssenceCoding, Clip::ZorvrawPictureEssenceCoding::Coding12bit);
    EXPECT_EQ(m.clipInfo.clipDuration, 42);
    EXPECT_EQ(m.clipInfo.clipStartFrameNumber, 0);
    // The UMID comes from the 32 header bytes at 0x27C, which must displace the text convert()
    // planted.
    EXPECT_EQ(m.clipInfo.clipUMID, toUmidString(validRawHeader().field(0x27C, 32)));
    // 4448 by 3096 share the factor 8, which leaves 556/387. Without a squeeze value the width is
    // taken as it is.
    EXPECT_EQ(m.imageSize.displayRect.aspectRatio, "556/387");
    // Unset CDL words give the neutral grade: slope 1, offset 0 and saturation 1 change no colour.
    EXPECT_EQ(m.color->cdl.cdlSlope, (Processing::Rgb{1, 1, 1}));
    EXPECT_EQ(m.color->cdl.cdlOffset, (Processing::Rgb{0, 0, 0}));
    EXPECT_EQ(m.color->cdl.cdlSaturation, 1.0);
    // An empty block means there is no look, which is not the same as a broken one: it adds no
    // warning to the one counted below.
    EXPECT_TRUE(m.color->lut3D.empty() && m.color->lut3DDesign.empty() && !m.color->lookInfo.lookFilename);
    // The descriptor's part of the clip, through the image SDK.
    EXPECT_EQ(m.imageSize.storedSize.width, 4448);
    EXPECT_EQ(m.processing->minimumRequiredImageProcessingVersion, std::optional<std::string>("2.10.0"));
    // An unset creation date is no date: empty, with one warning.
    EXPECT_EQ(m.clipInfo.clipCreationTime, "");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
}

TEST(StaticV3ConverterTest, HeaderFieldsReachTheirModelFields) {
    ZorvFileHeaderV3 h = validRawHeader();
    h.setU16(0x4C, 0xFFF0); // -16
    h.setU16(0x4E, 8);
    h.setU32(0x74, 1280);
    h.setF32(0xC4, 1.3333f);
    h.setU32(0xC8, 1); // horizontal only
    // The CDL floats lie in a row: three slopes from 0x100, three offsets from 0x10C, then the
    // powers from 0x118. That makes 0x114 the blue offset.
    h.setF32(0x100, 1.25f);
    h.setF32(0x114, -0.5f);
    h.setU32(0x118, 0x7FC00000); // NaN: the default
    h.setU32(0x134, 1);
    h.setU32(0x140, 0x01020104);
    h.setU32(0x16C, 720);
    h.setU32(0x170, 31337);
    h.setU32(0x178, 'C');
    h.setU32(0x17C, 0x20240315);
    h.setU32(0x180, 0x14300500);
    h.setU32(0x1AC, 86400);
    // The top bit is the drop-frame flag. The remaining 0x5DC0 is 24000 thousandths of a frame per
    // second, hence the timebase "24/1".
    h.setU32(0x1B0, 0x80005DC0);
    setText(h, 0x2A4, "CODEX Compact Drive");
    // The length of 12 keeps the NUL and the four bytes behind it in the string. Text ends at the
    // first NUL, so "junk" must not show up in the model.
    setText(h, 0x2E0, std::string("SUP 7.2\0junk", 12));
    setText(h, 0x2F8, "ZORV MINI LF");
    h.setU16(0x30E, 2);
    h.setU32(0x380, 5555);
    setText(h, 0x398, "Prime 35");
    h.setU16(0x3C4, 10); // focus scale: min 10, max 0
    h.setU16(0x3C6, 0);
    h.setU16(0x3C8, 7); // focal length scale: max equals min
    h.setU16(0x3CA, 7);
    h.setU32(0x4F4, 0);
    setText(h, 0x500, "12A");
    setText(h, 0x510, "3");
    setText(h, 0x518, "D. Rector");
    setText(h, 0x598, "a:1;b:2");
    setText(h, 0x6B0, "A001");
    // The reader has to stop at the end of the field, because a search for a terminator alone
    // would run on into whatever follows.
    setText(h, 0x6BB, std::string(34, 'x')); // 34 bytes, no terminator
    setText(h, 0x72C, "A001C002.wav");
    h.setU32(0x81C, 0);
    h.setU32(0xA8C, 120);
    // The light loss and the focal length multiplier are stored in thousandths, so 1500 becomes
    // 1.5 and 2000 becomes 2.0. The length 120 before them is taken unscaled.
    h.setU32(0xA90, 1500);
    h.setU32(0xA94, 2000);
    setText(h, 0xA0C, "Extender 2x");
    const StaticMetadata m = convert(h);
    const auto& sets = m.descriptiveMetadataSets;

    EXPECT_EQ(m.sensorState->acquisitionRect.left, -16);
    EXPECT_EQ(m.sensorState->acquisitionRect.top, 8);
    EXPECT_EQ(m.sensorState->exposureIndex, 1280);
    EXPECT_EQ(m.sensorState->imageReversal.horizontal, 1);
    // Once the word at 0xC8 is set, the flip that is off is a known 0; in the untouched header it
    // has no value at all.
    EXPECT_EQ(m.sensorState->imageReversal.vertical, 0);
    EXPECT_EQ(m.sensorState->userPixelMasking, (Sensor::UserPixelMasking{false, {}}));
    EXPECT_EQ(sets.lensDevice->lensSqueezeFactor, std::optional<std::string>("4/3"));
    // The squeeze widens the image before the fraction is reduced: 5931 and 3096 share the factor
    // 9, which leaves 659 over 344. The ratio therefore comes from the rounded width and not from
    // the tidy "4/3" given to the lens.
    EXPECT_EQ(m.imageSize.displayRect.aspectRatio, "659/344"); // lroundf(4448 * 1.3333) = 5931 over 3096
    EXPECT_EQ(m.color->cdl.cdlSlope.r, 1.25);
    EXPECT_EQ(m.color->cdl.cdlOffset.b, -0.5);
    EXPECT_EQ(m.color->cdl.cdlPower.r, 1.0);
    EXPECT_EQ(m.checksumStatic.checksumType, Recording::ImageChecksumType::Crc32c);
    EXPECT_EQ(m.sensorDevice->sensorName, "SENVA III S2Z");
    EXPECT_EQ(*sets.cameraDevice, (Camera::CameraDevice{"ZORV MINI LF", "31337", "SUP 7.2", "720", "2"}));
    EXPECT_EQ(sets.slateInfo->cameraIndex, "C");
    EXPECT_EQ(m.clipInfo.clipCreationTime, "2024-03-15T14:30:05.000Z");
    EXPECT_EQ(m.clipInfo.clipStartFrameNumber, 86400);
    EXPECT_EQ(m.projectRate.timebase, "24/1");
    EXPECT_TRUE(m.projectRate.dropframe);
    EXPECT_EQ(sets.recordingMedium->mediumManufacturer, std::optional<std::string>("X2X Ltd."));
    EXPECT_EQ(sets.lensDevice->lensSerialNumber, std::optional<std::string>("5555"));
    EXPECT_EQ(sets.lensDevice->lensModel, std::optional<std::string>("Prime 35"));
    EXPECT_EQ(sets.lensDevice->lensScaleRawEncoderLimitsFocus, (Optic::LensLimits{0, 10}));
    // Equal ends describe no range, so 7 and 7 give no limits, whereas the reversed 10 and 0 of
    // the focus scale still count.
    EXPECT_FALSE(sets.lensDevice->lensScaleRawEncoderLimitsFL);
    EXPECT_FALSE(sets.lensDevice->lensMotorRawEncoderLimitsIris);
    EXPECT_EQ(sets.slateInfo->circleTake, false);
    EXPECT_EQ(sets.slateInfo->scene, std::optional<std::string>("12A"));
    EXPECT_EQ(sets.slateInfo->take, std::optional<std::string>("3"));
    EXPECT_EQ(sets.slateInfo->director, std::optional<std::string>("D. Rector"));
    EXPECT_FALSE(sets.slateInfo->cinematographer);
    EXPECT_EQ(sets.slateInfo->userInfo, (std::vector<Clip::UserInfo>{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(sets.slateInfo->reelName, std::optional<std::string>("A001"));
    EXPECT_EQ(sets.slateInfo->clipName, std::string(34, 'x'));
    // The audio part exists only when its file name is set; the untouched header gives none.
    ASSERT_TRUE(m.audio);
    EXPECT_EQ(m.audio->audioFileName, (std::vector<std::string>{"A001C002.wav"}));
    ASSERT_TRUE(sets.lensConverter);
    EXPECT_EQ(sets.lensConverter->converterModel, "Extender 2x");
    EXPECT_EQ(sets.lensConverter->converterPhysicalLength, 120);
    EXPECT_EQ(sets.lensConverter->converterLightLossFactor, 1.5);
    EXPECT_EQ(sets.lensConverter->converterFocalLenMultiplier, 2.0);
}

// The HDE type passed beside the header outranks the header's own coding word. That word is 2 in
// each case, 12 bit reversed, yet type 1 gives the plain 12-bit HDE coding. Type 0 stands for
// uncompressed data and is the one that leaves the header's coding alone.
TEST(StaticV3ConverterTest, HdeTypeDecidesCodecAndCoding) {
    using C = Clip::ZorvrawPictureEssenceCoding;
    const struct {
        std::uint8_t hde;
        Clip::VideoCodec codec;
        C coding;
    } cases[] = {
        {0, Clip::VideoCodec::ZorvrawUncompressed, C::Coding12bitReverse}, // the SDK's coding stays
        {1, Clip::VideoCodec::ZorvrawHde, C::Coding12bitHde},
        {66, Clip::VideoCodec::ZorvrawHde, C::Coding12bitReverseHde},
        {68, Clip::VideoCodec::ZorvrawHde, C::Coding13bitHde},
    };
    ZorvFileHeaderV3 h = validRawHeader();
    h.setU32(0x88, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.hde});
        const StaticMetadata m = convert(h, c.hde);
        EXPECT_EQ(m.clipInfo.videoCodec, c.codec);
        EXPECT_EQ(m.clipInfo.zorvRawPictureEssenceCoding, c.coding);
    }
    // 67 lies between the accepted 66 and 68, so the accepted types form a list and cannot be
    // checked as a range.
    EXPECT_EQ(std::string(catchError([&] { convert(h, 67); }).msg()), "Invalid HDE decodedDataType: 67");
}

TEST(StaticV3ConverterTest, FailuresOfTheWholeConversion) {
    ZorvFileHeaderV3 wrongVersion = validRawHeader();
    wrongVersion.setU32(0x0C, 2);
    const ErrorValue untranslated = catchError([&] { convert(wrongVersion); });
    // A failure while the header is translated is reported as UNKNOWN_ERROR, with a fixed prefix
    // before the original text. The squeeze error further down carries its own message without
    // that prefix.
    EXPECT_EQ(untranslated.errorCode(), ErrorCode::UNKNOWN_ERROR);
    EXPECT_TRUE(
        startsWith(untranslated.msg(), "Couldn't convert v3 Header into IMetaElement: Raw header version"));

    ZorvFileHeaderV3 squeezed = validRawHeader();
    squeezed.setF32(0xC4, 2.5f);
    EXPECT_EQ(std::string(catchError([&] { convert(squeezed); }).msg()),
              "Squeeze value out of range (0.5 - 2.0).");

    ZorvFileHeaderV3 nan = validRawHeader();
    // NaN compares false with both limits, so a plain range check would let it pass. It has to
    // count as unset: the lens gets no squeeze factor and the display ratio is that of the
    // unsqueezed image.
    nan.setF32(0xC4, std::numeric_limits<float>::quiet_NaN());
    const StaticMetadata m = convert(nan);
    EXPECT_FALSE(m.descriptiveMetadataSets.lensDevice->lensSqueezeFactor);
    EXPECT_EQ(m.imageSize.displayRect.aspectRatio, "556/387");
}

TEST(StaticV3ConverterTest, UserInfoKeyValueLists) {
    using UI = std::vector<Clip::UserInfo>;
    // Entries are cut at ";" and split at their first ":", so "a:b:c" has the value "b:c". An
    // entry without a colon, an empty one included, ends the parsing: "a:1;;b:2" keeps only a, and
    // "x;a:1" keeps nothing. An empty key drops just its own entry. Spaces are kept, which makes "
    // a " and "a" different keys.
    const struct {
        const char* text;
        UI expected;
    } cases[] = {
        {"a:1;b:2", {{"a", "1"}, {"b", "2"}}},
        {"a:1;;b:2", {{"a", "1"}}},
        {"x;a:1", {}},
        {":1;a:2", {{"a", "2"}}},
        {"a:b:c", {{"a", "b:c"}}},
        {"a:1;", {{"a", "1"}}},
        {" a : 1 ;a:2", {{" a ", " 1 "}, {"a", "2"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StaticV3Converter::splitKeyValues(c.text), c.expected);
    }
}

TEST(StaticV3ConverterTest, FrameLinesFromTwoNamesAndSixRectangles) {
    // The names are joined with "/" only if neither is empty. Two empty names still give a
    // frameline, because a field that begins with NUL is set; it takes two fields of 0xFF bytes,
    // as in the defaults test, to have none.
    const struct {
        std::string first, second, filename;
    } names[] = {
        {"A", "B", "A/B"},
        {"", "B", "B"},
        {"A", "", "A"},
        {std::string(32, '\0'), std::string(32, '\0'), ""},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.filename);
        ZorvFileHeaderV3 h = validRawHeader();
        // An empty name is written as a single NUL. An empty string would leave the 0xFF bytes in
        // place, and the field would count as unset instead of empty.
        setText(h, 0x850, n.first.empty() ? std::string(1, '\0') : n.first);
        setText(h, 0x870, n.second.empty() ? std::string(1, '\0') : n.second);
        const auto frameline = convert(h).descriptiveMetadataSets.frameline;
        ASSERT_TRUE(frameline);
        EXPECT_EQ(frameline->framelineFilename, n.filename);
        EXPECT_TRUE(frameline->framelineRect.empty());
    }

    ZorvFileHeaderV3 h = validRawHeader();
    setText(h, 0x850, "lines");
    // Rectangles are records of 48 bytes from 0x890: the usage word, a name of 32 bytes at 4, then
    // left, top, width and height as 16-bit values from 36. Slot 5 thus begins at 0x890 + 240 =
    // 0x980.
    const auto putRect = [&](std::size_t k, std::uint32_t usage, const std::string& name,
                             std::uint16_t left) {
        const std::size_t at = 0x890 + 48 * k;
        h.setU32(at, usage);
        setText(h, at + 4, name);
        h.setU16(at + 36, left);
        h.setU16(at + 38, 20);
        h.setU16(at + 40, 1920);
        h.setU16(at + 42, 1080);
    };
    putRect(0, 1, "main", 10);
    // The left edge alone decides here: top, width and height hold valid numbers, and the record
    // is still dropped.
    putRect(1, 2, std::string(1, '\0'), 0xFFFF); // unset geometry: skipped
    putRect(2, 2, "", 30);
    // Slots 3 and 4 keep their unset bytes, so the scan has to step over gaps and go on to the
    // last slot. A usage of 9 is unknown and becomes Inactive instead of raising an error.
    putRect(5, 9, "odd", 50);
    const auto rects = convert(h).descriptiveMetadataSets.frameline->framelineRect;
    using U = Monitoring::FrameLineRectangleUsageType;
    // Slots 0, 2 and 5 survive and move up to indices 0, 1 and 2 in their original order.
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (Monitoring::FrameLineRectangle{"main", U::Master, 1080, 10, 20, 1920}));
    EXPECT_EQ(rects[1].framelineRectUsage, U::Aux);
    EXPECT_FALSE(rects[1].framelineRectName); // 0xFF bytes: no name
    EXPECT_EQ(rects[2].framelineRectUsage, U::Inactive);
    EXPECT_EQ(rects[2].left, 50);
}

TEST(StaticV3ConverterTest, RecordingMediumManufacturerAndSerial) {
    // The manufacturer is derived from the medium type, which has to match as a whole: the extra "
    // 2" is enough to leave it without a value.
    const struct {
        const char* type;
        bool x2x;
    } cases[] = {
        {"CODEX Compact Drive", true},
        {"Codex Digital CF", true},
        {"Codex Compact Drive 2", false},
        {"SSD", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ZorvFileHeaderV3 h = validRawHeader();
        // The added NUL matters for the empty type, which would otherwise leave the field unset.
        setText(h, 0x2A4, std::string(c.type) + '\0');
        h.setU32(0x268, 12);
        h.setU32(0x26C, 345);
        const auto medium = *convert(h).descriptiveMetadataSets.recordingMedium;
        EXPECT_EQ(medium.mediumType, c.type);
        EXPECT_EQ(medium.mediumManufacturer.has_value(), c.x2x);
        // The words 12 and 345 together form the one serial number "12345".
        EXPECT_EQ(medium.mediumSerialNumber, std::optional<std::string>("12345"));
    }
    ZorvFileHeaderV3 h = validRawHeader();
    // A serial number given as text is used in place of the numeric word 12.
    setText(h, 0x248, "SN-77");
    h.setU32(0x268, 12);
    EXPECT_EQ(convert(h).descriptiveMetadataSets.recordingMedium->mediumSerialNumber,
              std::optional<std::string>("SN-77"));
}

TEST(StaticV3ConverterTest, CreationTimeFromBcdWords) {
    // Each hex digit stands for one decimal digit: 0x20240315 reads 2024-03-15, and 0x14300500
    // reads 14:30:05 with its last byte ignored. Date and time are both needed, so if either is
    // unset or holds a bad digit the whole text is empty.
    const struct {
        std::uint32_t date, time;
        const char* expected;
    } cases[] = {
        {0x20240315, 0x14300500, "2024-03-15T14:30:05.000Z"},
        {0x09990101, 0x000000FF, "0999-01-01T00:00:00.000Z"}, // four-digit year; the low byte is not used
        {0xFFFFFFFF, 0x14300500, ""},
        {0x20240315, 0xFFFFFFFF, ""},
        {0x2024031A, 0x14300500, ""}, // a nibble above 9 is no digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ZorvFileHeaderV3 h = validRawHeader();
        h.setU32(0x17C, c.date);
        h.setU32(0x180, c.time);
        EXPECT_EQ(convert(h).clipInfo.clipCreationTime, c.expected);
    }
}

TEST(StaticV3ConverterTest, ValidLookLutBlockBecomesTheLookData) {
    ZorvFileHeaderV3 h = validRawHeader();
    setText(h, 0xCC, "MyLook.cvrlut");
    LookLutBlockSpec spec;
    spec.design = std::vector<std::uint8_t>{1, 2, 3};
    spec.note = std::string("  warm  ");
    const auto block = lookLutBlock(spec);
    LogRecorder log;
    const StaticMetadata m = convert(h, 0, block);
    EXPECT_EQ(m.color->lookInfo.lookFilename, std::optional<std::string>("MyLook.cvrlut"));
    // The spaces around the note belong to it and must not be trimmed.
    EXPECT_EQ(m.color->lookInfo.lookNote, std::optional<std::string>("  warm  "));
    ASSERT_EQ(m.color->lut3D.size(), 1u);
    const auto& lut = m.color->lut3D[0];
    // The root information fills the first 192 bytes and the chunk header the next 12, so the
    // table starts at 204. Its length follows from the mesh: 33 x 33 x 33 = 35937 points, times
    // three channels of two bytes, is 215622.
    EXPECT_EQ(lut.lut3DData, std::vector<std::uint8_t>(block.begin() + 204, block.begin() + 204 + 215622));
    EXPECT_EQ(lut.lut3DID, std::optional<std::string>(""));
    EXPECT_EQ(lut.lut3DMeshPoints, 33);
    EXPECT_EQ(lut.lut3DScalingFactor, 65535);
    EXPECT_EQ(lut.lut3DNormalization, (Processing::Normalization{1.0, 0.0}));
    EXPECT_EQ(lut.lut3DSourceColorSpace,
              (Processing::ColorSpace{Processing::Primaries::GMX3, Processing::WhitePoint::D65,
                                      Processing::TransferCurve::Kurv3}));
    // "rec2020" and "rec1886" both in the name: the first rule wins.
    EXPECT_EQ(lut.lut3DTargetColorSpace,
              (Processing::ColorSpace{Processing::Primaries::Rec709, Processing::WhitePoint::D65,
                                      Processing::TransferCurve::BT1886}));
    ASSERT_EQ(m.color->lut3DDesign.size(), 1u);
    const auto& design = m.color->lut3DDesign[0].lut3DDesignCustom;
    ASSERT_TRUE(design);
    // The design bytes are passed on unchanged, and they fill the custom variant only; the video
    // parameter variant stays empty.
    EXPECT_EQ(design->lut3DDesignValue, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(design->lut3DFilename, std::optional<std::string>("Look_A.cube"));
    EXPECT_EQ(design->lut3DCDLApplied, std::optional<bool>(false));
    EXPECT_FALSE(m.color->lut3DDesign[0].lut3DDesignZORVVideoParamsV2);
    EXPECT_EQ(log.entries.size(), 1u); // only the creation-time warning
}

TEST(StaticV3ConverterTest, LookLutTargetColourSpaceByName) {
    using P = Processing::Primaries;
    using W = Processing::WhitePoint;
    using T = Processing::TransferCurve;
    // Parts of the LUT's name select the target. In "look_dci.d65" the "d65" decides the white
    // point although "dci" is present too, while in "p3.dci" the white point is DCI as well.
    // Matching depends on case: "REC1886" meets no rule and ends up with the GMX3, D65 and Kurv3
    // fallback.
    const struct {
        const char* name;
        Processing::ColorSpace target;
    } cases[] = {
        {"x.rec2020.y", {P::Rec2020, W::D65, T::BT1886}}, {"p3.dci", {P::P3, W::DCI, T::DCI}},
        {"look_dci.d65", {P::P3, W::D65, T::DCI}},        {"p3.d60", {P::P3, W::D60, T::DCI}},
        {"rec2100.d65.pq", {P::Rec2020, W::D65, T::PQ}},  {"rec2100.d65.hlg", {P::Rec2020, W::D65, T::HLG}},
        {"REC1886", {P::GMX3, W::D65, T::Kurv3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookLutBlockSpec spec;
        spec.lutName = c.name;
        const auto block = lookLutBlock(spec);
        EXPECT_EQ(convert(validRawHeader(), 0, block).color->lut3D.at(0).lut3DTargetColorSpace, c.target);
    }
}

TEST(StaticV3ConverterTest, BrokenLookLutBlocksLeaveNoLookDataAndOneWarning) {
    // The block is taken by value, so each case changes a copy of its own and the shared valid
    // block stays intact.
    const auto withU32 = [](std::vector<std::uint8_t> b, std::size_t offset, std::uint32_t value) {
        putU32(b, offset, value);
        return b;
    };
    LookLutBlockSpec mesh32;
    mesh32.meshPoints = 32;
    LookLutBlockSpec scaling;
    scaling.scalingFactor = 4095;
    LookLutBlockSpec storage;
    storage.storageFormat = 1;
    LookLutBlockSpec withNote;
    withNote.note = std::string("note");
    const auto valid = lookLutBlock();
    std::vector<std::uint8_t> wrongTag = valid;
    // The tag is reported as a number read with its low byte first, which is why this last byte,
    // 0x58, leads the hex digits in the expected message.
    wrongTag[7] = 'X';
    const std::size_t size = valid.size();
    // A well-formed chunk header 100 bytes before the end, claiming a 100-byte chunk.
    const auto shortChunk = [&] {
        // Offset size - 100 plus length 100 equals the block size, so the size check passes. The
        // copied 12-byte header is genuine too, which leaves the check of the table itself: 88
        // bytes remain where 215622 are needed.
        std::vector<std::uint8_t> b =
            withU32(withU32(valid, 164, static_cast<std::uint32_t>(size - 100)), 168, 100);
        std::copy(valid.begin() + 192, valid.begin() + 204,
                  b.begin() + static_cast<std::ptrdiff_t>(size - 100));
        return b;
    };
    // The size needed is the data offset at 164 plus the data size at 168 plus further parts such
    // as the word at 176. With the offset at 192, a data size of 100 therefore needs 292. The sum
    // has to be made in 64 bits: adding 0xFFFFFF00 in 32 bits would give a number 256 below the
    // real block size.
    const struct {
        const char* what;
        std::vector<std::uint8_t> block;
        std::string message;
    } cases[] = {
        {"191 bytes", std::vector<std::uint8_t>(valid.begin(), valid.begin() + 191),
         "LookLutSize too small, can't even hold an LutRootInformation struct."},
        {"tag", wrongTag, "Invalid lutRootInfo.MagicNum 0x'583354554c525643'."},
        {"no offset", withU32(valid, 164, 0xFFFFFFFF), "Invalid LutDataOffset"},
        {"size", withU32(valid, 168, 100),
         "LookLutData size discrepancy: v3 Header reads " + std::to_string(size) +
             " bytes, but lut root info needs 292."},
        {"sum wraps in 32 bits", withU32(withU32(valid, 176, 0xFFFFFF00), 172, 0),
         "LookLutData size discrepancy: v3 Header reads " + std::to_string(size) +
             " bytes, but lut root info needs " + std::to_string(size + 0xFFFFFF00ull) + "."},
        {"storage", lookLutBlock(storage), "Unsupported 3D-LUT storage format '1'."},
        {"scaling", lookLutBlock(scaling), "Unsupported 3D-LUT scaling factor '4095'."},
        {"mesh points", lookLutBlock(mesh32),
         "Unexpected 'Meshpoints' value of '32' in 'LutChunkHeader' of cvr-file."},
        // The sizes add up, but the chunk header would run past the block's end.
        {"chunk past the end", withU32(withU32(valid, 164, static_cast<std::uint32_t>(size - 4)), 168, 4),
         "LookLutData chunk header at offset " + std::to_string(size - 4) +
             " with 12 bytes lies outside the " + std::to_string(size) + " bytes of the block."},
        // Sizes add up with a small chunk, but the LUT data would be read past the end.
        {"data past the end", shortChunk(),
         "LookLutData LUT data at offset " + std::to_string(size - 88) +
             " with 215622 bytes lies outside the " + std::to_string(size) + " bytes of the block."},
        {"note past the end", withU32(lookLutBlock(withNote), 180, static_cast<std::uint32_t>(size + 2)),
         "LookLutData look note at offset " + std::to_string(size + 2) + " with 4 bytes lies outside the " +
             std::to_string(size + 4) + " bytes of the block."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvFileHeaderV3 h = validRawHeader();
        setText(h, 0xCC, "MyLook.cvrlut");
        // A valid date and time silence the creation-time warning, so the single log entry
        // expected below can only come from the look data.
        h.setU32(0x17C, 0x20240315);
        h.setU32(0x180, 0x14300500);
        LogRecorder log;
        const StaticMetadata m = convert(h, 0, c.block);
        EXPECT_TRUE(m.color->lut3D.empty() && m.color->lut3DDesign.empty());
        // Look data is taken as a whole or not at all. Even if only the note lies outside the
        // block, the intact LUT is dropped, and so is the file name that came from the header.
        EXPECT_FALSE(m.color->lookInfo.lookFilename || m.color->lookInfo.lookNote);
        EXPECT_EQ(m.clipInfo.clipCreationTime,
                  "2024-03-15T14:30:05.000Z"); // the rest of the header still converts
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
        EXPECT_EQ(log.entries[0].text, "[QorLib] Invalid LookData: " + c.message);
    }
}
