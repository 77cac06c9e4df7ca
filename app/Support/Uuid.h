// Uuid: the 128-bit identifier of clips and audio tracks, written as upper-case text.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

class Uuid {
public:
    // The nil identifier (all zero bits); real records get random() ones.
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A fresh random (version 4, RFC 4122 variant) identifier.
    static Uuid random();

    // Accepts exactly the 36-character 8-4-4-4-12 form, hexadecimal digits in either case;
    // no braces, no "urn:uuid:" prefix, no surrounding whitespace.
    static std::optional<Uuid> parse(std::string_view text);

    // Upper-case 8-4-4-4-12 text, the form stored in every document.
    std::string toString() const;

    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace kb

template <> struct std::hash<kb::Uuid> { std::size_t operator()(const kb::Uuid& id) const noexcept; };
