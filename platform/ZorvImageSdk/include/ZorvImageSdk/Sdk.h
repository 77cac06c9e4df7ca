// Start-up and shut-down of the image SDK and its log listener interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk {

// Interface version of the SDK this stand-in answers for.
constexpr int32_t interfaceVersion = 9;

// Log levels as bit values. The SDK reports its errors at Warning: hosts commonly drop the
// levels below 2, which are chatter.
enum class LogLevel : int32_t {
    Trace = 0,
    Verbose = 1,
    Warning = 2,
    Info = 4,
    Debug = 8,
};

class ILogListener : public IInterfaceObject {
public:
    virtual void log(LogLevel level, const char* message, const char* file, int line) = 0;

    Types::UUID typeId() const override;
    static Types::UUID interfaceId();
};

// Starts the SDK. The identifiers select optional SDK modules (none exist in this version; pass
// null and 0); the text is reserved and may be null or empty. The SDK keeps a reference to the
// listener until uninitialize(). Starting twice without uninitialize() fails.
// For tests of the host's start-up failure path: when the environment variable
// ZORV_IMAGE_SDK_FAIL_INITIALIZE is set, initialize() fails with its value as the message.
Result initialize(const Types::UUID* ids, std::size_t count, SharedPtr<ILogListener> listener,
                  const char* text);
// Stops the SDK and releases the listener. Harmless when not started.
void uninitialize() noexcept;
bool isInitialized() noexcept;

// Sends a message to the listener given to initialize(), if any. Used by the SDK's own parts.
void log(LogLevel level, const char* message, const char* file, int line) noexcept;

} // namespace ZorvImageSdk
