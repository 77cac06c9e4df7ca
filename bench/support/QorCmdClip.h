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
// Every byte is written out, as a camera writes its clips: our own writer leaves the partitions' zero fills
// to the file system to allocate, and ext4 hands such unwritten ranges to a reader more slowly than cached
// pages, which would slow `cat` on the peer's side and flatter the ratios.
inline bool makeRawClip(const std::string& path, int frames) {
    const std::string made = path + ".made";
    if (run({KB_MAKE_MXF_CLIP, made, "--width", "4096", "--height", "2160", "--frames",
             std::to_string(frames)}) != 0)
        return false;
    std::FILE* in = std::fopen(made.c_str(), "rb");
    std::FILE* out = in ? std::fopen(path.c_str(), "wb") : nullptr;
    bool ok = in && out;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (ok) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0) {
            ok = !std::ferror(in);
            break;
        }
        ok = std::fwrite(buffer.data(), 1, n, out) == n;
    }
    if (out)
        ok = std::fclose(out) == 0 && ok;
    if (in)
        std::fclose(in);
    std::remove(made.c_str());
    return ok;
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
