// Start-up and shut-down of the image SDK for the whole process.
#pragma once

namespace QorLib::Sdk {

// One instance lives for the whole process (made during static initialisation, so programs never
// start the SDK themselves). It hands the SDK an SdkLogWrapper and stops the SDK when destroyed.
// A failed start writes "Failed to initialize SDK: <SDK message>" to standard error and aborts:
// nothing of the library works without the SDK, and no log exists yet to report it in.
class SdkInitializer {
public:
    SdkInitializer();
    ~SdkInitializer();
    SdkInitializer(const SdkInitializer&) = delete;
    SdkInitializer& operator=(const SdkInitializer&) = delete;
};

} // namespace QorLib::Sdk
