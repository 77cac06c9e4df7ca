// Unbuffered binary file writing with a good flag and the system's error text.
#pragma once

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

    // FILE_IO_ERROR "FileWriter '<path>': <system text>" after a failed call, else success.
    Result lastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Output
