// A run of bytes inside an open file: how a source names stored bytes that can move from file to file
// without passing through the caller's memory.
#pragma once

#include <cstdint>

namespace QorLib {

// The descriptor stays owned by whoever handed out the range and is valid as long as that object lives.
struct FileRange {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

} // namespace QorLib
