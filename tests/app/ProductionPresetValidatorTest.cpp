// Clip checks against a production preset: exact warning texts and their replacement.
#include "Models/ProductionPresetValidator.h"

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
         [](auto& c) { c.rawMetadata.ffprobeJSON = "QuickTime / MOV, final cut pro 10"; },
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
         [](auto& c) { c.rawMetadata.exifToolJSON = "Ninja V"; },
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
    EXPECT_FALSE(ProductionPresetValidator::matchesAny("x", {}));
    EXPECT_TRUE(ProductionPresetValidator::matchesAny("--", {"  "})) << "empty matches empty by equality";
    EXPECT_FALSE(ProductionPresetValidator::matchesAny("--", {"a"}));
}
