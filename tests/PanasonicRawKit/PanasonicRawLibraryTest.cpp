// The Panasonic kit: claiming by name words, the merged tool fields, the number and word rules,
// and the poster still.
#include "PanasonicRawKit/PanasonicRawLibrary.h"

#include "FakeToolFolder.h"
#include "Fixtures.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

using Kit = PanasonicRawLibrary;

// A claim needs both a supported extension and a Panasonic word in the name, and letter case
// counts in neither: P1000123.MOV fails for want of a word, lumix.avi for its extension. The paths
// lie under /nowhere because the answer comes from the name alone.
TEST(PanasonicRawLibrary, ClaimsSupportedExtensionsWithAPanasonicWordInTheName) {
    const Kit kit;
    const struct {
        const char* name;
        bool claimed;
    } cases[] = {{"LUMIX_S5IIX_0001.MOV", true}, {"a_VLOG.mp4", true},    {"varicam.M2TS", true},
                 {"x-v-raw.mxf", true},          {"P1000123.MOV", false}, {"lumix.avi", false},
                 {"Panasonic.mts", true},        {"v-log.m4v", true}};
    for (const auto& c : cases)
        EXPECT_EQ(kit.canHandle(fs::path("/nowhere") / c.name), c.claimed) << c.name;
    // Extraction refuses an unsupported extension by throwing, and ADD_FAILURE turns a quiet
    // return into a failure. Its gate is looser than canHandle: later tests extract from
    // P1000123.MOV and a.mov, which hold no Panasonic word, without an exception.
    try {
        kit.extractMetadata("/nowhere/clip.avi");
        ADD_FAILURE() << "clip.avi was read";
    } catch (const RawKitError& e) {
        EXPECT_EQ(e.kind(), RawKitError::Kind::unsupportedFile);
        EXPECT_STREQ(e.what(), "PanasonicRawKit cannot handle clip.avi");
    }
}

