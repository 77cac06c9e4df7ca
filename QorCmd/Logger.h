// qor-cmd's single logger: console plus optional rotating file.
#pragma once

#include "QorLib.h" // QorLib::ILogListener and its levels

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace QorCmd {

// Front object handed to QorLib as its log listener, so library and front-end lines share sinks.
class QorLogger : public QorLib::ILogListener {
public:
    constexpr QorLogger() noexcept = default;
    ~QorLogger() override;

    // File and line are accepted for the listener interface and not printed.
    void log(QorLib::LogLevel level, const char* message, const char* file, std::int32_t line) override;

    // Non-owning: the logging library's registry keeps the logger for the whole run.
    void setSpdLogger(spdlog::logger* logger) noexcept;

private:
    spdlog::logger* mLogger = nullptr;
};

// Sets logging up once per run; an empty path means console only. The log file is appended to across
// runs and rotates at 10 MiB keeping three older files, over logs only (LogFileSink). A log file that
// cannot be created, or a path that names a file other than a log, is reported as a warning and the run
// goes on without it. The file's lines are held in memory until startLogFile or refuseLogFile.
void initializeLogger(std::string_view logPath, QorLib::LogLevel level);

// Once the run knows that the log file is none of its inputs and outputs: the held lines and every later
// one are written to it (made when missing). A log file that cannot be made then is warned of.
void startLogFile();

// The run is refused because the log file is one of its inputs or outputs: the held lines are dropped and
// the file is never created or written. A log file an earlier job of the run already writes goes on.
void refuseLogFile();

// The log file path the run was set up with, as given, also when the file there was refused (a run that
// names it as an input or output is refused then all the same); empty when none was given.
const std::string& logFilePath() noexcept;

// Usable at any moment; messages logged before set-up are dropped.
QorLogger& qorLibLogger() noexcept;

// The logging library's logger registered as "default", or null before set-up.
std::shared_ptr<spdlog::logger> defaultLogger();

// Shutdown hook: lines still held (a run that ended before its paths were known) are written to the log
// file; the logging library flushes and closes the sinks itself when the process ends.
void uninitializeLogger() noexcept;

} // namespace QorCmd
