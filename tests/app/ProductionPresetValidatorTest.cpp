// Clip checks against a production preset: exact warning texts and their replacement.
#include "Models/ProductionPresetValidator.h"

#include "Fixtures.h"
#include "Services/Tools/ExifToolAdapter.h"
#include "Services/Tools/FFprobeAdapter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kb;

namespace {

ProductionPreset mainUnit() {
    ProductionPreset p;
    p.isEnabled = true;
    p.name = "Main unit";
    return p;
}

AudioTrackMetadata track(std::optional<std::int64_t> channels) {
    AudioTrackMetadata t;
    t.channelCount = channels;
    return t;
}

struct Case {
    const char* name;
    std::function<void(ProductionPreset&)> preset;
    std::function<void(ClipMetadata&)> clip;
    std::vector<std::string> expected;
};

} // namespace

TEST(ProductionPresetValidator, WarningTexts) {
    const std::vector<Case> cases = {
        {"missing maker",
         [](auto& p) {
             p.expectedCameraManufacturers = {"Sony", "Canon"};
         },
         [](auto&) {},
         {"Production preset 'Main unit': missing camera manufacturer; expected Sony, Canon."}},
        {"gamma mismatch",
         [](auto& p) { p.expectedGammas = {"S-Log3"}; },
         [](auto& c) { c.resolvedColor.selectedGamma = "HLG"; },
         {"Production preset 'Main unit': gamma 'HLG' does not match expected 'S-Log3'."}},
        {"blank timecode",
         [](auto& p) { p.requiresTimecode = true; },
         [](auto& c) { c.timecode = "  "; },
         {"Production preset 'Main unit': missing required timecode."}},
        {"track channels summed",
         [](auto& p) { p.requiredAudioChannels = 2; },
         [](auto& c) {
             c.audioTracks = {track(2), track(4)};
         },
         {"Production preset 'Main unit': audio channels '6' do not match expected '2'."}},
        {"no channels at all",
         [](auto& p) { p.requiredAudioChannels = 2; },
         [](auto& c) { c.audioTracks = {track({})}; },
         {"Production preset 'Main unit': audio channels '0' do not match expected '2'."}},
        {"zero channels is no check", [](auto& p) { p.requiredAudioChannels = 0; }, [](auto&) {}, {}},
        {"software not allowed",
         [](auto& p) { p.allowedEncoderSoftware = {"Final Cut Pro"}; },
         [](auto& c) { c.rawMetadata.exifToolJSON = R"({"Software":"DaVinci Resolve Studio"})"; },
         {"Production preset 'Main unit': encoder/software 'DaVinci Resolve' is not in allowed list 'Final "
          "Cut Pro'."}},
        {"earlier software wins",
         [](auto& p) { p.allowedEncoderSoftware = {"Atomos"}; },
         [](auto& c) {
             c.rawMetadata.ffprobeJSON =
                 R"({"format":{"format_long_name":"QuickTime / MOV","tags":{"encoder":"QuickTime 7.7.9"}},)"
                 R"("streams":[{"tags":{"encoder":"Final Cut Pro 10"}}]})";
         },
         {"Production preset 'Main unit': encoder/software 'Final Cut Pro' is not in allowed list "
          "'Atomos'."}},
        {"unknown software",
         [](auto& p) { p.allowedEncoderSoftware = {"Atomos"}; },
         [](auto& c) { c.rawMetadata.mediaInfoJSON = "{}"; },
         {}},
        {"value contained in entry",
         [](auto& p) { p.expectedCodecOrRawFormats = {"Apple ProRes 422 HQ"}; },
         [](auto& c) { c.codec = "ProRes"; },
         {}},
        {"entry contained in value",
         [](auto& p) { p.expectedCameraModels = {"EOS C70"}; },
         [](auto& c) { c.camera.model = "Canon EOS C70"; },
         {}},
        {"normalised equality",
         [](auto& p) { p.expectedGamuts = {"Rec.2020"}; },
         [](auto& c) { c.colorInfo.cameraGamut = "rec 2020"; },
         {}},
        {"blank model not replaced",
         [](auto& p) { p.expectedCameraModels = {"FX6"}; },
         [](auto& c) {
             c.camera.model = " ";
             c.camera.deviceModelName = "FX6";
         },
         {"Production preset 'Main unit': missing camera model; expected FX6."}},
        {"punctuation only",
         [](auto& p) { p.expectedCameraModels = {"FX6"}; },
         [](auto& c) { c.camera.model = "-"; },
         {"Production preset 'Main unit': camera model '-' does not match expected 'FX6'."}},
        {"blank name",
         [](auto& p) {
             p.name = "  ";
             p.requiresTimecode = true;
         },
         [](auto&) {},
         {"Production preset 'Production preset': missing required timecode."}},
        {"outer spaces kept",
         [](auto& p) {
             p.name = " B ";
             p.requiresTimecode = true;
         },
         [](auto&) {},
         {"Production preset ' B ': missing required timecode."}},
        {"disabled",
         [](auto& p) {
             p.isEnabled = false;
             p.requiresTimecode = true;
         },
         [](auto&) {},
         {}},
        {"check order",
         [](auto& p) {
             p.allowedEncoderSoftware = {"Atomos"};
             p.requiredAudioChannels = 2;
             p.requiresTimecode = true;
             p.expectedGamuts = {"S-Gamut3"};
             p.expectedGammas = {"S-Log3"};
             p.expectedCodecOrRawFormats = {"XAVC"};
             p.expectedCameraModels = {"FX6"};
             p.expectedCameraManufacturers = {"Sony"};
         },
         [](auto& c) { c.rawMetadata.exifToolJSON = R"([{"Main:Software":"Ninja V 10.71"}])"; },
         {"Production preset 'Main unit': missing camera manufacturer; expected Sony.",
          "Production preset 'Main unit': missing camera model; expected FX6.",
          "Production preset 'Main unit': missing codec/RAW format; expected XAVC.",
          "Production preset 'Main unit': missing gamma; expected S-Log3.",
          "Production preset 'Main unit': missing gamut; expected S-Gamut3.",
          "Production preset 'Main unit': missing required timecode.",
          "Production preset 'Main unit': audio channels '0' do not match expected '2'.",
          "Production preset 'Main unit': encoder/software 'Ninja' is not in allowed list 'Atomos'."}},
    };
    const ProductionPresetValidator validator;
    for (const Case& c : cases) {
        ProductionPreset preset = mainUnit();
        c.preset(preset);
        ClipMetadata clip;
        c.clip(clip);
        EXPECT_EQ(validator.validate(clip, preset), c.expected) << c.name;
    }
}

