// Camera clips cut short at any point, as a recording is when the card is pulled: after recovery every
// complete frame reads back with its own picture, sound and metadata, a cut frame is dropped, and a clip cut
// before its first frame is a clear error. The clips come from the fixture tool, so they carry the 16 MiB
// header reserve of real recordings.
#include "ErrorCapture.h"
#include "Fixtures.h"
#include "MxfReadBack.h"
#include "TempDir.h"

#include "Input/MxfSource.h"
#include "Utils/MxfInitializer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace QorLib;
using namespace QorLib::Input;

namespace {

namespace fs = std::filesystem;

struct FrameContent {
    std::vector<std::uint8_t> image;
    std::vector<std::vector<std::uint8_t>> sound;
    DynamicMetadata metadata;
    bool operator==(const FrameContent&) const = default;
};

FrameContent readFrame(MxfSource& source, std::uint64_t frame) {
    FrameContent f;
    f.image.resize(source.imageDataSize(frame));
    std::vector<span<std::uint8_t>> tracks;
    for (std::uint16_t t = 0; t < source.audioTrackCount(); ++t)
        f.sound.emplace_back(source.audioDataSize(frame, t));
    for (auto& s : f.sound)
        tracks.emplace_back(s);
    source.frameData(frame, f.image, tracks, f.metadata);
    return f;
}

// A finished clip of the fixture tool, every frame as the reader gives it, and where its parts lie.
struct CutClip {
    std::string bytes;
    std::vector<FrameContent> frames;
    std::vector<std::uint64_t> packageStart;
    std::vector<std::uint64_t> packageEnd;
    std::uint64_t footer = 0;      // the footer partition
    std::uint64_t footerIndex = 0; // the index segment behind the footer's header metadata

    std::uint64_t middleOf(std::size_t frame) const { return (packageStart[frame] + packageEnd[frame]) / 2; }
};

// Keys of the footer partition pack (closed, complete or not) and of an index table segment.
const std::string kFooterPack("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x04", 14);
const std::string kIndexSegment("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x02\x01\x01\x10\x01\x00", 16);

struct Cut {
    const char* where;
    std::function<std::uint64_t(const CutClip&)> at;
    std::uint64_t frames; // complete frames before the cut
};

class MxfSourceRecoveryTest : public ::testing::Test {
protected:
    MxfInitializer guard;
    kbtest::TempDir dir;

