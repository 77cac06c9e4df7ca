// qor-cmd run as a program where camera originals are at risk: cut clips under verify, outputs that
// would replace inputs or existing files, a full disk, interrupted runs, frame sequences copied and
// verified back, odd file names, inputs that are no clips, folders given for files and malformed job
// files. A failing run leaves nothing behind, and its message says what failed, where and why.
#include "QorCmdRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Outcome {
    int status;
    std::string output;
};

// This machine's name as staging folder names carry it: letters, digits, '.' and '-', at most 64.
std::string hostToken() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return "unknown";
    std::string text(host);
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    return text.substr(0, 64);
}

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

    // Every path under the temporary folder, hidden ones included; links are listed, never followed
    // (some are loops).
    std::set<std::string> listing() const {
        std::set<std::string> paths;
        std::vector<fs::path> folders{dir.path()};
        while (!folders.empty()) {
            const fs::path folder = folders.back();
            folders.pop_back();
            for (const auto& entry : fs::directory_iterator(folder)) {
                paths.insert(entry.path().lexically_relative(dir.path()).string());
                if (fs::is_directory(entry.symlink_status()))
                    folders.push_back(entry.path());
            }
        }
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

    // Starts qor-cmd in the test's folder with a full pipe as its standard output: its first log line
    // waits for a reader that never comes, so the run stands still at a known point. The signals it is
    // sent start out as a terminal's would, whatever the test program inherited.
    pid_t startStalled(const std::vector<std::string>& args) const {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, '.');
        while (::write(fds[1], filler.data(), filler.size()) > 0) {
        }
        while (::write(fds[1], ".", 1) == 1) {
        }
        ::fcntl(fds[1], F_SETFL, 0);
        std::vector<std::string> words{kbtest::qorCmdPath().string()};
        words.insert(words.end(), args.begin(), args.end());
        words.insert(words.end(), {"--logpath", ""});
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int none = ::open("/dev/null", O_RDWR);
            ::dup2(none, 0);
            ::dup2(fds[1], 1);
            ::dup2(none, 2);
            sigset_t all;
            ::sigemptyset(&all);
            ::sigprocmask(SIG_SETMASK, &all, nullptr);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                std::signal(signal, SIG_DFL);
            if (::chdir(dir.path().c_str()) == 0)
                ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        stalledOutputs.push_back(fds[0]); // kept full until the test ends
        return pid;
    }

    // Waits until process `pid` has staged an output in `folder` (relative to the test's folder): its
    // staging folder holds the folder the output is written in, which a run makes last. Returns the
    // staging folder, or an empty path.
    fs::path waitForStaging(pid_t pid, const std::string& folder) const {
        const std::string mark = ".partial-" + hostToken() + "-" + std::to_string(pid) + "-";
        for (int i = 0; i < 6000; ++i) {
            std::error_code error;
            for (fs::directory_iterator it(dir / folder, error), end; !error && it != end;
                 it.increment(error))
                if (it->path().filename().string().find(mark) != std::string::npos)
                    for (const auto& inner : fs::directory_iterator(it->path(), error))
                        if (inner.is_directory())
                            return it->path();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    static int statusOf(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }

    void TearDown() override {
        for (const int fd : stalledOutputs)
            ::close(fd);
    }

    mutable std::vector<int> stalledOutputs;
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
    // The output as the user named it, not the hidden folder it was written in.
    EXPECT_NE(midway.output.find("'" + (dir / "mid/A001.mxf").string() + "': File too large"),
              std::string::npos)
        << midway.output;
    expectFailureLeavingNothing({"mxf-recovery", cut.string(), "--output", "recovered"}, "copy failed",
                                limit);
    expectFailureLeavingNothing({"trim", source.string(), "--start", "2", "--output", "trimmed/A.mxf"},
                                "copy failed", limit);
    // Sound: one file per channel, and a dump folder.
    expectFailureLeavingNothing({"export", source.string(), "--output", "sound/A001.wav"}, "exporting failed",
                                "40");
    fs::create_directory(dir / "dump");
    expectFailureLeavingNothing({"export", source.string(), "--output", "dump"}, "exporting failed", "40");

    // Rendered outputs: a ProRes clip, TIFF and EXR frames; the message names the output and the cause.
    const fs::path developed =
        clip("developed/A001.mxf", {"--frames", "2", "--width", "640", "--height", "400", "--gmx4"});
    for (const auto& [args, output] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--video-codec", "prores422", "--output", "rendered/A001.mxf"}, "rendered/A001.mxf"},
             {{"--target-colorspace", "Rec.709/D65/BT.1886", "--output", "rendered/%07d.tif"},
              "rendered/0000000.tif"},
             {{"--video-codec", "exr_zip/f32", "--output", "rendered"}, "rendered/A001/0000000.exr"}}) {
        std::vector<std::string> process{"process", developed.string()};
        process.insert(process.end(), args.begin(), args.end());
        const Outcome full = expectFailureLeavingNothing(process, "File too large", "40");
        EXPECT_NE(full.output.find("Error during rendering: "), std::string::npos) << full.output;
        EXPECT_NE(full.output.find((dir / output).string()), std::string::npos) << full.output;
    }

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

// Ctrl+C, SIGTERM or SIGHUP while outputs are staged: each staged output and each folder made for it
// is removed, and the program ends by the signal (status 128 + its number). The run is held after its
// outputs were staged by a log line that cannot be written.
TEST_F(QorCmdSafetyEndToEndTest, AnInterruptedRunLeavesNothingStaged) {
    const fs::path source = clip("card/A001.mxf", {"--frames", "4", "--channels", "2", "--gmx4"});
    const fs::path whole = clip("cut/A001.mxf", {"--frames", "4", "--channels", "2"});
    const std::uint64_t cutAt = packageStarts(whole)[2] + 100;
    clip("cut/B002.mxf", {"--frames", "4", "--channels", "2", "--truncate-to", std::to_string(cutAt)});
    const struct {
        std::vector<std::string> args;
        std::string stagedIn; // where the held run has staged an output
        int signal;
    } cases[] = {
        {{"copy", source.string(), "--output", "new/deeper/copies"}, "new/deeper/copies", SIGINT},
        {{"copy", source.string(), "--output", "new/deeper/copies"}, "new/deeper/copies", SIGTERM},
        {{"copy", source.string(), "--output", "new/deeper/copies"}, "new/deeper/copies", SIGHUP},
        // The first clip staged; the run held at the cut clip's warning, before its recovery.
        {{"mxf-recovery", (dir / "cut/A001.mxf").string(), (dir / "cut/B002.mxf").string(), "--output",
          "recovered"},
         "recovered",
         SIGTERM},
        {{"process", source.string(), "--video-codec", "prores422", "--output", "prores/A001.mxf"},
         "prores",
         SIGHUP},
        {{"process", source.string(), "--target-colorspace", "Rec.709/D65/BT.1886", "--output",
          "stills/frames/%07d.tif"},
         "stills/frames",
         SIGINT},
        {{"process", source.string(), "--video-codec", "exr_zip/f16", "--output", "exr"},
         "exr/A001",
         SIGTERM},
        {{"export", source.string(), "--output", "sound/A001.wav"}, "sound", SIGHUP},
    };
    const std::set<std::string> before = listing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " to " + c.stagedIn + ", signal " + std::to_string(c.signal));
        const pid_t pid = startStalled(c.args);
        ASSERT_FALSE(waitForStaging(pid, c.stagedIn).empty());
        ::kill(pid, c.signal);
        EXPECT_EQ(statusOf(pid), 128 + c.signal);
        EXPECT_EQ(listing(), before);
    }
}

