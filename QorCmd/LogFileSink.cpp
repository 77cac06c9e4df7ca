// The log file sink: appends, recognises logs by their first line and rotates over logs only.
#include "QorCmd/LogFileSink.h"

#include "Input/ReadFile.h"
#include "Utils/IoUtils.h"

#include <spdlog/sinks/rotating_file_sink.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QorCmd {

namespace fs = std::filesystem;

namespace {

// The start of every line the library writes in its default layout; '0' stands for any digit.
constexpr std::string_view kStampLayout = "[0000-00-00 00:00:00.000] [";

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void raiseSystemError(int error) {
    throw std::system_error(error, std::generic_category());
}

} // namespace

LogFileSink::LogFileSink(fs::path path_, std::string loggerName_, std::uint64_t maxSize_,
                         std::size_t rotatedFiles_)
    : path(std::move(path_)), loggerName(std::move(loggerName_)), maxSize(maxSize_),
      rotatedFiles(rotatedFiles_) {
    file = openLog();
    struct stat status {};
    if (::fstat(file, &status) != 0) {
        const int error = errno;
        ::close(file);
        raiseSystemError(error);
    }
    size = static_cast<std::uint64_t>(status.st_size);
}

LogFileSink::~LogFileSink() {
    if (file >= 0)
        ::close(file);
}

fs::path LogFileSink::rotatedPath(const fs::path& path, std::size_t index) {
    return spdlog::sinks::rotating_file_sink_mt::calc_filename(path.string(), index);
}

int LogFileSink::openLog() const {
    // Never opened when it is no regular file: a FIFO would hold the run, and a device is no log.
    if (const char* kind = QorLib::Input::notRegularFileKind(path.string()))
        throw std::runtime_error(std::string("it is ") + kind + ", not a file");
    // Read and written through one descriptor, so the file checked is the file written.
    const int opened =
        ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (opened < 0)
        raiseSystemError(errno);
    if (!isLog(opened)) {
        ::close(opened);
        throw std::runtime_error("it is not a log of qor-cmd");
    }
    return opened;
}

bool LogFileSink::isLog(int descriptor) const {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (status.st_size == 0)
        return true;
    const std::string head = std::string(kStampLayout) + loggerName + "] [";
    std::string text(head.size(), '\0');
    if (::pread(descriptor, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const bool digit = i < kStampLayout.size() && head[i] == '0';
        if (digit ? text[i] < '0' || text[i] > '9' : text[i] != head[i])
            return false;
    }
    return true;
}

bool LogFileSink::isLog(const fs::path& other) const {
    if (QorLib::Input::notRegularFileKind(other.string()))
        return false;
    const int descriptor = ::open(other.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    const bool log = isLog(descriptor);
    ::close(descriptor);
    return log;
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& message) {
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    if (size > 0 && size + line.size() > maxSize)
        rotate();
    std::string_view rest(line.data(), line.size());
    while (!rest.empty()) {
        const ssize_t written = ::write(file, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw spdlog::spdlog_ex("Could not write to the log file '" + path.string() + "'",
                                    written < 0 ? errno : EIO);
        rest.remove_prefix(static_cast<std::size_t>(written));
        size += static_cast<std::uint64_t>(written);
    }
}

void LogFileSink::flush_() {
    // Every line is written as it comes; nothing is held back.
}

void LogFileSink::rotate() {
    // The log itself moves only while its path still names the file written; otherwise it grows on.
    struct stat named {};
    struct stat written {};
    if (::stat(path.c_str(), &named) != 0 || ::fstat(file, &written) != 0 || !sameFile(named, written))
        return;
    // The older logs, as far as their names hold logs or nothing.
    std::size_t kept = 0;
    std::error_code error;
    while (kept < rotatedFiles) {
        const fs::path older = rotatedPath(path, kept + 1);
        if (fs::exists(fs::symlink_status(older, error)) && !isLog(older))
            break;
        ++kept;
    }
    if (kept == 0) {
        if (::ftruncate(file, 0) == 0)
            size = 0;
        return;
    }
    for (std::size_t index = kept; index > 0; --index) {
        const fs::path from = rotatedPath(path, index - 1);
        const fs::path to = rotatedPath(path, index);
        if (!fs::exists(fs::symlink_status(from, error)))
            continue;
        fs::remove(to, error);
        if (QorLib::renameNoReplace(from.string(), to.string()) != 0)
            return; // the log grows on rather than replace what appeared meanwhile
    }
    try {
        const int fresh = openLog();
        ::close(file);
        file = fresh;
        size = ::fstat(file, &written) == 0 ? static_cast<std::uint64_t>(written.st_size) : 0;
    } catch (const std::exception&) {
        // Written on under its rotated name: nothing of the run is lost.
    }
}

} // namespace QorCmd
