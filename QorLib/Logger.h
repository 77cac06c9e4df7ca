// The process-wide log listener through which all library code logs.
#pragma once

#include "BasicStringFormat.h"

#include <cstdint>
#include <string>

namespace QorLib {

enum class LogLevel : std::uint8_t {
    Error = 1,
    Warning = 2,
    Info = 4,
    Debug = 8,
};

class ILogListener {
public:
    virtual void log(LogLevel level, const char* message, const char* file, std::int32_t line) = 0;
    virtual ~ILogListener() = default;
};

// Plain global without lock: written only before and after library work.
ILogListener* globalLogListener() noexcept;
void setGlobalLogListener(ILogListener* listener) noexcept;

} // namespace QorLib

// Composes "[QorLib] " + message only when a listener is set.
#define QORLIB_LOG(level, message)                                                                           \
    do {                                                                                                     \
        if (::QorLib::ILogListener* qorlibListener_ = ::QorLib::globalLogListener()) {                       \
            const std::string qorlibText_ = (::QorLib::StringFormat() << "[QorLib] " << message).str();      \
            qorlibListener_->log((level), qorlibText_.c_str(), __FILE__, __LINE__);                          \
        }                                                                                                    \
    } while (false)
