// String walking and shortening over parsed JSON documents.
#include "Json/JsonUtils.h"

#include <stdexcept>

namespace QorLib::JsonUtils {

using nlohmann::json;

// Edits the strings of a parsed JSON tree in place and turns raw bytes into valid UTF-8 text. The
// walker recurses through arrays and objects and hands each string to a callback;
// shortenStringValues is such a callback around shortened. Numbers, booleans and nulls are left
// alone. Recursion goes as deep as the document is nested.
void jsonStringWalker(json& value, const StringCallback& callback) {
    if (value.is_string()) {
        std::string replacement;
        if (callback(value.get_ref<const std::string&>(), replacement))
            value = std::move(replacement);
    } else if (value.is_array()) {
        for (auto& element : value)
            jsonStringWalker(element, callback);
    } else if (value.is_object()) {
        for (auto& [key, member] : value.items())
            jsonStringWalker(member, callback);
    }
}

namespace {

// True for bytes of the form 10xxxxxx, such as the second byte of C3 A9.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

constexpr std::size_t kKeptBytes = 4;

// First and last four bytes around "[...]". A cut that would fall inside a multi-byte character
// moves to that character's edge, dropping it, so no stray lead or continuation byte remains
// (such a byte would make the document invalid UTF-8 and the JSON writer reject it).
std::string shortened(const std::string& text) {
    // Without this check the subtraction for tailStart would wrap around for texts under four
    // bytes.
    if (text.size() < kKeptBytes)
        throw std::out_of_range("shortenStringValues: string shorter than the kept bytes");
    std::size_t headEnd = kKeptBytes;
    // Steps back to the start of a split character: in 61 62 63 C3 A9 the cut at 4 lands on A9 and
    // moves to 3, so the head is "abc".
    while (headEnd > 0 && headEnd < text.size() && isContinuationByte(text[headEnd]))
        --headEnd;
    std::size_t tailStart = text.size() - kKeptBytes;
    // The tail moves forward instead: last bytes A9 78 79 7A leave "xyz".
    while (tailStart < text.size() && isContinuationByte(text[tailStart]))
        ++tailStart;
    return text.substr(0, headEnd) + "[...]" + text.substr(tailStart);
}

} // namespace

void shortenStringValues(json& value, std::uint32_t maxSize) {
    jsonStringWalker(value, [maxSize](const std::string& text, std::string& replacement) {
        // The limit selects which strings are cut but does not bound the result: with maxSize 8,
        // "abcdefghi" becomes "abcd[...]fghi", 13 bytes.
        if (text.size() <= maxSize)
            return false;
        replacement = shortened(text);
        return true;
    });
}

std::string validUtf8Text(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        // Length 0 marks a byte that cannot start a character: 80 to C1 and F5 to FF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The narrowed range for the second byte rejects overlong forms (after E0 and F0),
            // surrogates (after ED) and values above U+10FFFF (after F4).
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // Checked before any following byte is read, so a character truncated at the end of the
        // text is never read past it.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char c = byte(i + k);
            valid = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        }
        if (valid) {
            result.append(text.substr(i, length));
            i += length;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            result += "\\x";
            result += kHex[lead >> 4];
            result += kHex[lead & 0x0F];
            // Only one byte is consumed, so the next may still start a valid character: C3 41
            // becomes "\xC3A".
            ++i;
        }
    }
    return result;
}

} // namespace QorLib::JsonUtils
