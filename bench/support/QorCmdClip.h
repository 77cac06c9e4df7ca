// Shared by the qor-cmd benchmarks: a large raw camera clip made by the fixture tool in a temporary folder
// that is removed again, and qor-cmd runs that log into that folder.
#pragma once

#include "support/RunProcess.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace kbbench {

// A folder of its own under the temporary directory; removed with everything in it on destruction, so
// that gigabytes of clips do not outlive a run that fails halfway.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// 4096 x 2160 raw 12-bit frames of 13.3 MB with their stored checksums: `frames` of them, 160 for about 2 GB.
inline bool makeRawClip(const std::string& path, int frames) {
    return run({KB_MAKE_MXF_CLIP, path, "--width", "4096", "--height", "2160", "--frames",
                std::to_string(frames)}) == 0;
}

// qor-cmd with `args`, its log kept in `folder` rather than the working directory.
inline std::vector<std::string> qorCmd(const ScratchFolder& folder, std::vector<std::string> args) {
    args.insert(args.begin(), KB_QOR_CMD);
    args.insert(args.end(), {"--logpath", folder.file("qor.log")});
    return args;
}

inline double fileBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0.0 : static_cast<double>(size);
}

} // namespace kbbench
