// String walking and shortening over parsed JSON documents.
#include "Json/JsonUtils.h"

#include <stdexcept>

namespace QorLib::JsonUtils {

using nlohmann::json;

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

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

constexpr std::size_t kKeptBytes = 4;

// First and last four bytes around "[...]". A cut that would fall inside a multi-byte character
// moves to that character's edge, dropping it, so no stray lead or continuation byte remains
// (such a byte would make the document invalid UTF-8 and the JSON writer reject it).
std::string shortened(const std::string& text) {
    if (text.size() < kKeptBytes)
        throw std::out_of_range("shortenStringValues: string shorter than the kept bytes");
    std::size_t headEnd = kKeptBytes;
    while (headEnd > 0 && headEnd < text.size() && isContinuationByte(text[headEnd]))
        --headEnd;
    std::size_t tailStart = text.size() - kKeptBytes;
    while (tailStart < text.size() && isContinuationByte(text[tailStart]))
        ++tailStart;
    return text.substr(0, headEnd) + "[...]" + text.substr(tailStart);
}

} // namespace

void shortenStringValues(json& value, std::uint32_t maxSize) {
    jsonStringWalker(value, [maxSize](const std::string& text, std::string& replacement) {
        if (text.size() <= maxSize)
            return false;
        replacement = shortened(text);
        return true;
    });
}

} // namespace QorLib::JsonUtils
