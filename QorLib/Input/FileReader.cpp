// Unbuffered binary file reading over a POSIX file descriptor.
#include "Input/FileReader.h"

#include "Utils/SystemErrorText.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace QorLib::Input {

namespace {
// Reads a file through raw POSIX calls and turns their results into a three-way state that callers
// test afterwards. Opening measures the size and rewinds; reads and seeks then move the
// descriptor's single position, so their order matters. A successful call overwrites the state
// left by an earlier one, which means a failure has to be checked before the next operation.
enum class State : std::uint8_t { Good = 0, Eof = 1, Failed = 2 };
}

struct FileReader::Impl {
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t gcount = 0;
    int fd = -1;
    State state = State::Good;
    // The error number is taken when a call fails, not when lastError is asked: calls in between
    // would otherwise name the wrong error.
    int error = 0;

    void fail() {
        error = errno;
        state = State::Failed;
    }
};

FileReader::FileReader() : m_impl(std::make_unique<Impl>()) {}

FileReader::FileReader(std::string_view path) : FileReader() {
    open(path);
}

FileReader::FileReader(FileReader&& other) noexcept = default;

// A moved-from reader has no Impl, so closing it unconditionally would dereference null.
FileReader::~FileReader() {
    if (m_impl)
        close();
}

FileReader& FileReader::open(std::string_view path) {
    if (m_impl->fd >= 0)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "FileReader is already open with '" << m_impl->path << "'.");
    m_impl->path = std::string(path);
    m_impl->fd = ::open(m_impl->path.c_str(), O_RDONLY);
    if (m_impl->fd < 0) {
        m_impl->fail();
        return *this;
    }
    // The size is the offset of the end, so the position must go back to the start or the first
    // read would return nothing. A pipe cannot seek and ends up Failed here.
    const off_t end = ::lseek(m_impl->fd, 0, SEEK_END);
    if (end < 0) {
        m_impl->fail();
        return *this;
    }
    m_impl->size = static_cast<std::uint64_t>(end);
    if (::lseek(m_impl->fd, 0, SEEK_SET) < 0)
        m_impl->fail();
    else
        m_impl->state = State::Good;
    return *this;
}

void FileReader::close() {
    m_impl->size = 0;
    m_impl->state = State::Good;
    if (m_impl->fd >= 0) {
        if (::close(m_impl->fd) != 0)
            m_impl->fail();
        // Cleared even when close fails, since Linux has released the number by then and a second
        // close could hit an unrelated file.
        m_impl->fd = -1;
    }
}

// End of file still counts as true; only a failed call gives false.
FileReader::operator bool() const {
    return m_impl->state != State::Failed;
}
bool FileReader::good() const {
    return m_impl->state == State::Good;
}
bool FileReader::eof() const {
    return m_impl->state == State::Eof;
}
bool FileReader::isOpen() const {
    return m_impl->fd >= 0;
}
std::string_view FileReader::filepath() const {
    return m_impl->path;
}
std::uint64_t FileReader::size() const {
    return m_impl->size;
}
int FileReader::descriptor() const {
    return m_impl->fd;
}
std::uint64_t FileReader::gcount() const {
    return m_impl->gcount;
}

// Const, yet it rewrites the state: asking for the position after a short read clears Eof.
std::int64_t FileReader::tellg() const {
    if (m_impl->fd < 0)
        return -1;
    const off_t pos = ::lseek(m_impl->fd, 0, SEEK_CUR);
    if (pos < 0)
        m_impl->fail();
    else
        m_impl->state = State::Good;
    return pos;
}

FileReader& FileReader::seekg(std::int64_t offset, SeekDir origin) {
    if (m_impl->fd < 0)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Can't seekg, file not open. " << lastError().msg());
    if (::lseek(m_impl->fd, offset, origin == SeekDir::Begin ? SEEK_SET : SEEK_END) < 0)
        m_impl->fail();
    else
        m_impl->state = State::Good;
    return *this;
}

FileReader& FileReader::seekg(std::int64_t offset) {
    return seekg(offset, SeekDir::Begin);
}

FileReader& FileReader::read(span<char> buffer) {
    if (m_impl->fd < 0)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Can't read, file not open. " << lastError().msg());
    // One read(2) moves at most about 2 GiB on Linux; continue after a partial transfer so that a
    // whole-file read of a large file is not mistaken for end of file.
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(m_impl->fd, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes moved before the error are not reported, though the position may already have
            // advanced past them.
            m_impl->gcount = 0;
            m_impl->fail();
            return *this;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    m_impl->gcount = done;
    // With a 10-byte file and an 8-byte buffer, the first read gives gcount 8 and Good, the second
    // gcount 2 and Eof. A read ending exactly at the last byte stays Good; the next non-empty one
    // reports Eof.
    m_impl->state = done < buffer.size() ? State::Eof : State::Good;
    return *this;
}

Result FileReader::lastError() const {
    if (m_impl->state != State::Failed)
        return {};
    return Result(ErrorCode::FILE_IO_ERROR,
                  "FileReader '" + m_impl->path + "': " + systemErrorText(m_impl->error), __FILE__, __LINE__);
}

} // namespace QorLib::Input
