// Kurv3 and Kurv4: one log form with two sets of constants.
#include "ZorvImageSdk/Transform/Pixel/TransferCurves.h"

#include <cmath>

#include "ZorvImageSdk/Metadata/Structural.h"

namespace ZorvImageSdk::Transform::Pixel {

namespace {

// Converts single values between linear light and a curve's encoding, and maps curve names to enum
// values and back. A LogCurve holds the constants of d + c * log10(a * x + 1), which encodeLog and
// decodeLog apply in opposite directions. Below zero both switch to a straight line with the slope
// the log part has at 0, so the curve has no step or kink there and negative values survive a
// round trip. Everything here is stateless.
struct LogCurve {
    float a, c, d;
    // Slope of the curve at 0, continued below 0.
    float slope() const noexcept { return c * a / std::log(10.0f); }
};

// With these constants linear 1.0 encodes to 0.27 * log10(21) + 0.1, about 0.457, and the slope at
// 0 is about 2.35.
constexpr LogCurve kurv3{20.0f, 0.27f, 0.1f};
// Here linear 1.0 encodes to 0.20 * log10(61) + 0.09, about 0.447, and the slope at 0 is about
// 5.21.
constexpr LogCurve kurv4{60.0f, 0.20f, 0.09f};

float encodeLog(const LogCurve& k, float x) noexcept {
    // The logarithm is undefined once a * x reaches -1, so negative input must not get to it.
    if (x < 0.0f)
        return k.d + k.slope() * x;
    return k.c * std::log10(k.a * x + 1.0f) + k.d;
}

float decodeLog(const LogCurve& k, float y) noexcept {
    // d is the encoded value of linear 0, so this test picks the same branch that encodeLog used.
    if (y < k.d)
        return (y - k.d) / k.slope();
    return (std::pow(10.0f, (y - k.d) / k.c) - 1.0f) / k.a;
}

} // namespace

std::optional<EncodingCurve> encodingCurveFor(std::string_view transferCurve) noexcept {
    namespace T = Metadata::Structural::TransferCurve;
    if (transferCurve == T::linear())
        return EncodingCurve::Linear;
    if (transferCurve == T::kurv3())
        return EncodingCurve::Kurv3;
    if (transferCurve == T::kurv4())
        return EncodingCurve::Kurv4;
    // An unknown name gives no value instead of a default curve, so the caller can refuse it.
    return std::nullopt;
}

const char* encodingCurveText(EncodingCurve curve) noexcept {
    namespace T = Metadata::Structural::TransferCurve;
    switch (curve) {
    case EncodingCurve::Kurv3:
        return T::kurv3();
    case EncodingCurve::Kurv4:
        return T::kurv4();
    default:
        return T::linear();
    }
}

float encodeCurve(EncodingCurve curve, float linear) noexcept {
    switch (curve) {
    case EncodingCurve::Kurv3:
        return encodeLog(kurv3, linear);
    case EncodingCurve::Kurv4:
        return encodeLog(kurv4, linear);
    // Linear takes this branch and passes through unchanged, without clamping.
    default:
        return linear;
    }
}

float decodeCurve(EncodingCurve curve, float encoded) noexcept {
    switch (curve) {
    case EncodingCurve::Kurv3:
        return decodeLog(kurv3, encoded);
    case EncodingCurve::Kurv4:
        return decodeLog(kurv4, encoded);
    default:
        return encoded;
    }
}

} // namespace ZorvImageSdk::Transform::Pixel
