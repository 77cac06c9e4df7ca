// Log listener handed to the image SDK: forwards its messages into the library's log.
#include "Transform/SdkLogWrapper.h"

#include "Logger.h"

#include <cstdint>

namespace QorLib::Sdk {

void SdkLogWrapper::destroy() {
    delete this;
}

void SdkLogWrapper::log(ZorvImageSdk::LogLevel level, const char* message, const char* file, int line) {
    QorLib::ILogListener* listener = QorLib::globalLogListener();
    const auto value = static_cast<std::int32_t>(level);
    if (!listener || value < 2)
        return;
    listener->log(static_cast<QorLib::LogLevel>(static_cast<std::uint8_t>(value)), message, file, line);
}

} // namespace QorLib::Sdk
