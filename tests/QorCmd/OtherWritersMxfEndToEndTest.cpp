// qor-cmd on ProRes OP-1a files that FFmpeg wrote, as a program: labels left all zero, texts ended with a NUL
// character, and an index table without the optional delta entry array reads as one with it. What such a
// clip does not carry (the camera's sets, frames without camera metadata, times left all zero) stays absent
// in the export and in every copy, trim or recovery. Copies keep the clip's colour as it was (unset stays
// unset, labels without a name stay the same bytes), process refuses a clip without a camera encoding by
// name, and the packages of bmx's OP-1a (no system item, so no package metadata set) read like FFmpeg's. Cut
// clips of both layouts recover every complete frame. Every sound track of FFmpeg's layouts (up to 16 mono
// tracks, stereo tracks, stereo ahead of mono at 25 and 29.97 frames a second) reaches the export and the
// rewraps, or the clip is refused in words, as it is for a data track, a second picture track or sound the
// reader does not take. A cut clip whose sound elements move with the sample count from frame to frame
// recovers every channel.
#include "MxfAssembler.h"
#include "MxfKlv.h"
#include "QorCmdRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Keys, or the prefixes that name them, of the parts of FFmpeg's and bmx's OP-1a files the tests find and
// rewrite.
const std::string kSystemPack("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x03\x01\x04\x01\x01", 15);
const std::string kPackageMetadataSet("\x06\x0e\x2b\x34\x02\x43\x01\x01\x0d\x01\x03\x01\x04\x01\x02", 15);
const std::string kPicture("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x15", 13);
const std::string kFill("\x06\x0e\x2b\x34\x01\x01\x01", 7);
const std::string kIndexSegment("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x02\x01\x01\x10\x01\x00", 16);
const std::string kRandomIndexPack("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x11\x01\x00", 16);

// The commands that rewrap a ten-frame clip as it is, with the source frames each output holds.
struct Rewrap {
    std::vector<std::string> args;
    std::size_t first, count;
};
const Rewrap kRewraps[] = {
    {{"copy"}, 0, 10}, {{"trim", "--start", "2", "--duration", "5"}, 2, 5}, {{"mxf-recovery"}, 0, 10}};

class OtherWritersMxfEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;

    // Every clip of these tests is FFmpeg's.
    void SetUp() override {
        if (!kbtest::haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
    }

    int run(std::vector<std::string> args, std::string* output = nullptr) const {
        return kbtest::runQorCmd(args, output);
    }

    // Ten ProRes 422 HQ frames, with a mono 24-bit sound track when asked, their colour tagged with `colour`
    // (primaries, transfer and matrix of FFmpeg's setparams filter) when given. FFmpeg's MXF muxer takes the
    // ProRes profile from the container, so the frames go through QuickTime first.
    fs::path ffmpegProRes(const std::string& name, bool sound, const std::string& colour = {}) const {
        const fs::path mov = dir / (name + ".mov");
        const fs::path mxf = dir / (name + ".mxf");
        std::vector<std::string> encode{
            "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=25", "-frames:v", "10"};
        if (!colour.empty())
            encode.insert(encode.end(), {"-vf", "setparams=" + colour});
        encode.insert(encode.end(), {"-c:v", "prores_ks", "-profile:v", "3", mov.string()});
        EXPECT_EQ(kbtest::runProgram(encode), 0);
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
        int hidden = 0;
        for (auto at = bytes.find(kIndexSegment); at != std::string::npos;
             at = bytes.find(kIndexSegment, at + 1)) {
            const kbtest::Klv segment = kbtest::klvAt(bytes, at);
            for (std::size_t item = at + segment.header; item + 4 <= segment.end();) {
                const std::size_t itemLength = kbtest::bigEndian(bytes, item + 2, 2);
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

    // A copy of FFmpeg's `file` laid out as bmx's raw2bmx writes OP-1a: content packages that open with their
    // picture, without a system item and so without a package metadata set. Each package's system metadata
    // pack and package metadata set, and the fill behind them, are taken out; everything that points behind
    // them (partition packs, index and delta entries, the random index pack) moves with the bytes, and the
    // fill behind the index segment takes up what its dropped delta entry gave back, so every reader still
    // reads the file whole.
    fs::path withoutSystemItems(const fs::path& file) const {
        const std::string bytes = kbtest::readFile(file);
        const std::vector<kbtest::Klv> items = kbtest::klvs(bytes);
        const auto keyIs = [&](const kbtest::Klv& k, const std::string& key) {
            return kbtest::keyIs(bytes, k, key);
        };
        using kbtest::bigEndian;
        using kbtest::putBigEndian;
        std::vector<bool> dropped(items.size(), false);
        std::vector<std::pair<std::size_t, std::size_t>> removed; // offset, bytes
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool system = keyIs(items[i], kSystemPack) || keyIs(items[i], kPackageMetadataSet) ||
                                (i > 0 && keyIs(items[i], kFill) && keyIs(items[i - 1], kPackageMetadataSet));
            if (system) {
                dropped[i] = true;
                removed.emplace_back(items[i].at, items[i].header + items[i].length);
            }
        }
        EXPECT_FALSE(removed.empty());
        // FFmpeg's system items all have the size of the KAG: each package loses the same bytes.
        std::size_t perPackage = 0;
        for (std::size_t i = 0; i < items.size() && (perPackage == 0 || dropped[i]); ++i)
            if (dropped[i])
                perPackage += items[i].header + items[i].length;
        const auto moved = [&](std::uint64_t at) {
            std::uint64_t before = 0;
            for (const auto& [offset, size] : removed)
                before += offset < at ? size : 0;
            return at - before;
        };
        std::string out;
        std::size_t shrunk = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (dropped[i])
                continue;
            const kbtest::Klv& k = items[i];
            std::string head = bytes.substr(k.at, k.header);
            std::string value = bytes.substr(k.at + k.header, k.length);
            if (keyIs(k, kbtest::kPartitionPackPrefix) && k.length >= 88) {
                for (const std::size_t field : {8, 16, 24}) // this, previous and footer partition
                    putBigEndian(value, field, 8, moved(bigEndian(value, field, 8)));
            } else if (keyIs(k, kIndexSegment)) {
                std::string items2;
                for (std::size_t at = 0; at + 4 <= value.size();) {
                    const std::size_t length = bigEndian(value, at + 2, 2);
                    std::string item = value.substr(at + 4, length);
                    if (value.compare(at, 2, "\x3f\x09") == 0) {
                        // Delta entries: the system item's goes, the picture's moves to the package start.
                        std::string entries;
                        for (std::size_t e = 8; e + 6 <= item.size(); e += 6) {
                            std::string entry = item.substr(e, 6);
                            const std::uint64_t delta = bigEndian(entry, 2, 4);
                            if (entry[1] == 0 && delta < perPackage)
                                continue;
                            if (entry[1] == 0)
                                putBigEndian(entry, 2, 4, delta - perPackage);
                            entries += entry;
                        }
                        item = item.substr(0, 8) + entries;
                        putBigEndian(item, 0, 4, entries.size() / 6);
                    } else if (value.compare(at, 2, "\x3f\x0a") == 0) {
                        // Index entries: stream offsets lose every earlier package's system item, slice
                        // offsets their own package's.
                        const std::size_t count = bigEndian(item, 0, 4), size = bigEndian(item, 4, 4);
                        for (std::size_t n = 0; n < count; ++n) {
                            const std::size_t e = 8 + n * size;
                            putBigEndian(item, e + 3, 8, bigEndian(item, e + 3, 8) - n * perPackage);
                            for (std::size_t slice = e + 11; slice + 4 <= e + size; slice += 4)
                                if (bigEndian(item, slice, 4) >= perPackage)
                                    putBigEndian(item, slice, 4, bigEndian(item, slice, 4) - perPackage);
                        }
                    }
                    items2 += value.substr(at, 2) + std::string(2, '\0') + item;
                    putBigEndian(items2, items2.size() - item.size() - 2, 2, item.size());
                    at += 4 + length;
                }
                shrunk += value.size() - items2.size();
                value = items2;
                EXPECT_EQ(static_cast<unsigned char>(head[16]), 0x83u);
                putBigEndian(head, 17, 3, value.size());
            } else if (shrunk && keyIs(k, kFill)) {
                value.resize(value.size() + shrunk, '\0');
                putBigEndian(head, head.size() - 3, 3, value.size());
                shrunk = 0;
            } else if (keyIs(k, kRandomIndexPack)) {
                for (std::size_t e = 4; e + 12 <= value.size(); e += 12)
                    putBigEndian(value, e, 8, moved(bigEndian(value, e, 8)));
            }
            out += head + value;
        }
        EXPECT_EQ(shrunk, 0u);
        const fs::path path = dir / ("bmx_" + file.filename().string());
        std::ofstream(path, std::ios::binary) << out;
        return path;
    }

    // Where each content package of `bytes` starts and where its last element that is not fill ends. A
    // package opens with its system item, or with its picture where no system item comes before the first
    // picture (bmx's layout); the next package or partition closes it.
    struct Package {
        std::size_t start, end;
    };
    static std::vector<Package> packagesOf(const std::string& bytes) {
        std::vector<Package> packages;
        std::string opening;
        bool open = false;
        for (const kbtest::Klv& k : kbtest::klvs(bytes)) {
            const auto keyIs = [&](const std::string& key) { return kbtest::keyIs(bytes, k, key); };
            if (opening.empty() && (keyIs(kSystemPack) || keyIs(kPicture)))
                opening = keyIs(kSystemPack) ? kSystemPack : kPicture;
            if (!opening.empty() && keyIs(opening)) {
                packages.push_back({k.at, k.end()});
                open = true;
            } else if (keyIs(kbtest::kPartitionPackPrefix)) {
                open = false;
            } else if (open && !keyIs(kFill)) {
                packages.back().end = k.end();
            }
        }
        return packages;
    }

    // Runs `rewrap` on `clip` into `out`: its pictures are the packets of `packets` (FFmpeg's of the clip) of
    // the frames it keeps.
    void expectRewrapped(const Rewrap& rewrap, const fs::path& clip, const fs::path& out,
                         const std::vector<std::string>& packets) const {
        std::vector<std::string> args = rewrap.args;
        args.insert(args.end(), {"--input", clip.string(), "--output", out.string()});
        std::string log;
        ASSERT_EQ(run(args, &log), 0) << log;
        EXPECT_EQ(picturePackets(out),
                  std::vector<std::string>(packets.begin() + rewrap.first,
                                           packets.begin() + rewrap.first + rewrap.count));
    }

    // The sound FFmpeg decodes from `file`, as 24-bit samples.
    static std::string soundOf(const fs::path& file) {
        std::string samples;
        EXPECT_EQ(
            kbtest::runProgram(
                {"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "s24le", "-"}, &samples),
            0);
        return samples;
    }

    // What FFmpeg's demuxer gives of the video stream, one hash per packet.
    std::vector<std::string> picturePackets(const fs::path& file) const {
        std::string listing;
        EXPECT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v", "-c",
                                      "copy", "-f", "framemd5", "-"},
                                     &listing),
                  0);
        std::vector<std::string> hashes;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#')
                hashes.push_back(line.substr(line.rfind(' ') + 1));
        return hashes;
    }

    // The colour the picture descriptor of `file` records, as qor-cmd's metadata export reads it; empty when
    // none.
    std::string recordedColour(const fs::path& file) const {
        const fs::path json = dir / (file.stem().string() + ".colour.json");
        fs::remove(json);
        std::string log;
        EXPECT_EQ(run({"export", file.string(), "--output", json.string(), "--skip-audio"}, &log), 0) << log;
        const auto exported = nlohmann::json::parse(kbtest::readFile(json));
        for (const auto& set : exported["clipBasedMetadataSets"])
            if (set["metadataSetName"] == "MXF Generic Data") {
                const auto& picture = set["metadataSetPayload"]["nativePictureEssenceDescriptor"];
                return picture.contains("colorSpace") ? picture["colorSpace"].dump() : "";
            }
        ADD_FAILURE() << "no MXF generic data in the export of " << file;
        return "";
    }

    // What qor-cmd's metadata export of `file` holds: every member path of the clip-based and descriptive
    // sets under the set's name and of the frames' schema list, and per frame the paths of its sets, timecode
    // and number (array elements count as one, "[]"); the JSON text and the CSV text's column line beside
    // them.
    struct Members {
        std::set<std::string> clip;
        std::vector<std::set<std::string>> frames;
        std::string json;
        std::string columns;
    };
    static void pathsOf(const nlohmann::json& value, const std::string& at, std::set<std::string>& out) {
        out.insert(at);
        if (value.is_object())
            for (const auto& [key, member] : value.items())
                pathsOf(member, at + "/" + key, out);
        else if (value.is_array())
            for (const auto& element : value)
                pathsOf(element, at + "[]", out);
    }
    Members membersOf(const fs::path& file) const {
        Members members;
        const fs::path json = dir / (file.stem().string() + ".members.json");
        const fs::path csv = dir / (file.stem().string() + ".members.csv");
        std::string log;
        EXPECT_EQ(run({"export", file.string(), "--output", json.string(), "--skip-audio"}, &log), 0) << log;
        EXPECT_EQ(run({"export", file.string(), "--output", csv.string(), "--skip-audio"}, &log), 0) << log;
        members.json = kbtest::readFile(json);
        const std::string table = kbtest::readFile(csv);
        members.columns = table.substr(0, table.find('\n'));
        const auto exported = nlohmann::json::parse(members.json);
        for (const char* sets : {"clipBasedMetadataSets", "descriptiveMetadataSets"})
            for (const auto& set : exported[sets])
                pathsOf(set, std::string(sets) + "/" + set["metadataSetName"].get<std::string>(),
                        members.clip);
        pathsOf(exported["frameBasedMetadata"]["schemaUris"], "schemaUris", members.clip);
        for (const auto& frame : exported["frameBasedMetadata"]["frames"])
            pathsOf(frame, "", members.frames.emplace_back());
        fs::remove(json);
        fs::remove(csv);
        return members;
    }

    // MediaInfo's colour of the video track (container and ProRes frame header together): primaries,
    // transfer and matrix, empty when it finds none.
    static std::string mediaInfoColour(const fs::path& file) {
        std::string colour;
        EXPECT_EQ(kbtest::runProgram({"mediainfo",
                                      "--Inform=Video;%colour_primaries%|%transfer_characteristics%|%matrix_"
                                      "coefficients%",
                                      file.string()},
                                     &colour),
                  0);
        while (!colour.empty() && (colour.back() == '\n' || colour.back() == '\r'))
            colour.pop_back();
        return colour == "||" ? "" : colour;
    }

    // The colour labels of the first picture descriptor in `file` (transfer characteristic, colour primaries
    // and coding equations, by their local tags, in tag order) as hex, one per line; an all-zero label counts
    // as none, as readers take it.
    static std::string colourLabels(const fs::path& file) {
        const std::string bytes = kbtest::readFile(file);
        const std::string localSet("\x06\x0e\x2b\x34\x02\x53", 6);
        for (const kbtest::Klv& set : kbtest::klvs(bytes)) {
            if (!kbtest::keyIs(bytes, set, localSet))
                continue;
            std::vector<std::string> found;
            for (std::uint64_t item = set.at + set.header; item + 4 <= set.end();) {
                const std::uint64_t tag = kbtest::bigEndian(bytes, item, 2);
                const std::uint64_t length = kbtest::bigEndian(bytes, item + 2, 2);
                const std::string value = bytes.substr(item + 4, length);
                if ((tag == 0x3210 || tag == 0x3219 || tag == 0x321a) && value != std::string(16, '\0')) {
                    std::ostringstream text;
                    text << std::hex << tag << '=';
                    for (const char byte : value)
                        text << (static_cast<unsigned char>(byte) >> 4) << (byte & 0xf);
                    found.push_back(text.str() + '\n');
                }
                item += 4 + length;
            }
            std::sort(found.begin(), found.end());
            if (!found.empty() || bytes.compare(set.at + 13, 2, "\x01\x28") == 0) // CDCI descriptor
                return std::accumulate(found.begin(), found.end(), std::string());
        }
        ADD_FAILURE() << "no picture descriptor in " << file;
        return "";
    }
};

} // namespace

