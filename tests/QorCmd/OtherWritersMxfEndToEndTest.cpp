// qor-cmd on ProRes OP-1a files that FFmpeg wrote, as a program: labels and times left all zero, texts
// ended with a NUL character and packages without camera metadata read as "not set", and an index table
// without the optional delta entry array reads as one with it.
#include "QorCmdRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OtherWritersMxfEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;

    int run(std::vector<std::string> args, std::string* output = nullptr) const {
        return kbtest::runQorCmd(args, output);
    }

    // Ten ProRes 422 HQ frames, with a mono 24-bit sound track when asked. FFmpeg's MXF muxer takes the
    // ProRes profile from the container, so the frames go through QuickTime first.
    fs::path ffmpegProRes(const std::string& name, bool sound) const {
        const fs::path mov = dir / (name + ".mov");
        const fs::path mxf = dir / (name + ".mxf");
        EXPECT_EQ(
            kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=25",
                                "-frames:v", "10", "-c:v", "prores_ks", "-profile:v", "3", mov.string()}),
            0);
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-i", mov.string()};
        if (sound)
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=r=48000", "-map", "0:v", "-map", "1:a",
                                     "-c:a", "pcm_s24le", "-ac", "1", "-t", "0.4"});
        args.insert(args.end(), {"-c:v", "copy", "-r", "25", "-f", "mxf", mxf.string()});
        EXPECT_EQ(kbtest::runProgram(args), 0);
        return mxf;
    }

    // A copy of `file` whose index table segments hide their delta entry array: its local tag is renamed to
    // one no reader knows, so every length and offset stays as it was.
    fs::path withoutDeltaEntryArray(const fs::path& file) const {
        std::string bytes = kbtest::readFile(file);
        const std::string segmentKey("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x02\x01\x01\x10\x01\x00", 16);
        int hidden = 0;
        for (auto at = bytes.find(segmentKey); at != std::string::npos; at = bytes.find(segmentKey, at + 1)) {
            const auto lengthByte = static_cast<unsigned char>(bytes[at + 16]);
            std::size_t header = 17, length = lengthByte;
            if (lengthByte & 0x80) {
                header = 17 + (lengthByte & 0x7f);
                length = 0;
                for (std::size_t i = 17; i < header; ++i)
                    length = length << 8 | static_cast<unsigned char>(bytes[at + i]);
            }
            for (std::size_t item = at + header; item + 4 <= at + header + length;) {
                const std::size_t itemLength = static_cast<unsigned char>(bytes[item + 2]) << 8 |
                                               static_cast<unsigned char>(bytes[item + 3]);
                if (bytes.compare(item, 2, "\x3f\x09") == 0) {
                    bytes[item + 1] = '\x7f';
                    ++hidden;
                }
                item += 4 + itemLength;
            }
        }
        EXPECT_GT(hidden, 0);
        const fs::path out = dir / ("nodelta_" + file.filename().string());
        std::ofstream(out, std::ios::binary) << bytes;
        return out;
    }
};

} // namespace

TEST_F(OtherWritersMxfEndToEndTest, FfmpegProResOp1aReadsWithAndWithoutSound) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    for (const bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        const std::string name = sound ? "sound" : "picture";
        const fs::path clip = ffmpegProRes(name, sound);

        // Its metadata exports: one record per frame.
        const fs::path json = dir / (name + ".json");
        std::string log;
        ASSERT_EQ(run({"export", clip.string(), "--output", json.string()}, &log), 0) << log;
        const auto exported = nlohmann::json::parse(kbtest::readFile(json));
        ASSERT_TRUE(exported.contains("frameBasedMetadata")) << exported.dump().substr(0, 400);
        EXPECT_EQ(exported["frameBasedMetadata"]["frames"].size(), 10u);

        // Without the delta entry array every picture, sound sample and metadata item reads the same.
        const fs::path bare = withoutDeltaEntryArray(clip);
        EXPECT_EQ(run({"verify", clip.string(), bare.string()}, &log), 0) << log;
        EXPECT_EQ(log.find("error"), std::string::npos) << log;
    }
}