// A run that could not clean up (killed, the machine went down) leaves its staging folder; the next run
// into the same folder on the same machine removes what that run staged when its process is gone, and
// touches nothing else: a user's files put in such a folder, folders only named like one (among them those
// of earlier versions, which wrote no marker to tell them from a user's), and runs still going or of other
// machines (on storage shared between machines, another machine's run may still be writing into its folder).
TEST_F(QorCmdSafetyEndToEndTest, AStagingFolderOfAGoneRunIsRemovedByTheNext) {
    const fs::path source = clip("A001.mxf", {"--frames", "2"});
    // Two runs held while their outputs are staged, both at once (neither takes the other's for gone), then
    // killed outright.
    std::vector<std::pair<pid_t, fs::path>> killed;
    for (const char* output : {"out/A001.mxf", "out/B002.mxf"}) {
        const pid_t pid = startStalled({"copy", source.string(), "--output", output});
        const fs::path staging = waitForStaging(pid, "out");
        ASSERT_FALSE(staging.empty()) << output;
        killed.emplace_back(pid, staging);
    }
    for (const auto& [pid, staging] : killed) {
        ::kill(pid, SIGKILL);
        EXPECT_EQ(statusOf(pid), 128 + SIGKILL);
    }
    // The user keeps notes in the second one.
    kbtest::writeFile(killed[1].second / "notes.txt", "mine");

    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(::getpid());
    const std::string host = hostToken();
    const std::vector<std::string> kept{"out/.C003.mxf.partial-" + host + "-" + dead + "-0/C003.mxf",
                                        "out/.C003.mxf.partial-" + host + "-" + dead + "-1/notes.txt",
                                        "out/.D004.mxf.partial-" + dead + "-3/sub/D004.mxf",
                                        "out/.A001.mxf.partial-" + host + "-" + alive + "-0/A001.mxf",
                                        "out/.E005.mxf.partial-other-host-" + dead + "-0/E005.mxf",
                                        "out/.A001.mxf.partial-" + dead + "/A001.mxf",
                                        "out/A001.mxf.partial-" + dead + "-0/A001.mxf",
                                        "out/.A001.mxf.partial-" + dead + "-0x/A001.mxf",
                                        "out/.notes.partial-" + dead + "-0",
                                        "elsewhere/keep.txt"};
    for (const std::string& path : kept)
        kbtest::writeFile(dir / path, "kept");
    fs::create_directory_symlink(dir / "elsewhere", dir / ("out/.link.partial-" + host + "-" + dead + "-0"));

    const Outcome copy = run({"copy", source.string(), "--output", "out"});
    ASSERT_EQ(copy.status, 0) << copy.output;
    const auto process = [](pid_t pid) { return "an earlier run (process " + std::to_string(pid) + ")"; };
    EXPECT_NE(copy.output.find("Removed \"" + killed[0].second.string() + "\", the unfinished output of " +
                               process(killed[0].first) + " that ended without finishing it."),
              std::string::npos)
        << copy.output;
    EXPECT_NE(copy.output.find("Removed the unfinished output in \"" + killed[1].second.string() + "\" of " +
                               process(killed[1].first) +
                               " that ended without finishing it; the folder stays for the entries in it "
                               "that the run did not write."),
              std::string::npos)
        << copy.output;
    EXPECT_FALSE(fs::exists(killed[0].second));
    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(killed[1].second))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"notes.txt"});
    for (const std::string& path : kept)
        EXPECT_EQ(kbtest::readFile(dir / path), "kept") << path;
    EXPECT_TRUE(fs::is_symlink(dir / ("out/.link.partial-" + host + "-" + dead + "-0")));
    EXPECT_EQ(run({"verify", source.string(), (dir / "out/A001.mxf").string()}).status, 0);
}

