// Reference-counted guard of the MXF library's process-wide state.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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

// Holds the library's error messages of this thread while it lives, for a caller that may say in its own
// words why a call failed: unless `drop` was called, they are logged as errors at its end, in their order;
// after `drop`, at debug level only. Holds nest: the innermost one holds.
class MxfMessageHold {
public:
    MxfMessageHold();
    ~MxfMessageHold();
    MxfMessageHold(const MxfMessageHold&) = delete;
    MxfMessageHold& operator=(const MxfMessageHold&) = delete;

    void drop() { dropped = true; }
    // The library's log bridge hands a message of this thread to the innermost hold.
    static bool keep(const char* message);

private:
    MxfMessageHold* outer;
    std::vector<std::string> lines;
    bool dropped = false;
};

} // namespace QorLib
