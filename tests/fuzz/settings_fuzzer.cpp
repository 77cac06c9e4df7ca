// libFuzzer target: the bytes as Kestrelbay's settings file, read and written through the settings backend
// (tests/app/AppFuzzEntries.h).
#include "AppFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return appfuzz::settings(data, size);
}