TEST_F(OtherWritersMxfEndToEndTest, FfmpegProResOp1aReadsWithAndWithoutSound) {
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

// FFmpeg's ProRes with its colour not set, or set: copy, trim and recovery keep every picture packet as it
// was and carry the colour over as it was, labels only where the clip had them. Labels without a colour of
// the model's (SMPTE 170M or BT.470 PAL primaries, a linear curve, a BT.601 matrix, Rec.709 primaries with a
// PQ curve, primaries without a curve) leave that colour unset and are copied as the same bytes; each copy
// verifies against its clip.
TEST_F(OtherWritersMxfEndToEndTest, CopiesKeepTheColourOfTheClipAsItWas) {
    if (!kbtest::haveTool("mediainfo"))
        GTEST_SKIP() << "mediainfo not installed";
    struct Colour {
        const char* name;
        std::string setparams;
        std::string recorded; // the picture descriptor's colour space as exported
    };
    const Colour colours[] = {
        {"unset", "", ""},
        {"rec709", "color_primaries=bt709:color_trc=bt709:colorspace=bt709",
         R"({"primaries":"Rec.709","transferCurve":"BT.1886","whitePoint":"D65"})"},
        {"pq2020", "color_primaries=bt2020:color_trc=smpte2084:colorspace=bt2020nc",
         R"({"primaries":"Rec.2020","transferCurve":"PQ","whitePoint":"D65"})"},
        {"smpte170m", "color_primaries=smpte170m:color_trc=smpte170m:colorspace=smpte170m",
         R"({"primaries":"","transferCurve":"BT.1886","whitePoint":""})"},
        {"bt470bg", "color_primaries=bt470bg:color_trc=bt709:colorspace=bt470bg",
         R"({"primaries":"","transferCurve":"BT.1886","whitePoint":""})"},
        {"bt601matrix", "color_primaries=bt709:color_trc=bt709:colorspace=smpte170m",
         R"({"primaries":"Rec.709","transferCurve":"BT.1886","whitePoint":"D65"})"},
        {"linear", "color_primaries=bt709:color_trc=linear:colorspace=bt709",
         R"({"primaries":"Rec.709","transferCurve":"","whitePoint":"D65"})"},
        {"pq709", "color_primaries=bt709:color_trc=smpte2084:colorspace=bt709",
         R"({"primaries":"Rec.709","transferCurve":"PQ","whitePoint":"D65"})"},
        {"primaries", "color_primaries=bt709", ""},
    };
    for (const Colour& colour : colours) {
        SCOPED_TRACE(colour.name);
        const fs::path clip = ffmpegProRes(colour.name, true, colour.setparams);
        ASSERT_EQ(recordedColour(clip), colour.recorded);
        const std::string labels = colourLabels(clip);
        EXPECT_EQ(labels.empty(), colour.setparams.empty());
        const std::vector<std::string> source = picturePackets(clip);
        ASSERT_EQ(source.size(), 10u);
        for (const Rewrap& rewrap : kRewraps) {
            SCOPED_TRACE(rewrap.args[0]);
            const fs::path out = dir / (std::string(colour.name) + "_" + rewrap.args[0] + ".mxf");
            ASSERT_NO_FATAL_FAILURE(expectRewrapped(rewrap, clip, out, source));
            EXPECT_EQ(colourLabels(out), labels);
            EXPECT_EQ(recordedColour(out), colour.recorded);
            EXPECT_EQ(mediaInfoColour(out), mediaInfoColour(clip));
            std::string log;
            EXPECT_EQ(run({"verify", clip.string(), out.string()}, &log), 0) << log;
            fs::remove(out);
        }
    }
}

// The render pipeline starts from a camera encoding (Kurv3 or Kurv4) or a look the clip carries; another
// writer's ProRes has neither. Every output is refused with a sentence naming the clip and the colour it
// records, and nothing is left behind.
TEST_F(OtherWritersMxfEndToEndTest, ProcessRefusesClipsWithoutCameraEncodingByName) {
    const std::pair<std::string, std::string> clips[] = {
        {ffmpegProRes("plain", false).string(), "its colour space is not set"},
        {ffmpegProRes("tagged", false, "color_primaries=bt709:color_trc=bt709:colorspace=bt709").string(),
         "its colour space is Rec.709/D65/BT.1886"},
        // Labels the model has no colour for are named as the file records them.
        {ffmpegProRes("unnamed", false, "color_primaries=smpte170m:color_trc=linear").string(),
         "its colour space is SMPTE 170M Color Primaries with Linear Transfer Characteristic"},
    };
    const std::vector<std::string> outputs[] = {
        {"--output", (dir / "out_%07d.tif").string()},
        {"--output", (dir / "out_%07d.exr").string()},
        {"--output", (dir / "out_%07d.tif").string(), "--target-colorspace", "Rec.709/D65/BT.1886"},
        {"--output", (dir / "out.mxf").string(), "--video-codec", "prores422hq"},
        {"--output", (dir / "out_%07d.tif").string(), "--embedded-look"},
        {"--output", (dir / "out_%07d.tif").string(), "--ls-target-colorspaces"},
    };
    for (const auto& [clip, colour] : clips) {
        for (const auto& output : outputs) {
            SCOPED_TRACE(clip + " " + output[1]);
            std::vector<std::string> args{"process", "--render-platform", "cpu", "--input", clip};
            args.insert(args.end(), output.begin(), output.end());
            std::string log;
            EXPECT_EQ(run(args, &log), 1) << log;
            EXPECT_NE(log.find("Clip " + clip + " cannot be processed: " + colour), std::string::npos) << log;
            EXPECT_EQ(log.find("conform to schema"), std::string::npos) << log;
            std::vector<fs::path> left;
            for (const auto& entry : fs::directory_iterator(dir.path()))
                if (entry.path().filename().string().starts_with("out"))
                    left.push_back(entry.path());
            EXPECT_TRUE(left.empty()) << left.front();
        }
    }
}

// bmx's OP-1a packages (no system item, so no package metadata set and no per-frame metadata; without sound
// no delta entry array either) read with every command: the same pictures, sound and metadata as FFmpeg's
// file they were made from, copies readable by FFmpeg with every packet as it was.
TEST_F(OtherWritersMxfEndToEndTest, ClipsWithoutPackageMetadataReadWithEveryCommand) {
    for (const bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        const fs::path ffmpeg = ffmpegProRes(sound ? "bmx_sound" : "bmx_picture", sound);
        const fs::path clip = withoutSystemItems(ffmpeg);
        const std::string bytes = kbtest::readFile(clip);
        ASSERT_EQ(bytes.find(kSystemPack), std::string::npos);
        const std::vector<std::string> packets = picturePackets(clip);
        ASSERT_EQ(packets, picturePackets(ffmpeg)); // FFmpeg reads the rewritten file whole
        std::string log;

        // Export: one record per frame, without camera metadata; the sound as FFmpeg's demuxer gives it.
        const fs::path json = dir / (clip.stem().string() + ".json");
        ASSERT_EQ(run({"export", clip.string(), "--output", json.string()}, &log), 0) << log;
        EXPECT_EQ(nlohmann::json::parse(kbtest::readFile(json))["frameBasedMetadata"]["frames"].size(), 10u);
        if (sound) {
            const fs::path wav = dir / (clip.stem().string() + ".wav");
            ASSERT_EQ(run({"export", clip.string(), "--output", wav.string()}, &log), 0) << log;
            const std::string ours = soundOf(wav);
            EXPECT_FALSE(ours.empty());
            EXPECT_TRUE(ours == soundOf(ffmpeg));
        }

        // Verify against FFmpeg's file: pictures, sound and every frame's metadata are the same.
        EXPECT_EQ(run({"verify", ffmpeg.string(), clip.string()}, &log), 0) << log;

        for (const Rewrap& rewrap : kRewraps) {
            SCOPED_TRACE(rewrap.args[0]);
            const fs::path out = dir / (clip.stem().string() + "_" + rewrap.args[0] + ".mxf");
            ASSERT_NO_FATAL_FAILURE(expectRewrapped(rewrap, clip, out, packets));
            fs::remove(out);
        }

        // Process refuses it for its colour, not for its packages.
        EXPECT_EQ(run({"process", "--render-platform", "cpu", "--input", clip.string(), "--output",
                       (dir / "bmx_%07d.tif").string()},
                      &log),
                  1);
        EXPECT_NE(log.find("cannot be processed: its colour space is not set"), std::string::npos) << log;
    }
}

// Another writer's clip carries none of the camera's values: its export has none of the camera's sets
// (sensor, colour, processing, texture, white balance) and its frames no filter, sensor state or white
// balance, no creation or modification time made up ("0-00-00T00:00:00.000Z"; a creation time that is not
// there is the empty text its set requires) and none of the values that used to stand in (5600 K, tint 0,
// 1/1, ND -1, a sensor of size 0, data set "S2Z"). Its copy, trim and recovery export with the same members,
// per clip and per frame, in JSON and CSV: none that the original lacks. FFmpeg's layout and bmx's.
TEST_F(OtherWritersMxfEndToEndTest, NoValueIsInventedForWhatTheClipDoesNotCarry) {
    const std::set<std::string> clipSets{"Clip Info",       "Image Size", "Project Rate",
                                         "Checksum Static", "Audio",      "MXF Generic Data"};
    const std::set<std::string> frameSets{"Checksum Dynamic", "Lens State", "Positional"};
    for (const bool bmx : {false, true}) {
        SCOPED_TRACE(bmx ? "bmx" : "FFmpeg");
        const fs::path ffmpeg = ffmpegProRes("absent", true);
        const fs::path clip = bmx ? withoutSystemItems(ffmpeg) : ffmpeg;
        const Members original = membersOf(clip);
        const auto exported = nlohmann::json::parse(original.json);
        std::set<std::string> names;
        for (const auto& set : exported["clipBasedMetadataSets"])
            names.insert(set["metadataSetName"].get<std::string>());
        EXPECT_EQ(names, clipSets);
        EXPECT_EQ(exported["clipBasedMetadataSets"][0]["metadataSetPayload"]["clipCreationTime"], "");
        ASSERT_EQ(original.frames.size(), 10u);
        for (const auto& frame : exported["frameBasedMetadata"]["frames"]) {
            std::set<std::string> sets;
            for (const auto& [name, payload] : frame["frameBasedMetadataSets"].items())
                sets.insert(name);
            EXPECT_EQ(sets, frameSets);
        }
        std::set<std::string> uris;
        for (const auto& [name, uri] : exported["frameBasedMetadata"]["schemaUris"].items())
            uris.insert(name);
        EXPECT_EQ(uris, frameSets);

        const std::vector<std::string> packets = picturePackets(clip);
        for (const Rewrap& rewrap : kRewraps) {
            SCOPED_TRACE(rewrap.args[0]);
            const fs::path out = dir / ("absent_" + rewrap.args[0] + ".mxf");
            ASSERT_NO_FATAL_FAILURE(expectRewrapped(rewrap, clip, out, packets));
            const Members copied = membersOf(out);
            EXPECT_EQ(copied.clip, original.clip);
            ASSERT_EQ(copied.frames.size(), rewrap.count);
            for (const auto& frame : copied.frames)
                EXPECT_EQ(frame, original.frames.front());
            EXPECT_EQ(copied.columns, original.columns);
            for (const std::string* text : {&original.json, &copied.json, &original.columns})
                for (const char* invented : {"0-00-00", "\"S2Z\"", "colorTemperature", "whiteBalanceTint",
                                             "exposureTime", "sensorSampleRate", "ndFilterDensity",
                                             "sensorDimensions", "Picture Essence Processing SubDescriptor"})
                    EXPECT_EQ(text->find(invented), std::string::npos) << invented;
            fs::remove(out);
        }
    }
}

// A cut clip of FFmpeg's layout or of bmx's (packages without a system item), of pictures only or with sound,
// gives back every complete frame: cut inside a package, between two, in the fill behind a package's last
// element, inside the footer and on the last byte. The recovered pictures are FFmpeg's packets of the uncut
// clip, the sound its samples; copy takes the same frames. Behind the last good package, a package of another
// FFmpeg clip (whose system item names that clip) is not taken.
TEST_F(OtherWritersMxfEndToEndTest, CutClipsRecoverEveryCompleteFrame) {
    const fs::path cutClip = dir / "cut.mxf";
    const fs::path recovered = dir / "recovered.mxf";
    // The frames `command` takes from `bytes`: FFmpeg's packets of the output, and its sound.
    const auto recover = [&](const std::string& command, const std::string& bytes,
                             std::vector<std::string>* packets, std::string* sound) {
        std::ofstream(cutClip, std::ios::binary | std::ios::trunc) << bytes;
        fs::remove(recovered);
        std::string log;
        ASSERT_EQ(run({command, "--input", cutClip.string(), "--output", recovered.string()}, &log), 0)
            << log;
        *packets = picturePackets(recovered);
        if (sound)
            *sound = soundOf(recovered);
    };
    for (const bool sound : {false, true}) {
        const fs::path ffmpeg = ffmpegProRes(sound ? "cut_sound" : "cut_picture", sound);
        for (const fs::path& clip : {ffmpeg, withoutSystemItems(ffmpeg)}) {
            SCOPED_TRACE(clip.filename().string());
            const std::string bytes = kbtest::readFile(clip);
            const std::vector<std::string> packets = picturePackets(clip);
            const std::string samples = sound ? soundOf(clip) : std::string();
            const std::vector<Package> packages = packagesOf(bytes);
            ASSERT_EQ(packages.size(), 10u);
            const std::size_t footer =
                bytes.rfind(std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x04", 14));
            ASSERT_NE(footer, std::string::npos);
            const std::size_t cuts[] = {(packages[3].start + packages[3].end) / 2, packages[6].start,
                                        packages[8].end + 10, footer + 20, bytes.size() - 1};
            for (const std::size_t cut : cuts) {
                SCOPED_TRACE("cut at " + std::to_string(cut));
                const auto complete = static_cast<std::size_t>(std::count_if(
                    packages.begin(), packages.end(), [&](const Package& p) { return p.end <= cut; }));
                for (const char* command : {"mxf-recovery", "copy"}) {
                    if (std::string(command) == "copy" && cut + 1 != bytes.size())
                        continue;
                    SCOPED_TRACE(command);
                    std::vector<std::string> got;
                    std::string gotSound;
                    ASSERT_NO_FATAL_FAILURE(
                        recover(command, bytes.substr(0, cut), &got, sound ? &gotSound : nullptr));
                    EXPECT_EQ(got, std::vector<std::string>(packets.begin(), packets.begin() + complete));
                    if (sound) {
                        EXPECT_TRUE(gotSound == samples.substr(0, complete * 1920 * 3));
                    }
                }
            }
        }
    }

    // Two FFmpeg clips of the same pictures differ in their UMIDs only.
    const std::string ours = kbtest::readFile(ffmpegProRes("ours", false));
    const std::string theirs = kbtest::readFile(ffmpegProRes("theirs", false));
    const std::vector<Package> packages = packagesOf(ours);
    ASSERT_EQ(packagesOf(theirs).size(), packages.size());
    const std::size_t seventh = packages[6].start;
    ASSERT_EQ(packagesOf(theirs)[6].start, seventh);
    const std::string stale = theirs.substr(seventh, packages[7].start - seventh);
    ASSERT_NE(stale, ours.substr(seventh, stale.size()));
    std::vector<std::string> got;
    ASSERT_NO_FATAL_FAILURE(recover("mxf-recovery", ours.substr(0, seventh) + stale, &got, nullptr));
    EXPECT_EQ(got.size(), 6u);
}

// FFmpeg's clips as a bad block or a copy tool leaves them: picture only at 25 frames a second, and with two
// mono tracks at 29.97, whose sample count moves from frame to frame.
//   A finished clip with its first, a middle or its last package zeroed: copy and mxf-recovery keep every
// other frame, with FFmpeg's own packets and each track's samples of those frames, and say which frame they
// leave out; verify names it. MediaInfo counts the frames kept.
//   A header whose durations give the clip another length than its index (a flipped bit in the timecode
// component's, or in every track's sequence's): verify names both lengths, copy, mxf-recovery and export read
// every frame the index places and say so. MediaInfo, which counts the frames the header's sequences say,
// counts all ten in the copies.
//   A short clip (one or two frames) followed by a copy of its header partition: mxf-recovery keeps every
// frame and stops at the header partition.
TEST_F(OtherWritersMxfEndToEndTest, DamagedAndOverwrittenClipsKeepTheirWholeFrames) {
    if (!kbtest::haveTool("mediainfo"))
        GTEST_SKIP() << "mediainfo not installed";
    const std::string kSound("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x16", 13);
    // `frames` ProRes frames at `rate`, with `tracks` mono 24-bit tracks.
    const auto ffmpegClip = [&](const std::string& name, int frames, const std::string& rate, int tracks) {
        const fs::path mov = dir / (name + ".mov");
        const fs::path mxf = dir / (name + ".mxf");
        EXPECT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc=s=320x240:r=" + rate, "-frames:v", std::to_string(frames),
                                      "-c:v", "prores_ks", "-profile:v", "3", mov.string()}),
                  0);
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-i", mov.string()};
        std::vector<std::string> maps{"-map", "0:v"};
        for (int t = 0; t < tracks; ++t) {
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=r=48000:f=" + std::to_string(300 + 200 * t)});
            maps.insert(maps.end(), {"-map", std::to_string(t + 1) + ":a"});
        }
        args.insert(args.end(), maps.begin(), maps.end());
        if (tracks > 0)
            args.insert(args.end(), {"-c:a", "pcm_s24le", "-shortest"});
        args.insert(args.end(), {"-c:v", "copy", "-r", rate, "-f", "mxf", mxf.string()});
        EXPECT_EQ(kbtest::runProgram(args), 0);
        return mxf;
    };
    const auto track = [&](const fs::path& file, int t) {
        std::string samples;
        EXPECT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-i", file.string(), "-map",
                                      "0:a:" + std::to_string(t), "-f", "s24le", "-"},
                                     &samples),
                  0);
        return samples;
    };
    const auto mediaInfoFrames = [&](const fs::path& file) {
        std::string count;
        EXPECT_EQ(kbtest::runProgram({"mediainfo", "--Inform=Video;%FrameCount%", file.string()}, &count), 0);
        return count;
    };
    struct Layout {
        const char* name;
        const char* rate;
        int tracks;
    };
    for (const Layout& layout : {Layout{"picture25", "25", 0}, Layout{"mono2_2997", "30000/1001", 2}}) {
        SCOPED_TRACE(layout.name);
        const fs::path clip = ffmpegClip(layout.name, 10, layout.rate, layout.tracks);
        const std::string bytes = kbtest::readFile(clip);
        const std::vector<std::string> packets = picturePackets(clip);
        const std::vector<Package> packages = packagesOf(bytes);
        ASSERT_EQ(packages.size(), 10u);
        for (const std::size_t damaged : {std::size_t{0}, std::size_t{4}, std::size_t{9}}) {
            SCOPED_TRACE("package " + std::to_string(damaged) + " zeroed");
            std::string broken = bytes;
            const std::size_t end =
                damaged + 1 < packages.size() ? packages[damaged + 1].start : packages[damaged].end;
            std::fill(broken.begin() + static_cast<std::ptrdiff_t>(packages[damaged].start),
                      broken.begin() + static_cast<std::ptrdiff_t>(end), '\0');
            const fs::path input = dir / "damaged.mxf";
            std::ofstream(input, std::ios::binary | std::ios::trunc) << broken;
            // What each track holds of the frames kept: the samples of their own elements.
            std::vector<std::string> samples(static_cast<std::size_t>(layout.tracks));
            std::vector<std::string> keptPackets;
            for (std::size_t frame = 0; frame < packages.size(); ++frame) {
                if (frame == damaged)
                    continue;
                keptPackets.push_back(packets[frame]);
                std::size_t t = 0;
                for (const kbtest::Klv& k : kbtest::klvs(bytes, packages[frame].start, packages[frame].end))
                    if (kbtest::keyIs(bytes, k, kSound) && t < samples.size())
                        samples[t++] += bytes.substr(k.at + k.header, k.length);
            }
            std::string log;
            EXPECT_EQ(run({"verify", input.string()}, &log), 1);
            EXPECT_NE(log.find("clip is damaged: frame " + std::to_string(damaged) + " does not read whole"),
                      std::string::npos)
                << log;
            for (const char* command : {"copy", "mxf-recovery"}) {
                SCOPED_TRACE(command);
                const fs::path output = dir / (std::string(command) + ".mxf");
                fs::remove(output);
                log.clear();
                ASSERT_EQ(run({command, "--input", input.string(), "--output", output.string()}, &log), 0)
                    << log;
                EXPECT_NE(log.find("frame " + std::to_string(damaged) + " does not read whole"),
                          std::string::npos)
                    << log;
                EXPECT_EQ(picturePackets(output), keptPackets);
                for (int t = 0; t < layout.tracks; ++t)
                    EXPECT_TRUE(track(output, t) == samples[static_cast<std::size_t>(t)]) << "track " << t;
                EXPECT_EQ(mediaInfoFrames(output), "9\n");
            }
        }

        const std::string localSet("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01", 14);
        for (const auto& [set, bit, said] : {std::tuple<char, char, std::string>{'\x14', '\x01', "11"},
                                             std::tuple<char, char, std::string>{'\x0f', '\x02', "8"}}) {
            SCOPED_TRACE("durations of sets 01." + std::to_string(int(set)) + " made " + said);
            std::string flipped = bytes;
            for (const kbtest::Klv& k : kbtest::klvs(bytes)) {
                if (!kbtest::keyIs(bytes, k, localSet + set))
                    continue;
                for (std::uint64_t i = k.at + k.header; i + 4 <= k.end();) {
                    const auto length = kbtest::bigEndian(bytes, i + 2, 2);
                    if (kbtest::bigEndian(bytes, i, 2) == 0x0202 && length == 8)
                        flipped[i + 11] = static_cast<char>(flipped[i + 11] ^ bit);
                    i += 4 + length;
                }
            }
            ASSERT_NE(flipped, bytes);
            const fs::path input = dir / "lengths.mxf";
            std::ofstream(input, std::ios::binary | std::ios::trunc) << flipped;
            const std::string lengths =
                "its header says it holds " + said + " frames, but its index places 10";
            std::string log;
            EXPECT_EQ(run({"verify", input.string()}, &log), 1);
            EXPECT_NE(log.find("clip is damaged: " + lengths), std::string::npos) << log;
            for (const char* command : {"copy", "mxf-recovery", "export"}) {
                SCOPED_TRACE(command);
                const bool exporting = std::string(command) == "export";
                const fs::path output = dir / (std::string(command) + (exporting ? "" : ".mxf"));
                fs::remove_all(output);
                log.clear();
                ASSERT_EQ(run({command, "--input", input.string(), "--output", output.string()}, &log), 0)
                    << log;
                EXPECT_NE(log.find(lengths + "; the 10 frames the index places are read."), std::string::npos)
                    << log;
                if (exporting)
                    continue;
                EXPECT_EQ(picturePackets(output), packets);
                for (int t = 0; t < layout.tracks; ++t)
                    EXPECT_TRUE(track(output, t) == track(clip, t)) << "track " << t;
                EXPECT_EQ(mediaInfoFrames(output), "10\n");
            }
        }

        for (const int frames : {1, 2}) {
            SCOPED_TRACE(std::to_string(frames) + " frames and a copy of the header partition");
            const fs::path shortClip =
                ffmpegClip(std::string(layout.name) + "_short", frames, layout.rate, layout.tracks);
            const std::string whole = kbtest::readFile(shortClip);
            const std::vector<kbtest::Klv> items = kbtest::klvs(whole);
            const auto body = std::find_if(items.begin(), items.end(), [&](const kbtest::Klv& k) {
                return kbtest::keyIs(whole, k, kbtest::kPartitionPackPrefix + "\x03");
            });
            ASSERT_NE(body, items.end());
            const fs::path input = dir / "overwritten.mxf";
            std::ofstream(input, std::ios::binary | std::ios::trunc) << whole + whole.substr(0, body->at);
            const fs::path output = dir / "recovered.mxf";
            fs::remove(output);
            std::string log;
            ASSERT_EQ(run({"mxf-recovery", "--input", input.string(), "--output", output.string()}, &log), 0)
                << log;
            EXPECT_EQ(picturePackets(output), picturePackets(shortClip));
            for (int t = 0; t < layout.tracks; ++t)
                EXPECT_TRUE(track(output, t) == track(shortClip, t)) << "track " << t;
            EXPECT_EQ(mediaInfoFrames(output), std::to_string(frames) + "\n");
        }
    }
}

