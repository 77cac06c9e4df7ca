// The Blackmagic RAW kit over fake sample programs: lookups, the colon parser, the record, the
// colour rules and stills.
#include "BRAWKit/BRAWLibrary.h"

#include "GenericRawKit/RawProcessError.h"
#include "KitTestEnvironment.h"
#include "ScopedEnvironment.h"

#include <QImage>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kb;

namespace {

// Runs BRAWLibrary against shell scripts put where it looks for the SDK sample programs, so a test
// decides what a tool prints, writes and returns. A test installs a script with metadataTool or
// frameTool, then works through kit(), which builds a new library from the environment on each
// call. Both kinds of script overwrite the same log, so a check of the arguments has to come after
// the run it is about and before the next one. BRAWRulesTest needs no tool: it feeds tables of
// text straight to the library's static rules.
class BRAWLibraryTest : public ::testing::Test {
protected:
    fs::path sdk() const { return env.resources() / "Blackmagic RAW Mac" / "Samples"; }
    // ExtractMetadata that logs its folder and arguments, then runs `body`.
    void metadataTool(const std::string& body) {
        // The braces put pwd and printf under one redirection: the log holds the working folder,
        // then one argument per line. It is written before `body` runs, so a body that exits early
        // still leaves a log.
        kbtest::writeScript(sdk() / "ExtractMetadata" / "ExtractMetadata",
                            "{ pwd; printf '%s\\n' \"$@\"; } > '" + log().string() + "'\n" + body);
    }
    // ExtractFrame that logs its arguments, then runs `body` ($3 is the PNG to write).
    void frameTool(const std::string& body) {
        kbtest::writeScript(sdk() / "ExtractFrame" / "ExtractFrame",
                            "printf '%s\\n' \"$@\" > '" + log().string() + "'\n" + body);
    }
    fs::path frameImage(int width, int height) const {
        const fs::path png =
            env.dir() / ("frame-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(QString::fromStdString(png.string()), "PNG");
        return png;
    }
    fs::path log() const { return env.dir() / "log"; }
    // Looks only at the top level of the temporary folder; rfind with position 0 is a starts-with
    // test.
    std::vector<fs::path> leftoverFrames() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
            if (e.path().filename().string().rfind("BRAWKit-", 0) == 0)
                found.push_back(e.path());
        return found;
    }
    BRAWLibrary kit() const { return BRAWLibrary(env.environment()); }