// A gone run's staging folder whose content the system does not let the next run remove is not said to be
// removed: the next run warns why, writes its own output all the same, and a later run clears the folder.
TEST_F(QorCmdSafetyEndToEndTest, AStagingFolderThatCannotBeClearedIsNamedAndClearedLater) {
    const fs::path source = clip("A001.mxf", {"--frames", "2"});
    const pid_t pid = startStalled({"copy", source.string(), "--output", "out/A001.mxf"});
    const fs::path staging = waitForStaging(pid, "out");
    ASSERT_FALSE(staging.empty());
    ::kill(pid, SIGKILL);
    EXPECT_EQ(statusOf(pid), 128 + SIGKILL);
    // Nothing can be removed from it by a run without the capabilities that pass file permissions by.
    fs::permissions(staging, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string gone =
        "an earlier run (process " + std::to_string(pid) + ") that ended without finishing it";

    Outcome refused;
    refused.status = kbtest::runQorCmd({"copy", source.string(), "--output", "out/B002.mxf"}, &refused.output,
                                       {dir.path(), {}, true});
    EXPECT_EQ(refused.status, 0) << refused.output;
    EXPECT_NE(refused.output.find("[warning] Could not remove the unfinished output in \"" +
                                  staging.string() + "\" of " + gone +
                                  ": Permission denied; a later run tries again."),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("Removed"), std::string::npos) << refused.output;
    EXPECT_TRUE(fs::exists(staging));
    EXPECT_EQ(run({"verify", source.string(), (dir / "out/B002.mxf").string()}).status, 0);

    fs::permissions(staging, fs::perms::owner_write, fs::perm_options::add);
    const Outcome cleared = run({"copy", source.string(), "--output", "out/C003.mxf"});
    EXPECT_EQ(cleared.status, 0) << cleared.output;
    EXPECT_NE(
        cleared.output.find("Removed \"" + staging.string() + "\", the unfinished output of " + gone + "."),
        std::string::npos)
        << cleared.output;
    EXPECT_FALSE(fs::exists(staging));
}

// One rule for every output of every mode: an existing file is never replaced. The refusal names it,
// exits with 1, leaves the file as it was and writes nothing else.
TEST_F(QorCmdSafetyEndToEndTest, EveryOutputKeepsAnExistingFile) {
    const fs::path mono = clip("mono/A001.mxf", {"--frames", "2", "--channels", "1", "--gmx4"});
    const fs::path stereo = clip("stereo/A001.mxf", {"--frames", "2", "--channels", "2", "--gmx4"});
    const struct {
        std::vector<std::string> args;
        std::string existing;
        std::string error;
    } cases[] = {
        {{"verify", mono.string(), "--output", "mine.json"},
         "mine.json",
         "The verify report \"mine.json\" already exists"},
        {{"verify", mono.string(), "--output", "reports"}, "reports/verify_results.json", "already exists"},
        {{"export", mono.string(), "--output", "meta.json"}, "meta.json", "meta.json\" already exists"},
        {{"export", mono.string(), "--output", "meta.csv"}, "meta.csv", "meta.csv\" already exists"},
        {{"export", mono.string(), "--output", "sound.wav"}, "sound.wav", "sound.wav\" already exists"},
        // Files a writer names after the output: one sound file per channel.
        {{"export", stereo.string(), "--output", "sound.wav"}, "sound01.wav", "sound01.wav already exists"},
        {{"export", mono.string(), "--output", "dump"}, "dump/metadata.json", "output directory not empty"},
        {{"copy", mono.string(), "--output", "copy.mxf"}, "copy.mxf", "copy.mxf\" already exists"},
        {{"trim", mono.string(), "--start", "1", "--output", "copies"}, "copies/A001.mxf", "already exists"},
        {{"process", mono.string(), "--video-codec", "prores422", "--output", "prores.mxf"},
         "prores.mxf",
         "prores.mxf\" already exists"},
        {{"process", mono.string(), "--video-codec", "exr_piz/f16", "--output", "exr"},
         "exr/A001/0000001.exr",
         "0000001.exr already exists; not replaced"},
        {{"process", mono.string(), "--target-colorspace", "Rec.709/D65/BT.1886", "--output", "tif/%07d.tif"},
         "tif/0000000.tif",
         "0000000.tif already exists; not replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing);
        kbtest::writeFile(dir / c.existing, "unrelated, " + c.existing);
        expectFailureLeavingNothing(c.args, c.error);
        EXPECT_EQ(kbtest::readFile(dir / c.existing), "unrelated, " + c.existing);
        fs::remove(dir / c.existing);
    }
}

// A FIFO, a socket-like entry or a link loop is never opened as a clip: named as an input it fails the
// job with a sentence, met in a folder it is named and the good clips beside it are processed.
TEST_F(QorCmdSafetyEndToEndTest, InputsThatAreNoClipsAreNamedAndPassedOver) {
    const fs::path good = clip("card/A001.mxf", {"--frames", "2"});
    ASSERT_EQ(::mkfifo((dir / "card/B002.mxf").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "card/notes").c_str(), 0644), 0);
    fs::create_symlink("C003.mxf", dir / "card/C003.mxf"); // a link to itself
    fs::create_symlink("loop", dir / "card/loop");
    fs::create_directories(dir / "card/sub");
    fs::create_directory_symlink("..", dir / "card/sub/up"); // back up the tree
    ASSERT_EQ(::mkfifo((dir / "f.mxf").c_str(), 0644), 0);

    for (const std::string mode : {"verify", "copy", "export"}) {
        SCOPED_TRACE(mode);
        const Outcome named =
            expectFailureLeavingNothing({mode, "f.mxf", "--output", mode + "-f"},
                                        "SKIPPING \"f.mxf\": it is a FIFO (named pipe), not a clip file");
        const Outcome batch = run({mode, (dir / "card").string(), "--output", mode + "-card"});
        EXPECT_EQ(batch.status, 1) << batch.output;
        for (const std::string& text :
             {"SKIPPING \"" + (dir / "card/B002.mxf").string() +
                  "\": it is a FIFO (named pipe), not a clip file",
              "SKIPPING \"" + (dir / "card/notes").string() +
                  "\": it is a FIFO (named pipe), not a clip file",
              "SKIPPING \"" + (dir / "card/C003.mxf").string() + "\": Too many levels of symbolic links",
              "SKIPPING \"" + (dir / "card/loop").string() + "\": Too many levels of symbolic links",
              "SKIPPING \"" + (dir / "card/sub/up").string() + "\": the same folder as \"" +
                  (dir / "card").string() + "\", already walked"})
            EXPECT_NE(batch.output.find(text), std::string::npos) << text << "\n" << batch.output;
        EXPECT_EQ(batch.output.find("filesystem error"), std::string::npos) << batch.output;
    }
    // The good clip was processed in each mode.
    EXPECT_EQ(run({"verify", good.string(), (dir / "copy-card/A001.mxf").string()}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "export-card/A001/metadata.json"));
    // Two trees compared, with the same entries on both sides.
    ASSERT_EQ(kbtest::runProgram({"cp", "-a", (dir / "card").string(), (dir / "card2").string()}), 0);
    const Outcome trees = run({"verify", (dir / "card").string(), (dir / "card2").string()});
    EXPECT_EQ(trees.status, 1) << trees.output;
    EXPECT_NE(trees.output.find("verifying " + good.string() + " against"), std::string::npos)
        << trees.output;
    EXPECT_NE(trees.output.find((dir / "card2/B002.mxf").string() + "\": it is a FIFO"), std::string::npos)
        << trees.output;
    // A clip on one side and a FIFO on the other are one failed pair in the report, named side by side.
    ASSERT_EQ(kbtest::runProgram({"cp", "-a", (dir / "card").string(), (dir / "card3").string()}), 0);
    fs::remove(dir / "card3/B002.mxf");
    clip("card3/B002.mxf", {"--frames", "2"});
    for (const bool clipFirst : {true, false}) {
        const fs::path clipSide = dir / "card3", fifoSide = dir / "card";
        const fs::path a = clipFirst ? clipSide : fifoSide, b = clipFirst ? fifoSide : clipSide;
        const fs::path report = dir / (clipFirst ? "pair-ab.json" : "pair-ba.json");
        EXPECT_EQ(run({"verify", a.string(), b.string(), "--output", report.string()}).status, 1);
        const json failed = json::parse(kbtest::readFile(report)).at("failedClips");
        std::vector<json> b002;
        for (const json& entry : failed)
            if (entry.at("clipA").get<std::string>().ends_with("B002.mxf"))
                b002.push_back(entry);
        ASSERT_EQ(b002.size(), 1u) << failed.dump(1);
        EXPECT_EQ(b002[0].at("clipA"), (a / "B002.mxf").string());
        EXPECT_EQ(b002[0].at("clipB"), (b / "B002.mxf").string());
        EXPECT_EQ(b002[0].at("readError"), std::string(clipFirst ? "clipB" : "clipA") +
                                               ": it is a FIFO (named pipe), not a clip file");
    }
}

// A clip named twice, in any spelling, or reached again through its folder, is read and written once.
TEST_F(QorCmdSafetyEndToEndTest, AClipGivenTwiceIsTakenOnce) {
    const fs::path source = clip("card/A001.mxf", {"--frames", "2"});
    fs::create_hard_link(source, dir / "link.mxf");
    const struct {
        std::vector<std::string> inputs;
        std::string warning;
        std::string written = "A001.mxf"; // the one output, under the copies' folder
    } cases[] = {
        {{"card/A001.mxf", "card/A001.mxf"},
         "The input \"card/A001.mxf\" is given more than once; it is read once."},
        {{"card/A001.mxf", "./card/../card/A001.mxf"},
         "The input \"./card/../card/A001.mxf\" names the same file as the input \"card/A001.mxf\""},
        {{"card/A001.mxf", "link.mxf"},
         "The input \"link.mxf\" names the same file as the input \"card/A001.mxf\""},
        {{"card", "card/A001.mxf"}, "SKIPPING \"" + source.string() + "\": already taken", "card/A001.mxf"},
        {{"card", "./card/"}, "The input \"./card/\" names the same folder as the input \"card\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        const std::string output = "copies" + std::to_string(n++);
        std::vector<std::string> args{"copy"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        args.insert(args.end(), {"--output", output});
        const Outcome copy = run(args);
        EXPECT_EQ(copy.status, 0) << copy.output;
        EXPECT_NE(copy.output.find(c.warning), std::string::npos) << copy.output;
        std::set<std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(dir / output))
            if (entry.is_regular_file())
                written.insert(fs::relative(entry.path(), dir / output).string());
        EXPECT_EQ(written, std::set<std::string>{c.written});
        // Verify reads the one clip: its checksums, not the clip against itself.
        std::vector<std::string> verifyArgs{"verify"};
        verifyArgs.insert(verifyArgs.end(), c.inputs.begin(), c.inputs.end());
        const Outcome verify = run(verifyArgs);
        EXPECT_EQ(verify.status, 0) << verify.output;
    }
}

// Each failure says what failed, for which of the user's paths, and why; no message names the hidden
// folder an output is staged in.
TEST_F(QorCmdSafetyEndToEndTest, ErrorsSayWhatFailedWhereAndWhy) {
    const fs::path source = clip("A001.mxf", {"--frames", "2", "--gmx4"});
    // A folder nothing may be added to: read-only, or immutable for root, who writes anywhere else.
    fs::create_directory(dir / "locked");
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_EQ(kbtest::runProgram({"chattr", "+i", (dir / "locked").string()}), 0);
    else
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string lockedWhy = std::strerror(root ? EPERM : EACCES);
    kbtest::writeFile(dir / "afile", "a file, not a folder");
    const std::string longName(260, 'n');
    std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"copy", source.string(), "--output", "locked/A001.mxf"},
         "Could not write the output \"" + (dir / "locked/A001.mxf").string() + "\" in the folder \"" +
             (dir / "locked").string() + "\": " + lockedWhy},
        {{"process", source.string(), "--output", "locked"},
         "Could not create the folder " + (dir / "locked/A001").string() + ": " + lockedWhy},
        {{"verify", source.string(), "--output", "locked/report.json"},
         "Could not write the output \"locked/report.json\" in the folder \"" + (dir / "locked").string() +
             "\": " + lockedWhy},
        {{"copy", source.string(), "--output", "afile/A001.mxf"},
         "Could not write the output \"" + (dir / "afile/A001.mxf").string() + "\" in the folder \"" +
             (dir / "afile").string() + "\": Not a directory"},
        {{"copy", source.string(), "--output", longName + ".mxf"},
         "Could not write the output \"" + (dir / (longName + ".mxf")).string() +
             "\": File name too long (the name has 264 bytes, the file system takes at most 255)"},
        {{"process", source.string(), "--video-codec", "prores442", "--output", "x"},
         "Unknown video codec 'prores442'. Accepted video codecs: for .mxf output prores422lt, prores422, "
         "prores422hq, "
         "prores4444, prores4444xq; for .exr output exr_<compression>/f16 or exr_<compression>/f32, where "
         "<compression> is one of uncompressed, rle, zips, zip, piz"},
        {{"process", source.string(), "--video-codec", "exr_piz/u16", "--output", "x"},
         "Unknown video codec 'exr_piz/u16'"},
        {{"process", source.string(), "--video-codec", "exr_piz/f16", "--output", "x.mxf"},
         "unsupported output clip container for the video codec 'exr_piz/f16'. Accepted video codecs:"},
        {{"export", source.string(), "--video-codec", "prores422", "--output", "x.json"},
         "The 'video-codec' argument is not supported in 'export' mode."},
        {{"--cli", "missing.json"},
         "Could not read the job file: FileReader 'missing.json': No such file or directory"},
        {{"--cli", "."}, "Could not read the job file: . is a folder, not a file"},
    };
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    for (const char* option : {"--metadata-overrides", "--parameters", "--zorv-look-file"})
        cases.push_back({{"process", source.string(), option, "fifo", "--target-colorspace",
                          "Rec.709/D65/BT.1886", "--output", "tif/%07d.tif"},
                         "fifo is a FIFO (named pipe), not a file"});
    cases.push_back(
        {{"--cli", "fifo"}, "Could not read the job file: fifo is a FIFO (named pipe), not a file"});
    // Clips of other writers whose pictures are of codings no source reads, and one of sound only: each says
    // which it is.
    if (kbtest::haveTool("ffmpeg")) {
        struct Foreign {
            const char* name;
            std::vector<std::string> args;
            const char* size;
            std::string reason;
        };
        const auto coding = [](const std::string& name) {
            return "this clip's picture coding, " + name +
                   ", is not supported (clips of ZORVRAW, ZORVCORE or ProRes pictures are read)";
        };
        const Foreign foreign[] = {
            {"sound.mxf",
             {"-map", "1:a", "-c:a", "pcm_s24le", "-f", "mxf_opatom"},
             "320x240",
             "this clip has no picture track; it holds sound only"},
            {"dnxhd.mxf",
             {"-map", "0:v", "-c:v", "dnxhd", "-b:v", "36M", "-pix_fmt", "yuv422p", "-f", "mxf"},
             "1920x1080",
             coding("DNxHD (VC-3)")},
            {"d10.mxf",
             {"-map",     "0:v",    "-c:v",        "mpeg2video", "-pix_fmt", "yuv422p", "-g",
              "1",        "-flags", "+ildct+ilme", "-top",       "1",        "-b:v",    "50M",
              "-minrate", "50M",    "-maxrate",    "50M",        "-bufsize", "2000000", "-rc_init_occupancy",
              "2000000",  "-f",     "mxf_d10"},
             "720x608",
             coding("MPEG-2 (D-10)")},
            {"avc.mxf",
             {"-map", "0:v", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mxf"},
             "320x240",
             coding("AVC (H.264)")},
            {"j2k.mxf",
             {"-map", "0:v", "-c:v", "jpeg2000", "-pix_fmt", "yuv422p", "-f", "mxf"},
             "320x240",
             coding("JPEG 2000")},
            {"dv.mxf",
             {"-map", "0:v", "-map", "1:a", "-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
              "-f", "mxf"},
             "720x576",
             coding("DV")},
        };
        for (const Foreign& f : foreign) {
            kbtest::makeClip(dir / f.name, f.args, 0.2, f.size);
            for (const char* mode : {"verify", "copy"})
                cases.push_back({{mode, f.name, "--output", std::string(mode) + ".out"},
                                 "Clip container '" + (dir / f.name).string() +
                                     "' not readable. MxfReader: failed to open " + (dir / f.name).string() +
                                     " for reading: " + f.reason + "\n"});
        }
    }
    // A clip cut short inside its header metadata.
    const std::string bytes = kbtest::readFile(source);
    kbtest::writeFile(dir / "cut.mxf", bytes.substr(0, 20000));
    for (const char* mode : {"verify", "copy"})
        cases.push_back(
            {{mode, "cut.mxf", "--output", std::string(mode) + ".out"},
             "Clip container '" + (dir / "cut.mxf").string() + "' not readable. MxfReader: failed to open " +
                 (dir / "cut.mxf").string() +
                 " for reading: the file ends at byte 20000, inside its header metadata (which runs to "
                 "byte "});
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(expected), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find(".partial-"), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("The text is not JSON"), std::string::npos) << outcome.output;
        // A failure of the output is not followed by a hint to check the inputs.
        EXPECT_EQ(outcome.output.find("Please check the '--input'"), std::string::npos) << outcome.output;
        // Where the reader says why it refuses a clip, the MXF library's lines of what it missed on the way
        // (which can speak of another cause) are not shown beside it.
        if (expected.find(" for reading: ") != std::string::npos) {
            EXPECT_EQ(outcome.output.find("MXF Lib error"), std::string::npos) << outcome.output;
        }
    }
    if (root)
        kbtest::runProgram({"chattr", "-i", (dir / "locked").string()});
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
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

