// libFuzzer target: the bytes as a QuickTime movie, read as a clip (tests/QorLib/QorLibFuzzEntries.h).
#include "QorLibFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qorfuzz::quicktime(data, size);
}
