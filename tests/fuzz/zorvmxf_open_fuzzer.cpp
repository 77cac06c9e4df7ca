// libFuzzer target: the bytes opened as an MXF file, every package read, and an unfinished clip recovered.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return mxffuzz::openReadRecover(data, size);
}
