// libFuzzer target: the bytes as a Sony NonRealTimeMeta, IMF/DCP or Kinefinity slate sidecar
// (tests/app/AppFuzzEntries.h).
#include "AppFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return appfuzz::sidecar(data, size);
}