// Each input or file that is not read says why, in a sentence naming the path as the user gave it or as
// it was found: a clip saved under a card-recovery tool's name, a file in a folder that may not be searched,
// a job file that is no JSON (none of its bytes shown raw), pictures of a coding no source reads.
TEST_F(QorCmdSafetyEndToEndTest, EveryInputNotReadSaysWhy) {
    const fs::path source = clip("A001.mxf", {"--frames", "2"});
    const std::string clipBytes = kbtest::readFile(source);
    for (const char* name : {"clip", "clip.bin", "clip.mxf.part"})
        kbtest::writeFile(dir / name, clipBytes);
    kbtest::writeFile(dir / "notes.txt", "notes");
    kbtest::writeFile(dir / "job.json", "jobs: []");
    kbtest::writeFile(dir / "utf16.json", std::string("\xFF\xFE{\0}\0", 6));
    fs::create_directories(dir / "locked/sub");
    fs::copy_file(source, dir / "locked/sub/A001.mxf");
    const auto recovered = [&](const std::string& name) {
        const std::string path = (dir / name).string();
        return "SKIPPING \"" + path + "\": Failed to create a clip source for " + path +
               ": file type not supported; it holds an MXF clip, but MXF clips are read from files named "
               "*.mxf: "
               "give it such a name (or a link with one) to read it";
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> said;
        bool permissionsApply = false;
    };
    std::vector<Case> cases{
        {{"copy", "clip", "--output", "c1"}, 1, {recovered("clip")}},
        {{"verify", "clip.bin"}, 1, {recovered("clip.bin")}},
        {{"copy", "clip.mxf.part", "--output", "c2"}, 1, {recovered("clip.mxf.part")}},
        // Named beside a clip that is read: the clip is copied, and the run still fails for the other.
        {{"copy", source.string(), "clip.bin", "--output", "c3"},
         1,
         {"copying " + source.string(), "Exiting with error code 1, because:\n" + recovered("clip.bin")}},
        {{"export", "notes.txt", "--output", "e1"},
         1,
         {"SKIPPING \"" + (dir / "notes.txt").string() + "\": Failed to create a clip source for " +
          (dir / "notes.txt").string() + ": file type not supported\n"}},
        {{"copy", "locked/sub/A001.mxf", "--output", "c4"},
         1,
         {"Could not read the input \"locked/sub/A001.mxf\": Permission denied"},
         true},
        {{"--cli", "job.json"},
         1,
         {"The job file \"job.json\" is not a valid job file: The text is not JSON: parse error at line 1"}},
        {{"--cli", "utf16.json"},
         1,
         {"The job file \"utf16.json\" is not a valid job file: The text is not JSON:",
          "last read: '\\xFF'"}},
        {{"--help"},
         0,
         {"'mxf-recovery'", "'trim' and 'mxf-recovery': 'copy' under the names of two of its uses"}},
    };
    if (kbtest::haveTool("ffmpeg")) {
        // MPEG-2 long-GOP pictures open as MXF and are refused when read.
        kbtest::makeClip(dir / "mpeg2.mxf", {"-c:v", "mpeg2video", "-pix_fmt", "yuv420p", "-an", "-f", "mxf"},
                         0.2, "720x576");
        for (const char* mode : {"copy", "export"})
            cases.push_back(
                {{mode, "mpeg2.mxf", "--output", std::string(mode) + "-mpeg2"},
                 1,
                 {"Invalid video codec. Supported are ZORVRAW, ZORVRAW HDE, ZORVCORE and ProRes; the "
                  "pictures of " +
                  (dir / "mpeg2.mxf").string() + " are MPEG-2."}});
    }
    fs::permissions(dir / "locked", fs::perms::none);
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& arg : c.args)
            command += (command.empty() ? "" : " ") + arg;
        SCOPED_TRACE(command);
        Outcome outcome;
        outcome.status = kbtest::runQorCmd(c.args, &outcome.output, {dir.path(), {}, c.permissionsApply});
        EXPECT_EQ(outcome.status, c.status) << outcome.output;
        for (const std::string& text : c.said)
            EXPECT_NE(outcome.output.find(text), std::string::npos) << text << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.find("Couldn't configure anything"), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("No such file"), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find_first_of("\xFF\xFE"), std::string::npos) << outcome.output;
    }
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_EQ(run({"verify", source.string(), (dir / "c3/A001.mxf").string()}).status, 0);
    EXPECT_FALSE(fs::exists(dir / "c3/clip.bin"));
}

