// qor-cmd run as a program where camera originals are at risk: cut clips under verify, outputs that
// would replace inputs or existing files, a full disk, frame sequences copied and verified back,
// odd file names, folders given for files and malformed job files. A failing run leaves nothing
// behind.
#include "QorCmdRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Outcome {
    int status;
    std::string output;
};

class QorCmdSafetyEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;

    Outcome run(std::vector<std::string> args, const std::string& fileSizeLimitKb = {}) const {
        Outcome result;
        result.status = kbtest::runQorCmd(args, &result.output, {dir.path(), fileSizeLimitKb});
        return result;
    }

    fs::path clip(const std::string& name, std::vector<std::string> options = {}) const {
        return kbtest::makeMxfClip(dir / name, options);
    }

    // Every path under the temporary folder, hidden ones included.
    std::set<std::string> listing() const {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            paths.insert(fs::relative(entry.path(), dir.path()).string());
        return paths;
    }

    // A failing run: exit status 1, the expected text in its output, and nothing left behind.
    Outcome expectFailureLeavingNothing(const std::vector<std::string>& args, const std::string& text,
                                        const std::string& fileSizeLimitKb = {}) const {
        const std::set<std::string> before = listing();
        const Outcome outcome = run(args, fileSizeLimitKb);
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(text), std::string::npos) << outcome.output;
        EXPECT_EQ(listing(), before);
        return outcome;
    }

    static std::vector<std::uint64_t> packageStarts(const fs::path& path) {
        return kbtest::packageStarts(path);
    }
};

TEST_F(QorCmdSafetyEndToEndTest, VerifyFailsEveryClipThatNeedsRecovery) {
    const std::vector<std::string> options{"--frames", "8", "--channels", "2"};
    const fs::path whole = clip("whole/A001.mxf", options);
    const std::vector<std::uint64_t> starts = packageStarts(whole);
    ASSERT_EQ(starts.size(), 8u);
    const std::uint64_t size = fs::file_size(whole);

    // Cuts inside the header, at and inside packages, and just before the footer.
    std::vector<std::uint64_t> cuts{starts[0] - 10,  starts[1],      starts[1] + 1,
                                    starts[4] + 500, starts[7] + 20, size - 200};
    for (std::uint64_t at = starts[0]; at < size; at += (size - starts[0]) / 7)
        cuts.push_back(at);
    const std::regex readable("clip is incomplete: recovery needed; ([0-9]+) frames readable");
    for (const std::uint64_t cut : cuts) {
        SCOPED_TRACE(cut);
        std::vector<std::string> cutOptions = options;
        cutOptions.insert(cutOptions.end(), {"--truncate-to", std::to_string(cut)});
        const fs::path cutClip = clip("cut/A001.mxf", cutOptions);

        const Outcome alone = run({"verify", cutClip.string(), "--output", "report.json"});
        EXPECT_EQ(alone.status, 1) << alone.output;
        std::smatch match;
        if (alone.output.find("not readable") == std::string::npos) {
            ASSERT_TRUE(std::regex_search(alone.output, match, readable)) << alone.output;
            EXPECT_LE(std::stoull(match[1]), 8u);
            const json report = json::parse(kbtest::readFile(dir / "report.json"));
            EXPECT_TRUE(report["passedClips"].is_null()) << report.dump();
            EXPECT_EQ(report["failedClipsCount"], 1);
            EXPECT_NE(report["failedClips"][0]["readError"].get<std::string>().find("clip is incomplete"),
                      std::string::npos);
        }
        // Against the whole recording, and in a folder beside a complete clip, it fails as well.
        EXPECT_EQ(run({"verify", whole.string(), cutClip.string()}).status, 1);
        fs::copy_file(whole, dir / "cut/B002.mxf", fs::copy_options::overwrite_existing);
        const Outcome batch = run({"verify", (dir / "cut").string()});
        EXPECT_EQ(batch.status, 1) << batch.output;
        fs::remove_all(dir / "cut");
        fs::remove(dir / "report.json");
    }
    EXPECT_EQ(run({"verify", whole.string()}).status, 0);
}

