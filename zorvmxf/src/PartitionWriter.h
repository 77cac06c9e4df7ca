// Partition packs, primer pack, random index pack and the stages of finalisation.
#pragma once

#include "LibraryFrame.h"

#include <cstdint>

struct zw_finalise_state {
    uint32_t unused_placeholder;
};