// The two readers agree except on clock text. doubleValue passes over the colons, so "0:01:23"
// reads as 00123, that is 123, while durationValue counts 1 * 60 + 23 = 83 seconds. A clock with
// only two parts, "01:23", is no duration. Signs and units are dropped, "0/0" gives 0 instead of a
// NaN, and a second decimal point makes the text unreadable.
TEST(PanasonicRawLibrary, NumberReaders) {
    const struct {
        std::optional<std::string> text;
        std::optional<double> number;
        std::optional<double> duration;
    } cases[] = {
        {"24000/1001", 24000.0 / 1001.0, 24000.0 / 1001.0},
        {"50.00 fps", 50.0, 50.0},
        {"25.00 FPS", 25.0, 25.0},
        {"-1.5", 1.5, 1.5},
        {"0/0", 0.0, 0.0},
        {"1.2.3", std::nullopt, std::nullopt},
        {"  ", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {"83.08 s", 83.08, 83.08},
        {"0:01:23", 123.0, 83.0},
        {"01:23", 123.0, std::nullopt},
        {"12.5", 12.5, 12.5},
    };
    for (const auto& c : cases) {
        // The label needs value_or because the text itself may be absent, and an absent text must
        // give an absent number, not zero.
        EXPECT_EQ(Kit::doubleValue(c.text), c.number) << c.text.value_or("<none>");
        EXPECT_EQ(Kit::durationValue(c.text), c.duration) << c.text.value_or("<none>");
    }
}

// Gamma and gamut are judged separately from the same text, so one word may set both, one or
// neither: "Rec709" sets both, "BT.709" only the gamut, and "V-Log" does not imply V-Gamut.
TEST(PanasonicRawLibrary, WordRules) {
    const struct {
        const char* text;
        std::optional<std::string> gamma, gamut;
    } colours[] = {
        {"V-Log", "V-Log", std::nullopt},      {"HLG", "HLG", std::nullopt},
        {"ST 2084", "PQ", std::nullopt},       {"Rec709", "Rec.709", "Rec.709"},
        {"BT.709", std::nullopt, "Rec.709"},   {"V-Gamut", std::nullopt, "V-Gamut"},
        {"BT.2020", std::nullopt, "Rec.2020"}, {"Standard", std::nullopt, std::nullopt},
    };
    for (const auto& c : colours) {
        EXPECT_EQ(Kit::normalizedGamma(std::string(c.text)), c.gamma) << c.text;
        EXPECT_EQ(Kit::normalizedGamut(std::string(c.text)), c.gamut) << c.text;
    }

    // Several model words contain shorter ones, so the longer must win: "S5IIX" holds "S5II",
    // "GH5S" holds "GH5" and "BS1H" holds "S1H". Testing a shorter word first would name the wrong
    // camera. EVA1 gets the prefix "AU-" instead of "LUMIX".
    const struct {
        const char* text;
        std::optional<std::string> model;
    } models[] = {{"LUMIX_S5IIX_0001.MOV", "LUMIX S5IIX"},
                  {"bs1h clip", "LUMIX BS1H"},
                  {"GH5S", "LUMIX GH5S"},
                  {"s5ii", "LUMIX S5II"},
                  {"EVA1_A.mxf", "AU-EVA1"},
                  {"P1000123.MOV", {}}};
    for (const auto& c : models)
        EXPECT_EQ(Kit::inferredCameraModel(c.text), c.model) << c.text;
    // A model field that holds just the brand says nothing about the model, so it counts as
    // absent. Other text is kept as written, less the white space around it.
    EXPECT_EQ(Kit::normalizedCameraModel(std::string(" PANASONIC ")), std::nullopt);
    EXPECT_EQ(Kit::normalizedCameraModel(std::string(" DC-GH6\n")), "DC-GH6");

    const RawMetadataFields fields{{"format", "AVC"}, {"formatprofile", "High@L5.1"}};
    const struct {
        const char* search;
        const char* format;
        std::optional<std::string> codec;
    } formats[] = {
        {"a v-raw avc-intra", "Panasonic V-RAW", "AVC-Intra"},
        {"AVC-Intra 4K 422", "Panasonic AVC-Intra", "AVC-Intra 4K"},
        {"ProRes RAW", "Apple ProRes RAW from Panasonic", "High@L5.1"},
        {"x.braw", "Blackmagic RAW from Panasonic", "High@L5.1"},
        {"AVCUltra", "Panasonic AVC-Ultra", "AVC-Ultra"},
        {"AVCHD", "Panasonic AVCHD", "High@L5.1"},
        {"other", "AVC", "High@L5.1"},
    };
    // The two rules rank their words differently. For "a v-raw avc-intra" the format is V-RAW but
    // the codec variant is AVC-Intra, so a change to one order must not be copied blindly to the
    // other.
    for (const auto& c : formats) {
        EXPECT_EQ(Kit::rawFormat(c.search, fields), c.format) << c.search;
        EXPECT_EQ(Kit::codecVariant(c.search, fields), c.codec) << c.search;
    }
    // With neither a known word nor a field, the format still has a general text, while the codec
    // variant stays empty.
    EXPECT_EQ(Kit::rawFormat("other", {}), "Panasonic camera media");
    EXPECT_EQ(Kit::codecVariant("other", {}), std::nullopt);
}

// The three fake tools contradict each other on purpose. Precedence runs ExifTool, MediaInfo,
// ffprobe, and is settled value by value: a later tool still fills what the earlier ones left out,
// such as the time code that only ffprobe gives.
TEST(PanasonicRawLibrary, MergesToolsWithTheEarlierToolWinning) {
    kbtest::FakeToolFolder tools;
    tools.addLogging("exiftool", R"([{"Model":"DC-S1H","Duration":"0:01:23","ISO":"640","Gamma":"V-Log"}])");
    tools.addLogging("mediainfo", R"({"Model":"ignored","FrameRate":"25.000","ColorPrimaries":"BT.2020",
        "Format":"AVC","ISO":"800"})");
    tools.addLogging("ffprobe",
                     R"({"FrameRate":"50","format":{"duration":"99.0"},"TimeCode":"01:00:00:00"})");
    // The test does not write this clip, since the fake tools answer for it. Its name says GH5
    // while the ExifTool field says S1H, so the model check below can tell the two sources apart.
    const auto clip = tools.path() / "LUMIX_GH5_0001.mov";
    const auto record = Kit(tools.onlyHere()).extractMetadata(clip);
    // The arguments are compared as one string with a line for each, so their order counts too,
    // with the clip path last.
    EXPECT_EQ(tools.loggedArguments("exiftool"), "-G3\n-j\n" + clip.string() + "\n");
    EXPECT_EQ(tools.loggedArguments("mediainfo"), "--Output=JSON\n" + clip.string() + "\n");
    EXPECT_EQ(tools.loggedArguments("ffprobe"),
              "-v\nquiet\n-read_intervals\n%+#1\n-show_format\n-show_streams\n-of\njson\n" + clip.string() +
                  "\n");
    EXPECT_EQ(record.cameraManufacturer, "Panasonic");
    EXPECT_EQ(record.cameraModel, "DC-S1H"); // the field beats the name's model word
    EXPECT_EQ(record.iso, "640");            // ExifTool's key beats MediaInfo's
    EXPECT_EQ(record.timecodeFPS, 25.0);     // MediaInfo's beats ffprobe's
    EXPECT_EQ(record.playbackFPS, 25.0);
    // ExifTool's clock text "0:01:23" gives 83 seconds and beats the 99.0 nested in ffprobe's
    // format object.
    EXPECT_EQ(record.duration, 83.0);
    EXPECT_EQ(record.startTimecode, "01:00:00:00");
    EXPECT_EQ(record.captureGamma, "V-Log");
    // The gamut comes from MediaInfo's ColorPrimaries, "BT.2020", put into the kit's own spelling.
    // The colour science text is not built from it, as it names V-Gamut here.
    EXPECT_EQ(record.captureGamut, "Rec.2020");
    EXPECT_EQ(record.colorScience, "Panasonic V-Log / V-Gamut");
    EXPECT_EQ(record.rawFormat, "AVC");
    EXPECT_EQ(record.clipName, "LUMIX_GH5_0001");
    // This warning stands even though the three tools answered: it tells that the SDK was not
    // used, not that a tool failed.
    EXPECT_EQ(record.warnings,
              std::vector<std::string>{
                  "Panasonic RAW/video SDK unavailable; using ExifTool/ffprobe/MediaInfo metadata fallback"});
    EXPECT_EQ(record.rawPayload.at("Model"), "DC-S1H");
    // The payload keeps the tool's own text, "25.000" and not 25, and leaves out a key that no
    // tool supplied instead of storing an empty value.
    EXPECT_EQ(record.rawPayload.at("FrameRate"), "25.000");
    EXPECT_EQ(record.rawPayload.count("Gamut"), 0u);
}

