// libFuzzer target: the bytes as a KLK2/KLK4 look file or .cube text (tests/QorLib/QorLibFuzzEntries.h).
#include "QorLibFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qorfuzz::look(data, size);
}
