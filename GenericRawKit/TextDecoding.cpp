// UTF-8 repair and white-space trimming without locale or Qt dependencies on the hot path.
#include "GenericRawKit/TextDecoding.h"

#include <cstdint>

namespace kb {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is invalid.
size_t validSequenceLength(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return 1;
    size_t len = 0;
    uint32_t min = 0;
    uint32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Number of bytes of a maximal invalid prefix to replace with one U+FFFD: the lead byte plus the
// continuation bytes that could still have belonged to it.
size_t invalidRunLength(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t expected = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        expected = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        expected = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        expected = 4;
    else
        return 1;
    size_t k = 1;
    while (k < expected && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80)
        ++k;
    return k;
}

// Length of a white-space character at `i` (forward), 0 when there is none.
size_t spaceAt(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (c < 0x80)
        return 0;
    const size_t len = validSequenceLength(s, i);
    if (len == 0)
        return 0;
    uint32_t cp = 0;
    if (len == 2)
        cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
    else if (len == 3)
        cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    else
        return 0;
    const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                       cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return space ? len : 0;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = validSequenceLength(bytes, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string decodeUtf8Replacing(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = validSequenceLength(bytes, i);
        if (len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            i += invalidRunLength(bytes, i);
        }
    }
    return out;
}

std::string trimWhitespace(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t len = spaceAt(text, begin);
        if (len == 0)
            break;
        begin += len;
    }
    size_t end = text.size();
    while (end > begin) {
        // Walk back to the start of the last character.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const size_t len = spaceAt(text, start);
        if (len == 0 || start + len != end)
            break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> nilIfBlank(std::string_view text) {
    std::string trimmed = trimWhitespace(text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

} // namespace kb