    // Has to stay the first member: the ones below are initialised from env.dir(), and members are
    // initialised in the order of their declaration.
    kbtest::KitTestEnvironment env;
    // A temporary folder of its own, so frame files of other tests never count.
    const kbtest::TemporaryFolder temporary{env.dir() / "tmp"};
    // The tests never write this file. The fake tools only receive its path as text.
    fs::path clip = env.dir() / "A001_C002.braw";
};

TEST_F(BRAWLibraryTest, ClaimsAndAvailability) {
    EXPECT_TRUE(kit().canHandle("x/CLIP.BRAW"));
    EXPECT_FALSE(kit().canHandle("clip.mov"));
    EXPECT_EQ(kit().availability(), RawLibraryAvailability::notInstalled);
    try {
        kit().extractMetadata("clip.mov");
        ADD_FAILURE();
    } catch (const RawKitError& e) {
        EXPECT_EQ(e.kind(), RawKitError::Kind::unsupportedFile);
        EXPECT_EQ(std::string(e.what()), "BRAWKit only supports .braw files");
    }
    // A missing tool is not an error: the record still names the format, but the manufacturer
    // stays unset. Compare the tool that runs and prints nothing, where the manufacturer is filled
    // in.
    const kit::RawClipMetadata bare = kit().extractMetadata(clip);
    EXPECT_EQ(bare.rawFormat, "Blackmagic RAW");
    EXPECT_FALSE(bare.cameraManufacturer);
    EXPECT_EQ(bare.warnings, std::vector<std::string>{BRAWLibrary::sdkUnavailableWarning});

    // A root that exists without the tool still decides: no metadata tool.
    fs::create_directories(sdk());
    EXPECT_EQ(kit().sdkRoot(), env.resources() / "Blackmagic RAW Mac");
    EXPECT_EQ(kit().availability(), RawLibraryAvailability::notInstalled);
    metadataTool("exit 0");
    EXPECT_EQ(kit().availability(), RawLibraryAvailability::available);
}

TEST_F(BRAWLibraryTest, RecordFromColonLines) {
    // The quoted 'EOF' keeps the shell from expanding the text, so the parser sees these lines as
    // written, trailing blanks included. Values may contain colons themselves, as the timecode
    // does.
    metadataTool(R"(cat <<'EOF'
Camera Type: URSA Mini Pro 12K
Manufacturer:   
encoder_device_manufacturer: Blackmagic Design Inc
Timecode: 01:00:00:00
a line without any separator
Clip Number: A001_08121103_C002
Clip Name: ignored
Sensor Rate: 24000 / 1001
braw_compression_ratio: 
ISO: 800
White Balance Kelvin: 5600
viewing_bmdgen: 5
viewing_gamma: Blackmagic Design Film
viewing_gamut: Blackmagic Wide Gamut Gen 5
post_3dlut_embedded_title: Show LUT
EOF
)");
    const kit::RawClipMetadata m = kit().extractMetadata(clip);
    // The tool is started in its own folder and gets the clip as its only argument.
    EXPECT_EQ(kbtest::readFile(log()), (sdk() / "ExtractMetadata").string() + "\n" + clip.string() + "\n");
    EXPECT_EQ(m.cameraManufacturer, "Blackmagic Design Inc") << "a blank manufacturer is passed over";
    EXPECT_EQ(m.cameraModel, "URSA Mini Pro 12K");
    EXPECT_EQ(m.startTimecode, "01:00:00:00");
    // Clip Number wins over Clip Name, although both are present.
    EXPECT_EQ(m.clipName, "A001_08121103_C002");
    EXPECT_EQ(m.codecVariant, "") << "a plain value keeps the empty text";
    ASSERT_TRUE(m.recordingFPS);
    // 24000 / 1001 is about 23.976. No line gives a playback rate, so the recording rate serves
    // for both.
    EXPECT_NEAR(*m.recordingFPS, 23.976, 0.001);
    EXPECT_EQ(m.playbackFPS, m.recordingFPS);
    EXPECT_EQ(m.colorScience, "Blackmagic Design Gen 5");
    // The text names no generation; the 5 comes from the colour science, which was itself built
    // from viewing_bmdgen.
    EXPECT_EQ(m.captureGamma, "Blackmagic Film Gen 5");
    EXPECT_EQ(m.decodeGamma, m.captureGamma);
    EXPECT_EQ(m.captureGamut, "Blackmagic Design Wide Gamut Gen 5");
    EXPECT_EQ(m.iso, "800");
    EXPECT_EQ(m.whiteBalance, "5600");
    EXPECT_EQ(m.lut, "Show LUT");
    EXPECT_FALSE(m.ei);
    EXPECT_FALSE(m.duration);
    EXPECT_EQ(m.rawPayload.at("camera_type"), "URSA Mini Pro 12K");
    EXPECT_FALSE(m.rawPayload.count("a line without any separator"));
    EXPECT_TRUE(m.warnings.empty());
}

TEST_F(BRAWLibraryTest, EmptyFailingAndGarbledOutput) {
    // A run that succeeds without output counts as a real answer: defaults fill the manufacturer,
    // the file name without its extension gives the clip name, and there is no warning.
    metadataTool("exit 0");
    kit::RawClipMetadata m = kit().extractMetadata(clip);
    EXPECT_EQ(m.cameraManufacturer, "Blackmagic Design");
    EXPECT_EQ(m.clipName, "A001_C002");
    EXPECT_TRUE(m.rawPayload.empty());
    EXPECT_TRUE(m.warnings.empty());

    // The shell's printf turns the octal escapes into the bytes 0xFF and 0xFE, which are not valid
    // in UTF-8. Each becomes one U+FFFD, encoded as EF BF BD.
    metadataTool("printf 'Camera Type: \\377\\376URSA\\n'");
    m = kit().extractMetadata(clip);
    EXPECT_EQ(m.cameraModel, "\xEF\xBF\xBD\xEF\xBF\xBDURSA") << "invalid bytes become replacement characters";

    // Unlike a missing tool, a failing one throws, and the exception carries its exit code.
    metadataTool("echo 'cannot open clip' >&2; exit 3");
    try {
        kit().extractMetadata(clip);
        ADD_FAILURE();
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e.exitCode, 3);
    }
}

