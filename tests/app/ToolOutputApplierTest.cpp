// Sidecar, ffprobe and MediaInfo results in the clip record: fills, timecode precedence, codec
// readability, candidates, sources and the one MediaInfo warning.
#include "Services/Pipeline/ToolOutputApplier.h"

#include <gtest/gtest.h>

using namespace kb;
namespace A = ToolOutputApplier;
using T = MetadataSemanticType;

namespace {

MetadataCandidate sidecarCandidate(T type, std::string value, std::string rawKey = "k") {
    return MetadataCandidate::make({.semanticType = type,
                                    .rawKey = rawKey,
                                    .value = std::move(value),
                                    .source = MetadataSource::sidecar,
                                    .confidence = MetadataConfidence::medium});
}

SidecarMetadata sidecarWith(std::vector<MetadataCandidate> candidates) {
    return {.url = "/m/A.xml",
            .type = "XML",
            .rawText = std::nullopt,
            .candidates = std::move(candidates),
            .warnings = {}};
}

std::string sonyReport() {
    return R"({"media":{"@ref":"/cards/A001.mxf","track":[{"@type":"General",
        "Encoded_Application_CompanyName":"Sony","Duration":"16.016"},{"@type":"Video","Format_Profile":"ST",
        "Width":"4096","Format":"X-OCN","Height":"2160 pixels","FrameRate":"25.000 FPS",
        "extra":{"GammaForLook":"s-log3-cine"}}]}})";
}

} // namespace

TEST(ToolOutputApplier, TextReaders) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> codecs{
        {std::nullopt, std::nullopt}, {"  ", std::nullopt},           {" Unknown ", std::nullopt},
        {"0x0000", std::nullopt},     {"[0][0][0][0]", std::nullopt}, {"  ProRes 422 HQ ", "ProRes 422 HQ"}};
    for (const auto& [in, out] : codecs)
        EXPECT_EQ(A::readableExistingCodec(in), out) << in.value_or("<none>");
    const std::vector<std::pair<std::string, std::optional<double>>> rates{
        {"23.976p", 23.976}, {"25 fps", 25.0}, {"25", 25.0}, {"25fps x", std::nullopt}, {"", std::nullopt}};
    for (const auto& [in, out] : rates)
        EXPECT_EQ(A::doubleFromSidecarFPS(in), out) << in;
    const std::vector<std::pair<std::string, std::string>> shutters{
        {"180DEG", "180.0"}, {" 172.8deg ", "172.8"}, {"180 deg", "180 deg"}, {" 1/50 ", "1/50"}};
    for (const auto& [in, out] : shutters)
        EXPECT_EQ(A::normalizedSidecarShutter(in), out) << in;
    EXPECT_EQ(A::mapText({}), "[:]");
    EXPECT_EQ(A::mapText({{"a", "1"}, {"q\"", "b\\"}}), R"(["a": "1", "q\"": "b\\"])");
}

TEST(ToolOutputApplier, SidecarFillsWithTheFirstValueAndRecordsItsSource) {
    ClipMetadata clip;
    A::apply(sidecarWith({}), clip);
    EXPECT_TRUE(clip.metadataSources.empty());

    clip.codec = "[0][0][0][0]";
    A::apply(
        sidecarWith({sidecarCandidate(T::iso, "800"), sidecarCandidate(T::iso, "1600"),
                     sidecarCandidate(T::formatFPS, "25fps"), sidecarCandidate(T::shutter, "180DEG"),
                     sidecarCandidate(T::rawFormat, "Sony X-OCN"), sidecarCandidate(T::gamma, "S-Log3")}),
        clip);
    EXPECT_EQ(clip.recording.iso, "800");
    EXPECT_EQ(clip.recording.formatFPS, "25fps");
    EXPECT_EQ(clip.frameRate, 25.0);
    EXPECT_EQ(clip.recording.shutter, "180.0");
    EXPECT_EQ(clip.codec, "Sony X-OCN");
    EXPECT_EQ(clip.raw.format, "Sony X-OCN");
    // The resolver keeps the colour candidates; the gamma also becomes the camera gamma.
    ASSERT_EQ(clip.resolvedColor.candidates.size(), 1u);
    EXPECT_EQ(clip.colorInfo.cameraGamma, clip.resolvedColor.selectedGamma);
    EXPECT_EQ(clip.colorInfo.detectionSources, std::vector<std::string>{"Sidecar"});
    EXPECT_EQ(clip.metadataSources, std::vector<MetadataSource>{MetadataSource::sidecar});

    ClipMetadata noNumber;
    A::apply(sidecarWith({sidecarCandidate(T::formatFPS, "variable")}), noNumber);
    EXPECT_FALSE(noNumber.frameRate);
    EXPECT_EQ(noNumber.recording.formatFPS, "variable");
}

