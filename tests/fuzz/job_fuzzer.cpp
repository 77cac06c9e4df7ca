// libFuzzer target: the bytes as a qor-cmd job file or metadata overrides file, the first byte picking which
// (tests/QorCmd/QorCmdFuzzEntries.h).
#include "QorCmdFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qorcmdfuzz::jobOrOverrides(data, size);
}
