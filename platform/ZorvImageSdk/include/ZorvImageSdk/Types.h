// Value types of the image SDK: UUID, rational, byte blocks, arrays and the owned text wrapper.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZorvImageSdk::Types {

struct Rational {
    int64_t numerator = 0;
    int64_t denominator = 1;
    friend bool operator==(const Rational&, const Rational&) = default;
};

using Blob = std::vector<uint8_t>;
using BlobArray = std::vector<Blob>;
using FloatArray = std::vector<float>;
using UInt16Array = std::vector<uint16_t>;

// 128-bit identifier in the usual 8-4-4-4-12 hexadecimal text form.
struct UUID {
    std::array<uint8_t, 16> bytes{};

    // Parses the text form (either letter case); false leaves out unchanged.
    static bool parse(std::string_view text, UUID& out) noexcept;
    // The parsed text, or the nil UUID when the text is not a UUID.
    static UUID fromString(std::string_view text) noexcept;
    // Lower-case text form.
    std::string toString() const;
    bool isNil() const noexcept;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;
};

// Text handed out by the SDK: characters and a length, may hold NUL bytes. Owns its buffer
// until release() or destruction.
class StringWrapper {
public:
    StringWrapper() = default;
    explicit StringWrapper(std::string text) : text_(std::move(text)) {}

    const char* data() const noexcept { return text_.data(); }
    // NUL-terminated as well, for callers that want a C string.
    const char* c_str() const noexcept { return text_.c_str(); }
    std::size_t size() const noexcept { return text_.size(); }
    bool empty() const noexcept { return text_.empty(); }
    std::string_view view() const noexcept { return text_; }
    std::string str() const { return text_; }
    void release() noexcept { std::string().swap(text_); }

private:
    std::string text_;
};

} // namespace ZorvImageSdk::Types
