// qor-cmd's recovery of camera clips whose recording was cut off, run as a program: the complete frames
// are copied into a finished clip that reads back whole; a clip cut before its first frame fails cleanly.
#include "MxfKlv.h"
#include "QorCmdRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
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

// The picture and first sound channel of each content package of our clip `bytes`, from its own items.
struct PackageEssence {
    std::uint64_t start = 0, end = 0;
    std::string picture, sound;
};

std::vector<PackageEssence> essenceOf(const std::string& bytes, const std::vector<std::uint64_t>& starts) {
    const std::string picture("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x15", 13);
    const std::string sound("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x16", 13);
    std::vector<PackageEssence> packages;
    for (const std::uint64_t start : starts) {
        PackageEssence p;
        p.start = p.end = start;
        for (const kbtest::Klv& item : kbtest::klvs(bytes, start)) {
            if (item.at != start && (bytes.compare(item.at, 16, bytes, start, 16) == 0 ||
                                     kbtest::keyIs(bytes, item, kbtest::kPartitionPackPrefix)))
                break;
            p.end = item.end();
            const std::string value = bytes.substr(item.at + item.header, item.length);
            if (kbtest::keyIs(bytes, item, picture))
                p.picture = value;
            else if (kbtest::keyIs(bytes, item, sound) && p.sound.empty())
                p.sound = value;
        }
        packages.push_back(p);
    }
    return packages;
}