TEST(BRAWRulesTest, FrameRatesAndColour) {
    // The slash divides only with blanks around it: "50 / 2" is 25, while "24000/1001" is no
    // number. Otherwise the first word counts, so "1 2 3" gives 1. A zero divisor gives 0 and not
    // NaN.
    const struct {
        std::optional<std::string> text;
        std::optional<double> rate;
    } rates[] = {{std::nullopt, std::nullopt}, {"25", 25},     {"25 fps", 25}, {"0 / 0", 0},
                 {"fps", std::nullopt},        {"50 / 2", 25}, {"1 2 3", 1},   {"24000/1001", std::nullopt}};
    for (const auto& c : rates)
        EXPECT_EQ(BRAWLibrary::parseFrameRate(c.text), c.rate) << c.text.value_or("<none>");

    // A film curve takes its generation from the colour science only when it names none: "Film"
    // with Gen 4 becomes "Blackmagic Film Gen 4", but "Film Gen 4" keeps its 4 under Gen 5.
    const struct {
        std::string gamma;
        std::optional<std::string> science;
        std::string expected;
    } gammas[] = {
        {"Blackmagic Design Film", "Blackmagic Design Gen 5", "Blackmagic Film Gen 5"},
        {"Film", "Blackmagic Design Gen 4", "Blackmagic Film Gen 4"},
        {"Film", std::nullopt, "Blackmagic Film"},
        {"Film Gen 4", "Blackmagic Design Gen 5", "Blackmagic Film Gen 4"},
        // A video curve stays a video curve under a generation-5 colour science.
        {"Rec.709", "Blackmagic Design Gen 5", "Rec.709"},
        {"Video", "Blackmagic Design Gen 5", "Video"},
    };
    for (const auto& c : gammas)
        EXPECT_EQ(BRAWLibrary::normalizedGamma(c.gamma, c.science), c.expected) << c.gamma;
    EXPECT_EQ(BRAWLibrary::normalizedGamma("  ", "Blackmagic Design Gen 5"), std::nullopt);

    EXPECT_EQ(BRAWLibrary::normalizedColorScience("4"), "Blackmagic Design Gen 4");
    EXPECT_EQ(BRAWLibrary::normalizedColorScience("gen5"), "gen5");
    EXPECT_EQ(BRAWLibrary::normalizedGamut("Blackmagic Wide Gamut"), "Blackmagic Design");
    EXPECT_EQ(BRAWLibrary::normalizedGamut("Rec. 709"), "Rec.709");
    EXPECT_EQ(BRAWLibrary::normalizedGamut("P3"), "P3");
}

TEST_F(BRAWLibraryTest, StillsFitTheBoxAndFallBackToPosters) {
    RawPreviewOptions options;
    options.maxWidth = 640;
    options.maxHeight = 360;
    options.quality = 0.8;

    RawPreviewImage still = kit().generatePreview(clip, options);
    EXPECT_EQ(still.warnings, std::vector<std::string>{BRAWLibrary::previewToolMissingWarning});
    EXPECT_EQ(still.width, 640);
    EXPECT_FALSE(still.frameNumber);

    // The smaller of the two ratios scales both sides. For 4000x2000 these are 640/4000 = 0.16 and
    // 360/2000 = 0.18, so 0.16 gives 640x320. The 100x50 case shows that small frames are enlarged
    // too, by 6.4.
    const struct {
        int width, height;
        int expectedWidth, expectedHeight;
    } sizes[] = {{4000, 2000, 640, 320}, {1000, 1000, 360, 360}, {100, 50, 640, 320}};
    for (const auto& c : sizes) {
        frameTool("cp '" + frameImage(c.width, c.height).string() + "' \"$3\"");
        still = kit().generatePreview(clip, options);
        EXPECT_TRUE(still.warnings.empty());
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(still.imageData.data(), int(still.imageData.size()), "JPEG"));
        EXPECT_EQ(decoded.size(), QSize(c.expectedWidth, c.expectedHeight)) << c.width << "x" << c.height;
        EXPECT_EQ(still.width, c.expectedWidth);
        EXPECT_EQ(still.height, c.expectedHeight);
        EXPECT_EQ(still.frameNumber, 0);
        EXPECT_EQ(still.sourceLibrary, "brawkit");
        EXPECT_FALSE(still.appliedGamma);
    }
    // Reads the log of the last loop run: clip, frame number, output path. The frame is 0 because
    // no target has been set yet.
    const auto arguments = kbtest::readFile(log());
    EXPECT_EQ(arguments.rfind(clip.string() + "\n0\n" + fs::temp_directory_path().string() + "/BRAWKit-", 0),
              0u);

    options.targetFrame = 12;
    // The tool reports success but its file is no image, so a poster with a warning is returned. A
    // non-zero exit, tested next, throws instead.
    frameTool("printf 'not a png' > \"$3\"");
    still = kit().generatePreview(clip, options);
    EXPECT_EQ(still.warnings, std::vector<std::string>{BRAWLibrary::previewFailedWarning});

    // The touch makes the output file exist before the failure, so the leftover check below also
    // covers the way out by exception.
    frameTool("touch \"$3\"; exit 2");
    EXPECT_THROW(kit().generatePreview(clip, options), RawProcessError);
    EXPECT_EQ(kbtest::readFile(log()).find(clip.string() + "\n12\n"), 0u);
    EXPECT_TRUE(leftoverFrames().empty()) << "frame files are removed on every way out";
}

} // namespace
