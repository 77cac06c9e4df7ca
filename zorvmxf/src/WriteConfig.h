// Builder settings, derived essence labels and keys, and the content-package layout and sizes of a written clip.
#pragma once

#include "LibraryFrame.h"

#include <cstdint>

struct zw_config {
    uint32_t unused_placeholder;
};
