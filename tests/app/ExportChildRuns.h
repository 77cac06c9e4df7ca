// Runs of the export stand-in (tests/app/fixtures/ExportChild.cpp) and of the program for the export
// end-to-end tests: started, halted at a step, resumed, killed; the stand-in's shoot and the report
// folder an earlier export left, and what a folder holds once a staged set stands in it. Needs
// EXPORT_CHILD, the stand-in's path.
#pragma once

#include "Services/Reports/ReportValueLines.h"

#include "FileSizeLimit.h"
#include "ReportFixtures.h"
#include "TempDir.h"

#include <QColor>
#include <QImage>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace kbtest::exportchild {

namespace fs = std::filesystem;

// A run of the stand-in: how it ended, the steps it printed, the message of a failed export and the
// notices it was given. One still halted is killed when the run is dropped.
struct ChildRun {
    pid_t pid = -1;
    int status = 0;
    std::vector<std::string> steps;
    std::string failure;
    std::vector<std::string> notices;
    fs::path output; // where it prints

    ChildRun() = default;
    ChildRun(ChildRun&& other) noexcept
        : pid(std::exchange(other.pid, -1)), status(other.status), steps(std::move(other.steps)),
          failure(std::move(other.failure)), notices(std::move(other.notices)),
          output(std::move(other.output)) {}
    ChildRun& operator=(ChildRun&&) = delete;
    ~ChildRun() {
        if (pid > 0 && halted())
            kill();
    }

    bool killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
    bool halted() const { return WIFSTOPPED(status); }
    bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    // Ends a halted run where it stands.
    void kill() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // Waits until the run ends or halts itself, and reads what it printed.
    void wait() {
        ::waitpid(pid, &status, WUNTRACED);
        read();
    }
    void read() {
        steps.clear();
        notices.clear();
        std::istringstream lines(kbtest::readFile(output));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("failed: "))
                failure = line.substr(8);
            else if (line.starts_with("notice: "))
                notices.push_back(line.substr(8));
            else
                steps.push_back(line);
    }
    // Lets a halted run go on.
    void resume() {
        ::kill(pid, SIGCONT);
        wait();
    }
    // Waits until the run printed `step`, or ended or halted without; true when it printed it.
    bool reaches(const std::string& step) {
        for (int i = 0; i < 6000; ++i) {
            read();
            if (std::find(steps.begin(), steps.end(), step) != steps.end())
                return true;
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid) {
                read();
                return std::find(steps.begin(), steps.end(), step) != steps.end();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

// Starts `program` with SIGXFSZ at its default disposition, whatever this process does with it, and
// with a file-size limit of `fileSizeLimit` bytes when given; its standard output goes to `output`,
// and with `errorsToo` its standard error as well.
inline pid_t spawn(const std::vector<std::string>& argv, const fs::path& output,
                   std::optional<rlim_t> fileSizeLimit = std::nullopt, bool errorsToo = false) {
    std::vector<char*> args;
    for (const std::string& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (errorsToo)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own: a run that halts itself is not sent SIGHUP when the group it would otherwise
    // share with this test is left without a parent outside it (ctest's or a shell's own process ending).
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    {
        std::optional<kbtest::FileSizeLimit> limit;
        if (fileSizeLimit)
            limit.emplace(*fileSizeLimit);
        EXPECT_EQ(::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ), 0) << argv[0];
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Starts the stand-in and returns at once: wait() or reaches() follow it.
inline ChildRun startChild(const std::vector<std::string>& arguments, const fs::path& output,
                           std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    std::vector<std::string> argv{EXPORT_CHILD};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildRun run;
    run.output = output;
    run.pid = spawn(argv, output, fileSizeLimit);
    return run;
}

// Runs the stand-in to its end, or until it halted itself.
inline ChildRun runChild(const std::vector<std::string>& arguments, const fs::path& output,
                         std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    ChildRun run = startChild(arguments, output, fileSizeLimit);
    run.wait();
    return run;
}

// The stand-in's shoot: three stills for each of three clips, and a logo.
inline fs::path shootStills(const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) {
            QImage still(96, 54, QImage::Format_RGB32);
            still.fill(QColor::fromHsv((i * 3 + k) * 37 % 360, 200, 200));
            const std::string name = "A001C00" + std::to_string(i) + "-" + std::to_string(k) + ".jpg";
            EXPECT_TRUE(still.save(QString::fromStdString((folder / name).string()), "jpeg"));
        }
    QImage logo(32, 32, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    EXPECT_TRUE(logo.save(QString::fromStdString((folder / "logo.png").string())));
    return folder;
}

// The earlier shoot's report and contact sheet in <destination>/Shoot, and what the user added: notes
// and a folder of their own among the stills, a file beside the reports. Returns the report folder.
inline fs::path earlierSet(const fs::path& destination, const fs::path& stills, const fs::path& scratch) {
    for (const char* kind : {"report", "sheet"})
        EXPECT_TRUE(runChild({kind, destination.string(), stills.string(), "earlier"}, scratch / "out.txt")
                        .exitedWith(0));
    const fs::path folder = destination / "Shoot";
    kbtest::writeFile(folder / "stills" / "notes.txt", "the DIT's");
    kbtest::writeFile(folder / "stills" / "mine" / "a.txt", "a");
    kbtest::writeFile(folder / "readme.txt", "kept");
    return folder;
}

using Snapshot = std::map<std::string, std::string>;

// The report folder once the set staged in `set` stands: its files in place of their namesakes, and
// in the stills folder the set's stills beside what the user put there.
inline Snapshot withSetInPlace(Snapshot folder, const fs::path& set) {
    std::erase_if(folder, [](const auto& entry) {
        const fs::path name(entry.first);
        return std::distance(name.begin(), name.end()) == 2 && *name.begin() == "stills" &&
               kb::ReportLines::isReportStillName(name.filename());
    });
    for (const auto& [name, bytes] : kbtest::folderSnapshot(set))
        folder[name] = bytes;
    return folder;
}

// The staging folder in `folder` named for process `pid`; empty when there is none.
inline fs::path stagingOf(const fs::path& folder, pid_t pid) {
    for (const std::string& name : kbtest::folderNames(folder))
        if (name.starts_with(".export.part-") &&
            name.find("-" + std::to_string(pid) + "-") != std::string::npos)
            return folder / name;
    return {};
}

// The folder's snapshot without the folders a recovery put aside ("Kestrelbay unfinished export ...").
inline Snapshot withoutAside(const fs::path& folder) {
    Snapshot out = kbtest::folderSnapshot(folder);
    std::erase_if(out,
                  [](const auto& entry) { return entry.first.starts_with("Kestrelbay unfinished export "); });
    return out;
}

// The names whose bytes differ between two snapshots, or that only one of them has: a failure's
// message that says where, instead of both snapshots whole.
inline std::vector<std::string> differences(const Snapshot& found, const Snapshot& expected) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : found)
        if (const auto other = expected.find(name); other == expected.end() || other->second != bytes)
            out.push_back(other == expected.end() ? name + " (not expected)" : name + " (other bytes)");
    for (const auto& [name, bytes] : expected)
        if (!found.count(name))
            out.push_back(name + " (missing)");
    return out;
}

// Polls `done` for up to a minute.
inline bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1200 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

} // namespace kbtest::exportchild
