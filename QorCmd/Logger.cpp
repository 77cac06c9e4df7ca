// qor-cmd's logger on spdlog and its bridge from QorLib's log levels.
#include "QorCmd/Logger.h"

#include "QorCmd/LogFileSink.h"

#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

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

// Why the log file at `path` cannot be opened: empty for a file the system refuses, else why the path names
// no log; nothing when it opens.
std::optional<std::string> openRefusal(const std::string& path, std::shared_ptr<LogFileSink>& file) {
    try {
        file = std::make_shared<LogFileSink>(path, kLoggerName, kMaxFileSize, kRotatedFiles);
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::string();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

void warnOfRefusal(const std::string& path, const std::string& why) {
    const std::string warning = "Could not create logfile '" + path + "'" +
                                (why.empty() ? ". Please check if the path is writable."
                                             : ": " + why + "; the file is left as it is.") +
                                " Continuing without logging to file.";
    qorLibLogger().log(QorLib::LogLevel::Warning, warning.c_str(), __FILE__, __LINE__);
}

// The run's log file. Its lines are held in memory until the run knows that none of its inputs and outputs
// is the log file (start): a log path that names the run's output is refused, and must not be made, or
// written into, on the way. Until then only a file already there is opened, which writes nothing.
class HeldLogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    HeldLogFileSink(std::string path, std::shared_ptr<LogFileSink> file)
        : path(std::move(path)), file(std::move(file)) {}
    // Lines still held when logging ends, in a run that ended before its paths were known, are written then.
    ~HeldLogFileSink() override { start(); }

    // Opens the log if it is not open yet and writes the held lines; why it could not be opened otherwise.
    std::optional<std::string> start() {
        std::lock_guard lock(mutex_);
        if (state != State::held)
            return std::nullopt;
        std::optional<std::string> refusal;
        if (!file)
            refusal = openRefusal(path, file);
        state = refusal ? State::refused : State::open;
        if (!refusal) {
            try {
                for (const auto& line : held)
                    file->log(line);
            } catch (const std::exception&) {
                // The file failed as it was written: the lines stay on the console, as any later line would.
            }
        }
        held.clear();
        return refusal;
    }

    // Drops the held lines and closes the file unwritten; a log already written goes on.
    void refuse() {
        std::lock_guard lock(mutex_);
        if (state != State::held)
            return;
        state = State::refused;
        held.clear();
        file.reset();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        if (state == State::open)
            file->log(message);
        else if (state == State::held)
            held.emplace_back(message);
    }
    void flush_() override {
        if (state == State::open)
            file->flush();
    }

private:
    enum class State { held, open, refused };
    const std::string path;
    std::shared_ptr<LogFileSink> file;
    State state = State::held;
    std::vector<spdlog::details::log_msg_buffer> held;
};

// Owned by the logger, so that the lines still held are written when the logging library lets it go.
std::weak_ptr<HeldLogFileSink>& heldLogFile() {
    static std::weak_ptr<HeldLogFileSink> sink;
    return sink;
}

// A missing log file is made only when the run starts writing it; a folder where none can be made is
// reported at once, as a file that is no log is.
bool creatable(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    return std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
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
    heldLogFile().reset();
    if (!path.empty()) {
        std::shared_ptr<LogFileSink> file;
        std::error_code error;
        // A link to a file not there yet counts as missing: opening it would make its target.
        if (std::filesystem::exists(std::filesystem::status(path, error)))
            fileRefused = openRefusal(path, file);
        else if (!creatable(path))
            fileRefused = "";
        if (!fileRefused) {
            auto held = std::make_shared<HeldLogFileSink>(path, std::move(file));
            heldLogFile() = held;
            sinks.push_back(std::move(held));
        }
    }

    auto logger = std::make_shared<spdlog::logger>(kLoggerName, sinks.begin(), sinks.end());
    if (isNamedLevel(level)) {
        logger->set_level(toSpdLevel(level));
    }
    spdlog::register_logger(logger);
    qorLibLogger().setSpdLogger(logger.get());

    if (fileRefused)
        warnOfRefusal(path, *fileRefused);
}

void startLogFile() {
    if (const auto sink = heldLogFile().lock())
        if (const std::optional<std::string> refusal = sink->start())
            warnOfRefusal(logFile(), *refusal);
}

void refuseLogFile() {
    if (const auto sink = heldLogFile().lock())
        sink->refuse();
}

const std::string& logFilePath() noexcept {
    return logFile();
}

std::shared_ptr<spdlog::logger> defaultLogger() {
    return spdlog::get(kLoggerName);
}

void uninitializeLogger() noexcept {
    try {
        startLogFile();
    } catch (...) {
        // Nothing more can be said at the end of the run.
    }
}

} // namespace QorCmd
