// Temporary folders and small file helpers for tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kbtest {

// A fresh folder under the system temporary folder, removed with everything in it
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes `content` to `path` (creating parent folders) and returns the path.
std::filesystem::path writeFile(const std::filesystem::path& path, std::string_view content);

// Writes a shell script and makes it executable; for fake tools.
std::filesystem::path writeScript(const std::filesystem::path& path, std::string_view body);

// Whole file as bytes.
std::string readFile(const std::filesystem::path& path);

} // namespace kbtest
