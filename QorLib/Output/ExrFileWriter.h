// The in-memory, seekable stream an EXR frame file is assembled in before one disk write.
#pragma once

#include "Output/FileWriter.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <OpenEXR/ImfIO.h>

namespace QorLib::Output {

class ExrFileWriter {
public:
    static constexpr std::uint64_t kInitialBufferSize = 50'331'648; // 48 MiB

    ExrFileWriter();

    // Only resets the stream; the file is created when the frame is complete (writeFile).
    void open(std::string_view path);
    // Grows the buffer to twice what it needs when a write runs past its end.
    void write(const char* data, std::int32_t n);
    // Bytes 0 to size - 1 to the file in one write; FILE_IO_ERROR when it cannot be created, written
    // or closed (a partial file is removed).
    void writeFile();

    std::uint64_t position = 0;
    std::uint64_t size = 0;

    const char* data() const { return m_buffer.get(); }
    std::uint64_t capacity() const { return m_capacity; }

private:
    // Zeroed memory from calloc: large blocks come as untouched zero pages, so a writer that never
    // writes a large frame never pays for the whole buffer.
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    void grow(std::uint64_t capacity);

    std::unique_ptr<char, Free> m_buffer;
    std::uint64_t m_capacity = 0;
    std::string m_path;
    FileWriter m_file;
};

// OpenEXR's output stream over an ExrFileWriter; owns nothing.
class ExrFileOstream : public Imf::OStream {
public:
    ExrFileOstream(const char* fileName, ExrFileWriter& writer) : Imf::OStream(fileName), m_writer(writer) {}
    void write(const char c[], int n) override { m_writer.write(c, n); }
    std::uint64_t tellp() override { return m_writer.position; }
    void seekp(std::uint64_t pos) override { m_writer.position = pos; }

private:
    ExrFileWriter& m_writer;
};

} // namespace QorLib::Output
