// qor-cmd as its end-to-end tests run it: the built program, in a folder of the test's, without a log
// file; the camera MXF clips of the fixture tool it runs on, and where their content packages start.
#pragma once

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kbtest {

// How a run is made.
struct QorCmdRun {
    // The working folder; empty for the test program's own.
    std::filesystem::path folder;
    // A file size limit in KiB, empty for none: writes past it fail with EFBIG, as on a full disk.
    std::string fileSizeLimitKb;
};

// The built program.
inline std::filesystem::path qorCmdPath() {
    return buildDir() / "libexec/kestrelbay/qor-cmd";
}

// Runs qor-cmd with `args` ("--logpath ''" added, so no log file is written, unless there are no
// arguments); its exit status, and its standard output in `output` when given.
inline int runQorCmd(const std::vector<std::string>& args, std::string* output = nullptr,
                     const QorCmdRun& how = {}) {
    std::vector<std::string> argv;
    if (!how.folder.empty())
        argv = {"env", "-C", how.folder.string()};
    if (!how.fileSizeLimitKb.empty()) {
        // A full disk without mounting one: the signal that would kill the writer is ignored (an ignored
        // signal stays ignored across exec).
        argv.insert(argv.end(), {"bash", "-c",
                                 "trap '' XFSZ; ulimit -f " + how.fileSizeLimitKb + "; exec \"$@\"", "bash"});
    }
    argv.push_back(qorCmdPath().string());
    argv.insert(argv.end(), args.begin(), args.end());
    if (!args.empty())
        argv.insert(argv.end(), {"--logpath", ""});
    return runProgram(argv, output);
}

// A camera MXF clip made by the fixture tool at `path` (its folder made first), with the tool's options.
inline std::filesystem::path makeMxfClip(const std::filesystem::path& path,
                                         const std::vector<std::string>& options) {
    std::filesystem::create_directories(path.parent_path());
    std::vector<std::string> argv{(buildDir() / "tests/kb_make_mxf_clip").string(), path.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    EXPECT_EQ(runProgram(argv), 0) << path;
    return path;
}

// Where the clip's content packages start: at each key of the system item's metadata pack.
inline std::vector<std::uint64_t> packageStarts(const std::filesystem::path& path) {
    static const std::string kSystemPack("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x03\x01\x04\x01\x01\x00",
                                         16);
    const std::string bytes = readFile(path);
    std::vector<std::uint64_t> starts;
    for (auto at = bytes.find(kSystemPack); at != std::string::npos; at = bytes.find(kSystemPack, at + 1))
        starts.push_back(at);
    return starts;
}

} // namespace kbtest