// The log writes into, rotates and deletes logs only, and a log path naming the run's input, output or
// report, however spelled, refuses the run: a clip given as its own log path stays as it was, and so do
// the files at the names the log would rotate to. A log of earlier runs is appended to.
TEST_F(QorCmdSafetyEndToEndTest, TheLogTouchesNoFileButLogs) {
    // Larger than a log file may grow, so a log would rotate it away at its first line.
    const fs::path clipFile = clip("a.mxf", {"--frames", "5", "--width", "640", "--height", "400"});
    ASSERT_GT(fs::file_size(clipFile), 10u << 20);
    const std::string clipBytes = kbtest::readFile(clipFile);
    kbtest::writeFile(dir / "a.2.mxf", "the user's a.2");
    kbtest::writeFile(dir / "a.3.mxf", "the user's a.3");
    fs::create_hard_link(clipFile, dir / "hard.mxf");
    fs::create_symlink("a.mxf", dir / "soft.mxf");
    fs::create_directory(dir / "sub");
    const std::string input = "the input \"" + clipFile.string() + "\" of this run; the run is refused.";
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"verify", "--input", "a.mxf", "--logpath", "a.mxf"}, "The log path \"a.mxf\" names " + input},
        {{"verify", "a.mxf", "--logpath", "./sub/../a.mxf"},
         "The log path \"./sub/../a.mxf\" names " + input},
        {{"copy", "a.mxf", "--output", "c1", "--logpath", "hard.mxf"},
         "The log path \"hard.mxf\" names " + input},
        {{"export", "soft.mxf", "--output", "e1.json", "--logpath", "a.mxf"},
         "The log path \"a.mxf\" names the input \"" + clipFile.string() + "\""},
        {{"copy", "a.mxf", "--output", "copy.mxf", "--logpath", "./copy.mxf"},
         "The log path \"./copy.mxf\" names the output \"" + (dir / "copy.mxf").string() +
             "\" of this run; the run is refused."},
        {{"verify", "a.mxf", "--output", "report.json", "--logpath", "report.json"},
         "The log path \"report.json\" names the verify report \"report.json\" of this run; the run is "
         "refused."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(c.said), std::string::npos) << outcome.output;
    }
    EXPECT_EQ(kbtest::readFile(clipFile), clipBytes);
    EXPECT_TRUE(fs::is_symlink(dir / "soft.mxf"));
    EXPECT_FALSE(fs::exists(dir / "a.1.mxf"));
    EXPECT_EQ(kbtest::readFile(dir / "a.2.mxf"), "the user's a.2");
    EXPECT_EQ(kbtest::readFile(dir / "a.3.mxf"), "the user's a.3");
    for (const char* output : {"c1", "e1.json"})
        EXPECT_FALSE(fs::exists(dir / output)) << output;
    // A refused log path is never made: neither the output nor the report it names is there.
    for (const char* log : {"copy.mxf", "report.json"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / log))) << log;

    // A user's file as the log of a run that reads something else: left as it is, the run goes on.
    kbtest::writeFile(dir / "notes.txt", "the user's notes\n");
    const Outcome notes = run({"verify", "a.mxf", "--logpath", "notes.txt"});
    EXPECT_EQ(notes.status, 0) << notes.output;
    EXPECT_NE(
        notes.output.find("Could not create logfile 'notes.txt': it is not a log of qor-cmd; the file is "
                          "left as it is. Continuing without logging to file."),
        std::string::npos)
        << notes.output;
    EXPECT_EQ(kbtest::readFile(dir / "notes.txt"), "the user's notes\n");

    // A log of ours is appended to run after run.
    for (int runs = 1; runs <= 2; ++runs) {
        ASSERT_EQ(run({"verify", "a.mxf", "--logpath", "qor.log"}).status, 0);
        const std::string log = kbtest::readFile(dir / "qor.log");
        std::size_t verified = 0;
        for (auto at = log.find("verifying video data checksums"); at != std::string::npos;
             at = log.find("verifying video data checksums", at + 1))
            ++verified;
        EXPECT_EQ(verified, static_cast<std::size_t>(runs)) << log;
    }
}

