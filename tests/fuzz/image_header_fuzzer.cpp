// libFuzzer target: the bytes as a DPX, OpenEXR or DNG still whose size is read from its header
// (tests/app/AppFuzzEntries.h).
#include "AppFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return appfuzz::imageHeader(data, size);
}
