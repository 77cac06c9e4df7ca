// Internal view of the key table: the records in table order and their count.
#pragma once

#include "zorvmxf/zorvmxf.h"

#include <cstddef>

extern const zorvmxf_match_key_t* const zorvmxf_key_table[];
extern const size_t zorvmxf_key_table_count;
