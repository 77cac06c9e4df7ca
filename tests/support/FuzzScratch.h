// The scratch folder of a fuzz entry's process, where the bytes go for the readers that read by path.
// Header-only: the libFuzzer targets are built without the test support library.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kbtest {

// <temp>/<prefix><process id>, made at construction and removed with its contents at destruction; each
// family of entries keeps one in a function-local static, so it lasts until the process exits.
class FuzzScratch {
public:
    explicit FuzzScratch(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~FuzzScratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace kbtest
