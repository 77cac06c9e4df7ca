// The in-memory EXR frame stream and its single disk write.
#include "Output/ExrFileWriter.h"

#include "Output/WriteCheck.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

namespace QorLib::Output {

// Collects a frame file in memory, where the encoder can seek back and patch it, then puts it on
// disk in one go. The order is open(), any mix of writes and moves of position, then writeFile().
// The buffer outlives each frame and only grows.
ExrFileWriter::ExrFileWriter() {
    grow(kInitialBufferSize);
}

void ExrFileWriter::grow(std::uint64_t capacity) {
    std::unique_ptr<char, Free> bigger(
        static_cast<char*>(std::calloc(static_cast<std::size_t>(capacity), 1)));
    if (!bigger)
        throw std::bad_alloc();
    if (m_buffer)
        std::memcpy(bigger.get(), m_buffer.get(), static_cast<std::size_t>(m_capacity));
    m_buffer = std::move(bigger);
    m_capacity = capacity;
}

void ExrFileWriter::open(std::string_view path) {
    m_path = std::string(path);
    position = 0;
    size = 0;
}

void ExrFileWriter::write(const char* data, std::int32_t n) {
    if (n <= 0)
        return;
    const std::uint64_t end = position + static_cast<std::uint64_t>(n);
    // Doubling keeps regrowth rare: a write ending at byte 60,000,000 exceeds the initial
    // 50,331,648 and gives a capacity of 120,000,000.
    if (m_capacity < end)
        grow(2 * end);
    std::memcpy(m_buffer.get() + position, data, static_cast<std::size_t>(n));
    position = end;
    // Rewriting earlier bytes must not shorten the file: with size 1000, 80 bytes written at 300
    // leave size at 1000.
    size = std::max(size, position);
}

void ExrFileWriter::writeFile() {
    m_file.open(m_path);
    if (!m_file.isOpen())
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "Failed to open file: " << m_file.lastError().msg());
    m_file.write({m_buffer.get(), static_cast<std::size_t>(size)});
    Result failure = m_file.lastError();
    m_file.close();
    if (failure)
        failure = m_file.lastError();
    // A Result tests true on success, so this branch is the failed one, despite the variable's
    // name.
    if (!failure) {
        // A frame that did not reach the disk whole must not be left looking like a good one.
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
        throw ErrorValue(failure);
    }
}

} // namespace QorLib::Output
