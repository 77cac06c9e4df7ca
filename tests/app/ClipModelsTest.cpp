// Clip colour description and presets, audio tracks, clip status and the clip record.
#include "Models/ClipModels.h"

#include "JsonRecordChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kb;
using kbtest::checkKeyRules;
using kbtest::expectRejects;
using kbtest::keysOf;
using kbtest::throughText;
using nlohmann::json;

namespace {

ClipColorInfo fullColorInfo() {
    return ClipColorInfo{.signalType = VideoSignalType::log,
                         .colorSpace = "S-Gamut3.Cine / S-Log3",
                         .colorPrimaries = "ITU-R BT.709",
                         .transferFunction = "ITU-R BT.709",
                         .ycbcrMatrix = "ITU-R BT.709",
                         .colorRange = "tv",
                         .detectedCamera = "Sony FX6",
                         .detectedCodec = "XAVC-I",
                         .cameraGamut = "S-Gamut3.Cine",
                         .cameraGamma = "S-Log3",
                         .colorScience = "Gen 5",
                         .logFormat = "S-Log3",
                         .embeddedLUT = "s709",
                         .appliedConversion = "None",
                         .confidence = DetectionConfidence::medium,
                         .detectionSources = {"ExifTool", "Sony RTMD/KLV"},
                         .colorWarnings = {"Gamma sources disagree"}};
}

// Only the 19 required fields.
ClipMetadata requiredOnlyClip() {
    ClipMetadata clip;
    clip.id = *Uuid::parse("6f1c2a44-9b7e-4c1d-8e2f-0a1b2c3d4e5f");
    clip.fileName = "A001C003_220101AB.MXF";
    clip.path = "/media/card1/A001C003_220101AB.MXF";
    clip.reelName = "A001";
    clip.fileSizeBytes = 123456789;
    clip.status = ClipStatus::readable;
    return clip;
}

ClipMetadata fullClip() {
    using namespace std::chrono;
    ClipMetadata clip = requiredOnlyClip();
    clip.durationSeconds = 12.48;
    clip.width = 3840;
    clip.height = 2160;
    clip.frameRate = 23.976;
    clip.codec = "XAVC Intra";
    clip.colorInfo = fullColorInfo();
    clip.resolvedColor = {.selectedGamma = "S-Log3",
                          .candidates = {MetadataCandidate::make({.semanticType = MetadataSemanticType::gamma,
                                                                  .value = "S-Log3",
                                                                  .source = MetadataSource::sonyRTMD,
                                                                  .confidence = MetadataConfidence::exact})},
                          .confidence = MetadataConfidence::exact};
    clip.timecode = "01:00:00:00";
    clip.audioChannels = 4;
    clip.audioTracks = {
        AudioTrackMetadata{.id = *Uuid::parse("00000000-0000-4000-8000-000000000001"),
                           .trackIndex = 1,
                           .format = "pcm_s24le",
                           .channelCount = 2,
                           .sampleRate = 48000,
                           .bitDepth = 24,
                           .layout = "stereo"},
        AudioTrackMetadata{.id = *Uuid::parse("00000000-0000-4000-8000-000000000002"), .trackIndex = 2}};
    clip.camera = {.manufacturer = "Sony", .model = "ILME-FX6V"};
    clip.lens = {.model = "FE 24-70mm"};
    clip.recording = {.iso = "800"};
    clip.raw = {.format = "X-OCN"};
    clip.timecodeInfo = ClipTimecode{.startTimecode = "01:00:00:00",
                                     .fps = 23.976,
                                     .source = MetadataSource::ffprobe,
                                     .rawFields = {{"timecode", "01:00:00:00"}},
                                     .confidence = MetadataConfidence::high};
    clip.rawMetadata = {.avFoundation = {{"codec", "xavc"}}, .ffprobeJSON = "{}"};
    clip.metadataSources = {MetadataSource::avFoundation, MetadataSource::ffprobe};
    clip.sidecars = {"/media/card1/A001C003_220101ABM01.XML"};
    clip.conflicts = {
        MetadataConflict{.semanticType = MetadataSemanticType::gamma, .warning = "w", .reason = "r"}};
    // Sub-second parts must survive the stored form.
    clip.createdAt = system_clock::time_point{seconds{1700000000} + nanoseconds{123456789}};
    clip.modifiedAt = system_clock::time_point{seconds{1700000100}};
    clip.thumbnailPath = "/cache/1.jpg";
    clip.thumbnailPaths = {"/cache/1.jpg", "/cache/2.jpg"};
    clip.desqueezeFactor = 1.33;
    clip.lutPath = "/luts/s709.cube";
    clip.lutName = "s709";
    clip.warnings = {"Stills failed"};
    return clip;
}

const std::set<std::string> requiredClipKeys{"id",
                                             "fileName",
                                             "path",
                                             "reelName",
                                             "fileSizeBytes",
                                             "colorInfo",
                                             "resolvedColor",
                                             "audioTracks",
                                             "camera",
                                             "lens",
                                             "recording",
                                             "raw",
                                             "rawMetadata",
                                             "metadataSources",
                                             "sidecars",
                                             "conflicts",
                                             "thumbnailPaths",
                                             "status",
                                             "warnings"};
const std::set<std::string> optionalClipKeys{
    "durationSeconds", "width",           "height",       "frameRate", "codec",
    "timecode",        "audioChannels",   "timecodeInfo", "createdAt", "modifiedAt",
    "thumbnailPath",   "desqueezeFactor", "lutPath",      "lutName"};

} // namespace

