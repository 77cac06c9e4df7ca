// qor-cmd's verify run as a program: two clips of different lengths are compared over the frames they share
// and the difference is said on the terminal, in the log and in the report; a clip that copy or export
// cannot read does not pass, and the message names what could not be read.
#include "MxfKlv.h"
#include "QorCmdRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Outcome {
    int status;
    std::string output;
};

class QorCmdVerifyEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;

    Outcome run(const std::vector<std::string>& args) const {
        Outcome result;
        result.status = kbtest::runQorCmd(args, &result.output, {dir.path()});
        return result;
    }

    fs::path clip(const std::string& name, const std::vector<std::string>& options) const {
        return kbtest::makeMxfClip(dir / name, options);
    }

    // What ffprobe counts of the clip's pictures.
    static std::string pictureCount(const fs::path& path) {
        std::string count;
        EXPECT_EQ(
            kbtest::runProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
                                "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path.string()},
                               &count),
            0);
        return count;
    }
};

// A backup that lost frames, a cut from the middle and a copy: each pair passes on the frames it shares,
// and wherever the lengths differ the run says which frames of which clip it compared, on the terminal, in
// the log and in the report's entry, which stays valid against the report's schema.
TEST_F(QorCmdVerifyEndToEndTest, ClipsOfDifferentLengthsSayWhatWasCompared) {
    const fs::path card = clip("card/A001.mxf", {"--frames", "30", "--channels", "2"});
    const fs::path backup = clip("backup/A001.mxf", {"--frames", "5", "--channels", "2"});
    ASSERT_EQ(
        run({"trim", card.string(), "--start", "10", "--duration", "5", "--output", "cut/A001.mxf"}).status,
        0);
    const fs::path cut = dir / "cut/A001.mxf";
    ASSERT_EQ(run({"copy", card.string(), "--output", "copy/A001.mxf"}).status, 0);
    const fs::path copy = dir / "copy/A001.mxf";
    // The standard reader counts what verify says the clips hold.
    EXPECT_EQ(pictureCount(card), "30\n");
    EXPECT_EQ(pictureCount(backup), "5\n");
    EXPECT_EQ(pictureCount(cut), "5\n");

    const auto q = [](const fs::path& path) { return "\"" + path.string() + "\""; };
    const struct {
        fs::path a, b;
        std::string said; // empty: as long as each other, nothing said
        json compared;
    } cases[] = {
        {card,
         backup,
         "The clips differ in length: " + q(card) + " holds 30 frames, " + q(backup) +
             " holds 5. Only frames 0 to 4 of " + q(card) + " were compared, with all 5 frames of " +
             q(backup) + "; frames 5 to 29 of " + q(card) + " were not compared.",
         {{"count", 5},
          {"firstOfClipA", 0},
          {"firstOfClipB", 0},
          {"framesOfClipA", 30},
          {"framesOfClipB", 5}}},
        {backup,
         card,
         "The clips differ in length: " + q(backup) + " holds 5 frames, " + q(card) +
             " holds 30. Only frames 0 to 4 of " + q(card) + " were compared, with all 5 frames of " +
             q(backup) + "; frames 5 to 29 of " + q(card) + " were not compared.",
         {{"count", 5},
          {"firstOfClipA", 0},
          {"firstOfClipB", 0},
          {"framesOfClipA", 5},
          {"framesOfClipB", 30}}},
        {card,
         cut,
         "Only frames 10 to 14 of " + q(card) + " were compared, with all 5 frames of " + q(cut) +
             "; frames 0 to 9 and 15 to 29 of " + q(card) + " were not compared.",
         {{"count", 5},
          {"firstOfClipA", 10},
          {"firstOfClipB", 0},
          {"framesOfClipA", 30},
          {"framesOfClipB", 5}}},
        {card, copy, "", nullptr},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.string() + " vs " + c.b.string());
        const std::string report = "report" + std::to_string(index) + ".json";
        const std::string log = "verify" + std::to_string(index++) + ".log";
        const Outcome outcome =
            run({"verify", c.a.string(), c.b.string(), "--output", report, "--logpath", log});
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("Dynamic metadata differences:\n  none"), std::string::npos);
        const std::string logged = kbtest::readFile(dir / log);
        if (c.said.empty()) {
            EXPECT_EQ(outcome.output.find("differ in length"), std::string::npos) << outcome.output;
            EXPECT_EQ(logged.find("differ in length"), std::string::npos);
        } else {
            EXPECT_NE(outcome.output.find("[warning] The clips differ in length: "), std::string::npos);
            EXPECT_NE(outcome.output.find(c.said), std::string::npos) << outcome.output;
            EXPECT_NE(logged.find(c.said), std::string::npos) << logged;
        }
        const json entry = json::parse(kbtest::readFile(dir / report)).at("passedClips").at(0);
        EXPECT_EQ(entry.value("comparedFrames", json()), c.compared) << entry.dump();
    }

    // The card's folder against the backup's: each pair of the batch says it.
    const Outcome folders = run({"verify", (dir / "card").string(), (dir / "backup").string()});
    EXPECT_EQ(folders.status, 0) << folders.output;
    EXPECT_NE(folders.output.find(cases[0].said), std::string::npos) << folders.output;

    // Different lengths and a different picture: the failure entry says what was compared too.
    const fs::path damaged =
        clip("damaged/A001.mxf", {"--frames", "5", "--channels", "2", "--flip-frame", "3"});
    const Outcome failed = run({"verify", card.string(), damaged.string(), "--output", "failed.json"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.output.find("Video frame checksums"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("Only frames 0 to 4 of " + q(card)), std::string::npos);
    const json failure = json::parse(kbtest::readFile(dir / "failed.json")).at("failedClips").at(0);
    EXPECT_EQ(failure.at("comparedFrames").at("framesOfClipA"), 30);
    EXPECT_EQ(failure.at("dynamicMetadata").at(0).at("frame"), 3);

    // Ranges that do not nest: nothing compared, and the lengths said.
    const fs::path later = clip("later/A001.mxf", {"--frames", "5", "--start", "90000"});
    const Outcome apart = run({"verify", card.string(), later.string(), "--output", "apart.json"});
    EXPECT_EQ(apart.status, 1);
    EXPECT_NE(apart.output.find("Verification was not possible because of no overlapping frames."),
              std::string::npos);
    EXPECT_NE(apart.output.find("holds 5. The frames of the shorter one do not lie within the longer one; no "
                                "frames were compared."),
              std::string::npos)
        << apart.output;
    const json compared = json::parse(kbtest::readFile(dir / "apart.json")).at("failedClips").at(0);
    EXPECT_EQ(compared.at("comparedFrames"),
              (json{{"count", 0}, {"framesOfClipA", 30}, {"framesOfClipB", 5}}));
}

// Where in the clip's bytes a damage is made: offsets of single bytes to flip.
using Damage = std::function<std::vector<std::uint64_t>(const std::string&)>;

// The first byte (or the last) of the value of `tag` in every local set whose key ends in `set` (bytes 13 and
// 14 of the key), in every copy of the header metadata.
Damage itemValue(const std::string& set, std::uint16_t tag, bool last = false) {
    return [=](const std::string& bytes) {
        static const std::string kLocalSet("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01", 13);
        std::vector<std::uint64_t> at;
        for (const kbtest::Klv& item : kbtest::klvs(bytes)) {
            if (!kbtest::keyIs(bytes, item, kLocalSet + set))
                continue;
            for (std::uint64_t i = item.at + item.header; i + 4 <= item.end();) {
                const auto length = kbtest::bigEndian(bytes, i + 2, 2);
                if (kbtest::bigEndian(bytes, i, 2) == tag && length > 0)
                    at.push_back(last ? i + 4 + length - 1 : i + 4);
                i += 4 + length;
            }
        }
        return at;
    };
}

// A byte of the KLV of frame `frame`'s element whose key starts with `key`: `offset` from the KLV's start
// (in its key), or from its value's start when `inValue`.
Damage elementByte(const std::string& key, std::size_t frame, std::uint64_t offset, bool inValue) {
    return [=](const std::string& bytes) {
        std::vector<std::uint64_t> elements;
        for (const kbtest::Klv& item : kbtest::klvs(bytes))
            if (kbtest::keyIs(bytes, item, key))
                elements.push_back(inValue ? item.at + item.header + offset : item.at + offset);
        return std::vector<std::uint64_t>{elements.at(frame)};
    };
}

// What MediaInfo counts of the clip's pictures.
std::string mediaInfoFrames(const fs::path& path) {
    std::string count;
    EXPECT_EQ(kbtest::runProgram({"mediainfo", "--Inform=Video;%FrameCount%", path.string()}, &count), 0);
    return count;
}

// A bit flipped where the clip's checksums do not reach: verify reads the header metadata and every
// frame's sound as copy and export read them, and puts the clip through copy's writer (which writes nothing
// there), so where they cannot read or write the clip verify fails too and says what it could not read or
// write. Each item copy's writer takes has its first byte's high bit and its last byte's low bit flipped. A
// flipped sound sample is a value no checksum covers, and the hundredths of a time stamp are not read: all
// three pass those. A package whose elements are not the clip's, and a duration that gives the clip another
// length than its index, fail verify; copy keeps the frames whose packages are whole, every one the index
// places, and says what it found, and the copy holds them as ffprobe and MediaInfo count them.
TEST_F(QorCmdVerifyEndToEndTest, AClipCopyOrExportCannotReadDoesNotPass) {
    if (const auto missing = kbtest::missingTool({"ffprobe", "mediainfo"}))
        GTEST_SKIP() << *missing << " not installed";
    const fs::path source = clip("source/A001.mxf", {"--frames", "3", "--channels", "2"});
    const std::string sound("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x16\x02\x03\x00", 16);
    const std::string identification("\x01\x30", 2);
    const std::string materialPackage("\x01\x36", 2);
    const std::string soundDescriptor("\x01\x47", 2);
    const std::string pictureDescriptor("\x01\x27", 2);
    const std::string timecode("\x01\x14", 2);
    const std::string sequence("\x01\x0f", 2);
    const std::string sourceClip("\x01\x11", 2);
    const std::string header = "The clip's header metadata cannot be read: ";
    const std::string unwritable = "The clip's header metadata cannot be written into a copy: ";
    const std::string left =
        " does not read whole (its content package is not whole, or its frame metadata does not "
        "read); that frame is left out, 2 of 3 frames are copied.";
    const auto lengths = [](const std::string& frames) {
        return "its header says it holds " + frames + " frames, but its index places 3";
    };
    const std::string read = "; the 3 frames the index places are read.";
    const struct {
        std::string name;
        Damage damage;
        std::string said; // empty: passes everywhere
        char bit = '\x80';
        std::string copySaid; // when set: what copy and export both fail with
        std::string
            warned; // when set: what copy warns of, keeping `kept` frames (export too where `exported`)
        std::string kept = "3";
        bool exported = false;
    } cases[] = {
        {"identification company name", itemValue(identification, 0x3c01), header},
        {"picture essence coding", itemValue(pictureDescriptor, 0x3201), header},
        // Another stream's element number: the package does not hold the clip's sound, as a key cut short.
        {"key of frame 1's first sound element", elementByte(sound, 1, 15, false),
         "clip is damaged: frame 1 does not read whole", '\x80', "", "frame 1" + left, "2"},
        {"key of frame 2's first sound element", elementByte(sound, 2, 5, false),
         "clip is damaged: frame 2 does not read whole", '\x80', "", "frame 2" + left, "2"},
        {"a sample of frame 1's sound", elementByte(sound, 1, 100, true), ""},
        {"identification modification date, its year", itemValue(identification, 0x3c06),
         unwritable +
             "The clip's identification 1 of 1, modification date: Error converting time from string "
             "'34794-"},
        {"identification modification date, its hundredths", itemValue(identification, 0x3c06, true), "",
         '\x01'},
        {"creation date, its year", itemValue(materialPackage, 0x4405),
         unwritable + "The clip's creation date: Error converting time from string '34794-"},
        {"creation date, its hundredths", itemValue(materialPackage, 0x4405, true), "", '\x01'},
        {"sound sample rate, its numerator", itemValue(soundDescriptor, 0x3001),
         unwritable + "The sample rate -2147435648/1 of sound channel 1 is not a rate."},
        {"sound sample rate, its denominator", itemValue(soundDescriptor, 0x3001, true),
         unwritable + "The sample rate 0/0 of sound channel 1 is not a rate.", '\x01'},
        {"sound quantization bits, high", itemValue(soundDescriptor, 0x3d01),
         unwritable +
             "Sound channel 1 has samples of 2147483672 bits, more than its blocks of 3 bytes hold."},
        {"sound quantization bits, low", itemValue(soundDescriptor, 0x3d01, true),
         unwritable + "Sound channel 1 has samples of 25 bits, more than its blocks of 3 bytes hold.",
         '\x01'},
        {"stored width, high", itemValue(pictureDescriptor, 0x3203),
         unwritable +
             "Error in mxf trigger essence configuration done for pictures of stored size 2147483712 x 32"},
        {"stored width, low", itemValue(pictureDescriptor, 0x3203, true),
         "Frame 0 cannot be written into a copy: MxfWriter::push: picture of frame 0 has 3072 bytes, the "
         "clip's "
         "3120 (its picture descriptor's stored size 65 x 32)",
         '\x01'},
        {"stored height, high", itemValue(pictureDescriptor, 0x3202),
         unwritable +
             "Error in mxf trigger essence configuration done for pictures of stored size 64 x 2147483680"},
        {"stored height, low", itemValue(pictureDescriptor, 0x3202, true),
         "Frame 0 cannot be written into a copy: MxfWriter::push: picture of frame 0 has 3072 bytes, the "
         "clip's "
         "3168 (its picture descriptor's stored size 64 x 33)",
         '\x01'},
        // A length of 2^63 frames and more, which copy and export took for a clip whose start lies past its
        // end (exit 0, nothing written): as any other length the header gets wrong, every frame the index
        // places is read, with the two lengths said.
        {"timecode duration, high", itemValue(timecode, 0x0202),
         "clip is damaged: " + lengths("9223372036854775811"), '\x80', "",
         lengths("9223372036854775811") + read, "3", true},
        // A header that says the clip is shorter or longer than its index: every frame the index places is
        // read (the copy used to hold 2 of the 3 frames, and verify passed), with the two lengths said.
        {"timecode duration, low", itemValue(timecode, 0x0202, true), "clip is damaged: " + lengths("2"),
         '\x01', "", lengths("2") + read, "3", true},
        {"sequence durations, low", itemValue(sequence, 0x0202, true), "clip is damaged: " + lengths("2"),
         '\x01', "", lengths("2") + read, "3", true},
        {"source clip durations, their first byte", itemValue(sourceClip, 0x0202),
         "clip is damaged: " + lengths("72057594037927939"), '\x01', "", lengths("72057594037927939") + read,
         "3", true},
    };
    const std::string whole = kbtest::readFile(source);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = whole;
        const std::vector<std::uint64_t> at = c.damage(bytes);
        ASSERT_FALSE(at.empty());
        for (const std::uint64_t offset : at)
            bytes[offset] = static_cast<char>(bytes[offset] ^ c.bit);
        const fs::path damaged = dir / "damaged.mxf";
        kbtest::writeFile(damaged, bytes);
        const Outcome verify = run({"verify", damaged.string()});
        const Outcome copy = run({"copy", damaged.string(), "--output", "copied.mxf"});
        fs::remove(dir / "exported.json");
        const Outcome exported = run({"export", damaged.string(), "--output", "exported.json"});
        if (c.said.empty()) {
            EXPECT_EQ(verify.status, 0) << verify.output;
            EXPECT_EQ(copy.status, 0) << copy.output;
            EXPECT_EQ(exported.status, 0) << exported.output;
            EXPECT_EQ(pictureCount(dir / "copied.mxf"), "3\n");
        } else if (!c.warned.empty()) {
            EXPECT_EQ(verify.status, 1) << verify.output;
            EXPECT_NE(verify.output.find(c.said), std::string::npos) << verify.output;
            EXPECT_EQ(copy.status, 0) << copy.output;
            EXPECT_NE(copy.output.find("[warning] MXF file " + damaged.string() + " is damaged: " + c.warned),
                      std::string::npos)
                << copy.output;
            EXPECT_EQ(pictureCount(dir / "copied.mxf"), c.kept + "\n");
            EXPECT_EQ(mediaInfoFrames(dir / "copied.mxf"), c.kept + "\n");
            if (c.exported) {
                EXPECT_EQ(exported.status, 0) << exported.output;
                EXPECT_NE(exported.output.find(c.warned), std::string::npos) << exported.output;
                EXPECT_TRUE(fs::exists(dir / "exported.json"));
            }
        } else {
            EXPECT_EQ(copy.status | exported.status, 1) << copy.output << exported.output;
            EXPECT_EQ(verify.status, 1) << verify.output;
            EXPECT_NE(verify.output.find(c.said), std::string::npos) << verify.output;
            EXPECT_FALSE(fs::exists(dir / "copied.mxf"));
        }
        if (!c.copySaid.empty()) {
            EXPECT_EQ(copy.status, 1);
            EXPECT_EQ(exported.status, 1);
            EXPECT_NE(copy.output.find(c.copySaid), std::string::npos) << copy.output;
            EXPECT_NE(exported.output.find(c.copySaid), std::string::npos) << exported.output;
            EXPECT_FALSE(fs::exists(dir / "exported.json"));
        }
        // No run looks for packages the clip does not hold: the library says at most what it refused.
        for (const Outcome* outcome : {&verify, &copy, &exported}) {
            std::size_t errors = 0;
            for (auto at = outcome->output.find("MXF Lib error"); at != std::string::npos;
                 at = outcome->output.find("MXF Lib error", at + 1))
                ++errors;
            EXPECT_LE(errors, 1u) << outcome->output;
        }
        fs::remove(dir / "copied.mxf");
    }
}

