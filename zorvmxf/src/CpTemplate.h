// Content-package template (system item), the static metadata blocks and the per-frame metadata block.
#pragma once

#include "LibraryFrame.h"

#include <cstdint>

struct zw_cp_template {
    uint32_t unused_placeholder;
};
