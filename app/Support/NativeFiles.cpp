// Native-path file operations: POSIX calls on the path's own bytes.
#include "Support/NativeFiles.h"

#include "GenericRawKit/TextDecoding.h"
#include "Support/Uuid.h"

#include <QBuffer>
#include <QImageReader>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kb::NativeFiles {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error, const std::string& verb, const fs::path& file) {
    throw std::system_error(error, std::generic_category(), "Could not " + verb + " " + displayName(file));
}

// Lead bytes of UTF-8 sequences and ASCII start a character; continuation bytes do not.
bool startsCharacter(unsigned char c) {
    return (c & 0xC0) != 0x80;
}

} // namespace

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

std::string displayName(const fs::path& name) {
    return decodeUtf8Replacing(name.native());
}

std::string fitName(std::string_view head, std::string_view tail, std::size_t limit) {
    if (head.size() + tail.size() <= limit)
        return std::string(head) + std::string(tail);
    std::size_t keep = limit > tail.size() ? limit - tail.size() : 0;
    while (keep > 0 && keep < head.size() && !startsCharacter(static_cast<unsigned char>(head[keep])))
        --keep;
    return std::string(head.substr(0, keep)) + std::string(tail);
}

fs::path temporarySibling(const fs::path& target, Temporary temporary) {
    const std::string suffix = ".part-" + Uuid::random().toString();
    const std::string head = (temporary == Temporary::hidden ? "." : "") + target.filename().native();
    return target.parent_path() / fitName(head, suffix, kNameMax);
}

QByteArray readAll(const fs::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        fail(errno, "read", file);
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, "read", file);
        }
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    return bytes;
}

SaveFile::SaveFile(fs::path destination, Temporary temporary)
    : destination_(std::move(destination)), temporary_(temporarySibling(destination_, temporary)) {}

int SaveFile::open() {
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd_ < 0 ? errno : 0;
}

int SaveFile::write(std::string_view bytes) {
    return writeAll(fd_, bytes) ? 0 : errno;
}

int SaveFile::commit(bool flush) {
    int error = flush && ::fsync(fd_) != 0 ? errno : 0;
    // close() reports late write errors of some file systems.
    if (::close(std::exchange(fd_, -1)) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary_.c_str(), destination_.c_str()) != 0)
        error = errno;
    if (error)
        ::unlink(temporary_.c_str());
    return error;
}

void SaveFile::cancel() {
    if (fd_ < 0)
        return;
    ::close(std::exchange(fd_, -1));
    ::unlink(temporary_.c_str());
}

void replaceFile(const fs::path& destination, std::string_view bytes, bool flush, Temporary kind) {
    SaveFile file(destination, kind);
    int error = file.open();
    if (!error)
        error = file.write(bytes);
    if (!error)
        error = file.commit(flush);
    if (error)
        fail(error, "write", destination);
    if (flush) {
        // The new name is on the disk once its folder is: the file is in place whether or not the
        // file system syncs folders.
        syncFolder(destination.has_parent_path() ? destination.parent_path() : fs::path("."));
    }
}

int Fd::reset() {
    if (fd_ < 0)
        return 0;
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

Fd openFolderAt(int at, const fs::path& name) {
    return Fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int namesIn(int folder, std::vector<std::string>& names) {
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing)
        return errno;
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing))
        if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    return 0;
}

int removeTreeAt(int at, const fs::path& name) {
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(at, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    {
        Fd folder = openFolderAt(at, name);
        if (!folder)
            return errno;
        std::vector<std::string> names;
        if (const int error = namesIn(folder.get(), names))
            return error;
        for (const std::string& inside : names)
            if (const int error = removeTreeAt(folder.get(), inside))
                return error;
    }
    return ::unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

int syncFolder(const fs::path& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.get() < 0 || ::fsync(dir.get()) != 0 ? errno : 0;
}

void copyFile(const fs::path& source, const fs::path& destination) {
    const QByteArray bytes = readAll(source);
    replaceFile(destination, std::string_view(bytes.constData(), std::size_t(bytes.size())), false);
}

QImage decodeImage(QByteArray bytes, const fs::path& file, bool autoTransform) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::string extension = file.extension().native();
    if (!extension.empty())
        extension.erase(0, 1);
    QImageReader reader(&buffer, QByteArray::fromStdString(extension).toLower());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(autoTransform);
    return reader.read();
}

QImage readImage(const fs::path& file, bool autoTransform) {
    QByteArray bytes;
    try {
        bytes = readAll(file);
    } catch (const std::system_error&) {
        return {};
    }
    return decodeImage(std::move(bytes), file, autoTransform);
}

} // namespace kb::NativeFiles
