// qor-cmd as its end-to-end tests run it: the built program, in a folder of the test's, without a log
// file; the camera MXF clips of the fixture tool it runs on, and where their content packages start.
#pragma once

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace kbtest {

// How a run is made.
struct QorCmdRun {
    // The working folder; empty for the test program's own.
    std::filesystem::path folder;
    // A file size limit in KiB (ulimit -f), empty for none. The program starts with SIGXFSZ at its default
    // disposition, as from a shell, so a write past the limit ends it unless it handles that itself.
    std::string fileSizeLimitKb;
    // File permissions apply to the run even when the tests run as root: it runs without the capabilities
    // that pass them by.
    bool permissionsApply = false;
};

// The built program.
inline std::filesystem::path qorCmdPath() {
    return buildDir() / "libexec/kestrelbay/qor-cmd";
}

// Runs qor-cmd with `args` ("--logpath ''" added, so no log file is written, unless there are no
// arguments or they name a log path); its exit status, and its standard output in `output` when given.
inline int runQorCmd(const std::vector<std::string>& args, std::string* output = nullptr,
                     const QorCmdRun& how = {}) {
    std::vector<std::string> argv{"env"};
    if (!how.folder.empty())
        argv.insert(argv.end(), {"-C", how.folder.string()});
    if (!how.fileSizeLimitKb.empty())
        argv.insert(argv.end(), {"--default-signal=XFSZ", "prlimit",
                                 "--fsize=" + std::to_string(std::stoull(how.fileSizeLimitKb) * 1024), "--"});
    if (how.permissionsApply && ::geteuid() == 0)
        argv.insert(argv.end(), {"setpriv", "--bounding-set=-dac_override,-dac_read_search",
                                 "--inh-caps=-dac_override,-dac_read_search", "--"});
    argv.push_back(qorCmdPath().string());
    argv.insert(argv.end(), args.begin(), args.end());
    if (!args.empty() && std::find(args.begin(), args.end(), "--logpath") == args.end())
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
