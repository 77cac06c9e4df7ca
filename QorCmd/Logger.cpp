// qor-cmd's logger on spdlog and its bridge from QorLib's log levels.
#include "QorCmd/Logger.h"

#include "QorCmd/LogFileSink.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace QorCmd {

namespace {

constexpr std::uint64_t kMaxFileSize = 10 * 1024 * 1024;
constexpr std::size_t kRotatedFiles = 3;
constexpr const char* kLoggerName = "default";

// The log file path of the run, as given; empty for none.
std::string& logFile() {
    static std::string path;
    return path;
}

spdlog::level::level_enum toSpdLevel(QorLib::LogLevel level) noexcept {
    switch (level) {
    case QorLib::LogLevel::Error:
        return spdlog::level::err;
    case QorLib::LogLevel::Warning:
        return spdlog::level::warn;
    case QorLib::LogLevel::Info:
        return spdlog::level::info;
    case QorLib::LogLevel::Debug:
        return spdlog::level::debug;
    }
    // Values outside the four named levels are kept but never reach the thresholds we set.
    return spdlog::level::trace;
}

bool isNamedLevel(QorLib::LogLevel level) noexcept {
    switch (level) {
    case QorLib::LogLevel::Error:
    case QorLib::LogLevel::Warning:
    case QorLib::LogLevel::Info:
    case QorLib::LogLevel::Debug:
        return true;
    }
    return false;
}

} // namespace

QorLogger::~QorLogger() = default;

void QorLogger::log(QorLib::LogLevel level, const char* message, const char* /*file*/,
                    std::int32_t /*line*/) {
    spdlog::logger* logger = mLogger;
    if (logger == nullptr || message == nullptr) {
        return;
    }
    const auto spdLevel = toSpdLevel(level);
    if (!logger->should_log(spdLevel)) {
        return;
    }
    // Passed as a plain view: library and clip texts may hold braces and must not be read as a format.
    logger->log(spdLevel, spdlog::string_view_t(message));
}

void QorLogger::setSpdLogger(spdlog::logger* logger) noexcept {
    mLogger = logger;
}

QorLogger& qorLibLogger() noexcept {
    // Constant-initialised, so it is usable from other static initialisers before main.
    static constinit QorLogger sQorLibLogger;
    return sQorLibLogger;
}

// Lines are written by the thread that logs them, under the sinks' locks: a run logs a few lines per
// clip, and a queue with its worker thread cost more to set up than these lines take to write.
void initializeLogger(std::string_view logPath, QorLib::LogLevel level) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic));

    // Set when the log file is not written: empty for a file the system refuses, else why the path names
    // no log. Warned of once the logger stands.
    std::optional<std::string> fileRefused;
    const std::string path(logPath);
    logFile() = path;
    if (!path.empty()) {
        try {
            sinks.push_back(std::make_shared<LogFileSink>(path, kLoggerName, kMaxFileSize, kRotatedFiles));
        } catch (const std::system_error&) {
            fileRefused = "";
        } catch (const std::exception& e) {
            fileRefused = e.what();
        }
    }

    auto logger = std::make_shared<spdlog::logger>(kLoggerName, sinks.begin(), sinks.end());
    if (isNamedLevel(level)) {
        logger->set_level(toSpdLevel(level));
    }
    spdlog::register_logger(logger);
    qorLibLogger().setSpdLogger(logger.get());

    if (fileRefused) {
        const std::string warning =
            "Could not create logfile '" + path + "'" +
            (fileRefused->empty() ? ". Please check if the path is writable."
                                  : ": " + *fileRefused + "; the file is left as it is.") +
            " Continuing without logging to file.";
        qorLibLogger().log(QorLib::LogLevel::Warning, warning.c_str(), __FILE__, __LINE__);
    }
}

const std::string& logFilePath() noexcept {
    return logFile();
}

std::shared_ptr<spdlog::logger> defaultLogger() {
    return spdlog::get(kLoggerName);
}

void uninitializeLogger() noexcept {}

} // namespace QorCmd
