// qor-cmd's log file: lines appended across runs and rotated at a size, over files that are logs only.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace QorCmd {

// A log file that grows by appending and, before a line would take it past `maxSize`, is renamed to its
// first rotated name ("qor.log" to "qor.1.log", each older one a number up, the oldest of `rotatedFiles`
// dropped). The log path may name any file, so the sink writes, renames and deletes only logs: empty
// regular files and files whose first line is a line of the logger `loggerName` in the library's default
// layout ("[2024-05-01 10:00:00.000] [default] [info] ..."). A rotated name held by another file ends the
// chain of older logs there, so fewer are kept (none when the first is held, and the log starts over).
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens the log at `path` for appending, made when missing; never rotates on opening. Raises, touching
    // nothing: std::system_error when the system refuses the file, std::runtime_error with the reason
    // ("it is a folder, not a file", "it is not a log of qor-cmd") when the path names no log.
    LogFileSink(std::filesystem::path path, std::string loggerName, std::uint64_t maxSize,
                std::size_t rotatedFiles);
    ~LogFileSink() override;

    // The rotated file `index` (1 the newest) of the log at `path`, named as the logging library names
    // them, so that logs of earlier runs rotate on.
    static std::filesystem::path rotatedPath(const std::filesystem::path& path, std::size_t index);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    // The log at `path` open for appending (a descriptor), or raises as the constructor says.
    int openLog() const;
    bool isLog(int file) const;
    bool isLog(const std::filesystem::path& file) const;
    void rotate();

    std::filesystem::path path;
    std::string loggerName;
    std::uint64_t maxSize;
    std::size_t rotatedFiles;
    int file = -1;
    std::uint64_t size = 0;
};

} // namespace QorCmd
