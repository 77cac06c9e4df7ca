// File operations on native paths. On Linux a file name is bytes and need not be UTF-8: these take
// std::filesystem::path as it came from the folder walk and never pass it through QString, so a
// clip named in Latin-1 is read and written under its own name. The names we make fit NAME_MAX
// with their temporary suffix.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kb::NativeFiles {

// The longest file name (in bytes) the file systems we write to accept.
inline constexpr std::size_t kNameMax = 255;
// What a temporary name adds to the name it stands for: ".part-" and an identifier.
inline constexpr std::size_t kTemporarySuffixBytes = 6 + 36;

// A file name for display: every byte sequence that is not UTF-8 becomes U+FFFD.
std::string displayName(const std::filesystem::path& name);

// `head` shortened (never inside a UTF-8 sequence) so that head + tail takes at most `limit`
// bytes; the tail (extension, counter, identifier) is always kept whole.
std::string fitName(std::string_view head, std::string_view tail, std::size_t limit);

// How a temporary name beside its target looks: hidden (the default), or visible, for folders
// whose pruning passes over hidden names but must still see a temporary a crash left behind.
enum class Temporary { hidden, visible };

// A name beside `target` to write before renaming into place: unique, and within NAME_MAX however
// long the target's name is.
std::filesystem::path temporarySibling(const std::filesystem::path& target,
                                       Temporary temporary = Temporary::hidden);

// Writes all of `bytes` to `fd`, again after an interruption; false with errno set on a failure.
bool writeAll(int fd, std::string_view bytes);

// The whole file. Throws std::system_error naming the file.
QByteArray readAll(const std::filesystem::path& file);

// A file written under a temporary name beside `destination` and renamed over it by commit(), so a
// reader never sees half a file and a failure leaves an earlier file as it was. Dropped before
// commit(), its temporary is removed and nothing is replaced. Each call answers 0 or the errno of
// the failure, which stays the system's own reason ("No space left on device").
class SaveFile {
public:
    explicit SaveFile(std::filesystem::path destination, Temporary temporary = Temporary::hidden);
    ~SaveFile() { cancel(); }
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Creates the temporary file.
    int open();
    int write(std::string_view bytes);
    // Closes the file and renames it into place; with `flush` the data reaches the disk first. On a
    // failure the temporary is removed.
    int commit(bool flush);
    void cancel();

private:
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

// Writes `bytes` through a SaveFile. With `flush` the data reaches the disk before the rename, and
// the rename itself reaches it before the call returns (the folder is synced too). Throws
// std::system_error naming the file.
void replaceFile(const std::filesystem::path& destination, std::string_view bytes, bool flush,
                 Temporary temporary = Temporary::hidden);

// Puts the folder's entries (the names of files renamed into it) on the disk: 0, or the errno of the
// failure.
int syncFolder(const std::filesystem::path& folder);

// An open file or folder descriptor, closed when the object ends.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the descriptor now: 0, or the errno of a failed close.
    int reset();

private:
    int fd_ = -1;
};

// The folder `name` inside the open folder `at`, opened without following a symbolic link at the
// name (ELOOP or ENOTDIR for one). Check the result: it is closed on errors with errno set.
Fd openFolderAt(int at, const std::filesystem::path& name);

// The names in the open folder `folder` ("." and ".." left out) into `names`: 0, or the errno of the
// failure.
int namesIn(int folder, std::vector<std::string>& names);

// Removes `name` inside the open folder `at` with everything in it, never following a symbolic link
// (a link is removed itself, not what it points at): 0, or the errno of the first failure.
int removeTreeAt(int at, const std::filesystem::path& name);

// Copies `source` to `destination` the same way.
void copyFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// An image read from the file's bytes (its format from the content, else the extension); null when
// the file cannot be read or decoded. `autoTransform` applies the file's orientation.
QImage readImage(const std::filesystem::path& file, bool autoTransform = false);
// The same decoding of bytes already read from `file` (whose extension is the hint); null when they
// cannot be decoded.
QImage decodeImage(QByteArray bytes, const std::filesystem::path& file, bool autoTransform = false);

} // namespace kb::NativeFiles
