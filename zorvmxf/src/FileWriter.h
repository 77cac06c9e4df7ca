// Running state of a writing file: write offset, granted reserve, partitions, pending index entries, busy buffers.
#pragma once

#include "LibraryFrame.h"

#include <cstdint>

struct zw_file_state {
    uint32_t unused_placeholder;
};
