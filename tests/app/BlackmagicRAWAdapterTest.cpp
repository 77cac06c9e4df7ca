// The Blackmagic RAW adapter: SDK search, the sectioned parser, the provider record, the merge into
// a base clip and the stills, with fake sample programs and the real ffprobe.
#include "Services/Raw/BlackmagicRAWAdapter.h"

#include "Fixtures.h"
#include "GenericRawKit/RawProcessError.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace kb;

namespace {

// Each test builds a small SDK tree in a temporary folder, with shell scripts in place of the
// sample programs, and points an adapter at it. The scripts and framework folders are made first;
// adapter() then returns a new adapter on each call, so a test can change the tree between calls
// and see the effect. ffprobe comes from the real PATH. `dir` is declared before `temporary` and
// `clip` because both are initialised from it. The parser, normaliser and frame choice tests call
// static functions and need no fixture.
class BlackmagicRAWAdapterTest : public ::testing::Test {
protected:
    fs::path resources() const { return dir / "Resources"; }
    fs::path samples() const { return resources() / "BlackmagicRAWSDK" / "Samples"; }
    // A second call within a test replaces the script, which is how one test goes from good output
    // to none and then to a failure.
    void metadataTool(const std::string& body) const {
        kbtest::writeScript(samples() / "ExtractMetadata" / "ExtractMetadata", body);
    }
    // ExtractFrame that copies a 1280 x 720 PNG to $3, except for the frames listed in `failing`,
    // and logs each frame asked for.
    void frameTool(const std::string& failing = "none") const {
        QImage image(1280, 720, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(QString::fromStdString((dir / "frame.png").string()), "PNG");
        // `failing` becomes a shell case pattern: "125" makes frame 125 exit with status 1, and
        // the default "none" matches no frame number. The frame is logged before that check, so
        // failed requests are in the log as well, but they leave no picture.
        kbtest::writeScript(samples() / "ExtractFrame" / "ExtractFrame",
                            "echo \"$2\" >> '" + (dir / "frames").string() + "'\ncase \"$2\" in " + failing +
                                ") exit 1;; esac\ncp '" + (dir / "frame.png").string() + "' \"$3\"\n");
    }
    BlackmagicRAWAdapter adapter() const {
        BlackmagicRAWAdapter::Environment env;
        env.resourcesFolder = resources();
        // Neither this folder nor "no-sdk" exists at first, so an SDK installed on the machine
        // cannot affect the results; tests create the framework folder when they need it.
        env.installedFrameworks = {dir / "installed" / "BlackmagicRawAPI.framework"};
        env.installedSdkRoot = dir / "no-sdk";
        // getenv() returns null for an unset variable, which must not reach a string, hence the
        // fallback to "".
        const char* path = std::getenv("PATH");
        env.ffprobe = FFprobeTechnicalMetadataAdapter(
            ExternalToolLocator(RawCLIProvider(resources(), path ? path : "")));
        return BlackmagicRAWAdapter(env);
    }

    kbtest::TempDir dir;
    // A temporary folder of its own, so frame files of other tests never count.
    const kbtest::TemporaryFolder temporary{dir / "tmp"};
    // This is only a path. Tests whose fake tool ignores its arguments never create the file.
    fs::path clip = dir / "A001_C002.braw";
};

TEST(BlackmagicRAWParserTest, SectionsAndKeys) {
    // A line without a colon opens a section, and blank lines may stand between sections. Each
    // value is stored twice, under its plain key and under "section.key", so callers can ask with
    // or without the section. Keys become lower case with underscores, "Shutter/Angle " giving
    // "shutter_angle", and a line is split at its first colon, which keeps the timecode whole.
    const auto table = BlackmagicRAWAdapter::parseMetadata("Clip Processing\n"
                                                           "Gamma: Blackmagic Design Film\n"
                                                           "\n   \n"
                                                           "Processing\n"
                                                           "ISO: 800\n"
                                                           "Off-Speed Frame Rate: 48\n"
                                                           "Shutter/Angle : 180\n"
                                                           "Timecode: 01:00:00:00\n");
    const std::map<std::string, std::string> expected{{"gamma", "Blackmagic Design Film"},
                                                      {"clip_processing.gamma", "Blackmagic Design Film"},
                                                      {"iso", "800"},
                                                      {"processing.iso", "800"},
                                                      {"off_speed_frame_rate", "48"},
                                                      {"processing.off_speed_frame_rate", "48"},
                                                      {"shutter_angle", "180"},
                                                      {"processing.shutter_angle", "180"},
                                                      {"timecode", "01:00:00:00"},
                                                      {"processing.timecode", "01:00:00:00"}};
    EXPECT_EQ(table, expected);
}

TEST(BlackmagicRAWParserTest, NumbersAndNormalisers) {
    // A unit after the number is ignored, but a fraction is refused, since reading just its first
    // part would give a rate of 24000.
    EXPECT_EQ(BlackmagicRAWAdapter::doubleValue("23.976 fps"), 23.976);
    EXPECT_EQ(BlackmagicRAWAdapter::doubleValue("24000/1001"), std::nullopt);
    EXPECT_EQ(BlackmagicRAWAdapter::doubleValue(" "), std::nullopt);

    // A generation number, bare or after "gen", is written out in full; other text passes through
    // unchanged.
    EXPECT_EQ(BlackmagicRAWAdapter::normalizeBlackmagicColorScience("gen5"), "Blackmagic Design Gen 5");
    EXPECT_EQ(BlackmagicRAWAdapter::normalizeBlackmagicColorScience("4"), "Blackmagic Design Gen 4");
    EXPECT_EQ(BlackmagicRAWAdapter::normalizeBlackmagicColorScience("Custom"), "Custom");
    // The generation is taken from the colour science and added to film curves only: "Film" with
    // Gen 4 becomes "Blackmagic Film Gen 4", and without a science no number is added. Video
    // curves drop the generation even when their own text names one, and standard curves such as
    // Rec.709 or HLG ignore the science.
    const struct {
        std::string gamma;
        std::optional<std::string> science;
        std::string expected;
    } gammas[] = {
        {"Blackmagic Design Film", "Blackmagic Design Gen 5", "Blackmagic Film Gen 5"},
        {"Rec.709", "Blackmagic Design Gen 5", "Rec.709"},
        {"DaVinci Intermediate", std::nullopt, "DaVinci Intermediate"},
        {"Video", "Blackmagic Design Gen 4", "Blackmagic Video"},
        {"Film", "Blackmagic Design Gen 4", "Blackmagic Film Gen 4"},
        {"Film", std::nullopt, "Blackmagic Film"},
        {"Extended Video gen4", std::nullopt, "Blackmagic Video"},
        {"HLG", std::nullopt, "HLG"},
    };
    for (const auto& c : gammas)
        EXPECT_EQ(BlackmagicRAWAdapter::normalizeBlackmagicGamma(c.gamma, c.science), c.expected) << c.gamma;
    // The first row also contains "Wide Gamut", so it has to be recognised before the general wide
    // gamut rule, which would give it the wrong maker. A maker's name without a gamut is left as
    // it is.
    const struct {
        std::string gamut, expected;
    } gamuts[] = {{"DaVinci Wide Gamut Intermediate", "DaVinci Wide Gamut"},
                  {"Rec 709", "Rec.709"},
                  {"Blackmagic Wide Gamut Gen5", "Blackmagic Design Wide Gamut Gen 5"},
                  {"Wide Gamut", "Blackmagic Design Wide Gamut"},
                  {"Blackmagic Design", "Blackmagic Design"},
                  {"P3-D65", "P3-D65"}};
    for (const auto& c : gamuts)
        EXPECT_EQ(BlackmagicRAWAdapter::normalizeBlackmagicGamut(c.gamut), c.expected) << c.gamut;
}

TEST_F(BlackmagicRAWAdapterTest, SearchUsesResourcesAndInstalledPlacesOnly) {
    // Nothing has been created yet, so any hit here would come from a place outside the test's
    // folders.
    EXPECT_FALSE(adapter().sdkIsAvailable());
    EXPECT_FALSE(adapter().sdkExtractMetadataTool());
    fs::create_directories(dir / "installed" / "BlackmagicRawAPI.framework");
    EXPECT_EQ(adapter().sdkLibraryURL(), dir / "installed" / "BlackmagicRawAPI.framework");
    // The installed framework still exists at this point, so the result shows that the copy in the
    // resources takes precedence.
    fs::create_directories(resources() / "BlackmagicRAWSDK" / "Libraries" / "BlackmagicRawAPI.framework");
    EXPECT_EQ(adapter().sdkLibraryURL(),
              resources() / "BlackmagicRAWSDK" / "Libraries" / "BlackmagicRawAPI.framework");
    metadataTool("exit 0");
    EXPECT_EQ(adapter().sdkExtractMetadataTool(), samples() / "ExtractMetadata" / "ExtractMetadata");
    EXPECT_FALSE(adapter().sdkExtractFrameTool()) << "each tool is found on its own";
}

TEST_F(BlackmagicRAWAdapterTest, ProviderRecord) {
    // The quoted 'EOF' stops the shell from expanding anything in the text. "Clip" and
    // "Processing" are two section lines in a row, and the later one counts: the gamma is found
    // below as "processing.gamma".
    metadataTool(R"(cat <<'EOF'
Camera Type: URSA Cine 12K
Clip
Processing
Gamma: Blackmagic Design Film
Gamut: Blackmagic Wide Gamut Gen 5
Color Science Gen: 5
White Balance Kelvin: 5600
ISO: 1600
Display Gamma: Rec.709
Timecode: 10:00:00:00
Frame Rate: 24 fps
Duration: 12.5
Lens Type: Prime 35
EOF
)");
    const RawSDKMetadata m = adapter().rawSDKMetadata(clip, "blackmagic-braw");
    EXPECT_EQ(m.providerID, "blackmagic-braw");
    EXPECT_EQ(m.cameraManufacturer, "Blackmagic Design");
    EXPECT_EQ(m.cameraModel, "URSA Cine 12K");
    EXPECT_EQ(m.codecOrRawFormat, "Blackmagic RAW");
    EXPECT_EQ(m.colorScience, "Blackmagic Design Gen 5");
    // Two lines are combined here: the film gamma takes its generation from "Color Science Gen:
    // 5".
    EXPECT_EQ(m.captureGamma, "Blackmagic Film Gen 5");
    EXPECT_EQ(m.gamma, m.captureGamma);
    // The display gamma is the decode side. There is no display gamut in the output, so the decode
    // gamut repeats the capture gamut.
    EXPECT_EQ(m.decodeGamma, "Rec.709");
    EXPECT_EQ(m.captureGamut, "Blackmagic Design Wide Gamut Gen 5");
    EXPECT_EQ(m.decodeGamut, m.captureGamut);
    EXPECT_EQ(m.whiteBalance, "5600");
    EXPECT_EQ(m.iso, "1600");
    // Without an exposure index of its own, the record uses the ISO value for it.
    EXPECT_EQ(m.exposureIndex, "1600");
    EXPECT_EQ(m.lens, "Prime 35");
    EXPECT_EQ(m.clipName, "A001_C002");
    EXPECT_EQ(m.startTimecode, "10:00:00:00");
    // The " fps" is dropped on the way to a number.
    EXPECT_EQ(m.frameRate, 24.0);
    EXPECT_EQ(m.duration, 12.5);
    EXPECT_EQ(m.rawPayload.at("processing.gamma"), "Blackmagic Design Film");
    EXPECT_TRUE(m.warnings.empty());

    // A tool that succeeds without output is no error: the record keeps the fixed facts and the
    // file's stem, and carries a warning. The caller's provider ID is passed through unchanged.
    metadataTool("exit 0");
    const RawSDKMetadata empty = adapter().rawSDKMetadata(clip, "brawkit");
    RawSDKMetadata expected;
    expected.providerID = "brawkit";
    expected.cameraManufacturer = "Blackmagic Design";
    expected.codecOrRawFormat = "Blackmagic RAW";
    expected.clipName = "A001_C002";
    expected.warnings = {"Blackmagic RAW SDK returned no metadata for A001_C002.braw"};
    EXPECT_EQ(empty, expected);
    // A failing exit status is thrown here, unlike in the merge, which carries on without
    // metadata.
    metadataTool("exit 4");
    EXPECT_THROW(adapter().rawSDKMetadata(clip, "brawkit"), RawProcessError);
}

TEST_F(BlackmagicRAWAdapterTest, MergeWithoutToolsOrFramework) {
    // The base already has a manufacturer and a better status, to show what the merge keeps and
    // what it overrides.
    ClipMetadata base;
    base.camera.manufacturer = "Existing";
    base.status = ClipStatus::readable;
    // ffprobe can get nothing from this text, so the values below are the adapter's own defaults.
    kbtest::writeFile(clip, "not a clip");
    const ClipMetadata merged = adapter().metadata(clip, dir.path(), base);
    EXPECT_EQ(merged.codec, "Blackmagic RAW");
    // The status goes down from readable, as no tool could look inside the clip.
    EXPECT_EQ(merged.status, ClipStatus::partiallyReadable);
    EXPECT_EQ(merged.colorInfo.signalType, VideoSignalType::raw);
    // These defaults rest on the extension alone, which is why the confidence is medium and a
    // colour warning is added.
    EXPECT_EQ(merged.colorInfo.colorSpace, "Blackmagic Design / Blackmagic Design Film");
    EXPECT_EQ(merged.colorInfo.embeddedLUT, "Embedded Blackmagic RAW LUT");
    EXPECT_EQ(merged.colorInfo.confidence, DetectionConfidence::medium);
    EXPECT_EQ(merged.colorInfo.detectionSources, std::vector<std::string>{"File extension"});
    EXPECT_EQ(merged.colorInfo.colorWarnings,
              std::vector<std::string>{"SDK metadata extraction did not return clip color details."});
    EXPECT_EQ(merged.raw, (RawClipMetadata{"Blackmagic RAW", std::nullopt, std::nullopt}));
    EXPECT_EQ(merged.camera.manufacturer, "Existing");
    EXPECT_EQ(merged.warnings, std::vector<std::string>{BlackmagicRAWAdapter::sdkNotFoundWarning});
    EXPECT_EQ(merged.metadataSources, std::vector<MetadataSource>{MetadataSource::rawSDK});
    // Merging a second time adds the source once only, but the warning is appended again.
    const ClipMetadata twice = adapter().metadata(clip, dir.path(), merged);
    EXPECT_EQ(twice.metadataSources.size(), 1u);
    EXPECT_EQ(twice.warnings.size(), 2u);

    // A failing tool counts as no metadata.
    metadataTool("exit 1");
    EXPECT_EQ(adapter().metadata(clip, dir.path(), base).colorInfo.confidence, DetectionConfidence::medium);
}

TEST_F(BlackmagicRAWAdapterTest, MergeWithMetadataAndFFprobe) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    // ffprobe reads the content, whatever the name says.
    const fs::path movie = kbtest::makeClip(dir / "movie.mov", {"-c:v", "mpeg4"}, 1.0, "64x36", 25, false);
    // The movie now carries the .braw name, so the adapter accepts it while ffprobe still sees
    // MPEG-4 inside.
    fs::rename(movie, clip);
    // The framework has to be present, or the SDK warning would be added and the list would not be
    // empty below.
    fs::create_directories(dir / "installed" / "BlackmagicRawAPI.framework");
    // The keys are already in the parser's normal form and stand in no section. Three kinds of
    // value are mixed: filled, empty, and ones that need converting.
    metadataTool(R"(cat <<'EOF'
camera_type: Pocket 6K
manufacturer:
viewing_gamma: Blackmagic Design Film
viewing_gamut:
viewing_bmdgen: 5
post_3dlut_embedded_name: Show
offspeed: 1
shutter_type: 180
anamorphic: 1.33x
EOF
)");
    const ClipMetadata merged = adapter().metadata(clip, dir.path(), ClipMetadata{});
    // The gamut line is empty, so its half of the text falls back to the default, while the gamma
    // comes from the tool.
    EXPECT_EQ(merged.colorInfo.colorSpace, "Blackmagic Design / Blackmagic Design Film");
    // The merge uses the short "Gen 5", where the provider record writes the maker's name before
    // it.
    EXPECT_EQ(merged.colorInfo.colorScience, "Gen 5");
    EXPECT_EQ(merged.colorInfo.confidence, DetectionConfidence::high);
    EXPECT_EQ(merged.colorInfo.detectedCamera, "Pocket 6K");
    EXPECT_EQ(merged.colorInfo.embeddedLUT, "Show");
    EXPECT_EQ(merged.raw, (RawClipMetadata{"Blackmagic RAW", "Gen 5", "Show"}));
    EXPECT_EQ(merged.camera.manufacturer, "") << "a present manufacturer line counts, even empty";
    EXPECT_EQ(merged.camera.model, "Pocket 6K");
    // The flag 1 becomes a recording mode by name, and "1.33x" below loses its x to become a
    // number.
    EXPECT_EQ(merged.recording.recordingMode, "offSpeed");
    EXPECT_EQ(merged.recording.shutter, "180");
    EXPECT_EQ(merged.desqueezeFactor, 1.33);
    EXPECT_TRUE(merged.warnings.empty());
    // The size, the rate and the duration come from ffprobe; the tool's output has none of them.
    EXPECT_EQ(merged.width, 64);
    EXPECT_EQ(merged.frameRate, 25.0);
    ASSERT_TRUE(merged.durationSeconds);
    EXPECT_NEAR(*merged.durationSeconds, 1.0, 0.05);
    EXPECT_NE(merged.codec, "Blackmagic RAW") << "ffprobe names the codec it found";
}

TEST(BlackmagicRAWFramesTest, FrameChoice) {
    // Ten seconds at 25 fps are frames 0 to 249. An offset of 1 s leaves out 25 frames at each
    // end, so three stills fall on 25, 224 and the middle, 124.5, rounded to 125. The offset is
    // held between 0 and a third of the range, 249 / 3 = 83: 100 s gives 83 and 166, and -5 s
    // gives 0 and 249. One still, an empty clip or a length too large for a frame number gives
    // frame 0, and a one-frame clip repeats it.
    const struct {
        double duration, rate;
        int count;
        double offset;
        std::vector<std::int64_t> frames;
    } cases[] = {
        {10, 25, 3, 1, {25, 125, 224}}, {10, 25, 3, 100, {83, 125, 166}},
        {10, 25, 3, -5, {0, 125, 249}}, {10, 25, 1, 1, {0}},
        {0.04, 25, 2, 0, {0, 0}},       {0, 25, 3, 0, {0}},
        {1e300, 25, 3, 0, {0}},         {10, 25, 2, 1e300, {83, 166}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlackmagicRAWAdapter::frameIndices(c.duration, c.rate, c.count, c.offset), c.frames)
            << c.duration << " s, " << c.count << " stills, offset " << c.offset;
}

TEST_F(BlackmagicRAWAdapterTest, StillsSkipFailedFramesAndReplaceOldFiles) {
    const fs::path out = dir / "stills" / "A001";
    EXPECT_TRUE(adapter().generatePreviews(clip, out, 3, 1).empty()) << "no ExtractFrame, no stills";

    kbtest::writeFile(clip, "not a clip"); // ffprobe cannot read it: one still of frame 0
    frameTool();
    // The old file has the name of the first still, so the run has to replace it; its text would
    // not decode as an image below.
    kbtest::writeFile(out / "A001_C002-braw-1.jpg", "old");
    // Nine stills are asked for, but without a duration only frame 0 can be chosen.
    auto stills = adapter().generatePreviews(clip, out, 9, 1);
    ASSERT_EQ(stills, std::vector<fs::path>{out / "A001_C002-braw-1.jpg"});
    QImage still(QString::fromStdString(stills[0].string()));
    // The 1280 x 720 picture from the tool is scaled to half its size.
    EXPECT_EQ(still.size(), QSize(640, 360));
    EXPECT_EQ(kbtest::readFile(dir / "frames"), "0\n");

    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    fs::remove(clip);
    fs::rename(kbtest::makeClip(dir / "m.mov", {"-c:v", "mpeg4"}, 10.0, "64x36", 25, false), clip);
    // The script appends to this log, so the entry of the first run has to go.
    fs::remove(dir / "frames");
    frameTool("125");
    stills = adapter().generatePreviews(clip, out, 3, 1);
    // A still's number is its place among the frames asked for, not among those that worked: with
    // frame 125 failing, number 2 is left out and the last one keeps its 3.
    EXPECT_EQ(stills, (std::vector<fs::path>{out / "A001_C002-braw-1.jpg", out / "A001_C002-braw-3.jpg"}));
    EXPECT_EQ(kbtest::readFile(dir / "frames"), "25\n125\n224\n");
    EXPECT_EQ(adapter().generatePreview(clip, out), out / "A001_C002-braw-1.jpg");

    std::stop_source stop;
    stop.request_stop();
    // Here a stop is thrown, so that the caller can tell it from a clip that simply gave no
    // stills.
    EXPECT_THROW(adapter().generatePreviews(clip, out, 2, 0, stop.get_token()), OperationCancelledError);
    // The runs above succeeded, failed in part or were cancelled, and none may leave a work folder
    // behind. rfind() with position 0 matches at the start only, so it tests for a prefix.
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_NE(e.path().filename().string().rfind("Kestrelbay-BRAW-", 0), 0u) << e.path();
}

} // namespace
