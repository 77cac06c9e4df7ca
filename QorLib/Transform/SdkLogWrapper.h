// Log listener handed to the image SDK: forwards its messages into the library's log.
#pragma once

#include <ZorvImageSdk/Sdk.h>

namespace QorLib::Sdk {

// Stateless and safe on any SDK thread: every message reads the current global listener, so
// messages sent before a front end installs its listener are dropped. The SDK's levels below 2
// are its chatter and are dropped; the rest keep their number, which the library's levels share.
class SdkLogWrapper final : public ZorvImageSdk::ILogListener {
public:
    void destroy() override;
    void log(ZorvImageSdk::LogLevel level, const char* message, const char* file, int line) override;
    ~SdkLogWrapper() override = default;
};

} // namespace QorLib::Sdk