TEST_F(QorCmdSafetyEndToEndTest, CopyNeverReplacesAnInputOrAnExistingFile) {
    const fs::path a = clip("card/A.mxf", {"--frames", "3"});
    const fs::path backup = clip("card/backup/A.mxf", {"--frames", "4", "--start", "500"});
    const std::string aBytes = kbtest::readFile(a);
    const std::string backupBytes = kbtest::readFile(backup);

    // The first clip's copy would land on the second input.
    expectFailureLeavingNothing({"copy", "--input", a.string(), "--input", backup.string(), "--output",
                                 (dir / "card/backup").string()},
                                "would overwrite the input");
    // A hard link to the input under another name, and the input itself.
    fs::create_hard_link(a, dir / "link.mxf");
    expectFailureLeavingNothing({"copy", a.string(), "--output", "link.mxf"}, "would overwrite the input");
    expectFailureLeavingNothing({"copy", a.string(), "--output", a.string()}, "would overwrite the input");
    // An existing file that is no input.
    expectFailureLeavingNothing({"copy", a.string(), "--output", "card/backup/A.mxf"}, "already exists");
    EXPECT_EQ(kbtest::readFile(a), aBytes);
    EXPECT_EQ(kbtest::readFile(backup), backupBytes);

    // An output folder inside the input folder is never walked: run twice, the second run refuses
    // the existing copy and copies nothing into the output's own folder.
    const Outcome first = run({"copy", (dir / "card").string(), "--output", (dir / "card/out").string()});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(fs::exists(dir / "card/out/A.mxf"));
    EXPECT_TRUE(fs::exists(dir / "card/out/backup/A.mxf"));
    EXPECT_FALSE(fs::exists(dir / "card/out/out"));
    EXPECT_EQ(run({"verify", a.string(), (dir / "card/out/A.mxf").string()}).status, 0);
    const std::string copyBytes = kbtest::readFile(dir / "card/out/backup/A.mxf");
    expectFailureLeavingNothing({"copy", (dir / "card").string(), "--output", (dir / "card/out").string()},
                                "already exists");
    EXPECT_EQ(kbtest::readFile(dir / "card/out/backup/A.mxf"), copyBytes);
}

TEST_F(QorCmdSafetyEndToEndTest, AFullDiskLeavesNoPartialOutput) {
    // About 5 MB of pictures; the limit lets the header through but not the clip.
    const std::vector<std::string> options{"--frames", "10",  "--width",    "640",
                                           "--height", "400", "--channels", "2"};
    const fs::path source = clip("A001.mxf", options);
    ASSERT_GT(fs::file_size(source), 4'000'000u);
    std::vector<std::string> cutOptions = options;
    cutOptions.insert(cutOptions.end(), {"--truncate-to", std::to_string(fs::file_size(source) - 1000)});
    const fs::path cut = clip("cut/A001.mxf", cutOptions);

    const std::string limit = "1024";
    expectFailureLeavingNothing({"copy", source.string(), "--output", "new/deeper/copies"}, "copy failed",
                                limit);
    // A limit among the pictures, which are copied file to file: the run fails and names the cause.
    const std::vector<std::uint64_t> starts = packageStarts(source);
    ASSERT_EQ(starts.size(), 10u);
    const Outcome midway = expectFailureLeavingNothing({"copy", source.string(), "--output", "mid/A001.mxf"},
                                                       "copy failed", std::to_string(starts[4] / 1024 + 100));
    EXPECT_NE(midway.output.find("File too large"), std::string::npos) << midway.output;
    expectFailureLeavingNothing({"mxf-recovery", cut.string(), "--output", "recovered"}, "copy failed",
                                limit);
    expectFailureLeavingNothing({"trim", source.string(), "--start", "2", "--output", "trimmed/A.mxf"},
                                "copy failed", limit);
    // Sound: one file per channel, and a dump folder.
    expectFailureLeavingNothing({"export", source.string(), "--output", "sound/A001.wav"}, "exporting failed",
                                "40");
    fs::create_directory(dir / "dump");
    expectFailureLeavingNothing({"export", source.string(), "--output", "dump"}, "exporting failed", "40");

    // A verify report of a folder of clips, larger than the limit, is not left half written.
    for (int i = 0; i < 12; ++i)
        clip("batch/C" + std::to_string(100 + i) + ".mxf", {"--frames", "1"});
    expectFailureLeavingNothing({"verify", (dir / "batch").string(), "--output", "report.json"},
                                "Could not write the verify report", "1");

    // Without the limit the same runs succeed.
    const Outcome copy = run({"copy", source.string(), "--output", "new/deeper/copies"});
    EXPECT_EQ(copy.status, 0) << copy.output;
    EXPECT_EQ(run({"verify", source.string(), (dir / "new/deeper/copies/A001.mxf").string()}).status, 0);
}