// ---- Colour description -----------------------------------------------------------------------

TEST(ClipColorInfoTest, DisplayNameRules) {
    using O = std::optional<std::string>;
    struct Row {
        VideoSignalType signal;
        std::string colorSpace;
        O gamut, gamma, logFormat;
        std::string expected;
    };
    const Row rows[] = {
        {VideoSignalType::rec709, "Rec.709", "Sony S-Gamut3.Cine", "Sony S-Log3", "ignored",
         "Sony S-Gamut3.Cine / Sony S-Log3"},
        {VideoSignalType::unknown, "X", "", "", {}, " / "},
        {VideoSignalType::log, "X", "S-Gamut3", {}, "S-Log3", "Log - S-Log3"},
        {VideoSignalType::unknown, "X", {}, "S-Log3", "S-Log3", "Unknown - S-Log3"},
        {VideoSignalType::raw, "X", {}, {}, "", "RAW"},
        {VideoSignalType::rec709, "X", {}, {}, {}, "Rec.709"},
        {VideoSignalType::log, "X", {}, {}, {}, "Log"},
        {VideoSignalType::hdr, "X", {}, {}, {}, "HDR"},
        {VideoSignalType::unknown, "Custom Space", {}, {}, {}, "Custom Space"},
        {VideoSignalType::unknown, "", {}, {}, {}, ""},
    };
    for (const auto& row : rows) {
        ClipColorInfo info;
        info.signalType = row.signal;
        info.colorSpace = row.colorSpace;
        info.cameraGamut = row.gamut;
        info.cameraGamma = row.gamma;
        info.logFormat = row.logFormat;
        EXPECT_EQ(info.displayName(), row.expected);
    }
}

TEST(ClipColorInfoTest, EnumerationsUseTheirDisplayTextsAsRawValues) {
    EXPECT_EQ(allCases<VideoSignalType>().size(), 5u);
    EXPECT_EQ(allCases<DetectionConfidence>().size(), 4u);
    EXPECT_EQ(enumFromRaw<VideoSignalType>("Rec.709"), VideoSignalType::rec709);
    EXPECT_EQ(enumFromRaw<VideoSignalType>("RAW"), VideoSignalType::raw);
    EXPECT_FALSE(enumFromRaw<VideoSignalType>("rec709").has_value());
    EXPECT_EQ(enumFromRaw<DetectionConfidence>("High"), DetectionConfidence::high);
    EXPECT_FALSE(enumFromRaw<DetectionConfidence>("high").has_value());

    EXPECT_EQ(enumFromRaw<ColorProfilePreset>("Rec.709"), ColorProfilePreset::rec709);
    EXPECT_FALSE(enumFromRaw<ColorProfilePreset>("rec.709").has_value());
    EXPECT_EQ(enumFromRaw<DesqueezePreset>("Custom..."), DesqueezePreset::custom);
    EXPECT_FALSE(enumFromRaw<DesqueezePreset>("Custom\u2026").has_value());
    EXPECT_EQ(allCases<ColorProfilePreset>().size(), 9u);
    EXPECT_EQ(allCases<DesqueezePreset>().size(), 7u);
}

