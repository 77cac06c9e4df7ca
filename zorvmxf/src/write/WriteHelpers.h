// Small helpers every writer shares: the KAG of a writing configuration and rounding up to an alignment.
#pragma once

#include "WriteConfig.h"

#include <cstdint>

// The KAG of the header metadata and footer; a KAG of 0 counts as 1.
inline uint32_t zw_kag(const zw_config& c) {
    return c.header_kag != 0 ? c.header_kag : 1;
}

// value rounded up to a multiple of alignment (0 counts as 1); when it grows, by at least least_gap bytes so
// that a fill item fits in the gap.
inline uint64_t zw_align_up(uint64_t value, uint32_t alignment, uint32_t least_gap = 0) {
    zorvmxf_align_size64(&value, alignment != 0 ? alignment : 1, least_gap);
    return value;
}