// Pictures go file to file in the kernel within one file system and through a buffer between two (here
// tmpfs and the test folder); both copies hold the source's pictures and read as MXF with ffprobe. Pictures
// of megabytes are copied by the kernel in two calls, the second from a large boundary of the copy on.
TEST_F(QorCmdSafetyEndToEndTest, CopiesWithinAndAcrossFileSystemsMatchTheirSource) {
    struct Shape {
        const char* width;
        const char* height;
        const char* frames;
    };
    for (const Shape& shape : {Shape{"640", "400", "6"}, Shape{"2048", "1080", "3"}}) {
        SCOPED_TRACE(std::string(shape.width) + "x" + shape.height);
        const std::string name = std::string("A001_") + shape.width;
        const std::vector<std::string> options{"--frames", shape.frames, "--width",    shape.width,
                                               "--height", shape.height, "--channels", "2"};
        std::vector<fs::path> sources{clip(name + ".mxf", options)};
        const fs::path shm = "/dev/shm/kb_copy_source_" + std::to_string(::getpid()) + ".mxf";
        if (fs::is_directory(shm.parent_path())) {
            fs::copy_file(sources[0], shm, fs::copy_options::overwrite_existing);
            sources.push_back(shm);
        }
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const std::string output = "copies/" + name + "_" + std::to_string(i) + ".mxf";
            const Outcome copy = run({"copy", sources[i].string(), "--output", output});
            EXPECT_EQ(copy.status, 0) << copy.output;
            EXPECT_EQ(fs::file_size(dir / output), fs::file_size(sources[0]));
            const Outcome same = run({"verify", sources[0].string(), (dir / output).string()});
            EXPECT_EQ(same.status, 0) << same.output;
            EXPECT_EQ(run({"verify", (dir / output).string()}).status, 0);
            std::string frames;
            EXPECT_EQ(kbtest::runProgram({"ffprobe", "-v", "quiet", "-count_packets", "-select_streams",
                                          "v:0", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                          (dir / output).string()},
                                         &frames),
                      0);
            EXPECT_EQ(frames, std::string(shape.frames) + "\n");
        }
        fs::remove(shm);
    }
}

TEST_F(QorCmdSafetyEndToEndTest, RefusedClipsLeaveNoFolders) {
    const fs::path source = clip("A001.mxf", {"--frames", "2", "--gmx4"});
    expectFailureLeavingNothing(
        {"process", source.string(), "--video-codec", "exr_piz/f16", "--embedded-look", "--output", "exr"},
        "Rendering to EXR not possible together with application of look.");
    expectFailureLeavingNothing(
        {"process", source.string(), "--zorv-look-file", "none.klk4", "--output", "tif/%07d.tif"},
        "process failed");
    // Listing the target colour spaces writes nothing either.
    const std::set<std::string> before = listing();
    const Outcome listed = run({"process", "--ls-target-colorspaces", source.string(), "--output", "exr"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(listing(), before);
}

TEST_F(QorCmdSafetyEndToEndTest, ACopiedFrameSequenceVerifiesAgainstItsSource) {
    ASSERT_EQ(kbtest::runProgram({(kbtest::buildDir() / "tests/kb_make_cvr_sequence").string(),
                                  (dir / "seq").string(), "--name", "A001C001_"}),
              0);
    const std::string pattern = (dir / "seq/A001C001_%07d.cvr").string();
    const Outcome copy = run({"copy", (dir / "seq").string(), "--output", "copies"});
    ASSERT_EQ(copy.status, 0) << copy.output;
    const fs::path copied = dir / "copies/A001C001_.mxf";
    ASSERT_TRUE(fs::exists(copied)) << copy.output;
    for (const auto& [a, b] : {std::pair{pattern, copied.string()}, std::pair{copied.string(), pattern}}) {
        const Outcome verify = run({"verify", a, b});
        EXPECT_EQ(verify.status, 0) << verify.output;
    }
    // What the frame files hold is still compared: a changed frame fails.
    std::string frame = kbtest::readFile(dir / "seq/A001C001_0000002.cvr");
    frame[frame.size() - 100] ^= 0x01; // inside the picture, after the header
    kbtest::writeFile(dir / "seq/A001C001_0000002.cvr", frame);
    const Outcome changed = run({"verify", pattern, copied.string()});
    EXPECT_EQ(changed.status, 1) << changed.output;
    EXPECT_NE(changed.output.find("frame 2:"), std::string::npos) << changed.output;
}

TEST_F(QorCmdSafetyEndToEndTest, FramesJoinAFolderButNeverReplaceOne) {
    // The desktop renders several stills into one folder, one pattern each.
    const fs::path source = clip("A001.mxf", {"--frames", "3", "--gmx4"});
    fs::create_directory(dir / "stills");
    const auto still = [&](const std::string& prefix) {
        return std::vector<std::string>{"process",
                                        "--render-platform",
                                        "cpu",
                                        "--input",
                                        source.string(),
                                        "--start",
                                        "1",
                                        "--duration",
                                        "1",
                                        "--target-colorspace",
                                        "Rec.709/D65/BT.1886",
                                        "--output",
                                        (dir / "stills" / (prefix + "%07d.tif")).string()};
    };
    for (const char* prefix : {"frame-0-", "frame-1-"}) {
        const Outcome made = run(still(prefix));
        ASSERT_EQ(made.status, 0) << made.output;
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"A001.mxf", "stills", "stills/frame-0-0000000.tif",
                                                "stills/frame-1-0000000.tif"}));
    const std::string first = kbtest::readFile(dir / "stills/frame-0-0000000.tif");
    const std::vector<std::string> again = still("frame-0-");
    expectFailureLeavingNothing(again, "already exists; not replaced");
    EXPECT_EQ(kbtest::readFile(dir / "stills/frame-0-0000000.tif"), first);
}

