// Header metadata set writers: instance UIDs of the written sets and the primer pack lists.
#pragma once

#include "LibraryFrame.h"

#include <cstdint>

struct zw_header_state {
    uint32_t unused_placeholder;
};
