// The ProRes RAW kit: claiming by name, vendor tag aliases, its stricter number readers, colour
// words, and the frame-grab still with its poster fallback.
#include "ProResRawKit/ProResRawLibrary.h"

#include "FakeToolFolder.h"
#include "Fixtures.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

using Kit = ProResRawLibrary;

namespace {

// targetTime is left unset, which the still test relies on: it expects no frame time until it sets
// one itself.
RawPreviewOptions options640() {
    RawPreviewOptions o;
    o.maxWidth = 640;
    o.maxHeight = 360;
    o.quality = 0.8;
    return o;
}

} // namespace

// Only .mov is claimed, in either letter case, and the name must hold the ProRes RAW words with or
// without a space between them. The same name with .mp4 is refused.
TEST(ProResRawLibrary, ClaimsMovFilesNamedProResRaw) {
    const Kit kit;
    EXPECT_TRUE(kit.canHandle("/nowhere/A001_ProResRAW.MOV"));
    EXPECT_TRUE(kit.canHandle("/nowhere/A001 ProRes RAW HQ.mov"));
    EXPECT_FALSE(kit.canHandle("/nowhere/A001_C002.mov"));
    EXPECT_FALSE(kit.canHandle("/nowhere/A001_ProResRAW.mp4"));
    EXPECT_EQ(kit.availability(), RawLibraryAvailability::available);
}

