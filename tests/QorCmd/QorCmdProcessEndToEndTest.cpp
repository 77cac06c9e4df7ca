// qor-cmd's process mode run as a program on raw MXF clips: EXR frames, the desktop still as a
// TIFF, ProRes in MXF with the colour and depth it names, the listing of target colour spaces, and clips
// and looks refused with exit status 1; every output read back by the standard tools (exrheader, tiffinfo,
// ffprobe, mediainfo, exiftool).
#include "HostMemBlock.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "QorCmd/DumpWriter.h"
#include "QorCmdRun.h"
#include "TempDir.h"
#include "Utils/MxfInitializer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string output;
};

class QorCmdProcessEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;
    fs::path clip;

    void SetUp() override {
        clip = kbtest::makeMxfClip(dir / "A001.mxf", {"--frames", "3", "--channels", "2", "--gmx4"});
        ASSERT_FALSE(HasFailure());
    }

    Outcome run(std::vector<std::string> args) const {
        Outcome result;
        result.status = kbtest::runQorCmd(args, &result.output, {dir.path()});
        return result;
    }

    static std::string tool(std::vector<std::string> argv) {
        std::string out;
        EXPECT_EQ(kbtest::runProgram(argv, &out), 0) << argv.front();
        return out;
    }

    // The clip as a dump directory, written by qor-cmd's own dump writer: its metadata, and every picture
    // and sound frame as it is stored.
    void dumpClip(const fs::path& folder) const {
        using namespace QorLib;
        const MxfInitializer library;
        fs::create_directories(folder);
        auto source = Input::ClipSourceFactory::instance().open(clip.string());
        StaticMetadata metadata;
        source->staticMetadata(metadata);
        Output::DumpWriter writer(folder.string());
        writer.configureOutput(false, false, true, false, false, false);
        writer.open(metadata);
        for (std::uint64_t frame = 0; frame < source->frameCount(); ++frame) {
            std::vector<std::uint8_t> picture(source->imageDataSize(frame));
            source->imageData(frame, picture);
            std::vector<std::vector<std::uint8_t>> channels;
            for (std::uint16_t t = 0; t < source->audioTrackCount(); ++t) {
                channels.emplace_back(source->audioDataSize(frame, t));
                source->audioData(frame, t, channels.back());
            }
            const std::vector<span<const std::uint8_t>> sound(channels.begin(), channels.end());
            DynamicMetadata record;
            source->dynamicMetadata(frame, record);
            writer.push(frame, std::make_shared<HostMemBlock>(picture.data(), picture.size()), sound, record,
                        metadata);
        }
        writer.close();
    }
};

TEST_F(QorCmdProcessEndToEndTest, ExrFramesInLinearLight) {
    const Outcome exr = run({"process", clip.string(), "--video-codec", "exr_piz/f16", "--output", "exr"});
    ASSERT_EQ(exr.status, 0) << exr.output;
    EXPECT_NE(exr.output.find("Defaulting to colorspace AP0/D60/linear for chosen output."),
              std::string::npos);
    for (const char* frame : {"0000000.exr", "0000001.exr", "0000002.exr"}) {
        const std::string header = tool({"exrheader", (dir / "exr/A001" / frame).string()});
        EXPECT_NE(header.find("compression (type compression): piz"), std::string::npos) << header;
        EXPECT_NE(header.find("dataWindow (type box2i): (0 0) - (63 31)"), std::string::npos) << header;
    }
    EXPECT_FALSE(fs::exists(dir / "exr/A001/0000003.exr"));
}

TEST_F(QorCmdProcessEndToEndTest, TheDesktopStillContract) {
    fs::create_directory(dir / "still");
    const Outcome still =
        run({"process", "--render-platform", "cpu", "--input", clip.string(), "--start", "2", "--duration",
             "1", "--target-colorspace", "Rec.709/D65/BT.1886", "--output-width", "32", "--output",
             (dir / "still/frame-0-%07d.tif").string(), "--verbose", "error"});
    ASSERT_EQ(still.status, 0) << still.output;
    EXPECT_EQ(still.output, "");
    const std::string info = tool({"tiffinfo", (dir / "still/frame-0-0000000.tif").string()});
    EXPECT_NE(info.find("Image Width: 32 Image Length: 16"), std::string::npos) << info;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "still"), fs::directory_iterator{}), 1);
}

TEST_F(QorCmdProcessEndToEndTest, ProResInMxfReadByFfprobeAndMediainfo) {
    const Outcome prores =
        run({"process", clip.string(), "--video-codec", "prores422hq", "--output", "prores"});
    ASSERT_EQ(prores.status, 0) << prores.output;
    const fs::path written = dir / "prores/A001.mxf";
    const std::string streams =
        tool({"ffprobe", "-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
              "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", written.string()});
    EXPECT_EQ(streams, "prores,64,32,3\n");
    EXPECT_EQ(tool({"mediainfo", "--Inform=Video;%Format% %Width%x%Height%", written.string()}),
              "ProRes 64x32\n");
}

