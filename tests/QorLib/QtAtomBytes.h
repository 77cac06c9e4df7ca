// Test-only helpers that write QuickTime atoms byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kbtest::qt {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xffff);
}
inline void put64(Bytes& b, std::uint64_t v) {
    put32(b, std::uint32_t(v >> 32));
    put32(b, std::uint32_t(v));
}
inline void putText(Bytes& b, std::string_view text) {
    b.insert(b.end(), text.begin(), text.end());
}
inline void putZeros(Bytes& b, std::size_t n) {
    b.insert(b.end(), n, 0);
}
inline void append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
inline Bytes be32(std::uint32_t v) {
    Bytes b;
    put32(b, v);
    return b;
}

// Header (size, type) and content.
inline Bytes atom(std::string_view type, const Bytes& content) {
    Bytes b;
    put32(b, std::uint32_t(content.size() + 8));
    putText(b, type);
    append(b, content);
    return b;
}
inline Bytes atom(std::string_view type, std::initializer_list<Bytes> children) {
    Bytes content;
    for (const Bytes& child : children)
        append(content, child);
    return atom(type, content);
}

// Content of a 'data' atom: type indicator, locale 0, value.
inline Bytes dataContent(std::uint32_t typeIndicator, const Bytes& value) {
    Bytes b;
    put32(b, typeIndicator);
    put32(b, 0);
    append(b, value);
    return b;
}

// Content of a one-entry 'stsd': version and flags 0, count 1, entry size, then the entry's format
// and body (the body starts at entry offset 8, i.e. content offset 16).
inline Bytes stsdContent(std::string_view format, const Bytes& body) {
    Bytes entry;
    putText(entry, format);
    append(entry, body);
    Bytes b;
    put32(b, 0);
    put32(b, 1);
    put32(b, std::uint32_t(entry.size() + 4));
    append(b, entry);
    return b;
}

// Video sample description body (reserved and data reference index, then the video fields).
inline Bytes videoStsdBody(std::uint16_t width, std::uint16_t height, std::string_view compressor,
                           const Bytes& extensions = {}) {
    Bytes b;
    putZeros(b, 6);
    put16(b, 1);
    putZeros(b, 4);     // version, revision
    putText(b, "appl"); // vendor
    put32(b, 0);        // temporal quality
    put32(b, 1023);     // spatial quality
    put16(b, width);
    put16(b, height);
    put32(b, 72u << 16);
    put32(b, 72u << 16);
    put32(b, 0);
    put16(b, 1);
    b.push_back(std::uint8_t(compressor.size()));
    putText(b, compressor);
    putZeros(b, 31 - compressor.size());
    put16(b, 24);
    put16(b, 0xffff);
    append(b, extensions);
    return b;
}

// Sound sample description body of version 0, 1 or 2.
inline Bytes soundStsdBody(int version, std::uint32_t channels, std::uint32_t bits, double rate) {
    Bytes b;
    putZeros(b, 6);
    put16(b, 1);
    put16(b, std::uint16_t(version));
    putZeros(b, 6); // revision, vendor
    if (version == 2) {
        put16(b, 3);
        put16(b, 16);
        put16(b, 0xfffe);
        put16(b, 0);
        put32(b, 0x00010000);
        put32(b, 72);
        std::uint64_t bits64 = 0;
        static_assert(sizeof rate == sizeof bits64);
        __builtin_memcpy(&bits64, &rate, sizeof rate);
        put64(b, bits64);
        put32(b, channels);
        put32(b, 0x7f000000);
        put32(b, bits);
        put32(b, 0);
        put32(b, bits / 8 * channels);
        put32(b, 1);
        return b;
    }
    put16(b, std::uint16_t(channels));
    put16(b, std::uint16_t(bits));
    put16(b, 0);
    put16(b, 0);
    put32(b, std::uint32_t(rate) << 16);
    if (version == 1) {
        put32(b, 1);
        put32(b, bits / 8);
        put32(b, bits / 8 * channels);
        put32(b, 2);
    }
    return b;
}

} // namespace kbtest::qt
