// Exact reduced fraction for frame rates, pixel aspect and squeeze factors.
#pragma once

#include <cstdint>
#include <string>

namespace QorLib {

class Rational {
public:
    // Reduces; a zero denominator raises INVALID_VALUE "denominator zero".
    Rational(std::int32_t numerator, std::uint32_t denominator);

    std::int32_t numerator() const noexcept { return m_numerator; }
    std::uint32_t denominator() const noexcept { return m_denominator; }

    std::string asString() const;
    Rational inv() const;

    bool operator==(const Rational&) const = default;

private:
    std::int32_t m_numerator = 0;
    std::uint32_t m_denominator = 1;
};

} // namespace QorLib