// The colour a processed ProRes clip names, as the standard readers see it: the frame header of every frame
// (ffprobe reads each one) and the MXF descriptor (MediaInfo). A target space gets its standard codes and
// labels; the default run writes the pictures in the camera's own GMX4/Kurv4 encoding (the same pictures
// as that target, not the Rec.709 conversion), which ProRes has no codes for and which the descriptor names
// with the camera's labels. MediaInfo names a label it does not know by one byte of it (the camera's
// primaries as "BT.601 PAL"), so for the default run the descriptor's colour is read back with qor-cmd.
TEST_F(QorCmdProcessEndToEndTest, ProResNamesTheColourOfThePicturesItHolds) {
    const char* const camera =
        R"("colorSpace":{"primaries":"GMX4","transferCurve":"Kurv4","whitePoint":"D65"})";
    const struct {
        const char* target;     // empty: the default run
        const char* frameCodes; // ffprobe, of every frame: matrix, primaries, transfer
        const char* mediaInfo;  // primaries, transfer, matrix; none for the camera's labels
        const char* descriptor; // the descriptor's colour as qor-cmd reads the written clip back
    } cases[] = {
        {"", "bt709,unknown,unknown", nullptr, camera},
        {"GMX4/D65/Kurv4", "bt709,unknown,unknown", nullptr, camera},
        {"Rec.709/D65/BT.1886", "bt709,bt709,bt709", "BT.709|BT.709|BT.709",
         R"("colorSpace":{"primaries":"Rec.709","transferCurve":"BT.1886","whitePoint":"D65"})"},
        // ProRes codes the BT.2020 curve, which is BT.709's, as BT.709; the descriptor has a label for it.
        {"Rec.2020/D65/BT.1886", "bt2020nc,bt2020,bt709", "BT.2020|BT.2020|BT.2020 non-constant",
         R"("colorSpace":{"primaries":"Rec.2020","transferCurve":"BT.1886","whitePoint":"D65"})"},
        {"Rec.2020/D65/HLG", "bt2020nc,bt2020,arib-std-b67", "BT.2020|HLG|BT.2020 non-constant",
         R"("colorSpace":{"primaries":"Rec.2020","transferCurve":"HLG","whitePoint":"D65"})"},
    };
    std::vector<std::string> pictures;
    for (const auto& c : cases) {
        const std::string target = c.target;
        SCOPED_TRACE(target.empty() ? "default" : target);
        const std::string name = "colour-" + std::to_string(pictures.size());
        const fs::path written = dir / (name + ".mxf");
        std::vector<std::string> args{"process",     clip.string(), "--video-codec",
                                      "prores422hq", "--output",    written.string()};
        if (!target.empty())
            args.insert(args.end(), {"--target-colorspace", target});
        const Outcome processed = run(args);
        ASSERT_EQ(processed.status, 0) << processed.output;

        const std::string line = std::string(c.frameCodes) + "\n";
        EXPECT_EQ(
            tool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                  "frame=color_primaries,color_transfer,color_space", "-of", "csv=p=0", written.string()}),
            line + line + line);
        if (c.mediaInfo) {
            EXPECT_EQ(
                tool({"mediainfo",
                      "--Inform=Video;%colour_primaries%|%transfer_characteristics%|%matrix_coefficients%",
                      written.string()}),
                std::string(c.mediaInfo) + "\n");
        }
        const fs::path json = dir / (name + ".json");
        ASSERT_EQ(run({"export", written.string(), "--output", json.string()}).status, 0);
        std::string metadata = kbtest::readFile(json);
        std::erase_if(metadata, [](char ch) { return ch == ' ' || ch == '\n'; });
        EXPECT_NE(metadata.find(c.descriptor), std::string::npos);
        pictures.push_back(
            tool({"ffmpeg", "-v", "error", "-i", written.string(), "-map", "0:v", "-f", "md5", "-"}));
    }
    EXPECT_EQ(pictures[0], pictures[1]) << "the default run keeps the camera's encoding";
    EXPECT_NE(pictures[0], pictures[2]) << "and is not the conversion to Rec.709";
}

