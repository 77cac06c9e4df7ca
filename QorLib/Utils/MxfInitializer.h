// Reference-counted guard of the MXF library's process-wide state.
#pragma once

#include <cstdint>
#include <mutex>

namespace QorLib {

// The first living guard initialises zorvmxf and routes its error messages to the log listener; the last one
// to go shuts it down. Every object that calls into the library holds one as its first member. Guards may be
// made and destroyed on any thread.
class MxfInitializer {
public:
    // Throws MXF_ERROR "zorvmxf_init fails with: <library text>" when the library refuses; such a guard is
    // not counted and the next one tries again.
    MxfInitializer();
    ~MxfInitializer();
    MxfInitializer(const MxfInitializer&) = delete;
    MxfInitializer& operator=(const MxfInitializer&) = delete;

    // Number of guards alive now.
    static std::int32_t liveCount();

private:
    static std::mutex mMutex;
    static std::int32_t count;
};

} // namespace QorLib
