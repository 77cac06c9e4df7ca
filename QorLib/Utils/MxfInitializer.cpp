// The MXF library guard: one initialisation while any guard lives, and the library's log bridge.
#include "Utils/MxfInitializer.h"

#include "Logger.h"
#include "Result.h"

#include "zorvmxf/zorvmxf.h"

namespace QorLib {

std::mutex MxfInitializer::mMutex;
std::int32_t MxfInitializer::count = 0;

namespace {

// The innermost hold of this thread, if any.
thread_local MxfMessageHold* tHold = nullptr;

// Only errors pass: the library is set to report errors only, so that it does not format the many lines
// below them, and the level is checked here again. Called on whichever thread is inside the library.
void logMxfMessages(const char* message, zorvmxf_log_level level) {
    if (level != ZORVMXF_LOG_ERROR)
        return;
    if (MxfMessageHold::keep(message))
        return;
    QORLIB_LOG(LogLevel::Error, "MXF Lib error: " << (message ? message : ""));
}

// With static mode off the library only keeps the three sizes; the clip and frame counts are not used.
constexpr zorvmxf_config_t kLibraryConfig{33554432, 16384, 16777216, 0, 2, 10000};

} // namespace

MxfInitializer::MxfInitializer() {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (count == 0) {
        const std::int32_t result = zorvmxf_init(&kLibraryConfig);
        if (result != ZORVMXF_OK)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "zorvmxf_init fails with: " << zorvmxf_strerror(result));
        zorvmxf_log_init(ZORVMXF_LOG_ERROR, logMxfMessages);
    }
    ++count;
}

MxfInitializer::~MxfInitializer() {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (--count == 0)
        zorvmxf_exit();
}

std::int32_t MxfInitializer::liveCount() {
    const std::lock_guard<std::mutex> lock(mMutex);
    return count;
}

bool MxfMessageHold::keep(const char* message) {
    if (!tHold)
        return false;
    tHold->lines.emplace_back(message ? message : "");
    return true;
}

MxfMessageHold::MxfMessageHold() : outer(tHold) {
    tHold = this;
}

MxfMessageHold::~MxfMessageHold() {
    tHold = outer;
    try {
        for (const std::string& line : lines)
            QORLIB_LOG(dropped ? LogLevel::Debug : LogLevel::Error, "MXF Lib error: " << line);
    } catch (...) {
        // Logging must not end an unwinding; the caller's own error says what failed.
    }
}

} // namespace QorLib
