// Escaping of texts placed inside the library's JSON payloads, and the reverse.
#include "LibraryFrame.h"

#include <cstdio>
#include <cstring>

// Standard JSON escapes are written and read (a raw control character inside a string is invalid JSON,
// and escapes written by other producers must come back as the characters they stand for). An escape
// is never split at the end of the buffer and the output is always terminated; a text that does not fit
// gives ZORVMXF_ERR_NO_SPACE with the part that fits in the buffer.

namespace {

// What the hex readers give for a character that is not a hex digit.
constexpr int kNotHex = -1;

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return kNotHex;
}

int read_hex4(const char* p) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hex_value(p[i]);
        if (d < 0)
            return kNotHex;
        v = (v << 4) | d;
    }
    return v;
}

size_t utf8_encode(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Characters written as a backslash and a letter, and their letters, in the same order.
constexpr char kEscaped[] = "\"\\/\b\f\n\r\t";
constexpr char kEscapeLetters[] = "\"\\/bfnrt";

// Adds a whole piece or, when it does not fit with the terminator, terminates what is there and says no.
bool append(char* out, size_t& at, size_t capacity, const char* piece, size_t n) {
    if (at + n >= capacity) {
        out[at] = '\0';
        return false;
    }
    std::memcpy(out + at, piece, n);
    at += n;
    return true;
}

} // namespace

extern "C" {

int32_t zorvmxf_str_to_json(char* out, const char* text, size_t capacity) {
    if (out == nullptr || text == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_str_to_json");
        return ZORVMXF_ERR_PARAM;
    }
    if (capacity == 0)
        return ZORVMXF_ERR_NO_SPACE;
    size_t at = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        char piece[7];
        size_t n = 0;
        if (const auto* e = static_cast<const char*>(std::memchr(kEscaped, c, sizeof kEscaped - 1))) {
            n = 2, piece[0] = '\\', piece[1] = kEscapeLetters[e - kEscaped];
        } else if (c < 0x20) {
            std::snprintf(piece, sizeof piece, "\\u%04x", c);
            n = 6;
        } else {
            piece[0] = static_cast<char>(c);
            n = 1;
        }
        if (!append(out, at, capacity, piece, n))
            return ZORVMXF_ERR_NO_SPACE;
    }
    out[at] = '\0';
    return static_cast<int32_t>(at);
}

int32_t zorvmxf_json_to_str(char* out, const char* text, size_t capacity) {
    if (out == nullptr || text == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_json_to_str");
        return ZORVMXF_ERR_PARAM;
    }
    if (capacity == 0)
        return ZORVMXF_ERR_NO_SPACE;
    size_t at = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        char piece[4];
        size_t n = 1;
        piece[0] = *p;
        if (*p == '\\' && p[1] != '\0') {
            ++p;
            switch (*p) {
            case 'b':
                piece[0] = '\b';
                break;
            case 'f':
                piece[0] = '\f';
                break;
            case 'n':
                piece[0] = '\n';
                break;
            case 'r':
                piece[0] = '\r';
                break;
            case 't':
                piece[0] = '\t';
                break;
            case 'u': {
                int cp = std::strlen(p + 1) >= 4 ? read_hex4(p + 1) : -1;
                if (cp < 0)
                    return ZORVMXF_ERR_INVALID;
                p += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF && p[1] == '\\' && p[2] == 'u' && std::strlen(p + 3) >= 4) {
                    const int low = read_hex4(p + 3);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        p += 6;
                    }
                }
                n = utf8_encode(static_cast<uint32_t>(cp), piece);
                break;
            }
            default:
                piece[0] = *p; // \" \\ \/ and any other escaped character stand for themselves
            }
        }
        if (!append(out, at, capacity, piece, n))
            return ZORVMXF_ERR_NO_SPACE;
    }
    out[at] = '\0';
    return static_cast<int32_t>(at);
}

} // extern "C"
