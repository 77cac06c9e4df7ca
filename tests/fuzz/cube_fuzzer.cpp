// libFuzzer target: the bytes as Kestrelbay's .cube LUT text (tests/app/AppFuzzEntries.h).
#include "AppFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return appfuzz::cube(data, size);
}