TEST(ClipColorInfoTest, StoredForm) {
    checkKeyRules(
        fullColorInfo(), {"signalType", "colorSpace", "confidence", "detectionSources", "colorWarnings"},
        {"colorPrimaries", "transferFunction", "ycbcrMatrix", "colorRange", "detectedCamera", "detectedCodec",
         "cameraGamut", "cameraGamma", "colorScience", "logFormat", "embeddedLUT", "appliedConversion"});
    EXPECT_EQ(toJson(fullColorInfo())["signalType"], "Log");
    EXPECT_EQ(toJson(fullColorInfo())["confidence"], "Medium");
    expectRejects(fullColorInfo(), "signalType", "log");
    expectRejects(fullColorInfo(), "confidence", "medium");
    expectRejects(fullColorInfo(), "detectionSources", "ExifTool");

    auto reordered = fullColorInfo();
    std::swap(reordered.detectionSources[0], reordered.detectionSources[1]);
    EXPECT_NE(reordered, fullColorInfo());
}

TEST(ColorProfilePresetTest, EachPresetBuildsItsDescription) {
    using O = std::optional<std::string>;
    struct Row {
        ColorProfilePreset preset;
        VideoSignalType signal;
        std::string colorSpace;
        O gamut, gamma;
    };
    const Row rows[] = {
        {ColorProfilePreset::sonySLog3SGamut3Cine, VideoSignalType::log, "Sony S-Gamut3.Cine / Sony S-Log3",
         "Sony S-Gamut3.Cine", "Sony S-Log3"},
        {ColorProfilePreset::blackmagicFilmExtendedVideo, VideoSignalType::raw,
         "Blackmagic Design / Blackmagic Design Film", "Blackmagic Design", "Blackmagic Design Film"},
        {ColorProfilePreset::rec709, VideoSignalType::rec709, "Rec.709", {}, {}},
        {ColorProfilePreset::zorvKurv3, VideoSignalType::log, "ZORV Wide Gamut / ZORV Kurv3",
         "ZORV Wide Gamut", "ZORV Kurv3"},
        {ColorProfilePreset::zorvKurv4, VideoSignalType::log, "ZORV Wide Gamut 4 / ZORV Kurv4",
         "ZORV Wide Gamut 4", "ZORV Kurv4"},
        {ColorProfilePreset::redLog3G10, VideoSignalType::log, "REDWideGamutRGB / RED Log3G10",
         "REDWideGamutRGB", "RED Log3G10"},
        {ColorProfilePreset::canonLog3, VideoSignalType::log, "Canon Cinema Gamut / Canon Log 3",
         "Canon Cinema Gamut", "Canon Log 3"},
        {ColorProfilePreset::panasonicVLog, VideoSignalType::log, "Panasonic V-Gamut / Panasonic V-Log",
         "Panasonic V-Gamut", "Panasonic V-Log"},
        {ColorProfilePreset::unknown, VideoSignalType::unknown, "Unknown", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.preset)));
        const ClipColorInfo info = colorInfo(row.preset);
        EXPECT_EQ(info.signalType, row.signal);
        EXPECT_EQ(info.colorSpace, row.colorSpace);
        EXPECT_EQ(info.cameraGamut, row.gamut);
        EXPECT_EQ(info.cameraGamma, row.gamma);
        EXPECT_EQ(info.logFormat, row.gamma);
        EXPECT_EQ(info.displayName(), row.colorSpace);
        EXPECT_EQ(info.detectionSources, std::vector<std::string>{"Manual"});
        EXPECT_FALSE(info.detectedCamera || info.detectedCodec || info.colorRange || info.appliedConversion);
        if (row.preset == ColorProfilePreset::unknown) {
            EXPECT_EQ(info.confidence, DetectionConfidence::unknown);
            EXPECT_EQ(info.colorWarnings, std::vector<std::string>{"Color profile set to manual check."});
        } else {
            EXPECT_EQ(info.confidence, DetectionConfidence::high);
            EXPECT_TRUE(info.colorWarnings.empty());
        }
        const bool isRec709 = row.preset == ColorProfilePreset::rec709;
        EXPECT_EQ(info.colorPrimaries, isRec709 ? O("Rec.709") : O());
        EXPECT_EQ(info.transferFunction, isRec709 ? O("Rec.709") : O());
        EXPECT_EQ(info.ycbcrMatrix, isRec709 ? O("Rec.709") : O());
        const bool isBlackmagic = row.preset == ColorProfilePreset::blackmagicFilmExtendedVideo;
        EXPECT_EQ(info.colorScience, isBlackmagic ? O("Gen 5") : O());
        EXPECT_EQ(info.embeddedLUT, isBlackmagic ? O("Extended Video") : O());
    }
}

