// A file's size, dates and identity, read in one statx request.
#pragma once

#include "Support/JsonCoding.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kb {

struct FileAttributes {
    std::int64_t size = 0;
    std::optional<TimePoint> created; // birth time; absent where the file system keeps none
    std::optional<TimePoint> modified;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Throws std::filesystem::filesystem_error when the request fails.
FileAttributes readFileAttributes(const std::filesystem::path& file);

} // namespace kb
