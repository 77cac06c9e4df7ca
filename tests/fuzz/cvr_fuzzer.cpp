// libFuzzer target: the bytes as a raw frame file, alone and as a sequence (tests/QorLib/QorLibFuzzEntries.h).
#include "QorLibFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qorfuzz::cvr(data, size);
}
