// libFuzzer target: the bytes as an HDE-coded picture (tests/QorLib/QorLibFuzzEntries.h).
#include "QorLibFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qorfuzz::hde(data, size);
}