// A log path that names the run's output or report is refused before anything is written there: no file is
// made for the refusal, and a log of an earlier run at that name keeps its bytes. A log path the first job
// of a job file writes stays that run's log when a later job names it as its output; the refusal is
// logged there and nothing is written over it.
TEST_F(QorCmdSafetyEndToEndTest, ARefusedLogPathIsNeverMadeOrWritten) {
    const fs::path source = clip("A001.mxf", {"--frames", "3", "--channels", "2"});
    const std::string earlier = "[2024-05-01 10:00:00.000] [default] [info] an earlier run\n";
    kbtest::writeFile(dir / "old.mxf", earlier);
    const struct {
        std::vector<std::string> args;
        std::string refused; // the log path, which must hold what it held before
        std::string before;  // empty: nothing was there
    } cases[] = {
        {{"copy", "A001.mxf", "--output", "o.mxf", "--logpath", "o.mxf"}, "o.mxf", ""},
        {{"trim", "A001.mxf", "--start", "1", "--output", "t/A001.mxf", "--logpath", "t/A001.mxf"},
         "t/A001.mxf",
         ""},
        {{"verify", "A001.mxf", "--output", "r.json", "--logpath", "r.json"}, "r.json", ""},
        {{"copy", "A001.mxf", "--output", "old.mxf", "--logpath", "old.mxf"}, "old.mxf", earlier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find("The log path \"" + c.refused + "\" names the "), std::string::npos)
            << outcome.output;
        if (c.before.empty())
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.refused)));
        else
            EXPECT_EQ(kbtest::readFile(dir / c.refused), c.before);
    }
    EXPECT_FALSE(fs::exists(dir / "t"));
    // A link someone left, to where the output goes: the log would be made through it.
    fs::create_symlink("linked.mxf", dir / "link.log");
    const Outcome linked = run({"copy", "A001.mxf", "--output", "linked.mxf", "--logpath", "link.log"});
    EXPECT_EQ(linked.status, 1) << linked.output;
    EXPECT_NE(linked.output.find("The log path \"link.log\" names the output"), std::string::npos)
        << linked.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "linked.mxf")));
    EXPECT_TRUE(fs::is_symlink(dir / "link.log"));

    kbtest::writeFile(dir / "jobs.json", R"({"jobs": [
        {"mode": "copy", "input": [")" + source.string() +
                                             R"("], "output": "first.mxf"},
        {"mode": "copy", "input": [")" + source.string() +
                                             R"("], "output": "run.mxf"}]})");
    const Outcome jobs = run({"--cli", "jobs.json", "--logpath", "run.mxf"});
    EXPECT_EQ(jobs.status, 1) << jobs.output;
    const std::string log = kbtest::readFile(dir / "run.mxf");
    EXPECT_EQ(log.rfind("[", 0), 0u) << log.substr(0, 200);
    EXPECT_NE(log.find("copying " + source.string() + " to " + (dir / "first.mxf").string()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The log path \"run.mxf\" names the output"), std::string::npos) << log;
    std::string streams;
    ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                                  "csv=p=0", (dir / "first.mxf").string()},
                                 &streams),
              0);
    EXPECT_EQ(streams, "video\naudio\naudio\ndata\n");

    // A log path of its own is written as the run goes.
    ASSERT_EQ(run({"copy", "A001.mxf", "--output", "o.mxf", "--logpath", "own.log"}).status, 0);
    EXPECT_NE(kbtest::readFile(dir / "own.log").find("copying " + source.string()), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "o.mxf"));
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