TEST(DesqueezePresetTest, Factors) {
    const std::optional<double> expected[] = {std::nullopt, 1.33, 1.5, 1.6, 1.8, 2.0, std::nullopt};
    const auto cases = allCases<DesqueezePreset>();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(factor(cases[i]), expected[i]) << rawValue(cases[i]);
}

// ---- Status and audio tracks ------------------------------------------------------------------

TEST(ClipStatusTest, RawValues) {
    const std::string_view raws[] = {"pending",           "readable",       "partiallyReadable",
                                     "unsupportedFormat", "unreadableFile", "permissionDenied",
                                     "cancelled"};
    const auto cases = allCases<ClipStatus>();
    ASSERT_EQ(cases.size(), std::size(raws));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rawValue(cases[i]), raws[i]);
        EXPECT_EQ(enumFromRaw<ClipStatus>(raws[i]), cases[i]);
    }
    EXPECT_FALSE(enumFromRaw<ClipStatus>("Readable").has_value());
    EXPECT_FALSE(enumFromRaw<ClipStatus>("partiallyreadable").has_value());
}

TEST(AudioTrackMetadataTest, DisplaySummary) {
    using S = std::optional<std::string>;
    using I = std::optional<std::int64_t>;
    using D = std::optional<double>;
    struct Row {
        I channels;
        D rate;
        I bits;
        S format, layout;
        std::string expected;
    };
    const Row rows[] = {
        {{}, {}, {}, {}, {}, "Audio unknown"},
        {{}, {}, {}, "", "", "Audio unknown"},
        {2, 48000, 24, {}, {}, "2 ch / 48 kHz / 24-bit"},
        {{}, 44100, {}, {}, {}, "44.1 kHz"},
        {{}, 47952, {}, {}, {}, "47.95 kHz"},
        {0, {}, {}, {}, {}, "0 ch"},
        {-1, {}, 16, " pcm ", "stereo", "-1 ch / 16-bit /  pcm  / stereo"},
        {6, 48000, 24, "aac", "5.1(side)", "6 ch / 48 kHz / 24-bit / aac / 5.1(side)"},
    };
    for (const auto& row : rows) {
        const AudioTrackMetadata track{.id = Uuid::random(),
                                       .trackIndex = 1,
                                       .format = row.format,
                                       .channelCount = row.channels,
                                       .sampleRate = row.rate,
                                       .bitDepth = row.bits,
                                       .layout = row.layout};
        EXPECT_EQ(track.displaySummary(), row.expected);
    }
}