// Unlike the Panasonic readers, doubleValue rejects text with a unit, so "25 fps" gives nothing
// instead of 25, and "0/0" gives nothing instead of 0. White space around the number is allowed.
TEST(ProResRawLibrary, NumberReaders) {
    const struct {
        std::optional<std::string> text;
        std::optional<double> number;
    } numbers[] = {{"24000/1001", 24000.0 / 1001.0}, {"25", 25.0},          {" 24 ", 24.0},
                   {"25 fps", std::nullopt},         {"0/0", std::nullopt}, {"23.976 fps", std::nullopt},
                   {std::nullopt, std::nullopt}};
    for (const auto& c : numbers)
        EXPECT_EQ(Kit::doubleValue(c.text), c.number) << c.text.value_or("<none>");
    // A duration may end in a space and an "s" of either case. Without the space, "12.5s" is not
    // read, and clock text such as "0:01:23" is not turned into seconds.
    const struct {
        std::optional<std::string> text;
        std::optional<double> seconds;
    } durations[] = {{"12.5", 12.5},          {"12.50 s", 12.5},         {"12.5 S", 12.5},
                     {"12.5s", std::nullopt}, {"0:01:23", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& c : durations)
        EXPECT_EQ(Kit::durationValue(c.text), c.seconds) << c.text.value_or("<none>");
}

// Three rules read the same text. Gamma and decode gamma mostly agree but test their words in a
// different order, so "ST2084 HLG" gives PQ for one and HLG for the other. "S-Gamut3.Cine" loses
// its ending and becomes plain S-Gamut3.
TEST(ProResRawLibrary, WordRules) {
    const struct {
        const char* text;
        std::optional<std::string> gamma, gamut, decode;
    } cases[] = {
        {"SLog3", "Sony S-Log3", {}, "Sony S-Log3"},
        {"Linear", "Linear RAW", {}, "Linear RAW"},
        {"PQ", "PQ", {}, "PQ"},
        {"ST2084 HLG", "PQ", {}, "HLG"}, // the decode rule tests "pq" before "hlg", not "2084"
        {"HLG", "HLG", {}, "HLG"},
        {"BT.709", "Rec.709", "Rec.709", "Rec.709"},
        {"S-Gamut3.Cine", {}, "Sony S-Gamut3", {}},
        {"Rec2020", {}, "Rec.2020", {}},
        {"SDR", {}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Kit::normalizedGamma(std::string(c.text)), c.gamma) << c.text;
        EXPECT_EQ(Kit::normalizedGamut(std::string(c.text)), c.gamut) << c.text;
        EXPECT_EQ(Kit::normalizedDecodeGamma(c.text), c.decode) << c.text;
    }
    EXPECT_EQ(Kit::rawFormat("A001 ProRes RAW HQ.mov"), "Apple ProRes RAW HQ");
    EXPECT_EQ(Kit::codecVariant("A001 ProRes RAW HQ.mov"), "RAW HQ");
    // The codec tag "aprh" is enough for HQ, without the words ProRes RAW.
    EXPECT_EQ(Kit::rawFormat("x aprh"), "Apple ProRes RAW HQ");
    EXPECT_EQ(Kit::rawFormat("A001_ProResRAW.mov"), "Apple ProRes RAW");
    EXPECT_EQ(Kit::codecVariant("A001_ProResRAW.mov"), "RAW");
    EXPECT_EQ(Kit::codecVariant("clip.mov"), std::nullopt);
}

// Keys arrive with a group prefix such as "Keys:" or "Main:" and must still match the kit's
// aliases. ExifTool and ffprobe disagree on frame rate and duration, so the record shows which
// source and which kind of match wins.
TEST(ProResRawLibrary, VendorTagsWithExifToolBeforeFfprobe) {
    kbtest::FakeToolFolder tools;
    tools.addLogging("exiftool",
                     R"([{"Keys:AppleProappsManufacturer":"Atomos","Keys:AppleProappsModelname":"Ninja V",
        "Keys:AtomosRawIntermediateOetf":"SLog3","Keys:AtomosHdrMonitormode":"PQ",
        "Keys:OrgSmpteRdd18CameraIsosensitivity":"800","Keys:OrgSmpteRdd18CameraWhitebalance":"5600",
        "Keys:OrgSmpteRdd18LensIrisfnumber":"2.8","Main:VideoFrameRate":"24000/1001","Main:Duration":"12.50 s",
        "Main:TimeCode":"01:00:00:00","Main:CreateDate":"2020:01:01 00:00:00"}])");
    // The frame rate stands under the same key as ExifTool's, so the earlier tool wins and 50 is
    // dropped. The duration stands under a different key and is settled by how well the key
    // matches.
    tools.addLogging("ffprobe", R"({"format":{"duration":"99"},"Main:VideoFrameRate":"50"})");
    tools.addLogging("mediainfo", "{}");
    const auto clip = tools.path() / "A001_ProResRAW.mov";
    const auto record = Kit(tools.onlyHere()).extractMetadata(clip);
    EXPECT_EQ(tools.loggedArguments("mediainfo"), ""); // not used by this kit
    EXPECT_EQ(record.cameraManufacturer, "Atomos");
    EXPECT_EQ(record.cameraModel, "Ninja V");
    EXPECT_EQ(record.rawFormat, "Apple ProRes RAW");
    EXPECT_EQ(record.codecVariant, "RAW");
    EXPECT_EQ(record.clipName, "A001_ProResRAW");
    EXPECT_EQ(record.startTimecode, "01:00:00:00");
    // 24000/1001 is about 23.976, hence the tolerance below, and the assertion guards the
    // dereference. The playback rate is expected to equal the time code rate, as no separate one
    // is given.
    ASSERT_TRUE(record.timecodeFPS);
    EXPECT_NEAR(*record.timecodeFPS, 23.976, 0.001);
    EXPECT_EQ(record.playbackFPS, record.timecodeFPS);
    EXPECT_EQ(record.duration, 99.0); // an exact key of a later alias beats a key that holds an earlier one
    EXPECT_EQ(record.captureGamma, "Sony S-Log3");
    EXPECT_EQ(record.captureGamut, std::nullopt); // the date's "2020" is no gamut
    // The decode gamma has its own source, the monitor mode tag, and so can differ from the
    // capture gamma, which comes from the OETF tag.
    EXPECT_EQ(record.decodeGamma, "PQ");
    EXPECT_EQ(record.colorScience, "Atomos ProRes RAW");
    EXPECT_EQ(record.iso, "800");
    EXPECT_EQ(record.whiteBalance, "5600");
    EXPECT_EQ(record.aperture, "2.8");
    // This notice is present on success too. Only the second warning, seen in the next test, means
    // that ExifTool gave nothing.
    EXPECT_EQ(record.warnings,
              std::vector<std::string>{"ProRes RAW metadata parsed from container/vendor tags"});
    // Payload keys lose the group prefix, and values stay as the tool wrote them: "SLog3" here
    // against "Sony S-Log3" in the record.
    EXPECT_EQ(record.rawPayload.at("AtomosRawIntermediateOetf"), "SLog3");
    EXPECT_EQ(record.rawPayload.count("CompressorName"), 0u);
}