TEST_F(QorCmdSafetyEndToEndTest, NamesWithInvalidUtf8AreProcessedAndNamed) {
    const std::string name = "A\xFF\xFE.mxf";
    const fs::path source = clip(name, {"--frames", "3"});
    const Outcome verify = run({"verify", source.string(), "--output", "report.json"});
    ASSERT_EQ(verify.status, 0) << verify.output;
    const json report = json::parse(kbtest::readFile(dir / "report.json"));
    EXPECT_NE(report["passedClips"][0]["clipA"].get<std::string>().find("A\\xFF\\xFE.mxf"), std::string::npos)
        << report.dump();

    const Outcome copy = run({"copy", source.string(), "--output", "copies"});
    ASSERT_EQ(copy.status, 0) << copy.output;
    EXPECT_TRUE(fs::exists(dir / "copies" / name));
    const Outcome exported = run({"export", source.string(), "--output", "metadata.json"});
    ASSERT_EQ(exported.status, 0) << exported.output;
    EXPECT_NO_THROW(json::parse(kbtest::readFile(dir / "metadata.json")));
    // Errors name the file as it is.
    const Outcome again = run({"copy", source.string(), "--output", "copies"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find(name), std::string::npos) << again.output;
}

TEST_F(QorCmdSafetyEndToEndTest, ClearErrorsForFoldersMissingFilesAndJobFiles) {
    const fs::path source = clip("A001.mxf", {"--frames", "2"});
    const fs::path plain = clip("plain.mxf", {"--frames", "2", "--no-checksums"});
    fs::create_directory(dir / "overrides");
    kbtest::writeFile(dir / "number.json", "3");
    kbtest::writeFile(dir / "string.json", "\"\"");
    kbtest::writeFile(dir / "overflow.json",
                      R"({"jobs": [{"mode": "verify", "input": ["a"], "recipe": {"start": 1e400}}]})");
    kbtest::writeFile(dir / "nooutput.json",
                      R"({"jobs": [{"mode": "verify", "input": [")" + source.string() + R"("]}]})");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"copy", source.string(), "--metadata-overrides", "overrides", "--output", "out"},
         "overrides is a folder, not a file"},
        {{"copy", "missing.mxf", "--output", "out"}, "No such file: \"missing.mxf\""},
        {{"verify", source.string(), "missing.mxf"}, "No such file: \"missing.mxf\""},
        {{"verify", plain.string()}, "the clip has no frame checksums"},
        {{"--cli", "number.json"}, "Validation against JSON schema failed!"},
        {{"--cli", "string.json"}, "Validation against JSON schema failed!"},
        {{"--cli", "overflow.json"}, "The text is not JSON: number overflow parsing '1e400'"},
        {{"--cli", "nooutput.json"}, "The job lacks the key \"output\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const Outcome outcome = expectFailureLeavingNothing(c.args, c.error);
        EXPECT_EQ(outcome.output.find("json.exception"), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("bad_alloc"), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("not readable"), std::string::npos) << outcome.output;
    }

    // The export option's false value passes the command-line check and is the squashed default.
    const Outcome squashed = run({"export", source.string(), "--no-squash-json=false", "--output", "a.json"});
    EXPECT_EQ(squashed.status, 0) << squashed.output;
    EXPECT_TRUE(fs::exists(dir / "a.json"));
    kbtest::writeFile(dir / "squash.json",
                      R"({"jobs": [{"mode": "export", "input": [")" + source.string() +
                          R"("], "output": "b.json", "recipe": {"no-squash-json": false}}]})");
    const Outcome fromFile = run({"--cli", "squash.json"});
    EXPECT_EQ(fromFile.status, 0) << fromFile.output;
    EXPECT_EQ(kbtest::readFile(dir / "b.json").size(), kbtest::readFile(dir / "a.json").size());
}

} // namespace