// A finished clip that a bad block damaged, in one package or several (the last one to three, one in the
// middle, the first), in every picture coding, with none, two and eight sound channels: verify fails and
// names the damaged frames, and export, which reads every frame, fails naming them too; copy, mxf-recovery
// and trim keep every other frame, before and after the hole, with a warning that names the frames left out,
// and exit 0. Their outputs are finished clips that verify (their pictures match the stored checksums), that
// FFmpeg and MediaInfo count frame by frame, whose pictures are the source's byte for byte and whose sound is
// the source's as FFmpeg decodes it. A clip without a whole frame fails, without output.
TEST_F(MxfRecoveryEndToEndTest, DamagedFinishedClipKeepsEveryWholeFrame) {
    if (const auto missing = kbtest::missingTool({"ffmpeg", "ffprobe", "mediainfo"}))
        GTEST_SKIP() << *missing << " not installed";
    struct Case {
        const char* codec;
        int channels;
        std::vector<std::uint64_t> damaged;
        const char* named;   // in the warning and in verify's failure
        const char* shifted; // where the copy's timecode falls behind the source's, if anywhere
    };
    const Case cases[] = {
        {"raw", 2, {9}, "frame 9 does not read whole", ""},
        {"raw", 0, {7, 8, 9}, "frames 7 to 9 do not read whole", ""},
        {"cbe",
         8,
         {4},
         "frame 4 does not read whole",
         "follow on without it: from frame 5 on, the copy's timecode runs 1 frame behind the source's."},
        {"prores",
         2,
         {0},
         "frame 0 does not read whole",
         "follow on without it: from frame 1 on, the copy's timecode runs 1 frame behind the source's."},
        {"prores",
         8,
         {2, 3, 8},
         "frames 2, 3 and 8 do not read whole",
         "follow on without it: from frame 4 on, the copy's timecode runs 2 frames behind the source's, "
         "from frame 9 on 3 frames."},
    };
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.codec) + std::to_string(c.channels) + "_" + std::to_string(c.damaged.front());
        SCOPED_TRACE(name);
        const fs::path folder = dir / name;
        const fs::path whole = clip(name + "/whole/A001.mxf", {"--codec", c.codec, "--frames", "10",
                                                               "--channels", std::to_string(c.channels)});
        std::string bytes = kbtest::readFile(whole);
        const std::vector<PackageEssence> packages = essenceOf(bytes, packageStarts(whole));
        ASSERT_EQ(packages.size(), 10u);
        for (const std::uint64_t frame : c.damaged)
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(packages[frame].start),
                      bytes.begin() + static_cast<std::ptrdiff_t>(packages[frame].end), '\0');
        const fs::path damaged = folder / "A001.mxf";
        std::ofstream(damaged, std::ios::binary) << bytes;
        std::string kept, keptSound;
        for (std::size_t frame = 0; frame < packages.size(); ++frame)
            if (std::find(c.damaged.begin(), c.damaged.end(), frame) == c.damaged.end()) {
                kept += packages[frame].picture;
                keptSound += packages[frame].sound;
            }
        const std::size_t count = packages.size() - c.damaged.size();
        std::string wholeCounted;
        ASSERT_EQ(
            kbtest::runProgram({"mediainfo", "--Inform=Video;%FrameCount%", whole.string()}, &wholeCounted),
            0);

        std::string log;
        EXPECT_EQ(run({"verify", damaged.string()}, &log), 1);
        EXPECT_NE(log.find("clip is damaged: " + std::string(c.named)), std::string::npos) << log;
        EXPECT_NE(log.find(std::to_string(count) + " of 10 frames readable"), std::string::npos) << log;
        // Export reads every frame: it fails naming the damaged ones and what keeps the whole frames.
        log.clear();
        EXPECT_EQ(run({"export", damaged.string(), "--output", (folder / "exported").string()}, &log), 1);
        EXPECT_NE(log.find("is damaged: " + std::string(c.named) + " ("), std::string::npos) << log;
        EXPECT_NE(log.find("while copy and mxf-recovery keep the whole frames in a clip of their own."),
                  std::string::npos)
            << log;
        const std::vector<std::vector<std::string>> commands{
            {"copy"}, {"mxf-recovery"}, {"trim", "--start", "0", "--duration", std::to_string(count)}};
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(command.front());
            const fs::path output = folder / command.front();
            std::vector<std::string> args{command.front(), damaged.string(), "--output", output.string()};
            args.insert(args.end(), command.begin() + 1, command.end());
            log.clear(); // the runs add to it
            ASSERT_EQ(run(args, &log), 0) << log;
            EXPECT_NE(log.find("is damaged: " + std::string(c.named)), std::string::npos) << log;
            EXPECT_NE(log.find(std::to_string(count) + " of 10 frames are copied"), std::string::npos) << log;
            if (*c.shifted)
                EXPECT_NE(log.find(c.shifted), std::string::npos) << log;
            else
                EXPECT_EQ(log.find("timecode runs"), std::string::npos) << log;
            EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
            const fs::path copied = output / "A001.mxf";
            ASSERT_EQ(packageStarts(copied).size(), count);
            if (std::string(c.codec) == "raw") {
                EXPECT_EQ(run({"verify", copied.string()}, &log), 0) << log;
            }
            std::string probed, counted, pictures, sound;
            ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v",
                                          "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                          copied.string()},
                                         &probed),
                      0);
            EXPECT_EQ(probed, std::to_string(count) + "\n");
            // MediaInfo counts the copy's frames where it counts the whole clip's (it gives no count for our
            // clips without sound).
            ASSERT_EQ(
                kbtest::runProgram({"mediainfo", "--Inform=Video;%FrameCount%", copied.string()}, &counted),
                0);
            EXPECT_EQ(counted, wholeCounted == "10\n" ? std::to_string(count) + "\n" : wholeCounted);
            const std::string copiedBytes = kbtest::readFile(copied);
            for (const PackageEssence& p : essenceOf(copiedBytes, packageStarts(copied)))
                pictures += p.picture;
            EXPECT_TRUE(pictures == kept);
            if (std::string(c.codec) == "prores") {
                // FFmpeg takes the same ProRes frames out of the copy.
                std::string packets;
                ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-i", copied.string(), "-map", "0:v",
                                              "-c", "copy", "-f", "data", "-"},
                                             &packets),
                          0);
                EXPECT_TRUE(packets == kept);
            }
            if (c.channels > 0) {
                ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-i", copied.string(), "-map", "0:a:0",
                                              "-f", "s24le", "-"},
                                             &sound),
                          0);
                EXPECT_TRUE(sound == keptSound);
            }
        }
        // The copy and the recovery are the same clip.
        EXPECT_EQ(
            run({"verify", (folder / "copy/A001.mxf").string(), (folder / "mxf-recovery/A001.mxf").string()},
                &log),
            0)
            << log;
        fs::remove_all(folder);
    }

    // Every package damaged: nothing to keep, and no output.
    const fs::path whole = clip("lost/whole.mxf", {"--frames", "3"});
    std::string bytes = kbtest::readFile(whole);
    for (const std::uint64_t start : packageStarts(whole))
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                  bytes.begin() + static_cast<std::ptrdiff_t>(start + 100), '\0');
    std::ofstream(dir / "lost/A001.mxf", std::ios::binary) << bytes;
    std::string log;
    EXPECT_EQ(run({"mxf-recovery", (dir / "lost/A001.mxf").string(), "--output", (dir / "lost/out").string()},
                  &log),
              1);
    EXPECT_NE(log.find("is whole: the content packages of all 3 frames are damaged"), std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(dir / "lost/out/A001.mxf"));
}

struct CutCase {
    const char* codec;
    int channels;
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.codec << " with " << c.channels << " sound channels";
}

std::string cutCaseName(const ::testing::TestParamInfo<CutCase>& info) {
    return std::string(info.param.codec) + std::to_string(info.param.channels);
}

class MxfRecoveryCutEndToEndTest : public MxfRecoveryEndToEndTest,
                                   public ::testing::WithParamInterface<CutCase> {};