TEST(AudioTrackMetadataTest, StoredForm) {
    const AudioTrackMetadata full{.id = Uuid::random(),
                                  .trackIndex = 3,
                                  .format = "pcm_s24le",
                                  .channelCount = 2,
                                  .sampleRate = 47952.5,
                                  .bitDepth = 24,
                                  .layout = "stereo"};
    checkKeyRules(full, {"id", "trackIndex"}, {"format", "channelCount", "sampleRate", "bitDepth", "layout"});
    expectRejects(full, "trackIndex", 1.5);
    expectRejects(full, "trackIndex", "3");
    expectRejects(full, "channelCount", 2.0);
    expectRejects(full, "id", "not-a-uuid");
    expectRejects(full, "sampleRate", "48000");

    // An identifier written in lower case elsewhere still reads.
    auto doc = toJson(full);
    std::string lower = full.id.toString();
    for (auto& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    doc["id"] = lower;
    ASSERT_TRUE(AudioTrackMetadata::fromJson(doc).has_value());
    EXPECT_EQ(AudioTrackMetadata::fromJson(doc)->id, full.id);
}

// ---- Clip record ------------------------------------------------------------------------------

TEST(ClipMetadataTest, RequiredFieldsOnlyLeaveEveryOptionalAbsent) {
    const ClipMetadata clip = requiredOnlyClip();
    const json written = toJson(clip);
    EXPECT_EQ(keysOf(written), requiredClipKeys);
    EXPECT_EQ(written.size(), 19u);
    EXPECT_EQ(throughText(clip), clip);
    EXPECT_FALSE(clip.createdAt || clip.modifiedAt || clip.durationSeconds || clip.desqueezeFactor);
}

TEST(ClipMetadataTest, StoredForm) {
    const ClipMetadata clip = fullClip();
    checkKeyRules(clip, requiredClipKeys, optionalClipKeys);

    const json written = toJson(clip);
    EXPECT_EQ(written["id"], "6F1C2A44-9B7E-4C1D-8E2F-0A1B2C3D4E5F");
    EXPECT_EQ(written["status"], "readable");
    EXPECT_EQ(written["metadataSources"], json::array({"avFoundation", "ffprobe"}));
    EXPECT_EQ(written["colorInfo"]["signalType"], "Log");

    expectRejects(clip, "status", "Readable");
    expectRejects(clip, "fileSizeBytes", 1.5);
    expectRejects(clip, "width", "3840");
    expectRejects(clip, "createdAt", 1700000000);
    expectRejects(clip, "createdAt", "yesterday");
    expectRejects(clip, "colorInfo", json::object({{"signalType", "Log"}}));
    expectRejects(clip, "audioTracks", json::array({json::object({{"trackIndex", 1}})}));
    expectRejects(clip, "metadataSources", json::array({"ffprobe", "FFprobe"}));
}

TEST(ClipMetadataTest, EqualityIsFieldByFieldAndOrderSensitive) {
    const ClipMetadata base = fullClip();
    EXPECT_EQ(base, fullClip());

    auto warnings = base;
    warnings.warnings.push_back("another");
    EXPECT_NE(base, warnings);

    auto stills = base;
    std::swap(stills.thumbnailPaths[0], stills.thumbnailPaths[1]);
    EXPECT_NE(base, stills);

    auto identity = base;
    identity.id = Uuid::random();
    EXPECT_NE(base, identity);

    auto notANumber = base;
    notANumber.durationSeconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(notANumber, notANumber);
}

TEST(ClipMetadataTest, AspectRatiosAndDesqueezeLabel) {
    using I = std::optional<std::int64_t>;
    using D = std::optional<double>;
    struct Row {
        I width, height;
        D factor;
        D storage, display;
        std::string label;
    };
    const double hd = 1920.0 / 1080.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {1920, 1080, {}, hd, hd, "None"},        {1920, 1080, 2.0, hd, hd * 2.0, "2x"},
        {1920, 1080, 1.0, hd, hd, "1x"},         {1920, 1080, 1.33, hd, hd * 1.33, "1.33x"},
        {1920, 1080, 1.5, hd, hd * 1.5, "1.5x"}, {1920, 1080, 0.0, hd, 0.0, "None"},
        {1920, 1080, -1.0, hd, -hd, "None"},     {1920, 0, 2.0, {}, {}, "2x"},
        {1920, -1080, {}, {}, {}, "None"},       {{}, 1080, {}, {}, {}, "None"},
        {1920, {}, {}, {}, {}, "None"},          {0, 1080, {}, 0.0, 0.0, "None"},
        {-1920, 1080, {}, -hd, -hd, "None"},
    };
    for (const auto& row : rows) {
        ClipMetadata clip;
        clip.width = row.width;
        clip.height = row.height;
        clip.desqueezeFactor = row.factor;
        EXPECT_EQ(clip.storageAspectRatio(), row.storage);
        EXPECT_EQ(clip.displayAspectRatio(), row.display);
        EXPECT_EQ(clip.desqueezeLabel(), row.label);
    }
    ClipMetadata notANumber;
    notANumber.desqueezeFactor = nan;
    EXPECT_EQ(notANumber.desqueezeLabel(), "None");
}

TEST(ClipMetadataTest, NullOptionalReadsAbsentAndMissingWarningsFail) {
    json doc = toJson(fullClip());
    doc["desqueezeFactor"] = nullptr;
    const auto clip = ClipMetadata::fromJson(doc);
    ASSERT_TRUE(clip.has_value());
    EXPECT_FALSE(clip->desqueezeFactor.has_value());

    doc.erase("warnings");
    EXPECT_FALSE(ClipMetadata::fromJson(doc).has_value());
}