// Every flavour is encoded from 10-bit samples, and its descriptor says so: depth 10 at 10-bit levels, as
// FFmpeg decodes the 422 flavours and MediaInfo and ExifTool read the descriptor.
TEST_F(QorCmdProcessEndToEndTest, ProResSaysTheDepthItIsEncodedIn) {
    const struct {
        const char* codec;
        const char* stream; // ffprobe: pixel format, bits per sample
    } cases[] = {{"prores422hq", "yuv422p10le,10"},
                 {"prores422", "yuv422p10le,10"},
                 {"prores422lt", "yuv422p10le,10"},
                 // The bitstream carries no depth: FFmpeg decodes every 4444 stream at 12 bits.
                 {"prores4444", "yuv444p12le,12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const fs::path written = dir / (std::string(c.codec) + ".mxf");
        const Outcome run =
            this->run({"process", clip.string(), "--video-codec", c.codec, "--output", written.string()});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(tool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                        "stream=pix_fmt,bits_per_raw_sample", "-of", "csv=p=0", written.string()}),
                  std::string(c.stream) + "\n");
        EXPECT_EQ(tool({"mediainfo", "--Inform=Video;%BitDepth%", written.string()}), "10\n");
        EXPECT_EQ(tool({"exiftool", "-s3", "-ComponentDepth", "-BlackReferenceLevel", "-WhiteReferenceLevel",
                        "-ColorRangeLevels", written.string()}),
                  "10\n64\n940\n897\n");
    }
}

TEST_F(QorCmdProcessEndToEndTest, RefusedClipsEndWithStatusOne) {
    const Outcome lookToExr = run({"process", clip.string(), "--embedded-look", "--output", "x"});
    EXPECT_EQ(lookToExr.status, 1);
    EXPECT_NE(lookToExr.output.find("Rendering to EXR not possible together with application of look."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "x")) << "a refused clip leaves no folder";

    const Outcome noCodec = run({"process", clip.string(), "--output", "y/A001.mxf"});
    EXPECT_EQ(noCodec.status, 1);
    EXPECT_NE(noCodec.output.find("Rendering to MXF/ProRes not possible without defining codec"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "y/A001.mxf"));

    const Outcome badTarget =
        run({"process", clip.string(), "--target-colorspace", "Rec.709/D65/PQ", "--output", "z"});
    EXPECT_EQ(badTarget.status, 1);
    EXPECT_NE(badTarget.output.find("Invalid target colorspace: Rec.709/D65/PQ"), std::string::npos);
}

