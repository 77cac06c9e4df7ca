// libFuzzer target: the bytes fed to the streaming parser as a chain of length-prefixed buffers.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return mxffuzz::feedStream(data, size);
}
