// UUID text parsing and formatting.
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Types {

namespace {
int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

bool UUID::parse(std::string_view text, UUID& out) noexcept {
    if (text.size() != 36)
        return false;
    UUID parsed;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        parsed.bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    out = parsed;
    return true;
}

UUID UUID::fromString(std::string_view text) noexcept {
    UUID result;
    parse(text, result);
    return result;
}

std::string UUID::toString() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

bool UUID::isNil() const noexcept {
    for (uint8_t b : bytes)
        if (b != 0)
            return false;
    return true;
}

} // namespace ZorvImageSdk::Types
