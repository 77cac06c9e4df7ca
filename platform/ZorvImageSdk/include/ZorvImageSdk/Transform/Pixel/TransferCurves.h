// The stand-in's own Kurv3 and Kurv4 log encodings of linear scene light, and their inverses.
#pragma once

#include <optional>
#include <string_view>

namespace ZorvImageSdk::Transform::Pixel {

// Both curves are y = c * log10(a * x + 1) + d for x >= 0, continued below 0 by their tangent at 0
// so negative (noise) values stay ordered and invertible. They are our own, not a camera maker's:
//   Kurv3: a 20, c 0.27, d 0.1  (18 % grey -> 0.279, encoded 1.0 at about 107 x linear)
//   Kurv4: a 60, c 0.20, d 0.09 (18 % grey -> 0.304, encoded 1.0 at about 591 x linear)
enum class EncodingCurve { Linear, Kurv3, Kurv4 };

// The curve of a transfer-curve text ("linear", "Kurv3", "Kurv4"); empty for the display curves.
std::optional<EncodingCurve> encodingCurveFor(std::string_view transferCurve) noexcept;
const char* encodingCurveText(EncodingCurve curve) noexcept;

float encodeCurve(EncodingCurve curve, float linear) noexcept;
float decodeCurve(EncodingCurve curve, float encoded) noexcept;

} // namespace ZorvImageSdk::Transform::Pixel