// A good camera clip that copy's MXF output cannot hold all of (twelve sound channels, where its files take
// eight) is no damaged clip: verify passes it on its own checks and says that copy cannot write it, where it
// used to fail it as not readable; copy refuses it in the writer's words and writes nothing. The clip is a
// dump folder of a camera clip (metadata, a file per picture and per channel and frame), the one form on this
// machine a checksummed clip with more than eight channels takes. A picture flipped in it still fails verify;
// with eight channels it passes and copies, as ffprobe and MediaInfo count the copy's tracks.
TEST_F(QorCmdVerifyEndToEndTest, AClipCopyCannotHoldAllOfPassesOnItsOwnChecks) {
    if (const auto missing = kbtest::missingTool({"ffprobe", "mediainfo"}))
        GTEST_SKIP() << *missing << " not installed";
    const fs::path camera = clip("camera/A001.mxf", {"--frames", "3", "--channels", "8"});
    ASSERT_EQ(run({"verify", camera.string()}).status, 0);
    ASSERT_EQ(run({"export", camera.string(), "--output", "exported"}).status, 0);
    const std::string metadata = kbtest::readFile(dir / "exported/metadata.json");
    const std::string bytes = kbtest::readFile(camera);
    const std::string element("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01", 12);
    std::vector<std::string> pictures;
    std::vector<std::vector<std::string>> sounds; // per frame, per channel
    for (const kbtest::Klv& k : kbtest::klvs(bytes)) {
        if (!kbtest::keyIs(bytes, k, element))
            continue;
        const std::string value = bytes.substr(k.at + k.header, k.length);
        if (bytes[k.at + 12] == '\x15') {
            pictures.push_back(value);
            sounds.emplace_back();
        } else if (bytes[k.at + 12] == '\x16' && !sounds.empty()) {
            sounds.back().push_back(value);
        }
    }
    ASSERT_EQ(pictures.size(), 3u);
    // The camera's dump with `channels` channels (the camera's eight, over again), picture `flipped` changed.
    const auto dump = [&](const std::string& name, int channels, int flipped = -1) {
        const fs::path folder = dir / name;
        const std::string count = "\"audioChannels\": ";
        const std::size_t at = metadata.find(count + "8");
        EXPECT_NE(at, std::string::npos);
        kbtest::writeFile(
            folder / "metadata.json",
            std::string(metadata).replace(at, count.size() + 1, count + std::to_string(channels)));
        for (std::size_t f = 0; f < pictures.size(); ++f) {
            char frame[32];
            std::snprintf(frame, sizeof frame, "frame%07zu.bin", f);
            std::string picture = pictures[f];
            if (static_cast<int>(f) == flipped)
                picture[100] = static_cast<char>(picture[100] ^ 0x01);
            kbtest::writeFile(folder / "video_track00" / frame, picture);
            for (int c = 0; c < channels; ++c) {
                char track[32];
                std::snprintf(track, sizeof track, "audio_track%02d", c);
                kbtest::writeFile(folder / track / frame, sounds[f].at(static_cast<std::size_t>(c % 8)));
            }
        }
        return folder;
    };
    const std::string limit = "the clip has 12 sound channels, but an MXF file written here holds at most 8; "
                              "nothing was written.";

    const Outcome wide = run({"verify", dump("wide", 12).string()});
    EXPECT_EQ(wide.status, 0) << wide.output;
    EXPECT_NE(
        wide.output.find("Copy cannot write \"" + (dir / "wide").string() +
                         "\" (a limit of its MXF output, not a fault of the clip): MxfWriter: " + limit),
        std::string::npos)
        << wide.output;
    EXPECT_EQ(wide.output.find("cannot be written into a copy"), std::string::npos) << wide.output;
    const Outcome refused = run({"copy", (dir / "wide").string(), "--output", "wide.mxf"});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find(limit), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(dir / "wide.mxf"));

    const Outcome damaged = run({"verify", dump("damaged", 12, 1).string()});
    EXPECT_EQ(damaged.status, 1) << damaged.output;
    EXPECT_NE(damaged.output.find("frame 1:\n    Actual video frame checksum"), std::string::npos)
        << damaged.output;

    const Outcome eight = run({"verify", dump("eight", 8).string()});
    EXPECT_EQ(eight.status, 0) << eight.output;
    EXPECT_EQ(eight.output.find("Copy cannot write"), std::string::npos) << eight.output;
    ASSERT_EQ(run({"copy", (dir / "eight").string(), "--output", "eight.mxf"}).status, 0);
    EXPECT_EQ(pictureCount(dir / "eight.mxf"), "3\n");
    std::string streams;
    EXPECT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                  "stream=index", "-of", "csv=p=0", (dir / "eight.mxf").string()},
                                 &streams),
              0);
    EXPECT_EQ(std::count(streams.begin(), streams.end(), '\n'), 8);
    std::string counted;
    EXPECT_EQ(kbtest::runProgram({"mediainfo", "--Inform=General;%AudioCount%", (dir / "eight.mxf").string()},
                                 &counted),
              0);
    EXPECT_EQ(counted, "8\n");
}

} // namespace
