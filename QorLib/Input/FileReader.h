// Unbuffered binary file reading with a stream-like state (good, end of file, failed).
#pragma once

#include "Result.h"
#include "Span.h"
#include "Utils/SeekDir.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace QorLib::Input {

// Opening never throws: the caller checks lastError (or operator bool). Reading or seeking a reader
// that is not open throws INVALID_STATE. A short read is end of file, not failure.
class FileReader {
public:
    FileReader();
    explicit FileReader(std::string_view path);
    FileReader(FileReader&& other) noexcept;
    ~FileReader();

    FileReader& open(std::string_view path);
    void close();

    explicit operator bool() const;
    bool good() const;
    bool eof() const;
    bool isOpen() const;
    std::string_view filepath() const;
    // Measured at open.
    std::uint64_t size() const;
    // The open file's descriptor (-1 when closed), for reads at an offset that leave the position alone.
    int descriptor() const;

    std::int64_t tellg() const;
    FileReader& seekg(std::int64_t offset, SeekDir origin);
    FileReader& seekg(std::int64_t offset);
    FileReader& read(span<char> buffer);
    std::uint64_t gcount() const;

    // FILE_IO_ERROR "FileReader '<path>': <system text>" after a failed call, else success.
    Result lastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Input