    CutClip record(const std::string& name, const std::vector<std::string>& options) {
        const fs::path path = dir / name;
        std::vector<std::string> argv{(kbtest::buildDir() / "tests/kb_make_mxf_clip").string(),
                                      path.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        EXPECT_EQ(kbtest::runProgram(argv), 0);

        CutClip r;
        {
            const Testing::MxfReadBack file(path);
            EXPECT_EQ(file.openResult(), 0);
            r.bytes = file.bytes();
            for (std::uint64_t n = 0; n < file.duration(); ++n) {
                std::uint64_t offset = 0;
                std::uint32_t length = 0;
                EXPECT_EQ(zorvmxf_get_cp_offset(file.file(), n, &offset), 0);
                EXPECT_EQ(zorvmxf_get_cp_length(file.file(), n, &length), 0);
                r.packageStart.push_back(offset);
                r.packageEnd.push_back(offset + length);
            }
        }
        MxfSource source(path.string());
        EXPECT_FALSE(source.needsRecovery());
        for (std::uint64_t n = 0; n < source.frameCount(); ++n)
            r.frames.push_back(readFrame(source, n));
        r.footer = r.bytes.rfind(kFooterPack);
        r.footerIndex = r.bytes.rfind(kIndexSegment);
        EXPECT_NE(r.footer, std::string::npos);
        EXPECT_GT(r.footerIndex, r.footer);
        fs::remove(path);
        return r;
    }

    // The first `cut` bytes of the recording as a file of its own.
    fs::path cutAt(const CutClip& r, std::uint64_t cut) const {
        const fs::path path = dir / "cut.mxf";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(r.bytes.data(), static_cast<std::streamsize>(cut));
        return path;
    }

    // Recovers the clip cut at each point and reads every recovered frame against the finished clip's: every
    // complete package is a frame, whatever the essence.
    void expectRecovered(const CutClip& r, const std::vector<Cut>& cuts) const {
        for (const Cut& c : cuts) {
            const std::uint64_t cut = c.at(r);
            SCOPED_TRACE(std::string(c.where) + ", cut at " + std::to_string(cut));
            ASSERT_LT(cut, r.bytes.size());
            const fs::path path = cutAt(r, cut);
            const std::uint64_t expected = c.frames;
            if (expected == 0) {
                // Nothing to recover: the open or the recovery says so, and no frame is handed out.
                const ErrorValue e = Testing::catchError([&] {
                    MxfSource source(path.string());
                    source.performRecovery();
                    ADD_FAILURE() << "recovered " << source.frameCount() << " frames";
                });
                EXPECT_EQ(e.errorCode(), ErrorCode::MXF_ERROR) << e.msg();
                continue;
            }
            MxfSource source(path.string());
            ASSERT_TRUE(source.needsRecovery());
            source.performRecovery();
            ASSERT_EQ(source.frameCount(), expected);
            for (std::uint64_t n = 0; n < expected; ++n)
                ASSERT_TRUE(readFrame(source, n) == r.frames[n]) << "frame " << n;
        }
    }
};

const std::vector<Cut>& cutsOfAFiveFrameClip() {
    static const std::vector<Cut> cuts{
        {"inside the header partition pack", [](const CutClip&) { return std::uint64_t{100}; }, 0},
        {"inside the header reserve", [](const CutClip& r) { return r.packageStart[0] / 2; }, 0},
        {"in front of the first package", [](const CutClip& r) { return r.packageStart[0] - 64; }, 0},
        {"inside the first package", [](const CutClip& r) { return r.middleOf(0); }, 0},
        {"just after the first package", [](const CutClip& r) { return r.packageEnd[0]; }, 1},
        {"in the middle of the third package", [](const CutClip& r) { return r.middleOf(2); }, 2},
        // The fill behind its last element carries nothing: the third package is whole.
        {"one byte short of the third package's end", [](const CutClip& r) { return r.packageEnd[2] - 1; },
         3},
        {"between the third and fourth package", [](const CutClip& r) { return r.packageStart[3]; }, 3},
        {"just after the last package", [](const CutClip& r) { return r.packageEnd[4]; }, 5},
        {"inside the closing partition's reserve", [](const CutClip& r) { return r.packageEnd[4] + 4000000; },
         5},
        {"inside the footer's header metadata", [](const CutClip& r) { return r.footer + 1000; }, 5},
        {"inside the footer's index", [](const CutClip& r) { return r.footerIndex + 40; }, 5},
        {"a few bytes before the end", [](const CutClip& r) { return r.bytes.size() - 3; }, 5},
    };
    return cuts;
}

} // namespace

TEST_F(MxfSourceRecoveryTest, UncompressedClipWithSoundKeepsEveryCompleteFrame) {
    const CutClip r = record("raw.mxf", {"--frames", "5", "--channels", "2"});
    ASSERT_EQ(r.frames.size(), 5u);
    ASSERT_EQ(r.frames[0].sound.size(), 2u);
    expectRecovered(r, cutsOfAFiveFrameClip());
}

TEST_F(MxfSourceRecoveryTest, ConstantSizeCoreClipKeepsEveryCompleteFrame) {
    const CutClip r = record("cbe.mxf", {"--codec", "cbe", "--frames", "5", "--channels", "2"});
    ASSERT_EQ(r.frames.size(), 5u);
    expectRecovered(r, cutsOfAFiveFrameClip());
}

TEST_F(MxfSourceRecoveryTest, ClipOfSeveralSegmentsKeepsEveryCompleteFrame) {
    // 25 fps: a segment of 240 frames, then a metadata partition with its own header reserve and the next
    // segment's index and essence partitions.
    const CutClip r = record("long.mxf", {"--frames", "300", "--channels", "1"});
    ASSERT_EQ(r.frames.size(), 300u);
    const std::vector<Cut> cuts{
        {"inside the first segment", [](const CutClip& r) { return r.middleOf(100); }, 100},
        {"just after the first segment", [](const CutClip& r) { return r.packageEnd[239]; }, 240},
        {"inside the reserve between the segments",
         [](const CutClip& r) { return (r.packageEnd[239] + r.packageStart[240]) / 2; }, 240},
        {"just after the second segment's first package", [](const CutClip& r) { return r.packageEnd[240]; },
         241},
        {"in the middle of the second segment", [](const CutClip& r) { return r.middleOf(270); }, 270},
    };
    expectRecovered(r, cuts);
}
