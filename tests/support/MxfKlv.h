// The KLVs of an MXF file's bytes, as tests walk them to find, cut or rewrite its packages and sets.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kbtest {

// The key prefix of every partition pack (header, body and footer, open or closed).
inline const std::string kPartitionPackPrefix("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01", 13);

// One KLV: where it starts, its key and length bytes, its value's length.
struct Klv {
    std::uint64_t at;
    std::uint64_t header;
    std::uint64_t length;
    std::uint64_t end() const { return at + header + length; }
};

// The `count` bytes at `at` as a big-endian number.
inline std::uint64_t bigEndian(const std::string& bytes, std::uint64_t at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Writes `value` into the `count` bytes at `at`, big-endian.
inline void putBigEndian(std::string& bytes, std::uint64_t at, int count, std::uint64_t value) {
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        bytes[at + i] = static_cast<char>(value & 0xff);
}

// The KLV whose key starts at `at`; its key must be in `bytes`, its value need not be. A length cut short by
// the end of the bytes reads as one running past them.
inline Klv klvAt(const std::string& bytes, std::uint64_t at) {
    const auto first = static_cast<unsigned char>(bytes[at + 16]);
    if ((first & 0x80) == 0)
        return {at, 17, first};
    const int size = first & 0x7f;
    if (at + 17 + size > bytes.size())
        return {at, 17u + size, bytes.size()};
    return {at, 17u + size, bigEndian(bytes, at + 17, size)};
}

// The KLVs that follow each other from `at` on, up to `to` or the first one that is not whole in `bytes`.
inline std::vector<Klv> klvs(const std::string& bytes, std::uint64_t at = 0,
                             std::uint64_t to = std::numeric_limits<std::uint64_t>::max()) {
    std::vector<Klv> items;
    while (at < to && at + 17 <= bytes.size()) {
        const Klv item = klvAt(bytes, at);
        if (item.end() > bytes.size())
            break;
        items.push_back(item);
        at = item.end();
    }
    return items;
}

// Whether the KLV's key starts with `key` (a whole key or a prefix).
inline bool keyIs(const std::string& bytes, const Klv& item, const std::string& key) {
    return bytes.compare(item.at, key.size(), key) == 0;
}

} // namespace kbtest
