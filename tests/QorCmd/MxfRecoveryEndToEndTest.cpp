// qor-cmd's recovery of camera clips whose recording was cut off, run as a program: the complete frames
// are copied into a finished clip that reads back whole; a clip cut before its first frame fails cleanly.
#include "QorCmdRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MxfRecoveryEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;

    int run(std::vector<std::string> args, std::string* output = nullptr) const {
        return kbtest::runQorCmd(args, output, {dir.path()});
    }

    fs::path clip(const std::string& name, std::vector<std::string> options) const {
        return kbtest::makeMxfClip(dir / name, options);
    }

    // Where the clip's content packages start.
    static std::vector<std::uint64_t> packageStarts(const fs::path& path) {
        return kbtest::packageStarts(path);
    }
};

} // namespace

TEST_F(MxfRecoveryEndToEndTest, CutClipIsCopiedIntoAFinishedClipOfItsCompleteFrames) {
    struct Case {
        const char* codec;
        std::uint64_t frames; // recovered from a cut inside the fourth frame
        bool checksums;       // pictures whose stored checksums verify can check
    };
    // Every complete package is kept, core essence included.
    for (const Case& c : {Case{"raw", 3, true}, Case{"cbe", 3, false}}) {
        SCOPED_TRACE(c.codec);
        const std::vector<std::string> options{"--codec", c.codec, "--frames", "5", "--channels", "2"};
        const fs::path whole = clip(std::string(c.codec) + "/A001.mxf", options);
        const std::vector<std::uint64_t> starts = packageStarts(whole);
        ASSERT_EQ(starts.size(), 5u);

        std::vector<std::string> cutOptions = options;
        cutOptions.insert(cutOptions.end(), {"--truncate-to", std::to_string(starts[3] + 100)});
        const fs::path cut = clip(std::string(c.codec) + "/cut/A001.mxf", cutOptions);
        const fs::path output = dir / c.codec / "recovered";
        std::string log;
        ASSERT_EQ(run({"mxf-recovery", cut.string(), "--output", output.string()}, &log), 0) << log;
        const fs::path recovered = output / "A001.mxf";
        ASSERT_TRUE(fs::exists(recovered));
        fs::remove(cut);

        // A finished clip: its pictures match their stored checksums, and pictures, sound and metadata
        // equal the first frames of the uncut recording.
        if (c.checksums) {
            EXPECT_EQ(run({"verify", recovered.string()}, &log), 0) << log;
        }
        EXPECT_EQ(run({"verify", whole.string(), recovered.string()}, &log), 0) << log;
        const fs::path metadata = dir / c.codec / "recovered.json";
        ASSERT_EQ(run({"export", recovered.string(), "--output", metadata.string()}, &log), 0) << log;
        const std::string text = nlohmann::json::parse(kbtest::readFile(metadata)).dump();
        EXPECT_NE(text.find("\"clipDuration\":" + std::to_string(c.frames) + ","), std::string::npos)
            << text.substr(0, 400);
        EXPECT_EQ(packageStarts(recovered).size(), c.frames);
        std::string probed;
        ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                                      "csv=p=0", recovered.string()},
                                     &probed),
                  0);
        EXPECT_NE(probed.find("video"), std::string::npos) << probed;
        fs::remove_all(dir / c.codec);
    }
}

TEST_F(MxfRecoveryEndToEndTest, ClipCutBeforeItsFirstFrameFailsWithoutOutput) {
    for (const char* size : {"100", "8000000"}) {
        SCOPED_TRACE(size);
        const fs::path cut = clip("A001.mxf", {"--frames", "5", "--channels", "2", "--truncate-to", size});
        std::string log;
        EXPECT_EQ(run({"mxf-recovery", cut.string(), "--output", "recovered"}, &log), 1) << log;
        EXPECT_NE(log.find("A001.mxf' not readable."), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(dir / "recovered/A001.mxf"));
    }
}

// A recording cut anywhere gives back every frame whose package is in the file whole, byte for byte: cuts
// at each item of the second package (on its key, one byte in, behind its key and length) and just behind the
// first and third packages' keys, for
// variable-size pictures with one and two sound channels and for constant-size ones, whose package is whole
// with its edit unit.
TEST_F(MxfRecoveryEndToEndTest, EveryCompleteFrameIsRecoveredAtEveryCutPoint) {
    struct Case {
        const char* codec;
        const char* channels;
        bool constantSize;
    };
    const std::string fill("\x06\x0e\x2b\x34\x01\x01\x01\x02\x03\x01\x02\x10\x01\x00\x00\x00", 16);
    for (const Case& c : {Case{"prores", "1", false}, Case{"prores", "2", false}, Case{"cbe", "2", true}}) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.channels);
        const fs::path whole = clip(std::string(c.codec) + c.channels + "/whole.mxf",
                                    {"--codec", c.codec, "--frames", "5", "--channels", c.channels});
        const std::string bytes = kbtest::readFile(whole);
        const std::vector<std::uint64_t> starts = packageStarts(whole);
        ASSERT_EQ(starts.size(), 5u);
        // Where each package's last element ends, and the cut points.
        std::vector<std::uint64_t> ends;
        std::vector<std::uint64_t> cuts;
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            std::uint64_t end = starts[k];
            for (std::uint64_t at = starts[k]; at < starts[k + 1];) {
                const auto lengthByte = static_cast<unsigned char>(bytes[at + 16]);
                std::uint64_t header = 17, length = lengthByte;
                if (lengthByte & 0x80) {
                    header = 17 + (lengthByte & 0x7f);
                    length = 0;
                    for (std::uint64_t i = 17; i < header; ++i)
                        length = length << 8 | static_cast<unsigned char>(bytes[at + i]);
                }
                if (k == 1)
                    cuts.insert(cuts.end(), {at, at + 1, at + header});
                at += header + length;
                if (bytes.compare(at - header - length, 16, fill) != 0)
                    end = at;
            }
            ends.push_back(c.constantSize ? starts[k + 1] : end);
        }
        cuts.insert(cuts.end(), {starts[0] + 1, starts[2] + 1});
        std::set<std::uint64_t> verified;
        for (const std::uint64_t cut : cuts) {
            SCOPED_TRACE(cut - starts[0]);
            std::uint64_t complete = 0;
            while (complete < ends.size() && ends[complete] <= cut)
                ++complete;
            const fs::path folder = dir / (std::string(c.codec) + c.channels) / "cut";
            fs::create_directories(folder);
            {
                std::ofstream out(folder / "A001.mxf", std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(cut));
            }
            const fs::path output = folder / "recovered";
            fs::remove_all(output);
            std::string log;
            const int code =
                run({"mxf-recovery", (folder / "A001.mxf").string(), "--output", output.string()}, &log);
            if (complete == 0) {
                EXPECT_EQ(code, 1) << log;
                continue;
            }
            ASSERT_EQ(code, 0) << log;
            const fs::path recovered = output / "A001.mxf";
            EXPECT_EQ(packageStarts(recovered).size(), complete);
            // The recovered frames are the recording's: the same pictures, sound and metadata.
            if (verified.insert(complete).second)
                EXPECT_EQ(run({"verify", whole.string(), recovered.string()}, &log), 0) << log;
        }
    }
}
