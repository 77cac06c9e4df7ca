// The colour spaces the look functions know and the conversion of code values between them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ZorvImageSdk::Look::detail {

struct ColorSpaceTexts {
    std::string_view colorPrimaries;
    std::string_view whitePoint;
    std::string_view transferCurve;
    bool operator==(const ColorSpaceTexts&) const = default;
};

// One of the thirteen supported colour spaces.
bool isSupported(const ColorSpaceTexts& colorSpace) noexcept;

// Converts code values of one supported colour space into another: decode the transfer curve, go
// through XYZ with a Bradford adaptation between the white points, encode the target curve.
// The stand-in's own GMX3/GMX4 primaries are defined in the .cpp, its Kurv3/Kurv4 curves are the raw
// decoder's (Transform/Pixel/TransferCurves.h); scene linear 1.0 is diffuse white, which PQ places at
// 100 cd/m2 and HLG at its signal peak.
class ColorSpaceConversion {
public:
    // Empty when either side is not one of the thirteen.
    static std::optional<ColorSpaceConversion> make(const ColorSpaceTexts& from, const ColorSpaceTexts& to);

    void apply(float* rgb) const noexcept;

private:
    int decodeCurve_ = 0;
    int encodeCurve_ = 0;
    std::array<float, 9> matrix_{};
};

} // namespace ZorvImageSdk::Look::detail
