// Sony NonRealTimeMeta: the candidate table, first-value rules, name tables and refused input.
#include "Services/Sidecars/SonyNonRealTimeMetaParser.h"

#include <gtest/gtest.h>

using namespace kb;
using T = MetadataSemanticType;

namespace {

// Feeds XML text to the Sony sidecar parser and compares the metadata candidates it returns, then
// tests the name tables it draws on. The document below holds repeated, empty and padded entries
// on purpose, so that the expected rows show which entry wins and how its value is cleaned. A
// document yields either its full list or, when it is refused, an empty one; a bare root element
// still yields the manufacturer. The raw value and the normalized value are compared separately,
// because a table may rename one while the other keeps the camera's text.
const char* kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.20">
  <TargetMaterial umidRef="060A2B340101010501010D4313000000"/>
  <LtcChangeTable tcFps="24" halfStep="false">
    <LtcChange frameCount="0" value="00000001" status="end"/>
    <LtcChange frameCount="0" status="increment"/>
    <LtcChange frameCount="0" value="01000000" status="increment"/>
    <LtcChange frameCount="9" value="02000000" status="increment"/>
  </LtcChangeTable>
  <VideoFormat>
    <VideoFrame videoCodec="AVC_3840_2160_HP@L51" captureFps="23.98p" formatFps="23.98p"/>
    <VideoFrame captureFps="50p"/>
  </VideoFormat>
  <AcquisitionRecord><Group name="CameraUnitMetadataSet">
    <Item name="CaptureGammaEquation" value=" s-log3-cine "/>
    <Item name="CaptureColorPrimaries" value="rec2100-hlg"/>
    <Item name="ISOSensitivity"/>
    <Item name="ISOSensitivity" value="800"/>
    <Item name="ISOSensitivity" value="3200"/>
    <Item name="CameraAttributes" value="MPC-3610"/>
  </Group></AcquisitionRecord>
</NonRealTimeMeta>)";

// Builds the deeply nested case by appending the piece count times; a count of zero or less gives
// an empty string.
std::string repeated(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

} // namespace

// Follows single entries through the parser. The ISO item without a value is passed over, so 800
// wins and 3200 is ignored. Of the timecode changes, the one with status end and the one without a
// value are skipped, so 01000000 becomes 01:00:00:00.
TEST(SonyNonRealTimeMetaParser, ADocumentGivesTheTableRowsInOrderWithFirstValuesWinning) {
    const auto list = SonyNonRealTimeMetaParser::candidates(QByteArray(kDocument));
    struct Row {
        T type;
        std::string key, value, normalized;
    };
    // The order is that of the parser's table, not of the document: the UMID comes first in the
    // XML but eighth here. One videoCodec attribute feeds two rows, the raw format and the
    // recording mode. The gamma loses its surrounding spaces before the lookup, and rec2100-hlg,
    // which gets no other name, repeats its value as the normalized one.
    const std::vector<Row> expected{
        {T::cameraManufacturer, "SonyXML.NonRealTimeMeta", "Sony", "Sony"},
        {T::rawFormat, "SonyXML.VideoFrame.videoCodec", "Sony XAVC", "Sony XAVC"},
        {T::recordingMode, "SonyXML.VideoFrame.videoCodec", "AVC_3840_2160_HP@L51", "AVC_3840_2160_HP@L51"},
        {T::captureFPS, "SonyXML.VideoFrame.captureFps", "23.98p", "23.98p"},
        {T::formatFPS, "SonyXML.VideoFrame.formatFps", "23.98p", "23.98p"},
        {T::timecodeFPS, "SonyXML.LtcChangeTable.tcFps", "24", "24"},
        {T::startTimecode, "SonyXML.LtcChange.value", "01:00:00:00", "01:00:00:00"},
        {T::umid, "SonyXML.TargetMaterial.umidRef", "060A2B340101010501010D4313000000",
         "060A2B340101010501010D4313000000"},
        {T::gamma, "SonyXML.Item.CaptureGammaEquation", "s-log3-cine", "Sony S-Log3"},
        {T::gamut, "SonyXML.Item.CaptureColorPrimaries", "rec2100-hlg", "rec2100-hlg"},
        {T::iso, "SonyXML.Item.ISOSensitivity", "800", "800"},
        {T::cameraModel, "SonyXML.Item.CameraAttributes", "MPC-3610", "MPC-3610"},
    };
    // Has to stop the test on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].semanticType, expected[i].type);
        EXPECT_EQ(list[i].rawKey, expected[i].key);
        EXPECT_EQ(list[i].value, expected[i].value);
        EXPECT_EQ(list[i].normalizedValue, expected[i].normalized);
        EXPECT_EQ(list[i].confidence, MetadataConfidence::medium);
        EXPECT_EQ(list[i].source, MetadataSource::sidecar);
    }
}

