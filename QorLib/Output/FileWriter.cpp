// Unbuffered binary file writing over a POSIX file descriptor.
#include "Output/FileWriter.h"

#include "Utils/SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace QorLib::Output {

struct FileWriter::Impl {
    std::string path;
    int fd = -1;
    bool good = true;
    // Taken when a call fails, so that lastError names that failure.
    int error = 0;
    // A failure that is no system error (a copied range that ended early); empty otherwise.
    std::string failure;
    // Cleared once the kernel refused to copy between the files: the rest goes through `buffer`.
    bool kernelCopy = true;
    std::unique_ptr<char[]> buffer;
    // Zeros that writeZeros writes where the file system does not allocate them.
    std::unique_ptr<char[]> zeros;

    void setGood(bool ok) {
        if (!ok) {
            error = errno;
            failure.clear();
        }
        good = ok;
    }

    // Up to `count` bytes of `source` from `offset` written at the current position through our buffer:
    // the count copied, 0 at the source's end, -1 with errno on failure.
    ssize_t copyThroughBuffer(int source, off_t offset, std::size_t count);
};

namespace {

constexpr std::size_t kCopyBufferBytes = std::size_t{1} << 20;

// The kernel copies a run into the page cache in large pieces only from a large boundary of the destination
// on; a run that starts between two is copied up to the next one first. Copies of pictures that start a few
// bytes into a page take half again as long otherwise.
constexpr std::uint64_t kCopyAlignment = std::uint64_t{1} << 21;

// The errors with which copy_file_range says it cannot copy between these two files at all.
bool kernelCannotCopy(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// The errors with which fallocate says the file or its file system does not allocate space.
bool cannotAllocate(int error) {
    return error == EOPNOTSUPP || error == ENOSYS || error == ENODEV || error == EINVAL;
}

} // namespace

ssize_t FileWriter::Impl::copyThroughBuffer(int source, off_t offset, std::size_t count) {
    if (!buffer)
        buffer.reset(new char[kCopyBufferBytes]);
    ssize_t got = -1;
    do
        got = ::pread(source, buffer.get(), std::min(count, kCopyBufferBytes), offset);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got;
    std::size_t written = 0;
    while (written < static_cast<std::size_t>(got)) {
        const ssize_t n = ::write(fd, buffer.get() + written, static_cast<std::size_t>(got) - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    return got;
}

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

FileWriter& FileWriter::writeParts(span<const span<const char>> parts) {
    if (m_impl->fd < 0)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Can't write, file not open. " << lastError().msg());
    std::vector<iovec> vectors;
    vectors.reserve(parts.size());
    for (const auto& part : parts)
        if (!part.empty())
            vectors.push_back({const_cast<char*>(part.data()), part.size()});
    // A write may take fewer bytes than asked: the parts written are dropped, the one cut is advanced.
    std::size_t first = 0;
    while (first < vectors.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - first, IOV_MAX));
        ssize_t n = ::writev(m_impl->fd, vectors.data() + first, count);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                errno = ENOSPC; // nothing taken of what is left: the file can grow no further
            m_impl->setGood(false);
            return *this;
        }
        while (n > 0 && first < vectors.size()) {
            iovec& v = vectors[first];
            const std::size_t taken = std::min<std::size_t>(static_cast<std::size_t>(n), v.iov_len);
            v.iov_base = static_cast<char*>(v.iov_base) + taken;
            v.iov_len -= taken;
            n -= static_cast<ssize_t>(taken);
            if (v.iov_len == 0)
                ++first;
        }
    }
    m_impl->good = true;
    return *this;
}

FileWriter& FileWriter::copyRange(const FileRange& range) {
    if (m_impl->fd < 0)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Can't write, file not open. " << lastError().msg());
    off_t from = static_cast<off_t>(range.offset);
    std::uint64_t left = range.length;
    std::uint64_t toBoundary = 0;
    if (m_impl->kernelCopy && left > kCopyAlignment) {
        const off_t at = ::lseek(m_impl->fd, 0, SEEK_CUR);
        if (at >= 0)
            toBoundary = (kCopyAlignment - static_cast<std::uint64_t>(at) % kCopyAlignment) % kCopyAlignment;
    }
    while (left > 0) {
        // Bounded so that one call never asks for more than the system takes at once; a multiple of the
        // alignment, so that the calls after the first start on a boundary.
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30));
        ssize_t n = -1;
        if (m_impl->kernelCopy) {
            if (toBoundary != 0 && toBoundary < count)
                count = static_cast<std::size_t>(toBoundary);
            n = ::copy_file_range(range.fd, &from, m_impl->fd, nullptr, count, 0);
            if (n > 0)
                toBoundary -= std::min(toBoundary, static_cast<std::uint64_t>(n));
            if (n < 0 && kernelCannotCopy(errno)) {
                m_impl->kernelCopy = false;
                continue;
            }
        } else {
            n = m_impl->copyThroughBuffer(range.fd, from, count);
            if (n > 0)
                from += n;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_impl->setGood(false);
            return *this;
        }
        if (n == 0) {
            m_impl->good = false;
            m_impl->failure = "the source ended " + std::to_string(left) + " bytes short of the " +
                              std::to_string(range.length) + " bytes at " + std::to_string(range.offset) +
                              " to copy";
            return *this;
        }
        left -= static_cast<std::uint64_t>(n);
    }
    m_impl->good = true;
    return *this;
}

FileWriter& FileWriter::writeZeros(std::uint64_t count) {
    if (m_impl->fd < 0)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Can't write, file not open. " << lastError().msg());
    if (count == 0) {
        m_impl->good = true;
        return *this;
    }
    // Only past the end: allocating space that holds bytes already keeps those bytes.
    const off_t at = ::lseek(m_impl->fd, 0, SEEK_CUR);
    struct stat status {};
    if (at < 0 || ::fstat(m_impl->fd, &status) != 0) {
        m_impl->setGood(false);
        return *this;
    }
    if (at >= status.st_size) {
        int allocated = -1;
        do
            allocated = ::fallocate(m_impl->fd, 0, at, static_cast<off_t>(count));
        while (allocated != 0 && errno == EINTR);
        if (allocated == 0) {
            m_impl->setGood(::lseek(m_impl->fd, at + static_cast<off_t>(count), SEEK_SET) >= 0);
            return *this;
        }
        // A refusal for want of room or of a file-size limit is the write's failure as well.
        if (!cannotAllocate(errno)) {
            m_impl->setGood(false);
            return *this;
        }
    }
    if (!m_impl->zeros)
        m_impl->zeros.reset(new char[kCopyBufferBytes]());
    while (count > 0) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyBufferBytes));
        write({m_impl->zeros.get(), part});
        if (!m_impl->good)
            return *this;
        count -= part;
    }
    return *this;
}

Result FileWriter::lastError() const {
    if (m_impl->good)
        return {};
    return Result(ErrorCode::FILE_IO_ERROR,
                  "FileWriter '" + m_impl->path +
                      "': " + (m_impl->failure.empty() ? systemErrorText(m_impl->error) : m_impl->failure),
                  __FILE__, __LINE__);
}

} // namespace QorLib::Output