using kbtest::Klv;
using kbtest::klvs;

// Writes `bytes` to `path` with its blocks of zeros left as holes: a clip's header reserves are millions of
// zero bytes, and the cut grid writes a clip for every cut.
void writeSparse(const fs::path& path, std::string_view bytes) {
    constexpr std::size_t kBlock = 4096;
    const std::string zeros(kBlock, '\0');
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::size_t run = 0; // where the data not yet written starts: runs of data are written whole
        for (std::size_t at = 0;; at += kBlock) {
            const bool end = at >= bytes.size();
            const std::string_view block = end ? std::string_view() : bytes.substr(at, kBlock);
            if (!end && block != std::string_view(zeros).substr(0, block.size()))
                continue;
            if (std::min(at, bytes.size()) > run) {
                out.seekp(static_cast<std::streamoff>(run));
                out.write(bytes.data() + run, static_cast<std::streamsize>(std::min(at, bytes.size()) - run));
            }
            if (end)
                break;
            run = at + kBlock;
        }
    }
    fs::resize_file(path, bytes.size());
}

// A recording cut anywhere gives back every frame whose package is in the file whole, byte for byte, for
// every picture coding and sound channel count up to the writer's largest (seven and eight channels make
// packages of more than 64 KiB). Cuts: on each item of the second package in turn on its key, inside its key,
// inside its length and inside its value; just behind the first and third packages' keys; at the end of the
// last package; on, inside or behind each partition, primer and random index pack behind it in turn; on the
// last byte, where verify and copy read the cut clip too; inside the header, where no frame is whole; and in
// raw and core clips, in the fill behind the last element of the first and of the third package (inside its
// key, its length and its value, on its last byte), where FFmpeg reads the recovered clip and copy the cut
// one too. A package is whole with its last element, whatever its coding: the fill behind it carries
// nothing, also where the index gives packages a constant size. A recovery that succeeds reports no error.
TEST_P(MxfRecoveryCutEndToEndTest, EveryCompleteFrameIsRecoveredAtEveryCutPoint) {
    const CutCase c = GetParam();
    const std::string fill("\x06\x0e\x2b\x34\x01\x01\x01\x02\x03\x01\x02\x10\x01\x00\x00\x00", 16);
    const fs::path whole =
        clip("whole.mxf", {"--codec", c.codec, "--frames", "5", "--channels", std::to_string(c.channels)});
    const std::string bytes = kbtest::readFile(whole);
    const std::vector<std::uint64_t> starts = packageStarts(whole);
    ASSERT_EQ(starts.size(), 5u);
    // Each package's items run to the next package, the last one's to the partition pack behind it.
    std::vector<std::vector<Klv>> packages;
    std::vector<std::uint64_t> ends;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        std::vector<Klv> items = klvs(bytes, starts[k], k + 1 < starts.size() ? starts[k + 1] : bytes.size());
        for (std::size_t i = 1; i < items.size(); ++i)
            if (kbtest::keyIs(bytes, items[i], kbtest::kPartitionPackPrefix)) {
                items.resize(i);
                break;
            }
        ASSERT_FALSE(items.empty());
        std::uint64_t end = items.back().end();
        for (const Klv& item : items)
            if (!kbtest::keyIs(bytes, item, fill))
                end = item.end();
        packages.push_back(items);
        ends.push_back(end);
    }
    std::vector<std::uint64_t> cuts{starts[0] + 1, starts[2] + 1, ends.back() - 1, ends.back()};
    // The fill behind the last element of the first and of a middle package, where the index of raw and core
    // clips gives their packages a constant size.
    std::set<std::uint64_t> inTrailingFill;
    for (const std::size_t k : {std::size_t{0}, std::size_t{2}}) {
        if (std::string(c.codec) == "prores")
            break;
        const Klv& trailing = packages[k].back();
        ASSERT_TRUE(kbtest::keyIs(bytes, trailing, fill)) << "package " << k;
        ASSERT_EQ(trailing.at, ends[k]);
        for (const std::uint64_t cut : {trailing.at + 1, trailing.at + trailing.header - 1,
                                        trailing.at + trailing.header + 100, trailing.end() - 1})
            inTrailingFill.insert(cut);
    }
    cuts.insert(cuts.end(), inTrailingFill.begin(), inTrailingFill.end());
    for (std::size_t i = 0; i < packages[1].size(); ++i) {
        const Klv& item = packages[1][i];
        const std::uint64_t inside[] = {item.at, item.at + 1, item.at + item.header - 1,
                                        item.at + item.header + item.length / 2};
        cuts.push_back(inside[i % 4]);
    }
    // Behind the packages: partitions, primer packs, the random index pack; each pack, and the item after it.
    const std::vector<Klv> behind = klvs(bytes, packages.back().back().end(), bytes.size());
    ASSERT_FALSE(behind.empty());
    EXPECT_EQ(behind.back().end(), bytes.size());
    for (std::size_t i = 0, pack = 0; i < behind.size(); ++i) {
        if (!kbtest::keyIs(bytes, behind[i], kbtest::kPartitionPackPrefix))
            continue;
        const Klv& next = i + 1 < behind.size() ? behind[i + 1] : behind[i];
        const std::uint64_t inside[] = {behind[i].at, behind[i].at + 20,
                                        next.at + next.header + next.length / 2};
        cuts.push_back(inside[pack++ % 3]);
    }
    cuts.push_back(bytes.size() - 1);
    // Inside the header partition pack and inside the header metadata.
    constexpr std::uint64_t kInHeader = 20000;
    cuts.push_back(40);
    cuts.push_back(kInHeader);

    std::set<std::uint64_t> verified;
    for (const std::uint64_t cut : std::set<std::uint64_t>(cuts.begin(), cuts.end())) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + ", " + std::to_string(cut - starts[0]) +
                     " behind the first package's start");
        std::uint64_t complete = 0;
        while (complete < ends.size() && ends[complete] <= cut)
            ++complete;
        const fs::path folder = dir / "cut";
        fs::create_directories(folder);
        writeSparse(folder / "A001.mxf", std::string_view(bytes).substr(0, cut));
        const fs::path output = folder / "recovered";
        fs::remove_all(output);
        std::string log;
        const int code =
            run({"mxf-recovery", (folder / "A001.mxf").string(), "--output", output.string()}, &log);
        if (complete == 0) {
            // Nothing to recover, and the message says so: for a file cut inside its header, where.
            EXPECT_EQ(code, 1) << log;
            EXPECT_NE(log.find(cut <= kInHeader
                                   ? "it was cut short before its first frame and holds no frame "
                                     "to recover"
                                   : "no frame could be recovered"),
                      std::string::npos)
                << log;
            continue;
        }
        ASSERT_EQ(code, 0) << log;
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        const fs::path recovered = output / "A001.mxf";
        EXPECT_EQ(packageStarts(recovered).size(), complete);
        // The recovered frames are the recording's: the same pictures, sound and metadata.
        if (verified.insert(complete).second) {
            EXPECT_EQ(run({"verify", whole.string(), recovered.string()}, &log), 0) << log;
        }
        if (inTrailingFill.count(cut) != 0) {
            // A finished clip that FFmpeg reads too, every frame of it; copy reads the cut clip the same way
            // and keeps the same frames.
            std::string probed;
            ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                          "stream=codec_type,nb_read_packets", "-of", "csv=p=0",
                                          recovered.string()},
                                         &probed),
                      0);
            EXPECT_NE(probed.find("video," + std::to_string(complete) + "\n"), std::string::npos) << probed;
            fs::remove_all(folder / "copied");
            ASSERT_EQ(
                run({"copy", (folder / "A001.mxf").string(), "--output", (folder / "copied").string()}, &log),
                0)
                << log;
            EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
            EXPECT_EQ(packageStarts(folder / "copied/A001.mxf").size(), complete);
        }
        if (cut + 1 == bytes.size()) {
            // The other commands that read a cut clip: verify counts its readable frames, copy takes them.
            EXPECT_EQ(run({"verify", (folder / "A001.mxf").string()}, &log), 1);
            EXPECT_NE(log.find("recovery needed; 5 frames readable"), std::string::npos) << log;
            fs::remove_all(folder / "copied");
            ASSERT_EQ(
                run({"copy", (folder / "A001.mxf").string(), "--output", (folder / "copied").string()}, &log),
                0)
                << log;
            EXPECT_EQ(packageStarts(folder / "copied/A001.mxf").size(), 5u);
        }
    }
    if (c.channels == 8) {
        // Eight channels are the most the writer takes: a ninth is refused.
        std::string refused;
        EXPECT_NE(kbtest::runProgram({(kbtest::buildDir() / "tests/kb_make_mxf_clip").string(),
                                      (dir / "nine.mxf").string(), "--channels", "9"},
                                     &refused),
                  0);
    }
}

// Every picture coding with one, two, six, seven and eight sound channels.
INSTANTIATE_TEST_SUITE_P(Channels, MxfRecoveryCutEndToEndTest,
                         ::testing::Values(CutCase{"prores", 1}, CutCase{"prores", 2}, CutCase{"cbe", 2},
                                           CutCase{"raw", 6}, CutCase{"raw", 7}, CutCase{"cbe", 7},
                                           CutCase{"prores", 7}, CutCase{"raw", 8}, CutCase{"cbe", 8},
                                           CutCase{"prores", 8}),
                         cutCaseName);

} // namespace