TEST(SonyNonRealTimeMetaParser, RefusesWhatIsNotAWholeSonyDocument) {
    const std::string doc = kDocument;
    // The half document already contains a complete TargetMaterial, so candidates collected before
    // the parse error must be dropped too. The 300 nested elements are well formed and are refused
    // for their depth alone. The prefixed root shows that the element must be written without a
    // namespace prefix.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"cut off", doc.substr(0, doc.size() / 2)},
        {"other XML", "<CompositionPlaylist><Id>x</Id></CompositionPlaylist>"},
        {"prefixed", "<nrt:NonRealTimeMeta xmlns:nrt=\"u\"/>"},
        {"not XML", "\x89PNG\r\n"},
        {"entity declaration",
         "<!DOCTYPE NonRealTimeMeta [<!ENTITY a \"aaaa\">]><NonRealTimeMeta>&a;</NonRealTimeMeta>"},
        {"external entity", "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><NonRealTimeMeta "
                            "><Item name=\"CameraAttributes\" value=\"&e;\"/></NonRealTimeMeta>"},
        {"deep nesting",
         "<NonRealTimeMeta>" + repeated("<a>", 300) + repeated("</a>", 300) + "</NonRealTimeMeta>"},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_TRUE(SonyNonRealTimeMetaParser::candidates(QByteArray::fromStdString(bytes)).empty()) << name;
    // The smallest accepted document gives one candidate, the manufacturer, so an empty list above
    // means refusal and not merely a lack of data.
    EXPECT_EQ(SonyNonRealTimeMetaParser::candidates("<NonRealTimeMeta/>").size(), 1u);
}

TEST(SonyNonRealTimeMetaParser, NameTables) {
    // Case and the first hyphen do not matter, and the part after the underscore is carried into
    // the name: X-OCN_XT gives XT, while x-ocn has no such part and ends there.
    EXPECT_EQ(SonyNonRealTimeMetaParser::rawFormat("X-OCN_XT"), "Sony X-OCN XT");
    EXPECT_EQ(SonyNonRealTimeMetaParser::rawFormat("XOCN_LT"), "Sony X-OCN LT");
    EXPECT_EQ(SonyNonRealTimeMetaParser::rawFormat("x-ocn"), "Sony X-OCN");
    // An unknown codec passes through unchanged, whereas a missing one stays missing.
    EXPECT_EQ(SonyNonRealTimeMetaParser::rawFormat("MPEG2HD"), "MPEG2HD");
    EXPECT_EQ(SonyNonRealTimeMetaParser::rawFormat(std::nullopt), std::nullopt);
    // Seven digits cannot fill four pairs, so there is no result.
    EXPECT_EQ(SonyNonRealTimeMetaParser::sonyTimecode("0100000"), std::nullopt);
    // The separators are rewritten as colons and the pairs keep their order; the 78 shows that the
    // frame number is not held to a range.
    EXPECT_EQ(SonyNonRealTimeMetaParser::sonyTimecode("12:34:56;78"), "12:34:56:78");
    // An unknown name such as hlg gives no value here, unlike rawFormat, which returns its input.
    const std::vector<std::pair<std::string, std::optional<std::string>>> gammas{{"S-Log2", "Sony S-Log2"},
                                                                                 {"scene-linear", "Linear"},
                                                                                 {"Linear", "Linear"},
                                                                                 {"rec709-xvycc", "Rec.709"},
                                                                                 {"hlg", std::nullopt}};
    for (const auto& [in, out] : gammas)
        EXPECT_EQ(SonyNonRealTimeMetaParser::normalizedGamma(in), out) << in;
    // The name s-gamut3-cine contains s-gamut3, so the longer one must be recognised before the
    // shorter one can claim it.
    const std::vector<std::pair<std::string, std::optional<std::string>>> gamuts{
        {"s-gamut3-cine", "Sony S-Gamut3.Cine"},
        {"S-Gamut3", "Sony S-Gamut3"},
        {"rec2020", "Rec.2020"},
        {"rec709", "Rec.709"},
        {"dci-p3", std::nullopt}};
    for (const auto& [in, out] : gamuts)
        EXPECT_EQ(SonyNonRealTimeMetaParser::normalizedGamut(in), out) << in;
}