TEST(ToolOutputApplier, SidecarTimecodeReplacesOnlyWeakerOrIncompleteOnes) {
    struct Case {
        std::optional<std::string> text;
        std::optional<MetadataSource> recordSource;
        bool replaced;
    };
    const std::vector<Case> cases{
        {"01:00:00:00", MetadataSource::avFoundation, false},
        {"01:00:00:00", MetadataSource::heuristic, true},
        {"01:00:00", MetadataSource::userOverride, true},
        {std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        ClipMetadata clip;
        clip.timecode = c.text;
        if (c.recordSource)
            clip.timecodeInfo = ClipTimecode{.startTimecode = c.text, .source = *c.recordSource};
        A::apply(sidecarWith({sidecarCandidate(T::startTimecode, "10:00:00:00", "SonyXML.LtcChange.value")}),
                 clip);
        EXPECT_EQ(clip.timecode == "10:00:00:00", c.replaced) << c.text.value_or("<none>");
        if (c.replaced) {
            EXPECT_EQ(clip.timecodeInfo->source, MetadataSource::sidecar);
            EXPECT_EQ(clip.timecodeInfo->rawFields.at("SonyXML.LtcChange.value"), "10:00:00:00");
        }
    }
}

TEST(ToolOutputApplier, FFprobeFillsTheTechnicalFieldsAndAddsColourCandidates) {
    const std::string json = R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264","width":1920,
        "height":1080,"r_frame_rate":"25/1","avg_frame_rate":"25/1","color_primaries":"bt709",
        "color_transfer":"bt709","color_space":"bt709","tags":{"timecode":"01:00:00:00"}}],
        "format":{"duration":"2.000000"}})";
    ClipMetadata clip;
    clip.width = 640;
    A::applyFFprobe(json, clip);
    EXPECT_EQ(clip.width, 640);
    EXPECT_EQ(clip.height, 1080);
    EXPECT_EQ(clip.durationSeconds, 2.0);
    EXPECT_EQ(clip.frameRate, 25.0);
    EXPECT_EQ(clip.timecode, "01:00:00:00");
    // The text was filled first, so it is the current one and the record is not written.
    EXPECT_FALSE(clip.timecodeInfo);
    EXPECT_EQ(clip.resolvedColor.candidates.size(), 3u);
    EXPECT_EQ(clip.metadataSources, std::vector<MetadataSource>{MetadataSource::ffprobe});

    ClipMetadata broken;
    A::applyFFprobe("{not json", broken);
    EXPECT_FALSE(broken.width);
    EXPECT_EQ(broken.metadataSources, std::vector<MetadataSource>{MetadataSource::ffprobe});
}

TEST(ToolOutputApplier, MediaInfoOnASonyMxfFillsCameraFieldsOnce) {
    ClipMetadata clip;
    clip.width = 0;
    clip.colorInfo.signalType = VideoSignalType::unknown;
    RawMetadataBundle bundle;
    std::vector<std::string> warnings;
    A::applyMediaInfo(sonyReport(), bundle, warnings, clip);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(clip.camera.manufacturer, "Sony");
    EXPECT_EQ(clip.width, 4096);
    EXPECT_EQ(clip.codec, "Sony X-OCN");
    EXPECT_EQ(clip.colorInfo.signalType, VideoSignalType::log);
    EXPECT_EQ(clip.colorInfo.logFormat, "Sony S-Log3");
    ASSERT_TRUE(bundle.rawSDK.contains("sony-xocn-mediainfo"));
    EXPECT_EQ(clip.metadataSources,
              (std::vector<MetadataSource>{MetadataSource::sonyXOCN, MetadataSource::mediaInfo}));
    bool hasGamma = false;
    for (const auto& c : clip.resolvedColor.candidates)
        hasGamma = hasGamma || (c.rawKey == "MediaInfo.gamma" && c.priority == 250 &&
                                c.rawPayloadReference == "mediaInfoJSON");
    EXPECT_TRUE(hasGamma);

    bundle.rawSDK["sony-xocn-mediainfo"] = "kept";
    A::applyMediaInfo(sonyReport(), bundle, warnings, clip);
    EXPECT_EQ(bundle.rawSDK["sony-xocn-mediainfo"], "kept");
}

TEST(ToolOutputApplier, MediaInfoFailuresAndHdrCurves) {
    ClipMetadata clip;
    RawMetadataBundle bundle;
    std::vector<std::string> warnings;
    A::applyMediaInfo("not json", bundle, warnings, clip);
    EXPECT_EQ(warnings, std::vector<std::string>{"MediaInfo JSON could not be parsed."});
    EXPECT_TRUE(clip.metadataSources.empty());

    // An HLG curve is HDR video, not a log encoding.
    const std::string hlg = R"({"media":{"track":[{"@type":"General"},{"@type":"Video",
        "transfer_characteristics":"HLG","Format":"HEVC"}]}})";
    ClipMetadata hdr;
    A::applyMediaInfo(hlg, bundle, warnings, hdr);
    EXPECT_EQ(hdr.colorInfo.cameraGamma, "HLG");
    EXPECT_EQ(hdr.colorInfo.signalType, VideoSignalType::hdr);
    EXPECT_FALSE(hdr.colorInfo.logFormat);
    EXPECT_FALSE(hdr.camera.manufacturer); // no MXF: candidates only
}
