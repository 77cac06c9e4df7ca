// Item reading shared by the descriptor parsers: look-up through the primer, presence, length checks and
// the messages every descriptor parser gives for a missing or malformed item.
#pragma once

#include "ReadState.h"

enum class zr_need { required, optional };

// Looks up `name` in the set. 0 and the value when found; 1 when an optional item is absent; else the
// negative code after the reading rules' message. `width` > 0: the item must be exactly that long
// ("%s: invalid tag for %s", ZORVMXF_ERR_INVALID, or `lengthMessage` when given); width < 0: at least -width
// bytes.
int32_t zr_descriptor_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name,
                           zr_need need, int64_t width, zorvmxf_byte_range_t* value, const char* fn,
                           const char* lengthMessage = nullptr);

// Looks up `name` in the set with `lengthSize`-byte item lengths: 0 and the value; the look-up's own code
// (ZORVMXF_ERR_NOT_FOUND absent) without a message; ZORVMXF_ERR_INVALID with "%s: invalid tag for %s" when
// the length does not match `width`
// (> 0 exactly, < 0 at least -width bytes).
int32_t zr_sized_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, int64_t width,
                      zorvmxf_byte_range_t* value, const char* fn, uint32_t lengthSize = 2);
