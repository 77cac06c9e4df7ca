// Unbuffered binary file writing with a good flag and the system's error text.
#pragma once

#include "FileRange.h"
#include "Result.h"
#include "Span.h"
#include "Utils/SeekDir.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace QorLib::Output {

// Opening creates or truncates (mode 0644) and never throws: the caller checks good or lastError.
// Writing or seeking a writer that is not open throws INVALID_STATE.
class FileWriter {
public:
    FileWriter();
    explicit FileWriter(std::string_view path);
    FileWriter(FileWriter&& other) noexcept;
    ~FileWriter();

    FileWriter& open(std::string_view path);
    void close();

    bool good() const;
    bool isOpen() const;
    std::string_view filepath() const;

    std::int64_t tellp() const;
    FileWriter& seekp(std::int64_t offset, SeekDir origin);
    FileWriter& seekp(std::int64_t offset);
    FileWriter& write(span<const char> data);
    // The parts one after the other at the current position, in as few system calls as the system allows:
    // no part is copied into a buffer of ours first.
    FileWriter& writeParts(span<const span<const char>> parts);
    // The range's bytes written at the current position. The kernel copies them file to file
    // (copy_file_range) where both files allow it; where it cannot (another file system, a file system
    // without the call) they go through a buffer of ours. A source that ends before the range does fails
    // the call: what was copied stays, the writer is not good and lastError says so.
    FileWriter& copyRange(const FileRange& range);
    // `count` zero bytes at the current position. Past the file's end the file system allocates them without
    // their being written (fallocate) where it can; anywhere else, or where it cannot, they are written.
    FileWriter& writeZeros(std::uint64_t count);

    // FILE_IO_ERROR "FileWriter '<path>': <system text>" after a failed call, else success.
    Result lastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Output
