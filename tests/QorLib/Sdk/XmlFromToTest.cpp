// Records to the image SDK's XML and back, and the texts a bad XML file gives.
#include <gtest/gtest.h>

#include "Metadata/Sdk/XmlFromTo.h"
#include "Result.h"
#include "SdkSamples.h"

#include <string>

using namespace QorLib;
using namespace QorLib::Sdk;

namespace {

// Checks that records written by toXml come back equal from fromXml, and that bad text gives a
// fixed error code and message. expectRoundTrip stops at empty XML before parsing it, and prints
// the XML when the records differ. The first test feeds it records from SdkSamples, small
// parameter and capture sets, and three track descriptors whose common fields come from
// fillGeneric. The second runs a table of bad texts through failure, which turns a thrown
// ErrorValue into a pair of code and message.
template <typename T> void expectRoundTrip(const T& record) {
    const std::string xml = toXml(record);
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(fromXml<T>(xml), record) << xml;
}

// The six sizes are all different numbers, so a reader that puts one of them into another's field
// breaks the equality check.
void fillGeneric(GenericPictureTrackDescriptor& d) {
    d.storedWidth = 4448;
    d.storedHeight = 3096;
    d.sampledWidth = 4432;
    d.sampledHeight = 3088;
    d.displayWidth = 4096;
    d.displayHeight = 2160;
    d.clipStartFrameNumber = 86400;
    d.sensorName = "SENVA III";
    d.imageProcessingModel = "ImageProcessingGen2";
    d.colorSpace = SdkSamples::gmx4;
    d.exposureIndex = 800;
}

// Catches ErrorValue alone; an exception of another type leaves the helper and fails the test.
// When f returns normally the pair holds SUCCESS, which matches no row of the table, so a text
// that parses by mistake shows up as a mismatch.
std::pair<ErrorCode, std::string> failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const ErrorValue& e) {
        return {e.errorCode(), e.msg()};
    }
    return {ErrorCode::SUCCESS, "(nothing thrown)"};
}

} // namespace

TEST(XmlFromToTest, EveryRecordSurvives) {
    expectRoundTrip(SdkSamples::fullRaw());
    expectRoundTrip(ZorvRawDecoderParameters{});
    expectRoundTrip(SdkSamples::fullCore());
    expectRoundTrip(SdkSamples::fullLook());
    expectRoundTrip(PixelFormatConverterParameters{PixelFormat::AycbcrUShortInterleaved});
    // Fractions such as -0.5 and 0.25 are exact in binary, so a short decimal text is enough to
    // restore the same float.
    expectRoundTrip(ZorvRawFrameCaptureSet{800, 2, 5600, -0.5f});
    expectRoundTrip(ZorvCoreFrameCaptureSet{1600, 0, 3200, 0.25f});
    expectRoundTrip(UncompressedFrameCaptureSet{400, 1, 4300, 0.0f, 7680});

    ZorvRawPictureTrackDescriptor raw;
    fillGeneric(raw);
    raw.imageProcessingModel = "ImageProcessingGen2";
    raw.texture = TextureGen2{true, {1, 0, 2}};
    raw.colorFilterArrayLayout = "rggb";
    raw.colorimetricDataSet = "s3_z";
    raw.pictureEssenceCoding = "zorvraw_uncompressed_12bit";
    raw.minimumRequiredImageProcessingVersion = "2.10.0";
    // The empty block in the middle must keep its place: dropping it on either side would give two
    // entries instead of three.
    raw.tbccForwardDataSets = std::vector<Bytes>{{1, 2}, {}, {3}};
    expectRoundTrip(raw);

    ZorvCorePictureTrackDescriptor core;
    fillGeneric(core);
    core.imageProcessingModel = "ImageProcessingGen2"; // one property for the common and own field
    core.colorimetricDataSet = "s4_rev_a";
    core.minimumRequiredImageProcessingVersion = "3.0.0";
    core.imageProcessingModelParametersDataArray = {{9, 9}};
    core.baseImageStoredWidth = 4448;
    core.baseImageSampledHeight = 3088;
    core.textureGen2 = TextureGen2{false, {4}};
    expectRoundTrip(core);

    UncompressedPictureTrackDescriptor uncompressed;
    fillGeneric(uncompressed);
    uncompressed.pixelFormat = PixelFormat::RgbFloatInterleaved;
    uncompressed.imageProcessingModel = "ImageProcessingGen2";
    uncompressed.sourceColorSpace = SdkSamples::rec709;
    // A TextureGen1 here, where the raw descriptor above takes a TextureGen2, so both kinds pass
    // through the XML.
    uncompressed.texture = TextureGen1{true, Processing::NoiseReductionMode::Dnz1, 0.5f, 1.0f, 2.0f};
    expectRoundTrip(uncompressed);
}

TEST(XmlFromToTest, BadTextFailsWithTheParsersMessage) {
    // Nested 300 deep: more than the parser follows.
    std::string deep;
    // Each opening tag is 18 characters long, so the column 4644 expected below is the end of the
    // 258th tag: 258 * 18 = 4644.
    for (int i = 0; i < 300; ++i)
        deep += "<element name=\"e\">";
    // The closing tags balance the text, which leaves the depth as its one fault.
    for (int i = 0; i < 300; ++i)
        deep += "</element>";
    struct Case {
        const char* what;
        std::string xml;
        ErrorCode code;
        std::string text;
    };
    // Text that can't be parsed gives UNKNOWN_ERROR with a position; well-formed XML with the
    // wrong content gives INVALID_VALUE and names the element. The columns mark where the parser
    // stopped: the unclosed element is 41 characters long, and the document type declaration ends
    // at character 33.
    const Case cases[] = {
        {"empty", "", ErrorCode::UNKNOWN_ERROR, "Cannot parse metadata XML: the text is empty."},
        {"not well-formed", "<element name=\"zorvRawDecoderParameters\">", ErrorCode::UNKNOWN_ERROR,
         "Cannot parse metadata XML at line 1, column 41: Premature end of document.."},
        {"document type declaration",
         "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><element name=\"zorvRawDecoderParameters\"/>",
         ErrorCode::UNKNOWN_ERROR,
         "Cannot parse metadata XML at line 1, column 33: unexpected content outside the root element."},
        {"nested too deep", deep, ErrorCode::UNKNOWN_ERROR,
         "Cannot parse metadata XML at line 1, column 4644: elements nested too deeply."},
        {"compressed-codec parameters", toXml(SdkSamples::fullCore()), ErrorCode::INVALID_VALUE,
         "XML holds element 'zorvCoreDecoderParameters' where 'zorvRawDecoderParameters' is expected."},
        {"debayer without its mode",
         "<element name=\"zorvRawDecoderParameters\"><element name=\"debayer\"/></element>",
         ErrorCode::INVALID_VALUE, "Element 'debayer' doesn't have 'debayerMode' property value set."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure([&] { fromXml<ZorvRawDecoderParameters>(c.xml); }), std::make_pair(c.code, c.text))
            << c.what;
}
