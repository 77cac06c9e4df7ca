// Colour and look items of camera QuickTime clips: CDL, look information, 3D LUTs, video parameters.
#include "ErrorCapture.h"
#include "Input/QuicktimeMetadataConverter.h"
#include "QtAtomBytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

using namespace QorLib;
using namespace QorLib::Input;
using namespace kbtest::qt;
using Converter = QorLib::Input::QuicktimeMetadataConverter;

namespace {

// Wraps raw bytes as a metadata value of type Reserved, the form in which these tests pass binary
// items to the converter.
QtDataAtomPayload blob(const Bytes& bytes) {
    return {QtDataType::Reserved, 0, bytes};
}
QtDataAtomPayload text(std::string_view value) {
    return {QtDataType::Utf8, 0, Bytes(value.begin(), value.end())};
}
// Writes the bit pattern of the float in big-endian order, without converting the number.
void putFloat(Bytes& b, float v) {
    put32(b, std::bit_cast<std::uint32_t>(v));
}
// The skipped bytes stand in front as zeros; the CDL and first video parameter items use 4 of
// them.
Bytes floats(std::size_t skip, std::initializer_list<float> values) {
    Bytes b(skip, 0);
    for (float v : values)
        putFloat(b, v);
    return b;
}

// Layout: size at 0, name length at 8, a 64-byte name field at 10, note length at 74, note from
// 76. The name may have at most 64 bytes, because the rest of its field is padded. A non-zero
// sizeDelta makes the size field disagree with the blob.
Bytes lookInfo(std::string_view name, std::string_view note, int sizeDelta = 0) {
    Bytes b;
    put32(b, 0);
    put16(b, 0);
    put16(b, 1);
    put16(b, std::uint16_t(name.size()));
    putText(b, name);
    putZeros(b, 64 - name.size());
    put16(b, std::uint16_t(note.size()));
    putText(b, note);
    // The size counts the whole blob, its own four bytes included, so it is filled in after
    // everything else is written.
    const auto size = std::uint32_t(b.size() + sizeDelta);
    b[0] = std::uint8_t(size >> 24), b[1] = std::uint8_t(size >> 16), b[2] = std::uint8_t(size >> 8),
    b[3] = std::uint8_t(size);
    return b;
}

// Layout: scaling factor at 12, the two normalization floats at 16 and 20, mesh count at 24,
// identifier length at 26, identifier from 28, then the table. The first field stays 0, and
// get3DLut decodes the blob all the same.
Bytes lut(std::uint16_t mesh, std::string_view target, std::size_t dataBytes) {
    Bytes b;
    put32(b, 0);
    putText(b, "L001");
    put32(b, 0);
    put32(b, 4096);
    putFloat(b, 2.0f);
    putFloat(b, -0.5f);
    put16(b, mesh);
    put16(b, std::uint16_t(target.size()));
    putText(b, target);
    // The table starts on a multiple of four: "bogus" ends at 33, so three zero bytes move the
    // table to 36.
    while (b.size() % 4)
        b.push_back(0);
    // Each entry holds its own index, so a test can tell which one it reads. Values wrap after
    // 65535, which the 107811 entries of the large table exceed.
    for (std::size_t i = 0; i < dataBytes / 2; ++i)
        put16(b, std::uint16_t(i));
    return b;
}

// Checks the error code here and returns the text, so callers compare just the message.
std::string quicktimeMessage(const std::function<void()>& call) {
    const ErrorValue e = Testing::catchError(call);
    EXPECT_EQ(e.errorCode(), ErrorCode::QUICKTIME_ERROR);
    return e.msg();
}

TEST(QuicktimeColorMetadataTest, NoItemsGivesCameraDefaults) {
    QtMetadataMap map{{"com.zorv.camera.look.name", text("Ignored")}};
    const auto color = Converter::convertColor(map);
    EXPECT_EQ(color.cdl, Processing::Cdl{});
    EXPECT_FALSE(color.lookApplied);
    EXPECT_TRUE(color.lut3D.empty());
    EXPECT_TRUE(color.lut3DDesign.empty());
    EXPECT_EQ(color.sceneColorEncoding.sceneColorEncodingPrimaries, Processing::Primaries::GMX3);
    EXPECT_EQ(color.sceneColorEncoding.sceneColorEncodingTransferCurve, Processing::TransferCurve::Kurv3);
    EXPECT_TRUE(map.contains("com.zorv.camera.look.name")); // read only together with the look information
}

TEST(QuicktimeColorMetadataTest, CdlAndLookInformation) {
    QtMetadataMap map{
        {"com.apple.proapps.color.asc-cdl", blob(floats(4, {0.9f, 1.1f, 1, 1, 0.1f, 0, 0, 1, 1, 2.0f}))},
        {"com.zorv.camera.look.information", blob(lookInfo("Warm.look", "night"))},
        {"com.zorv.camera.look.name", text("Renamed")},
        {"com.zorv.camera.LookFileBurnedIn", text("no")}};
    const auto color = Converter::convertColor(map);
    // The items hold 32-bit floats, so the expected value is the widened 0.9f; the double 0.9
    // differs from it.
    EXPECT_DOUBLE_EQ(color.cdl.cdlSaturation, double(0.9f));
    EXPECT_DOUBLE_EQ(color.cdl.cdlSlope.r, double(1.1f));
    EXPECT_DOUBLE_EQ(color.cdl.cdlOffset.r, double(0.1f));
    EXPECT_DOUBLE_EQ(color.cdl.cdlPower.b, 2.0);
    // The separate name item wins over the "Warm.look" stored inside the look information.
    EXPECT_EQ(color.lookInfo.lookFilename, "Renamed");
    EXPECT_EQ(color.lookInfo.lookNote, "night");
    EXPECT_TRUE(color.lookInfo.lookModified);
    EXPECT_TRUE(color.lookApplied); // only the exact "No" means not burned in
    // Items that were used are removed from the map, unlike the lone look name in the previous
    // test.
    EXPECT_TRUE(map.empty());

    // A length of 0 means no value, not an empty string.
    const auto bare = Converter::getLookInfo(lookInfo("", ""));
    EXPECT_FALSE(bare.lookFilename.has_value());
    EXPECT_FALSE(bare.lookNote.has_value());
    EXPECT_EQ(Converter::getLookInfo(lookInfo("Warm.look", "")).lookFilename, "Warm.look");

    const std::string sizeMessage = "Quicktime reader: size of look info does not match buffer size.";
    EXPECT_EQ(quicktimeMessage([] { Converter::getLookInfo(lookInfo("a", "b", 1)); }), sizeMessage);
    Bytes longNote = lookInfo("a", "bc");
    longNote[75] = 3; // note claims one byte more than the blob holds
    EXPECT_EQ(quicktimeMessage([&] { Converter::getLookInfo(longNote); }), sizeMessage);
    Bytes longName = lookInfo("a", "");
    // The low byte of the name length: 65 is one more than the name field can hold.
    longName[9] = 65;
    EXPECT_THROW(Converter::getLookInfo(longName), ErrorValue);
    // The size field matches the 8 bytes of the blob, so this gets past the size comparison and is
    // refused for lacking the fixed fields.
    EXPECT_THROW(Converter::getLookInfo(Bytes{0, 0, 0, 8, 0, 0, 0, 0}), ErrorValue);
    EXPECT_THROW(Converter::getCdlParameters(Bytes(43, 0)), ErrorValue);
}

TEST(QuicktimeColorMetadataTest, ThreeDLuts) {
    const std::string rec1886 = "com.apple.proapps.colorspace.rec1886";
    // Three 16-bit components per mesh point take 6 bytes, so 33 points per axis need 215622
    // bytes.
    const std::size_t full = 33u * 33u * 33u * 6u;
    const Bytes big = lut(33, rec1886, full);
    // 28 fixed bytes plus the 36 characters of the identifier give 64, already a multiple of four,
    // so there is no padding.
    ASSERT_EQ(big.size(), 64u + full);
    const auto decoded = Converter::get3DLut(big);
    EXPECT_EQ(decoded.lut3DMeshPoints, 33);
    EXPECT_EQ(decoded.lut3DScalingFactor, 4096);
    EXPECT_EQ(decoded.lut3DNormalization, (Processing::Normalization{2.0, -0.5}));
    EXPECT_EQ(decoded.lut3DTargetColorSpace.primaries, Processing::Primaries::Rec709);
    EXPECT_EQ(decoded.lut3DSourceColorSpace.transferCurve, Processing::TransferCurve::Kurv3);
    ASSERT_EQ(decoded.lut3DData.size(), full);
    std::uint16_t third = 0;
    // Byte 4 is where the third 16-bit entry starts. It was written big-endian, and without
    // conversion a little-endian host would read 512 instead of 2.
    std::memcpy(&third, decoded.lut3DData.data() + 4, 2);
    EXPECT_EQ(third, 2); // host order

    const std::string meshMessage =
        "Quicktime reader error: size of the 3D LUT does not match the mesh point count.";
    Bytes cut = big;
    cut.pop_back();
    EXPECT_EQ(quicktimeMessage([&] { Converter::get3DLut(cut); }), meshMessage);
    // A mesh count whose 32-bit product would wrap still meets the size check.
    EXPECT_EQ(quicktimeMessage([] { Converter::get3DLut(lut(65535, "", 12)); }), meshMessage);

    // An empty identifier gives the default color space, while an unknown one such as "bogus" is
    // an error. Two points per axis need 8 * 6 = 48 bytes.
    const auto noTarget = Converter::get3DLut(lut(2, "", 48));
    EXPECT_EQ(noTarget.lut3DTargetColorSpace, Processing::ColorSpace{});
    // Starts at 1 so that the expected 0 can only come from the table.
    std::uint16_t first = 1;
    std::memcpy(&first, noTarget.lut3DData.data(), 2);
    EXPECT_EQ(first, 0); // entries start at offset 28

    EXPECT_EQ(quicktimeMessage([] { Converter::get3DLut(lut(2, "bogus", 48)); }),
              "Quicktime reader: unexpected target color space bogus");
    Bytes pastEnd = lut(0, "", 0);
    pastEnd[27] = 200; // identifier runs past the blob
    EXPECT_THROW(Converter::get3DLut(pastEnd), ErrorValue);

    // The map lists the combined LUT first, yet the plain one must come first in the result. Each
    // ID follows from the item's key.
    QtMetadataMap map{{"com.zorv.camera.look.lut3d_with_cdl.master", blob(lut(2, "", 48))},
                      {"com.zorv.camera.look.lut3d", blob(lut(2, "", 48))}};
    const auto color = Converter::convertColor(map);
    ASSERT_EQ(color.lut3D.size(), 2u);
    EXPECT_EQ(color.lut3D[0].lut3DID, "zorvmxf_llk_3d_lut_rec709");
    EXPECT_EQ(color.lut3D[1].lut3DID, "zorvmxf_llk_3d_lut_with_cdl_master");
}

TEST(QuicktimeColorMetadataTest, DesignEntriesInOrder) {
    // Every value is its position plus one, so the expected numbers below show which slot a field
    // is read from: gamma 3 is the third float, videoPedestal.b 19 the last.
    std::vector<float> gen2(19);
    for (std::size_t i = 0; i < gen2.size(); ++i)
        gen2[i] = float(i + 1);
    Bytes gen2Blob(8, 0);
    for (float v : gen2)
        putFloat(gen2Blob, v);
    // The first 64 characters are the key and the rest is the value, so a shorter text cannot be
    // split and throws.
    const std::string design = std::string(64, 'K') + "value";
    QtMetadataMap map{
        {"com.zorv.camera.look.video_param_v2", blob(gen2Blob)},
        {"com.zorv.camera.look.video_param_with_target_colorspace", blob(gen2Blob)},
        {"com.zorv.camera.look.video_param", blob(floats(4, {0.5f, 0.25f, 1, 2, 3, 4, 5, 6, 7}))},
        {"com.zorv.camera.look.lut_design_data", text(design)}};
    const auto entries = Converter::convertColor(map).lut3DDesign;
    // The order is fixed by the converter, not by the map above: design data, the first-generation
    // parameters, then the two longer blobs.
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_TRUE(entries[0].lut3DDesignCustom.has_value());
    EXPECT_EQ(entries[0].lut3DDesignCustom->lut3DDesignKey, std::string(64, 'K'));
    EXPECT_EQ(entries[0].lut3DDesignCustom->lut3DDesignValue, (Bytes{'v', 'a', 'l', 'u', 'e'}));
    EXPECT_FALSE(entries[0].lut3DDesignZORVVideoParamsV2.has_value());
    const auto& first = *entries[1].lut3DDesignZORVVideoParamsV2;
    EXPECT_EQ(first.knee, 0.5);
    EXPECT_EQ(first.saturationByHue.magenta, 7.0);
    // The 9-value item has no gamma, so the field stays 0. Its last value, 7, is the magenta
    // saturation.
    EXPECT_EQ(first.gamma, 0.0);
    for (std::size_t i : {2u, 3u}) {
        const auto& p = *entries[i].lut3DDesignZORVVideoParamsV2;
        EXPECT_EQ(p.knee, 1.0);
        EXPECT_EQ(p.gamma, 3.0);
        EXPECT_EQ(p.saturationByHue.magenta, 10.0);
        EXPECT_EQ(p.videoSlope.r, 11.0);
        EXPECT_EQ(p.videoGamma.b, 16.0);
        EXPECT_EQ(p.videoPedestal.b, 19.0);
    }
    QtMetadataMap shortDesign{{"com.zorv.camera.look.lut_design_data", text("short")}};
    EXPECT_THROW(Converter::convertColor(shortDesign), ErrorValue);
    // The full item is 8 skipped bytes plus 19 floats, 84 bytes in all, so 83 is one too few.
    QtMetadataMap shortParams{{"com.zorv.camera.look.video_param_v2", blob(Bytes(83, 0))}};
    EXPECT_THROW(Converter::convertColor(shortParams), ErrorValue);
}

} // namespace