// Extraction does not ask canHandle first: an .mp4 and a plain x.mov are both read, though the kit
// would claim neither.
TEST(ProResRawLibrary, NeverThrowsAndFallsBackToTheName) {
    kbtest::FakeToolFolder none;
    const auto record = Kit(none.onlyHere()).extractMetadata("/nowhere/clip S-Log3 ProRes RAW HQ.mp4");
    EXPECT_EQ(record.rawFormat, "Apple ProRes RAW HQ");
    EXPECT_EQ(record.codecVariant, "RAW HQ");
    EXPECT_EQ(record.captureGamma, "Sony S-Log3");
    // The colour science is set without a vendor field, from the name alone; x.mov below, which
    // has no gamma either, gets none. The decode gamma has no such fallback and stays empty,
    // although the name holds S-Log3.
    EXPECT_EQ(record.colorScience, "Atomos ProRes RAW");
    EXPECT_EQ(record.decodeGamma, std::nullopt);
    EXPECT_TRUE(record.rawPayload.empty());
    EXPECT_EQ(record.warnings,
              (std::vector<std::string>{"ProRes RAW metadata parsed from container/vendor tags",
                                        "ExifTool unavailable or returned no ProRes RAW metadata"}));

    kbtest::FakeToolFolder broken;
    // One tool ends well with broken JSON and the other fails with no output. Both count as no
    // answer, which leaves the same number of warnings as with no tools at all.
    broken.addLogging("exiftool", "{oops", 0);
    broken.addLogging("ffprobe", "", 9);
    const auto failed = Kit(broken.onlyHere()).extractMetadata("/nowhere/x.mov");
    EXPECT_EQ(failed.warnings.size(), 2u);
    EXPECT_EQ(failed.captureGamma, std::nullopt);
    EXPECT_EQ(failed.colorScience, std::nullopt);

    // Some payload key found: only those; none found: the whole map.
    kbtest::FakeToolFolder other;
    other.addLogging("exiftool", R"([{"Main:Foo":"bar"}])");
    // The whole map uses normalised keys, in lower case and without punctuation, so "Main:Foo"
    // becomes "mainfoo".
    EXPECT_EQ(Kit(other.onlyHere()).extractMetadata("/nowhere/x.mov").rawPayload,
              (std::map<std::string, std::string>{{"mainfoo", "bar"}}));
}

TEST(ProResRawLibrary, StillIsAGrabbedFrameOrAPoster) {
    kbtest::TempDir dir;
    const Kit kit;
    auto options = options640();
    // The name fits but the content is no movie, so no frame can be grabbed and the poster is
    // used. These checks come before the ffmpeg test so that they also run where it is not
    // installed.
    const auto poster = kit.generatePreview(kbtest::writeFile(dir / "A_ProResRAW.mov", "no movie"), options);
    EXPECT_EQ(poster.width, 640);
    EXPECT_EQ(poster.height, 360);
    EXPECT_EQ(poster.frameTime, std::nullopt);
    EXPECT_EQ(poster.appliedGamma, "S-Log3");
    EXPECT_EQ(poster.appliedGamut, "S-Gamut3");
    EXPECT_EQ(poster.sourceLibrary, "proresrawkit");
    EXPECT_EQ(poster.warnings, std::vector<std::string>{
                                   "ProRes RAW frame decode unavailable; generated metadata poster preview"});
    // The poster reports the time that was asked for, here for a file that does not exist, and
    // reports none when none was asked.
    options.targetTime = 1.5;
    EXPECT_EQ(kit.generatePreview(dir / "missing_ProResRAW.mov", options).frameTime, 1.5);

    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto clip = kbtest::makeClip(dir / "B_ProResRAW.mov", {"-c:v", "prores_ks"}, 1.0, "320x240");
    // Fresh options are needed here: the earlier ones now ask for 1.5 seconds, which lies past the
    // end of this one-second clip.
    const auto still = kit.generatePreview(clip, options640());
    // The limits only shrink a picture. Fitted up to 640 by 360, this frame would come out as 480
    // by 360; it keeps its 320 by 240.
    EXPECT_EQ(still.width, 320);
    EXPECT_EQ(still.height, 240);
    EXPECT_EQ(still.frameTime, std::nullopt);
    EXPECT_TRUE(still.warnings.empty());
    // A grabbed frame names no applied gamma, unlike the poster, which names S-Log3.
    EXPECT_EQ(still.appliedGamma, std::nullopt);
    EXPECT_EQ(QImage::fromData(still.imageData.data(), int(still.imageData.size())).size(), QSize(320, 240));
}
