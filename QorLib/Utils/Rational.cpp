// Reduced fractions.
#include "Utils/Rational.h"

#include "Result.h"

#include <cstdlib>
#include <limits>
#include <numeric>

namespace QorLib {

Rational::Rational(std::int32_t numerator, std::uint32_t denominator) {
    if (denominator == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "denominator zero");
    if (numerator == 0) {
        m_numerator = 0;
        m_denominator = 1;
        return;
    }
    const std::int64_t num = numerator;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(num < 0 ? -num : num);
    const std::uint64_t divisor = std::gcd(magnitude, static_cast<std::uint64_t>(denominator));
    m_numerator = static_cast<std::int32_t>(num / static_cast<std::int64_t>(divisor));
    m_denominator = static_cast<std::uint32_t>(denominator / divisor);
}

std::string Rational::asString() const {
    return std::to_string(m_numerator) + "/" + std::to_string(m_denominator);
}

// A denominator beyond the signed 32-bit range cannot become a numerator.
Rational Rational::inv() const {
    if (m_numerator == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "denominator zero");
    if (m_denominator > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "reciprocal of " << asString() << " does not fit 32 bits");
    const std::int64_t num = m_numerator;
    const auto newDenominator = static_cast<std::uint32_t>(num < 0 ? -num : num);
    const auto newNumerator = static_cast<std::int32_t>(m_denominator);
    return Rational(m_numerator < 0 ? -newNumerator : newNumerator, newDenominator);
}

} // namespace QorLib
