// Unbuffered binary file writing over a POSIX file descriptor.
#include "Output/FileWriter.h"

#include "Utils/SystemErrorText.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace QorLib::Output {

struct FileWriter::Impl {
    std::string path;
    int fd = -1;
    bool good = true;
    // Taken when a call fails, so that lastError names that failure.
    int error = 0;

    void setGood(bool ok) {
        if (!ok)
            error = errno;
        good = ok;
    }
};

FileWriter::FileWriter() : m_impl(std::make_unique<Impl>()) {}

FileWriter::FileWriter(std::string_view path) : FileWriter() {
    open(path);
}

FileWriter::FileWriter(FileWriter&& other) noexcept = default;

FileWriter::~FileWriter() {
    if (m_impl)
        close();
}

FileWriter& FileWriter::open(std::string_view path) {
    if (m_impl->fd >= 0)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "FileWriter is already open with '" << m_impl->path << "'.");
    m_impl->path = std::string(path);
    m_impl->fd = ::open(m_impl->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    m_impl->setGood(m_impl->fd >= 0);
    return *this;
}

void FileWriter::close() {
    m_impl->good = true;
    if (m_impl->fd >= 0) {
        m_impl->setGood(::close(m_impl->fd) == 0);
        m_impl->fd = -1;
    }
}

bool FileWriter::good() const {
    return m_impl->good;
}
bool FileWriter::isOpen() const {
    return m_impl->fd >= 0;
}
std::string_view FileWriter::filepath() const {
    return m_impl->path;
}

std::int64_t FileWriter::tellp() const {
    if (m_impl->fd < 0)
        return -1;
    const off_t pos = ::lseek(m_impl->fd, 0, SEEK_CUR);
    m_impl->setGood(pos >= 0);
    return pos;
}

FileWriter& FileWriter::seekp(std::int64_t offset, SeekDir origin) {
    if (m_impl->fd < 0)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Can't seekp, file not open. " << lastError().msg());
    m_impl->setGood(::lseek(m_impl->fd, offset, origin == SeekDir::Begin ? SEEK_SET : SEEK_END) >= 0);
    return *this;
}

FileWriter& FileWriter::seekp(std::int64_t offset) {
    return seekp(offset, SeekDir::Begin);
}

FileWriter& FileWriter::write(span<const char> data) {
    if (m_impl->fd < 0)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Can't write, file not open. " << lastError().msg());
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_impl->fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_impl->setGood(false);
            return *this;
        }
        done += static_cast<std::size_t>(n);
    }
    m_impl->good = true;
    return *this;
}

Result FileWriter::lastError() const {
    if (m_impl->good)
        return {};
    return Result(ErrorCode::FILE_IO_ERROR,
                  "FileWriter '" + m_impl->path + "': " + systemErrorText(m_impl->error), __FILE__, __LINE__);
}

} // namespace QorLib::Output