TEST(ProductionPresetValidator, ApplyingReplacesEarlierPresetWarnings) {
    ClipMetadata clip;
    clip.warnings = {"Production preset 'Old': missing required timecode.", "Low bitrate"};
    clip.status = ClipStatus::readable;
    ProductionPreset preset = mainUnit();
    preset.requiresTimecode = true;
    preset.expectedCameraManufacturers = {"Sony"};

    const ProductionPresetValidator validator;
    const ClipMetadata once = validator.applying(preset, clip);
    const std::vector<std::string> expected = {
        "Low bitrate", "Production preset 'Main unit': missing camera manufacturer; expected Sony.",
        "Production preset 'Main unit': missing required timecode."};
    EXPECT_EQ(once.warnings, expected);
    EXPECT_EQ(once.status, ClipStatus::readable);
    EXPECT_EQ(validator.applying(preset, once).warnings, expected) << "applying again adds nothing";

    ProductionPreset disabled = preset;
    disabled.isEnabled = false;
    EXPECT_EQ(validator.applying(disabled, once).warnings, std::vector<std::string>{"Low bitrate"});
}

TEST(ProductionPresetValidator, Normalising) {
    for (const char* text : {"Rec.709", "REC 709", "rec709"})
        EXPECT_EQ(ProductionPresetValidator::normalize(text), "rec709");
    EXPECT_EQ(ProductionPresetValidator::normalize("S-Log3"), "slog3");
    EXPECT_EQ(ProductionPresetValidator::normalize("Ä-Ω ²"), "äω²");
    EXPECT_EQ(ProductionPresetValidator::normalize("A\u0308-Log"), "\u00e4log") << "composed first";
    EXPECT_EQ(ProductionPresetValidator::normalize("ΟΔΟΣ"), "οδος") << "a word-final sigma lowers to ς";
    EXPECT_FALSE(ProductionPresetValidator::matchesAny("x", {}));
    EXPECT_TRUE(ProductionPresetValidator::matchesAny("--", {"  "})) << "empty matches empty by equality";
    EXPECT_FALSE(ProductionPresetValidator::matchesAny("--", {"a"}));
}