namespace {

// A layout of FFmpeg's OP-1a: mono sound tracks, then stereo ones, then a data track (SMPTE 436M, the only
// data FFmpeg's muxer writes, always its last track); or that data track described as a second picture
// track (FFmpeg writes one picture track only, so the test relabels its data track's descriptor and track),
// or the last sound track described as WAVE sound, which the reader does not take. Or sound tracks of the
// channel counts `tracks` gives, in that order: FFmpeg's delta entry array places every sound element as if
// it had the first one's size, so behind a stereo element it points where other bytes lie. At 25 frames a
// second, or at 29.97 with its five-frame cycle of sample counts.
struct Layout {
    const char* name;
    int mono = 0;
    int stereo = 0;
    bool data = false;
    bool secondPicture = false;
    bool waveSound = false;
    std::vector<int> tracks{};
    bool ntsc = false;

    std::vector<int> trackChannels() const {
        if (!tracks.empty())
            return tracks;
        std::vector<int> channels(static_cast<std::size_t>(mono), 1);
        channels.insert(channels.end(), static_cast<std::size_t>(stereo), 2);
        return channels;
    }
    int channels() const {
        const std::vector<int> all = trackChannels();
        return std::accumulate(all.begin(), all.end(), 0);
    }
    const char* rate() const { return ntsc ? "30000/1001" : "25"; }
    // Samples of each channel in the frames before `frame`, as FFmpeg's muxer and ours cut the sound.
    std::size_t samplesBefore(std::size_t frame) const {
        if (!ntsc)
            return 1920 * frame;
        std::size_t samples = 0;
        for (std::size_t f = 0; f < frame; ++f)
            samples += f % 5 % 2 == 0 ? 1602 : 1601;
        return samples;
    }
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

// What FFmpeg reads of a clip: a hash per picture packet, every sound channel's 24-bit samples in track
// order, and how many tracks hold them.
struct Decoded {
    std::vector<std::string> packets;
    std::vector<std::string> channels;
    std::size_t soundTracks = 0;
};

// One sound channel's samples (24-bit) out of a track's interleaved ones.
std::string channelOf(const std::string& interleaved, int channels, int channel) {
    std::string samples;
    for (std::size_t at = 3 * static_cast<std::size_t>(channel); at + 3 <= interleaved.size();
         at += 3 * static_cast<std::size_t>(channels))
        samples += interleaved.substr(at, 3);
    return samples;
}

class OtherWritersLayoutEndToEndTest : public OtherWritersMxfEndToEndTest,
                                       public ::testing::WithParamInterface<Layout> {};

} // namespace

// The layouts FFmpeg writes, through every command that reads a clip. Verify fails each for its pictures'
// missing checksums alone, whatever copy's output could hold of it. Export writes one WAV file per sound
// channel, every one of them, a stereo track's two channels apart, each sample as FFmpeg decodes it. Copy,
// trim and recovery (of the clip, and of a copy cut inside a package) write every channel as a mono track
// of their MXF output, which holds up to 8, with FFmpeg's pictures; a clip with more channels, or with a data
// or second picture track that an MXF output of ours cannot hold, is refused by a sentence that says how
// many it has (and for sound, how many fit), with exit status 1 and nothing written. The same holds where
// the user overrides the clip's metadata.
TEST_P(OtherWritersLayoutEndToEndTest, EveryTrackReachesTheOutputOrTheClipIsRefusedInWords) {
    const Layout& layout = GetParam();
    const fs::path mov = dir / "layouts.mov";
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  std::string("testsrc=s=320x240:r=") + layout.rate(), "-frames:v", "10",
                                  "-c:v", "prores_ks", "-profile:v", "3", mov.string()}),
              0);
    // Ten data packets, one a frame: FFmpeg's muxer writes a package for each.
    const fs::path ancillary = dir / "ancillary.bin";
    {
        std::string bytes(10 * 1024, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 1024);
        std::ofstream(ancillary, std::ios::binary) << bytes;
    }
    // Every channel sounds apart, so that a channel in the wrong place shows.
    const auto clipOf = [&] {
        const fs::path mxf = dir / (std::string(layout.name) + ".mxf");
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-i", mov.string()};
        std::vector<std::string> maps{"-map", "0:v"};
        int input = 1, tone = 0;
        const auto hz = [&] { return std::to_string(200 + 40 * tone++); };
        for (const int channels : layout.trackChannels()) {
            const std::string source = channels == 1 ? "sine=r=48000:f=" + hz()
                                                     : "aevalsrc=s=48000:c=stereo:exprs=sin(" + hz() +
                                                           "*2*PI*t)|0.5*sin(" + hz() + "*2*PI*t)";
            args.insert(args.end(), {"-f", "lavfi", "-i", source});
            maps.insert(maps.end(), {"-map", std::to_string(input++) + ":a"});
        }
        if (layout.data) {
            args.insert(args.end(), {"-f", "data", "-i", ancillary.string()});
            maps.insert(maps.end(), {"-map", std::to_string(input) + ":d", "-c:d", "copy", "-metadata:s:d:0",
                                     "data_type=vbi_vanc_smpte_436M"});
        }
        args.insert(args.end(), maps.begin(), maps.end());
        args.insert(args.end(), {"-c:a", "pcm_s24le", "-t", "0.4", "-c:v", "copy", "-r", layout.rate(), "-f",
                                 "mxf", mxf.string()});
        EXPECT_EQ(kbtest::runProgram(args), 0) << layout.name;
        std::string bytes = kbtest::readFile(mxf);
        if (layout.waveSound) {
            // In each partition's header metadata, the last AES3 descriptor becomes a WAVE one.
            const std::string aes3("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01\x47\x00", 16);
            std::vector<std::size_t> last;
            for (const kbtest::Klv& k : kbtest::klvs(bytes)) {
                if (kbtest::keyIs(bytes, k, kbtest::kPartitionPackPrefix))
                    last.push_back(std::string::npos);
                else if (kbtest::keyIs(bytes, k, aes3) && !last.empty())
                    last.back() = k.at;
            }
            int relabelled = 0;
            for (const std::size_t at : last)
                if (at != std::string::npos) {
                    bytes[at + 14] = '\x48';
                    ++relabelled;
                }
            EXPECT_GT(relabelled, 0);
        }
        if (layout.secondPicture) {
            // The ANC data descriptor becomes a CDCI one and the track's data definition a picture one.
            const std::string anc("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01\x5c\x00", 16);
            const std::string dataTrack("\x06\x0e\x2b\x34\x04\x01\x01\x01\x01\x03\x02\x02\x03", 13);
            int relabelled = 0;
            for (auto at = bytes.find(anc); at != std::string::npos;
                 at = bytes.find(anc, at + 1), ++relabelled)
                bytes[at + 14] = '\x28';
            for (auto at = bytes.find(dataTrack); at != std::string::npos; at = bytes.find(dataTrack, at + 1))
                bytes[at + 12] = '\x01';
            EXPECT_EQ(relabelled, 1);
        }
        std::ofstream(mxf, std::ios::binary | std::ios::trunc) << bytes;
        return mxf;
    };
    // One ffprobe for the sound tracks' channel counts, one ffmpeg for the pictures and every track.
    const auto decode = [&](const fs::path& file) {
        Decoded decoded;
        std::string counts;
        EXPECT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                      "stream=channels", "-of", "csv=p=0", file.string()},
                                     &counts),
                  0);
        std::vector<int> perTrack;
        std::istringstream lines(counts);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                perTrack.push_back(std::stoi(line));
        decoded.soundTracks = perTrack.size();
        const fs::path md5 = dir / "pictures.md5";
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-i",       file.string(), "-map",
                                      "0:v:0",  "-c", "copy",  "-f", "framemd5", md5.string()};
        for (std::size_t t = 0; t < perTrack.size(); ++t)
            args.insert(args.end(), {"-map", "0:a:" + std::to_string(t), "-f", "s24le",
                                     (dir / ("track" + std::to_string(t) + ".raw")).string()});
        EXPECT_EQ(kbtest::runProgram(args), 0) << file;
        std::istringstream listing(kbtest::readFile(md5));
        for (std::string line; std::getline(listing, line);)
            if (!line.empty() && line[0] != '#')
                decoded.packets.push_back(line.substr(line.rfind(' ') + 1));
        for (std::size_t t = 0; t < perTrack.size(); ++t) {
            const std::string track = kbtest::readFile(dir / ("track" + std::to_string(t) + ".raw"));
            for (int c = 0; c < perTrack[t]; ++c)
                decoded.channels.push_back(channelOf(track, perTrack[t], c));
        }
        return decoded;
    };
    // The samples of mono WAV files, one ffmpeg for them all.
    const auto wavSamples = [&](const std::vector<fs::path>& wavs) {
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-y"};
        for (const fs::path& wav : wavs)
            args.insert(args.end(), {"-i", wav.string()});
        for (std::size_t i = 0; i < wavs.size(); ++i)
            args.insert(args.end(), {"-map", std::to_string(i) + ":a", "-ac", "1", "-f", "s24le",
                                     (dir / ("wav" + std::to_string(i) + ".raw")).string()});
        EXPECT_EQ(kbtest::runProgram(args), 0);
        std::vector<std::string> samples;
        for (std::size_t i = 0; i < wavs.size(); ++i)
            samples.push_back(kbtest::readFile(dir / ("wav" + std::to_string(i) + ".raw")));
        return samples;
    };
    // What the run left in `folder`, which it was to make for its output.
    const auto leftIn = [](const fs::path& folder) {
        std::vector<std::string> names;
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        return names;
    };

    const fs::path clip = clipOf();
    const Decoded source = decode(clip);
    ASSERT_EQ(source.channels.size(), static_cast<std::size_t>(layout.channels()));
    ASSERT_EQ(source.soundTracks, layout.trackChannels().size());
    ASSERT_EQ(source.packets.size(), 10u);
    std::string log;

    // Verify: FFmpeg's pictures carry no checksums, and that alone fails the clip; what copy's MXF output
    // cannot hold (more than eight channels, a data track) is no finding of verify.
    {
        EXPECT_EQ(run({"verify", clip.string()}, &log), 1) << log;
        EXPECT_NE(log.find("Verification was not possible because of missing checksums."), std::string::npos)
            << log;
        for (const char* copyWords : {"holds at most 8", "cannot be written into a copy", "cannot hold"})
            EXPECT_EQ(log.find(copyWords), std::string::npos) << log;
    }

    // Overrides of the clip's metadata, which put a decorator in front of the clip: it is refused all the
    // same.
    const fs::path take = dir / "take.json";
    kbtest::writeFile(take, R"({"take": "3"})");

    // Export: a WAV file per channel (one channel's is named as a single file), and the metadata.
    const fs::path exported = dir / (std::string(layout.name) + "_export");
    fs::create_directories(exported);
    const std::string unread = "has tracks its output cannot hold: ";
    if (layout.waveSound) {
        for (const bool overridden : {false, true}) {
            SCOPED_TRACE(overridden ? "export with overrides" : "export");
            std::vector<std::string> args{"export", clip.string(), "--output", exported.string()};
            if (overridden)
                args.insert(args.end(), {"--metadata-overrides", take.string()});
            EXPECT_EQ(run(args, &log), 1) << log;
            EXPECT_NE(log.find(unread + "1 sound track of a kind not read; nothing was written."),
                      std::string::npos)
                << log;
            EXPECT_EQ(leftIn(exported), std::vector<std::string>());
        }
        // Without its sound, nothing the export holds is missing.
        ASSERT_EQ(run({"export", clip.string(), "--output", exported.string(), "--skip-audio"}, &log), 0)
            << log;
        EXPECT_EQ(leftIn(exported), std::vector<std::string>{"metadata.json"});
    } else {
        ASSERT_EQ(run({"export", clip.string(), "--output", exported.string()}, &log), 0) << log;
        std::vector<fs::path> wavs;
        for (int c = 0; c < layout.channels(); ++c) {
            char name[32];
            std::snprintf(name, sizeof name, "audio_track%02d.wav", c);
            wavs.push_back(exported / (layout.channels() == 1 ? "audio_track.wav" : name));
        }
        EXPECT_EQ(leftIn(exported).size(), wavs.size() + 1); // and the metadata
        const std::vector<std::string> exportedSound = wavSamples(wavs);
        for (std::size_t c = 0; c < wavs.size(); ++c)
            EXPECT_TRUE(exportedSound[c] == source.channels[c]) << wavs[c];
    }

    // The rewraps, recovery of a copy cut in the middle of its seventh package, and a copy with overrides.
    const std::vector<Package> packages = packagesOf(kbtest::readFile(clip));
    ASSERT_EQ(packages.size(), 10u);
    const fs::path cut = dir / (std::string(layout.name) + "_cut.mxf");
    std::ofstream(cut, std::ios::binary | std::ios::trunc)
        << kbtest::readFile(clip).substr(0, (packages[6].start + packages[6].end) / 2);
    std::vector<std::pair<Rewrap, fs::path>> rewraps;
    for (const Rewrap& rewrap : kRewraps)
        rewraps.emplace_back(rewrap, clip);
    rewraps.emplace_back(Rewrap{{"mxf-recovery"}, 0, 6}, cut);
    rewraps.emplace_back(Rewrap{{"copy", "--metadata-overrides", take.string()}, 0, 10}, clip);
    std::string refusal;
    if (layout.secondPicture)
        refusal = unread + "1 picture track besides the first; nothing was written.";
    else if (layout.data)
        refusal = unread + "1 data track; nothing was written.";
    else if (layout.waveSound)
        refusal = unread + "1 sound track of a kind not read; nothing was written.";
    else if (layout.channels() > 8)
        refusal = "the clip has " + std::to_string(layout.channels()) +
                  " sound channels, but an MXF file written here holds at most 8; nothing was written.";
    for (const auto& [rewrap, input] : rewraps) {
        const bool overridden = rewrap.args.size() > 1 && rewrap.args[1] == "--metadata-overrides";
        const std::string name = rewrap.args[0] + (overridden ? " with overrides" : "");
        SCOPED_TRACE(name + " of " + input.filename().string());
        const fs::path folder = dir / (input.stem().string() + "_" + name);
        const fs::path out = folder / "out.mxf";
        std::vector<std::string> args = rewrap.args;
        args.insert(args.end(), {"--input", input.string(), "--output", out.string()});
        const int status = run(args, &log);
        if (!refusal.empty()) {
            EXPECT_EQ(status, 1) << log;
            EXPECT_NE(log.find(refusal), std::string::npos) << log;
            EXPECT_EQ(leftIn(folder), std::vector<std::string>());
            continue;
        }
        ASSERT_EQ(status, 0) << log;
        const Decoded copied = decode(out);
        EXPECT_EQ(copied.packets,
                  std::vector<std::string>(source.packets.begin() + rewrap.first,
                                           source.packets.begin() + rewrap.first + rewrap.count));
        EXPECT_EQ(copied.soundTracks, source.channels.size()); // a mono track per channel
        ASSERT_EQ(copied.channels.size(), source.channels.size());
        const std::size_t from = layout.samplesBefore(rewrap.first);
        const std::size_t samples = layout.samplesBefore(rewrap.first + rewrap.count) - from;
        for (std::size_t c = 0; c < copied.channels.size(); ++c)
            EXPECT_TRUE(copied.channels[c] == source.channels[c].substr(from * 3, samples * 3))
                << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FfmpegLayouts, OtherWritersLayoutEndToEndTest,
    ::testing::Values(Layout{"mono1", 1}, Layout{"mono2", 2}, Layout{"mono7", 7}, Layout{"mono8", 8},
                      Layout{"mono9", 9}, Layout{"mono16", 16}, Layout{"stereo1", 0, 1},
                      Layout{"stereo4", 0, 4}, Layout{"stereo5", 0, 5}, Layout{"data", 2, 0, true},
                      Layout{"picture2", 1, 0, true, true}, Layout{"wave", 2, 0, false, false, true},
                      Layout{"mono2_stereo1", 2, 1}, Layout{.name = "stereo_mono_mono", .tracks = {2, 1, 1}},
                      Layout{.name = "stereo_mono_mono_2997", .tracks = {2, 1, 1}, .ntsc = true},
                      Layout{.name = "mono_stereo_mono", .tracks = {1, 2, 1}},
                      Layout{.name = "mono_stereo_mono_2997", .tracks = {1, 2, 1}, .ntsc = true}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// A recording of another writer cut while it ran, whose sound elements stand one behind the other with no
// fill between them, so that they move with the 29.97 cycle's sample count from frame to frame:
// `mxf-recovery` keeps every whole package, each channel with its own samples as FFmpeg decodes the recovered
// clip, with the stereo stream last, in the middle or first. The clip is assembled byte by byte, as no writer
// on this machine writes such packages (FFmpeg pads every element).
TEST_F(OtherWritersMxfEndToEndTest, ACutClipWhoseSoundMovesWithTheSampleCountRecoversEveryChannel) {
    for (const std::vector<std::uint32_t>& channels :
         {std::vector<std::uint32_t>{1, 1, 2}, std::vector<std::uint32_t>{1, 2, 1},
          std::vector<std::uint32_t>{2, 1, 1}}) {
        SCOPED_TRACE(std::to_string(channels[0]) + std::to_string(channels[1]) + std::to_string(channels[2]));
        mxftest::ClipSpec spec = mxftest::mixedSound(channels, 0, true);
        spec.frames = 6;
        spec.unknownDuration = true;
        // A ZORVCORE picture, so that the clip opens as one qor-cmd reads.
        spec.extraHeader = [&spec](mxftest::HeaderBuilder&, auto& picture) {
            for (auto& [item, value] : picture)
                if (std::string(item) == "Picture Essence Coding")
                    value = mxftest::ulOf(zorvmxf_key_zorvcore_vbe_standard_profile);
            picture.emplace_back("File Descriptor Essence Container", mxftest::ulOf(spec.container));
        };
        const mxftest::AssembledClip clip = mxftest::assembleClip(spec);
        // Cut right behind the first package, inside the fourth and on the last byte of the sixth: the
        // packages in front are whole, of 1602, 1601, 1602, 1601 and 1602 samples.
        const std::pair<std::size_t, std::size_t> cuts[] = {{1, clip.cpOffsets[1]},
                                                            {3, clip.cpOffsets[3] + clip.cpLengths[3] / 2},
                                                            {5, clip.cpOffsets[5] + clip.cpLengths[5] - 1}};
        for (const auto& [kept, at] : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(at));
            const fs::path cut = dir / "cut.mxf";
            const fs::path recovered = dir / "recovered.mxf";
            kbtest::writeFile(cut, clip.file.substr(0, at));
            fs::remove(recovered);
            std::string log;
            ASSERT_EQ(run({"mxf-recovery", "--input", cut.string(), "--output", recovered.string()}, &log), 0)
                << log;

            std::vector<std::string> expected;
            for (std::size_t s = 0; s < channels.size(); ++s)
                for (std::uint32_t c = 0; c < channels[s]; ++c) {
                    std::string samples;
                    for (std::size_t n = 0; n < kept; ++n) {
                        const int frame = static_cast<int>(n);
                        samples += channelOf(mxftest::soundPayload(frame, static_cast<int>(s),
                                                                   spec.samples(frame) * 3 * channels[s]),
                                             static_cast<int>(channels[s]), static_cast<int>(c));
                    }
                    expected.push_back(samples);
                }
            std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-i", recovered.string()};
            for (std::size_t t = 0; t < expected.size(); ++t)
                args.insert(args.end(), {"-map", "0:a:" + std::to_string(t), "-f", "s24le",
                                         (dir / ("track" + std::to_string(t) + ".raw")).string()});
            ASSERT_EQ(kbtest::runProgram(args), 0);
            for (std::size_t t = 0; t < expected.size(); ++t)
                EXPECT_TRUE(kbtest::readFile(dir / ("track" + std::to_string(t) + ".raw")) == expected[t])
                    << "track " << t;
            std::string frames;
            ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
                                          "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                          recovered.string()},
                                         &frames),
                      0);
            EXPECT_EQ(std::stoul(frames), kept);
        }
    }
}