TEST(PanasonicRawLibrary, ColourFallsBackToTheFileNameNotToOtherValues) {
    // A date and a frame count hold "2020" and "709"; they must not become a colour.
    kbtest::FakeToolFolder tools;
    // The frame count 17090 holds the digits 709 and the date starts with 2020. A search over the
    // joined values would find Rec.709 and Rec.2020 in them.
    tools.addLogging("exiftool", R"([{"CreateDate":"2020:05:01 10:00:00","FrameCount":"17090"}])");
    const auto plain = Kit(tools.onlyHere()).extractMetadata("/nowhere/P1000123.MOV");
    EXPECT_EQ(plain.captureGamma, std::nullopt);
    EXPECT_EQ(plain.captureGamut, std::nullopt);
    EXPECT_EQ(plain.colorScience, std::nullopt);
    // The tools' answer is the same as for the plain name, so the colours found here can only come
    // from the file name.
    const auto named = Kit(tools.onlyHere()).extractMetadata("/nowhere/A001_VLOG_VGAMUT.MOV");
    EXPECT_EQ(named.captureGamma, "V-Log");
    EXPECT_EQ(named.captureGamut, "V-Gamut");

    // A colour field that says something unknown gives nothing, whatever the name says.
    kbtest::FakeToolFolder profile;
    // PictureProfile counts as a colour field, and its presence alone closes the way to the name,
    // which would otherwise give V-Log.
    profile.addLogging("exiftool", R"([{"PictureProfile":"Standard"}])");
    EXPECT_EQ(Kit(profile.onlyHere()).extractMetadata("/nowhere/A001_VLOG.MOV").captureGamma, std::nullopt);
}