namespace {

// Trimmed tool answers, in the shape the scan stores them (ExifTool -G3 -j, ffprobe
// -show_format -show_streams, MediaInfo --Output=JSON).
constexpr const char* cameraMovExifTool = R"J([{
  "SourceFile": "/cards/A001/A001C002_230412_R1AB.mov",
  "Main:FileType": "MOV",
  "Main:MajorBrand": "Apple QuickTime (.MOV/QT)",
  "Main:CompressorID": "apch",
  "Main:CompressorName": "Apple ProRes 422 HQ",
  "Main:HandlerDescription": "Core Media Video",
  "Main:Make": "Canon",
  "Main:Model": "EOS C70",
  "Main:Software": "Firmware Version 1.0.6.1"
}])J";
constexpr const char* cameraMovFFprobe = R"J({
  "streams": [
    {"index": 0, "codec_name": "prores", "codec_long_name": "Apple ProRes (iCodec Pro)",
     "tags": {"handler_name": "Core Media Video", "vendor_id": "appl", "encoder": "Apple ProRes 422 HQ"}},
    {"index": 1, "codec_name": "pcm_s24le", "tags": {"handler_name": "Core Media Audio", "vendor_id": "[0][0][0][0]"}}
  ],
  "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "format_long_name": "QuickTime / MOV",
             "tags": {"major_brand": "qt  ", "compatible_brands": "qt  ", "com.apple.quicktime.make": "Canon"}}
})J";
constexpr const char* cameraMovMediaInfo = R"J({"media": {"@ref": "A001C002_230412_R1AB.mov", "track": [
  {"@type": "General", "Format": "MPEG-4", "Format_Profile": "QuickTime", "CodecID": "qt  ",
   "extra": {"com_apple_quicktime_make": "Canon"}},
  {"@type": "Video", "Format": "ProRes", "Format_Profile": "422 HQ", "CodecID": "apch",
   "Format_Commercial_IfAny": "ProRes 422 HQ"}
]}})J";

struct SoftwareCase {
    const char* name;
    std::optional<std::string> exifTool, ffprobe, mediaInfo;
    std::optional<std::string> expected;
};

} // namespace

TEST(ProductionPresetValidator, EncoderSoftwareComesFromSoftwareFieldsOnly) {
    const std::vector<SoftwareCase> cases = {
        {"camera-original MOV", cameraMovExifTool, cameraMovFFprobe, cameraMovMediaInfo, std::nullopt},
        {"Resolve render (ffprobe format encoder)", cameraMovExifTool,
         R"J({"format":{"format_long_name":"QuickTime / MOV",)J"
         R"J("tags":{"encoder":"Blackmagic Design DaVinci Resolve Studio"}},"streams":[]})J",
         cameraMovMediaInfo, "DaVinci Resolve"},
        {"Premiere export (XMP tool and history)",
         R"J([{"Main:CompressorName":"H.264","Main:CreatorTool":"Adobe Premiere Pro 2023.0 (Macintosh)",)J"
         R"J("Main:HistorySoftwareAgent":["Adobe Premiere Pro 2023.0 (Macintosh)","Adobe Media Encoder 2023.0"]}])J",
         std::nullopt, std::nullopt, "Adobe Premiere"},
        {"structured history",
         R"J([{"Main:History":[{"Action":"saved","SoftwareAgent":"Adobe Media Encoder 2023.0"}]}])J",
         std::nullopt, std::nullopt, "Adobe Media Encoder"},
        {"Compressor in a stream encoder tag", std::nullopt,
         R"J({"format":{"tags":{}},"streams":[{"tags":{"encoder":"Apple Compressor 4.6"}}]})J", std::nullopt,
         "Compressor"},
        {"QuickTime Player export, ungrouped keys", R"J([{"Software":"QuickTime 7.7.9"}])J", std::nullopt,
         std::nullopt, "QuickTime"},
        {"name order wins over source order", R"J([{"Main:Software":"QuickTime 7.7.9"}])J", std::nullopt,
         R"J({"media":{"track":[{"@type":"General","Encoded_Application":"Final Cut Pro 10.6.5"}]}})J",
         "Final Cut Pro"},
        {"recorder named in MediaInfo", cameraMovExifTool, cameraMovFFprobe,
         R"J({"media":{"track":{"@type":"General","Encoded_Library":"Atomos Ninja V"}}})J", "Atomos"},
        {"software named outside software fields", R"J([{"Main:Title":"DaVinci Resolve tutorial"}])J",
         R"J({"format":{"filename":"/media/Final Cut Pro/clip.mov","tags":{"encoder":"Lavf60.3.100"}}})J",
         std::nullopt, std::nullopt},
        {"only whole words", R"J([{"Main:Software":"CompressorKit 2, NinjaRender"}])J", std::nullopt,
         std::nullopt, std::nullopt},
        {"key match by its end, not containment", R"J([{"Main:SoftwareLicense":"Atomos"}])J", std::nullopt,
         std::nullopt, std::nullopt},
        {"unreadable JSON", "DaVinci Resolve", "{\"format\":", std::nullopt, std::nullopt},
        {"a number beyond a double's range costs only its field",
         R"J([{"Main:Make":1e400,"Main:Software":"DaVinci Resolve 18"}])J", std::nullopt, std::nullopt,
         "DaVinci Resolve"},
    };
    for (const SoftwareCase& c : cases) {
        ClipMetadata clip;
        clip.rawMetadata.exifToolJSON = c.exifTool;
        clip.rawMetadata.ffprobeJSON = c.ffprobe;
        clip.rawMetadata.mediaInfoJSON = c.mediaInfo;
        EXPECT_EQ(ProductionPresetValidator::encoderSoftwareText(clip), c.expected) << c.name;
    }
}

