// libFuzzer target: the bytes as a dump directory of metadata, picture and sound frame files, read as a clip
// (tests/QorCmd/QorCmdFuzzEntries.h).
#include "QorCmdFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qorcmdfuzz::dump(data, size);
}
