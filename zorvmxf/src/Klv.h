// Internal KLV helpers for the reading and writing code: bounded triplet and batch reads, and access to
// the key table records in table order.
#pragma once

#include "LibraryFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// A big-endian IEEE single inside a KLV item.
inline float zorvmxf_be_float(const uint8_t* p) {
    const uint32_t bits = zorvmxf_be32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The most bytes a key and its BER length take: what a walk reads of an item to step over it.
inline constexpr uint64_t kKlvHeadMax = 16 + 9;

// Whether the `avail` bytes at p, a key, end inside a BER length field that is well formed as far as it goes:
// what a cut recording leaves of an item. A malformed first length byte (0x80, or eight length bytes and
// more) is damage however many bytes follow it.
inline bool zorvmxf_klv_length_cut(const uint8_t* p, uint64_t avail) {
    if (avail < 17)
        return true;
    const uint8_t first = p[16];
    return first > 0x80 && first < 0x88 && avail < 17u + (first & 0x7fu);
}

// One KLV triplet whose value lies wholly inside the bytes it was read from.
struct zorvmxf_klv {
    const uint8_t* key;
    uint64_t length;   // value length
    uint32_t ber_size; // size of the BER length field
    const uint8_t* value;
    uint64_t total; // 16 + ber_size + length
};

// Reads the triplet at p from avail bytes: 0; ZORVMXF_ERR_NOT_FOUND when fewer than 17 bytes are there;
// ZORVMXF_ERR_INVALID for a bad BER field or a value that runs past avail.
int32_t zorvmxf_klv_read(const uint8_t* p, uint64_t avail, zorvmxf_klv* out);

// Checks a batch or array value (u32 count, u32 element size, elements): the element size must equal
// element_size (when not 0) and count x size must fit the value. 0 and the count, or ZORVMXF_ERR_INVALID.
int32_t zorvmxf_batch_check(const uint8_t* value, uint64_t value_length, uint32_t element_size,
                            uint32_t* count_out);
