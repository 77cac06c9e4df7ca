// r3d-bridge end to end: the built program against the stand-in SDK.
#include "DecoderLibrary.h"
#include "FuzzCorpus.h"
#include "StandinClipWriter.h"
#include "TempDir.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// An exitCode of -1 means the program gave no exit code of its own: it could not be started or a
// signal ended it. No request in these tests expects -1, so a crash shows up as a failed
// comparison.
struct Result {
    int exitCode = -1;
    std::string out, err;
};

// Runs r3d-bridge with the arguments, standard output and error into files.
Result bridge(const std::vector<std::string>& args) {
    // Files take the output instead of pipes, so the child can write any amount while the parent
    // sits in waitpid; a full pipe that nobody reads would block both. Both files are read into
    // the result before the function returns, while `io` still exists.
    kbtest::TempDir io;
    std::string outPath = (io / "out").string(), errPath = (io / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The program's path takes the argv[0] slot, so args[0] arrives as the program's first real
    // argument, the command.
    std::vector<std::string> argv = {R3D_BRIDGE};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers lead into the strings held by `argv`, so that vector must not grow or change
    // between here and the spawn. The closing null pointer marks the end of the list for the
    // child.
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid;
    Result r;
    if (posix_spawn(&pid, R3D_BRIDGE, &actions, nullptr, cargv.data(), environ) != 0)
        return r;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = kbtest::readFile(outPath);
    r.err = kbtest::readFile(errPath);
    return r;
}

const std::string lib = KB_R3D_LIBRARY_DIR;

// The message goes in without escaping, so it must hold no quote, backslash or control character.
// The closing newline counts as part of the expected reply.
std::string failure(const std::string& message) { return "{\"ok\":false,\"error\":\"" + message + "\"}\n"; }

// Reads four bytes, lowest first, starting from the highest: 36 00 00 00 (hex) gives 54. The cast
// keeps a char of 0x80 or more from being sign-extended over the upper bits. There is no bounds
// check, so callers must have checked the size of `b` first.
std::uint32_t le32(const std::string& b, size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

class R3dBridge : public ::testing::Test {
protected:
    kbtest::TempDir dir;
    // A test that needs two clips at the same time must give them different names, as the default
    // name leads to the same path each time.
    fs::path clip(const r3dtest::StandinClip& c, const char* name = "A001.R3D") {
        return r3dtest::writeStandinClip(dir / name, c);
    }
};

// The cases pin the order of the checks: argument count, SDK start, file path given, clip loads,
// command known, preview arguments. That is why "bogus" gets three different replies, depending on
// how far the request comes. A clip that doesn't load exits with 2, the rest with 1.
TEST_F(R3dBridge, RequestsThatFailBeforeAnyClipIsRead) {
    const std::string usage =
        "usage: r3d-bridge <version|metadata|preview> <sdk-library-dir> [file] [frame] [output-bmp]";
    auto good = clip({}).string();
    struct Case {
        std::vector<std::string> args;
        std::string reply;
        int exitCode;
    } cases[] = {
        {{}, failure(usage), 1},
        {{"version"}, failure(usage), 1},
        {{"version", dir.path().string()}, failure("R3D SDK initialization failed: 1"), 1},
        {{"metadata", "/nonexistent", good}, failure("R3D SDK initialization failed: 1"), 1},
        {{"metadata", lib}, failure("missing R3D file path"), 1},
        {{"preview", lib}, failure("missing R3D file path"), 1},
        {{"bogus", lib}, failure("missing R3D file path"), 1},
        {{"bogus", lib, (dir / "missing.R3D").string()}, failure("R3D clip load failed: 1"), 2},
        {{"metadata", lib, kbtest::writeFile(dir / "junk.R3D", "junk").string()}, failure("R3D clip load failed: 2"), 2},
        {{"bogus", lib, good}, failure("unknown command: bogus"), 1},
        {{"Metadata", lib, good}, failure("unknown command: Metadata"), 1},
        {{"preview", lib, good, "3"}, failure("missing preview frame/output path"), 1},
    };
    for (const auto& c : cases) {
        auto r = bridge(c.args);
        EXPECT_EQ(r.out, c.reply) << testing::PrintToString(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(R3dBridge, VersionNeedsNoClipAndIgnoresFurtherArguments) {
    for (auto args : {std::vector<std::string>{"version", lib}, {"version", lib, "x", "y", "z"}}) {
        auto r = bridge(args);
        EXPECT_EQ(r.out, "{\"ok\":true,\"version\":\"standin-9.0\"}\n");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
    }
}

// The reply is compared as whole text because a JSON parser would hide key order, number format
// and repeated keys. The unset edge timecode leaves no key, while the empty rmdPath is still
// printed.
TEST_F(R3dBridge, MetadataReplyHasEveryKeyInOrderAndForm) {
    r3dtest::StandinClip c;
    c.edgeTimecode.reset();
    c.rmdPresent = true;
    c.rmdPath = "";
    // The two 99s come back as gamma and gamut "Unknown"; the last three values are ISO 400,
    // Kelvin 3200 and tint 1.5.
    c.defaultSettings = "5 99 99 400 3200 1.5";
    // Entries with an empty key or an empty value are dropped, and the second "Camera" is kept
    // beside the first. The byte 0xff is not valid UTF-8 and turns into U+FFFD, the bytes EF BF
    // BD.
    c.metadata = {{"Camera", "RED V-RAPTOR"}, {"Empty", ""}, {"", "orphan"},
                  {"Q", "a\"b\\c\x1f\n"}, {"Bad", "\xff"}, {"Camera", "again"}};
    auto r = bridge({"metadata", lib, clip(c).string(), "ignored"});
    // Here "ok" is the string "true", whereas the version reply has a bare true.
    const std::string expected =
        "{\"ok\":\"true\",\"sdkVersion\":\"standin-9.0\",\"width\":8192,\"height\":4320,\"videoFrameCount\":100,"
        "\"videoTrackCount\":1,\"recordingFPS\":23.976,\"timecodeFPS\":23.976,\"absoluteTimecode\":\"01:00:00:00\","
        "\"rmdSidecarPresent\":\"true\",\"rmdPath\":\"\",\"minimumColorVersion\":\"Legacy ColorVersion1\","
        "\"defaultColorVersion\":\"IPP2\",\"clipColorVersion\":\"IPP2\",\"clipGamma\":\"Log3G10\","
        "\"clipGamut\":\"REDWideGamutRGB\",\"clipISO\":800,\"clipKelvin\":5600,\"clipTint\":0,"
        "\"defaultGamma\":\"Unknown\",\"defaultGamut\":\"Unknown\",\"defaultISO\":400,\"defaultKelvin\":3200,"
        "\"defaultTint\":1.5,\"metadata\":{\"Camera\":\"RED V-RAPTOR\",\"Q\":\"a\\\"b\\\\c\\u001f\\n\","
        "\"Bad\":\"\xEF\xBF\xBD\",\"Camera\":\"again\"}}\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(nlohmann::json::accept(r.out));
}

TEST_F(R3dBridge, MetadataReplyStaysValidJson) {
    r3dtest::StandinClip c;
    c.absoluteTimecode.reset();
    c.fps = "nan";
    // The fifth value is the Kelvin. JSON has no way to write inf or nan, so the key is left out,
    // while the tint of 0.25 after it still appears.
    c.clipSettings = "1 1 1 100 inf 0.25";
    // Each stray 0xe9 becomes one U+FFFD. The pair c3 a9 is a valid é and stays, but the lone c3
    // at the end is a cut-off sequence and is replaced. 0x7f needs no escape in JSON and passes
    // unchanged.
    c.metadata = {{"Latin-1 \xe9t\xe9", "caf\xc3\xa9 \xc3"}, {"del", "\x7f"}};
    auto r = bridge({"metadata", lib, clip(c).string()});
    ASSERT_EQ(r.exitCode, 0);
    auto json = nlohmann::json::parse(r.out);  // throws on invalid UTF-8 or bare nan/inf
    EXPECT_FALSE(json.contains("absoluteTimecode"));
    EXPECT_FALSE(json.contains("recordingFPS"));
    EXPECT_FALSE(json.contains("clipKelvin"));
    EXPECT_EQ(json["clipTint"], 0.25);
    EXPECT_EQ(json["metadata"]["Latin-1 \xEF\xBF\xBDt\xEF\xBF\xBD"], "caf\xc3\xa9 \xEF\xBF\xBD");
    EXPECT_EQ(json["metadata"]["del"], "\x7f");
    // 24 and 23.976 print in the stream's default notation.
    c = {};
    c.fps = "24";
    // Default stream precision is six significant digits, so a seven-digit 1000000 switches to
    // 1e+06, which is still a valid JSON number.
    c.timecodeFps = "1000000";
    r = bridge({"metadata", lib, clip(c).string()});
    EXPECT_NE(r.out.find("\"recordingFPS\":24,\"timecodeFPS\":1e+06,"), std::string::npos) << r.out;
}

TEST_F(R3dBridge, PreviewWritesAnEighthSizeBmpAndClampsTheFrame) {
    r3dtest::StandinClip big;  // 8192 x 4320, 100 frames
    auto bigClip = clip(big, "big.R3D");
    // Sizes that don't divide by eight round up: 17 rows give 3 and a width of 1 stays 1, so no
    // side becomes 0.
    r3dtest::StandinClip thin;
    thin.width = 1;
    thin.height = 17;
    thin.frames = 3;
    auto thinClip = clip(thin, "thin.R3D");
    // Frames past the end give the last one, so 500 becomes 99 of 100. "-1" also ends at 99, not
    // at 0, and text that is no number counts as frame 0.
    struct Case {
        fs::path clip;
        std::string frameArg;
        std::uint32_t w, h;
        unsigned long long frame;
    } cases[] = {
        {bigClip, "5", 1024, 540, 5},
        {bigClip, "500", 1024, 540, 99},
        {bigClip, "-1", 1024, 540, 99},
        {bigClip, "abc", 1024, 540, 0},
        {thinClip, "2", 1, 3, 2},
    };
    for (const auto& c : cases) {
        auto out = (dir / "preview.bmp").string();
        // Rewritten for each case, so the picture from the case before can't pass for this one's.
        kbtest::writeFile(out, "an older file that is replaced");
        auto r = bridge({"preview", lib, c.clip.string(), c.frameArg, out});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "{\"ok\":\"true\",\"sdkVersion\":\"standin-9.0\",\"width\":" + std::to_string(c.w) +
                             ",\"height\":" + std::to_string(c.h) + ",\"frame\":" + std::to_string(c.frame) +
                             ",\"output\":\"" + out + "\"}\n");
        auto bmp = kbtest::readFile(out);
        // Four bytes a pixel need no row padding, as each row is already a multiple of four: 1024
        // x 540 x 4 is 2211840 bytes.
        const std::uint32_t size = c.w * c.h * 4;
        // Must stop the test on a mismatch, since the reads below index into the buffer unchecked.
        ASSERT_EQ(bmp.size(), size + 54);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(le32(bmp, 2), size + 54);
        EXPECT_EQ(le32(bmp, 6), 0u);
        // The pixels start after a 14-byte file header and a 40-byte info header, 54 bytes
        // together.
        EXPECT_EQ(le32(bmp, 10), 54u);
        EXPECT_EQ(le32(bmp, 14), 40u);
        EXPECT_EQ(le32(bmp, 18), c.w);
        // A negative height in a BMP means the top row comes first, so 540 rows are stored as
        // -540.
        EXPECT_EQ(static_cast<std::int32_t>(le32(bmp, 22)), -static_cast<std::int32_t>(c.h));
        // Two 16-bit fields are read as one number: 1 plane in the low half and 32 bits per pixel
        // in the high half.
        EXPECT_EQ(le32(bmp, 26), 1u | (32u << 16));  // planes, bits per pixel
        EXPECT_EQ(le32(bmp, 30), 0u);
        EXPECT_EQ(le32(bmp, 34), size);
        EXPECT_EQ(le32(bmp, 38), 2835u);
        EXPECT_EQ(le32(bmp, 42), 2835u);
        EXPECT_EQ(le32(bmp, 46), 0u);
        EXPECT_EQ(le32(bmp, 50), 0u);
        // Last pixel of the picture, rows top first, BGRA.
        std::uint8_t expected[4];
        // The expected pixel is made from the clamped frame number as well as the position, so
        // this checks which frame was decoded, not just the reply's word for it.
        R3DSDK::standinPixel(c.w - 1, c.h - 1, c.frame, expected);
        EXPECT_EQ(0, std::memcmp(bmp.data() + 54 + size - 4, expected, 4));
        // No temporary file may stay beside the finished picture.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find("preview.bmp.tmp"), std::string::npos);
    }
}

TEST_F(R3dBridge, PreviewFailuresHaveTheirOwnExitCodes) {
    r3dtest::StandinClip c;
    c.frames = 10;
    // Only frame 9 fails to decode. Asking for frame 12 of 10 clamps to 9 and reaches the decode
    // error with exit code 3, while frame 1 decodes and lets the later cases get as far as
    // writing, exit code 4.
    c.failDecodeAt = {9};
    auto failing = clip(c).string();
    c.frames = 0;
    auto empty = clip(c, "empty.R3D").string();
    // Headers claiming pictures no camera records: refused before a buffer is sized by them.
    r3dtest::StandinClip tall;
    tall.height = 184467428;
    auto tallClip = clip(tall, "tall.R3D").string();
    r3dtest::StandinClip wide;
    // 65536 x 65536 is 2^32 pixels, a count that wraps to 0 in 32 bits.
    wide.width = 65536;
    wide.height = 65536;
    auto wideClip = clip(wide, "wide.R3D").string();
    auto out = (dir / "p.bmp").string();
    struct Case {
        std::vector<std::string> args;
        std::string reply;
        int exitCode;
    } cases[] = {
        {{"preview", lib, empty, "0", out}, failure("R3D clip has no video frames"), 1},
        {{"preview", lib, tallClip, "0", out},
         failure("R3D clip frame size 8192x184467428 is larger than any camera records"), 1},
        {{"preview", lib, wideClip, "0", out},
         failure("R3D clip frame size 65536x65536 is larger than any camera records"), 1},
        {{"preview", lib, failing, "12", out}, failure("R3D preview decode failed: 3"), 3},
        {{"preview", lib, failing, "1", (dir / "no/such/folder/p.bmp").string()}, failure("failed to write preview BMP"), 4},
        // A device that fails every write: the error must not be reported as success.
        {{"preview", lib, failing, "1", "/dev/full"}, failure("failed to write preview BMP"), 4},
    };
    for (const auto& k : cases) {
        auto r = bridge(k.args);
        EXPECT_EQ(r.out, k.reply) << testing::PrintToString(k.args);
        EXPECT_EQ(r.exitCode, k.exitCode) << testing::PrintToString(k.args);
        EXPECT_EQ(r.err, "");
    }
    // The first four cases name this path, and neither a refused clip nor a failed decode may
    // leave a file there.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(R3dBridge, PastFuzzFindingsGetOneReplyLine) {
    // Clips the fuzz target once failed on (tests/fuzz/corpus/r3d-clip): every request ends with one
    // JSON line and an exit code of its own, whatever the clip holds.
    const auto clips = kbtest::fuzzCorpus("r3d-clip");
    // Without this, an empty corpus would run no loop and the test would pass having checked
    // nothing.
    ASSERT_FALSE(clips.empty()) << "no corpus found from " << fs::current_path();
    for (const auto& clipFile : clips) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"metadata", lib, clipFile.string()},
              std::vector<std::string>{"preview", lib, clipFile.string(), "0", (dir / "p.bmp").string()}}) {
            SCOPED_TRACE(testing::PrintToString(args));
            const auto r = bridge(args);
            // Rules out -1, the mark of a program that a signal ended or that never started.
            EXPECT_GE(r.exitCode, 0);
            EXPECT_LE(r.exitCode, 4);
            // An empty reply has to stop here: find would return npos and size() - 1 would wrap to
            // the same value, so the next check would pass.
            ASSERT_FALSE(r.out.empty());
            // The first newline must be the last character, which proves both that the line is
            // ended and that there is only one.
            EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
            EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
}

} // namespace