// The three tools' real answers for a MOV written by ffmpeg (a container every tool calls
// QuickTime, with a CompressorName tag) and for the same clip stamped by a finishing
// application.
TEST(ProductionPresetValidator, RealToolOutputsWithAnAllowedList) {
    for (const char* tool : {"ffmpeg", "ffprobe", "exiftool", "mediainfo"})
        if (!kbtest::haveTool(tool))
            GTEST_SKIP() << tool << " not installed";
    kbtest::TempDir dir;
    const auto original =
        kbtest::makeClip(dir / "A001C003.mov", {"-c:v", "prores_ks", "-c:a", "pcm_s16le"}, 0.2, "64x36");
    const auto finished = dir / "graded.mov";
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-i", original.string(), "-c", "copy",
                                  "-movflags", "use_metadata_tags", "-metadata",
                                  "com.apple.quicktime.software=Final Cut Pro 10.6.5", finished.string()}),
              0);

    ProductionPreset preset = mainUnit();
    preset.allowedEncoderSoftware = {"DaVinci Resolve"};
    const ProductionPresetValidator validator;
    const auto warningsFor = [&](const std::filesystem::path& file) {
        ClipMetadata clip;
        std::string exifTool, ffprobe, mediaInfo;
        auto exifArgs = exifToolArguments(ExifToolScanMode::quick, file);
        exifArgs.insert(exifArgs.begin(), "exiftool");
        auto probeArgs = ffprobeArguments(FFprobeScanMode::quick, file);
        probeArgs.insert(probeArgs.begin(), "ffprobe");
        EXPECT_EQ(kbtest::runProgram(exifArgs, &exifTool), 0);
        EXPECT_EQ(kbtest::runProgram(probeArgs, &ffprobe), 0);
        EXPECT_EQ(kbtest::runProgram({"mediainfo", "--Output=JSON", file.string()}, &mediaInfo), 0);
        EXPECT_NE(exifTool.find("CompressorName"), std::string::npos);
        EXPECT_NE(ffprobe.find("QuickTime / MOV"), std::string::npos);
        clip.rawMetadata.exifToolJSON = exifTool;
        clip.rawMetadata.ffprobeJSON = ffprobe;
        clip.rawMetadata.mediaInfoJSON = mediaInfo;
        return validator.validate(clip, preset);
    };
    EXPECT_EQ(warningsFor(original), std::vector<std::string>{});
    EXPECT_EQ(
        warningsFor(finished),
        std::vector<std::string>{"Production preset 'Main unit': encoder/software 'Final Cut Pro' is not in "
                                 "allowed list 'DaVinci Resolve'."});
}