// Missing tools lower the availability but do not stop extraction: the record is then filled from
// the file name, and a second warning reports that ExifTool gave nothing.
TEST(PanasonicRawLibrary, MissingAndFailingTools) {
    kbtest::FakeToolFolder none;
    const Kit bare(none.onlyHere());
    EXPECT_EQ(bare.availability(), RawLibraryAvailability::notInstalled);
    const auto record = bare.extractMetadata("/nowhere/LUMIX_S5IIX_VRAW_0001.MOV");
    EXPECT_EQ(record.cameraModel, "LUMIX S5IIX");
    EXPECT_EQ(record.rawFormat, "Panasonic V-RAW");
    EXPECT_EQ(record.codecVariant, "V-RAW");
    EXPECT_EQ(record.clipName, "LUMIX_S5IIX_VRAW_0001");
    EXPECT_TRUE(record.rawPayload.empty());
    EXPECT_EQ(record.warnings,
              (std::vector<std::string>{
                  "Panasonic RAW/video SDK unavailable; using ExifTool/ffprobe/MediaInfo metadata fallback",
                  "ExifTool unavailable or returned no Panasonic metadata"}));

    // An empty array is no failure; failing and garbage tools are passed over.
    kbtest::FakeToolFolder tools;
    tools.addLogging("exiftool", "[]");
    // This JSON is valid but comes with a failing exit status, so its "AVC" must be discarded. The
    // empty payload and the general format text below prove that it was.
    tools.addLogging("mediainfo", "{\"Format\":\"AVC\"}", 1);
    tools.addLogging("ffprobe", "\xFF not json");
    const Kit kit(tools.onlyHere());
    EXPECT_EQ(kit.availability(), RawLibraryAvailability::available);
    const auto quiet = kit.extractMetadata("/nowhere/a.mov");
    // The one warning left is the SDK notice, since an empty array still counts as an answer from
    // ExifTool.
    EXPECT_EQ(quiet.warnings.size(), 1u);
    EXPECT_TRUE(quiet.rawPayload.empty());
    EXPECT_EQ(quiet.rawFormat, "Panasonic camera media");

    kbtest::FakeToolFolder failing;
    failing.addLogging("exiftool", "", 7);
    EXPECT_EQ(Kit(failing.onlyHere()).extractMetadata("/nowhere/a.mov").warnings.back(),
              "ExifTool unavailable or returned no Panasonic metadata");
}

TEST(PanasonicRawLibrary, RealToolsOnAnFfmpegClip) {
    // GTEST_SKIP returns from the test body, so one missing tool skips the whole test before a
    // clip is made.
    for (const char* tool : {"ffmpeg", "exiftool", "ffprobe", "mediainfo"})
        if (!kbtest::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    kbtest::FakeToolFolder tools;
    const auto clip = kbtest::makeClip(tools.path() / "LUMIX_GH5_0001.mov",
                                       {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-timecode", "01:00:00:00"},
                                       1.0, "320x240");
    // No fake tool was added to the folder, so the lookup goes on to the installed programs.
    const Kit kit(tools.thenSystem());
    ASSERT_TRUE(kit.canHandle(clip));
    const auto record = kit.extractMetadata(clip);
    EXPECT_EQ(record.cameraModel, "LUMIX GH5");
    // The assertion must come before the dereference in the next check, because reading an empty
    // optional is undefined.
    ASSERT_TRUE(record.duration);
    EXPECT_NEAR(*record.duration, 1.0, 0.1);
    EXPECT_EQ(record.warnings.size(), 1u);
    EXPECT_FALSE(record.rawPayload.empty());
}

// No frame is decoded, so the file need not exist and frameTime stays empty although a target time
// of 2.0 is asked for. The applied colours are set even though the name LUMIX.mov holds no colour
// word.
TEST(PanasonicRawLibrary, StillIsAPoster) {
    RawPreviewOptions options;
    options.maxWidth = 640;
    options.maxHeight = 360;
    options.quality = 0.7;
    options.targetTime = 2.0;
    const auto still = Kit().generatePreview("/nowhere/LUMIX.mov", options);
    EXPECT_EQ(still.width, 640);
    EXPECT_EQ(still.height, 360);
    EXPECT_EQ(still.frameTime, std::nullopt);
    EXPECT_EQ(still.appliedGamma, "V-Log");
    EXPECT_EQ(still.appliedGamut, "V-Gamut");
    EXPECT_EQ(still.sourceLibrary, "panasonicrawkit");
    EXPECT_EQ(still.warnings,
              std::vector<std::string>{"Panasonic decoder unavailable; generated metadata poster preview"});
    // Decoding the bytes proves that they are a real image of the reported size, which the width
    // and height fields alone would not show.
    EXPECT_EQ(QImage::fromData(still.imageData.data(), int(still.imageData.size())).size(), QSize(640, 360));
}