// A look file whose CDL power is 3e23 (a past fuzzing find) was rendered into black pictures through
// inf - inf; it is refused, naming the value, and nothing is written.
TEST_F(QorCmdProcessEndToEndTest, ALookWithACdlOutOfRangeIsRefused) {
    const fs::path look = kbtest::sourceDir() / "tests/fuzz/corpus/look/klk4-cdl-power-3e23.klk4";
    const Outcome refused = run({"process", clip.string(), "--zorv-look-file", look.string(), "--video-codec",
                                 "prores422hq", "--output", "look.mxf"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(
        refused.output.find("Couldn't parse Klk4 look file: CDL power (3e+23, 3e+23, 3e+23) is outside 0 "
                            "to 16, the range a look's CDL may hold."),
        std::string::npos)
        << refused.output;
    EXPECT_FALSE(fs::exists(dir / "look.mxf"));
}

// The same fault reached through a clip's own metadata: a dump directory whose embedded look has a CDL power
// of 3e23 (the past fuzzing find), or of 1e300, no float at all. Processing with the embedded look refuses
// it naming the value as the file holds it and writes nothing; an export says why the look is left out and
// keeps the rest. The dump with a power the look may hold renders, and the standard readers read it.
TEST_F(QorCmdProcessEndToEndTest, ADumpWhoseEmbeddedCdlIsOutOfRangeIsRefused) {
    const fs::path original = dir / "dump";
    dumpClip(original);
    const struct {
        const char* power;
        const char* refusal; // empty: processed
    } cases[] = {{"3.0e23", "CDL power (1, 1, 3e+23) is outside 0 to 16, the range a look's CDL may hold."},
                 {"1e300", "CDL power (1, 1, 1e+300) is outside 0 to 16, the range a look's CDL may hold."},
                 {"1.2", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        const fs::path dump = dir / (std::string("dump-") + c.power);
        fs::copy(original, dump, fs::copy_options::recursive);
        nlohmann::json metadata = nlohmann::json::parse(kbtest::readFile(dump / "metadata.json"));
        for (auto& set : metadata["clipBasedMetadataSets"])
            if (set["metadataSetName"] == "Color")
                set["metadataSetPayload"]["cdl"] = nlohmann::json::parse(
                    std::string(R"({"cdlSlope":{"r":1,"g":1,"b":1},"cdlOffset":{"r":0,"g":0,"b":0},)") +
                    R"("cdlSaturation":1,"cdlPower":{"r":)" + c.power + R"(,"g":1,"b":1}})");
        // Written as text, so the number stays as the test gives it.
        std::string text = metadata.dump();
        kbtest::writeFile(dump / "metadata.json", text);

        const fs::path output = dir / (std::string("look-") + c.power + ".mxf");
        const Outcome processed = run({"process", dump.string(), "--embedded-look", "--video-codec",
                                       "prores422hq", "--output", output.string()});
        fs::create_directory(dir / (std::string("export-") + c.power));
        const Outcome exported =
            run({"export", dump.string(), "--output", (dir / (std::string("export-") + c.power)).string()});
        EXPECT_EQ(exported.status, 0) << exported.output;
        EXPECT_TRUE(fs::exists(dir / (std::string("export-") + c.power) / "metadata.json"));
        if (!*c.refusal) {
            ASSERT_EQ(processed.status, 0) << processed.output;
            EXPECT_EQ(
                tool({"ffprobe", "-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                      "stream=codec_name,nb_read_frames", "-of", "csv=p=0", output.string()}),
                "prores,3\n");
            EXPECT_EQ(tool({"mediainfo", "--Inform=Video;%Format% %Width%x%Height%", output.string()}),
                      "ProRes 64x32\n");
            EXPECT_TRUE(fs::exists(dir / (std::string("export-") + c.power) / "Look.klk4"));
            continue;
        }
        EXPECT_EQ(processed.status, 1);
        EXPECT_NE(processed.output.find(std::string("Couldn't apply embedded look: Cannot extract look: ") +
                                        c.refusal),
                  std::string::npos)
            << processed.output;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_NE(exported.output.find(std::string("The clip's embedded look cannot be used. Cannot extract "
                                                   "look: ") +
                                       c.refusal),
                  std::string::npos)
            << exported.output;
        EXPECT_FALSE(fs::exists(dir / (std::string("export-") + c.power) / "Look.klk4"));
    }
}

TEST_F(QorCmdProcessEndToEndTest, TargetColourSpacesNarrowedByTheOutput) {
    const Outcome tiff = run({"--ls-target-colorspaces", "process", clip.string(), "--output", "t.tif",
                              "--verbose", "error", "--target-colorspace", "P3/D65/PQ"});
    ASSERT_EQ(tiff.status, 0) << tiff.output;
    EXPECT_EQ(tiff.output.rfind("Possible target color spaces for input clip '" + clip.string() +
                                    "' on output '" + (dir / "t.tif").string() + "':\n",
                                0),
              0u)
        << tiff.output;
    EXPECT_NE(tiff.output.find("\n    Rec.709/D65/BT.1886\n"), std::string::npos);
    EXPECT_EQ(tiff.output.find("linear"), std::string::npos);

    const Outcome exr =
        run({"--ls-target-colorspaces", "process", clip.string(), "--output", "e.exr", "--verbose", "error"});
    ASSERT_EQ(exr.status, 0) << exr.output;
    EXPECT_NE(exr.output.find("\n    AP0/D60/linear\n"), std::string::npos) << exr.output;
    EXPECT_EQ(exr.output.find("Rec.709"), std::string::npos);
}

} // namespace

namespace {

TEST_F(QorCmdProcessEndToEndTest, RawFrameSequencesRenderToExrAndTiff) {
    const std::string maker = (kbtest::buildDir() / "tests/kb_make_cvr_sequence").string();
    ASSERT_EQ(kbtest::runProgram(
                  {maker, (dir / "plain").string(), "--frames", "2", "--width", "128", "--height", "64"}),
              0);
    ASSERT_EQ(kbtest::runProgram({maker, (dir / "hde").string(), "--frames", "2", "--width", "128",
                                  "--height", "64", "--coding", "13", "--hde", "0x44"}),
              0);
    for (const char* sequence : {"plain", "hde"}) {
        const std::string input = (dir / sequence).string();
        const Outcome exr = run({"process", input, "--output", std::string(sequence) + "-exr"});
        ASSERT_EQ(exr.status, 0) << exr.output;
        const std::string header =
            tool({"exrheader", (dir / (std::string(sequence) + "-exr/A001C001_/0000001.exr")).string()});
        EXPECT_NE(header.find("dataWindow (type box2i): (0 0) - (127 63)"), std::string::npos) << header;

        const Outcome tiff = run({"process", input, "--target-colorspace", "Rec.709/D65/BT.1886", "--output",
                                  std::string(sequence) + "-tif/%07d.tif"});
        ASSERT_EQ(tiff.status, 0) << tiff.output;
        const std::string info =
            tool({"tiffinfo", (dir / (std::string(sequence) + "-tif/0000001.tif")).string()});
        EXPECT_NE(info.find("Image Width: 128 Image Length: 64"), std::string::npos) << info;
    }
}

} // namespace
