// Colour-space tables and conversions of the look functions.
#include "LookColorSpaces.h"

#include <algorithm>
#include <cmath>

#include "ZorvImageSdk/Transform/Pixel/TransferCurves.h"

namespace ZorvImageSdk::Look::detail {

namespace {

enum Curve { Linear, Kurv3, Kurv4, Bt1886, Dci, Pq, Hlg };

struct CurveName {
    std::string_view text;
    Curve curve;
};
constexpr CurveName kCurves[] = {{"linear", Linear}, {"Kurv3", Kurv3}, {"Kurv4", Kurv4}, {"BT.1886", Bt1886},
                                 {"DCI", Dci},       {"PQ", Pq},       {"HLG", Hlg}};

struct Xy {
    double x, y;
};
struct PrimariesDef {
    std::string_view text;
    Xy r, g, b;
};
// GMX3 and GMX4 are the stand-in's own wide gamuts; the others are the published ones.
constexpr PrimariesDef kPrimaries[] = {
    {"AP0", {0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.0770}},
    {"GMX3", {0.700, 0.300}, {0.200, 0.820}, {0.090, -0.050}},
    {"GMX4", {0.720, 0.290}, {0.160, 0.840}, {0.100, -0.070}},
    {"Rec.709", {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}},
    {"Rec.2020", {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}},
    {"P3", {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}},
};
struct WhiteDef {
    std::string_view text;
    Xy w;
};
constexpr WhiteDef kWhites[] = {
    {"D60", {0.32168, 0.33767}}, {"D65", {0.3127, 0.3290}}, {"DCI", {0.314, 0.351}}};

constexpr ColorSpaceTexts kSupported[] = {
    {"AP0", "D60", "linear"},
    {"GMX3", "D65", "linear"},
    {"GMX4", "D65", "linear"},
    {"GMX3", "D65", "Kurv3"},
    {"GMX4", "D65", "Kurv4"},
    {"Rec.709", "D65", "BT.1886"},
    {"Rec.2020", "D65", "BT.1886"},
    {"Rec.2020", "D65", "PQ"},
    {"Rec.2020", "D65", "HLG"},
    {"P3", "DCI", "DCI"},
    {"P3", "D65", "DCI"},
    {"P3", "D60", "DCI"},
    {"P3", "D65", "PQ"},
};

using M3 = std::array<double, 9>;

M3 mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return r;
}

M3 inverse(const M3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

std::array<double, 3> xyz(Xy c) {
    return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y};
}

M3 rgbToXyz(const PrimariesDef& p, Xy white) {
    const auto r = xyz(p.r), g = xyz(p.g), b = xyz(p.b), w = xyz(white);
    const M3 m{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    const M3 inv = inverse(m);
    double s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = inv[i * 3] * w[0] + inv[i * 3 + 1] * w[1] + inv[i * 3 + 2] * w[2];
    return {m[0] * s[0], m[1] * s[1], m[2] * s[2], m[3] * s[0], m[4] * s[1],
            m[5] * s[2], m[6] * s[0], m[7] * s[1], m[8] * s[2]};
}

M3 bradford(Xy from, Xy to) {
    constexpr M3 b{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    const auto f = xyz(from), t = xyz(to);
    double cf[3], ct[3];
    for (int i = 0; i < 3; ++i) {
        cf[i] = b[i * 3] * f[0] + b[i * 3 + 1] * f[1] + b[i * 3 + 2] * f[2];
        ct[i] = b[i * 3] * t[0] + b[i * 3 + 1] * t[1] + b[i * 3 + 2] * t[2];
    }
    const M3 scale{ct[0] / cf[0], 0, 0, 0, ct[1] / cf[1], 0, 0, 0, ct[2] / cf[2]};
    return mul(inverse(b), mul(scale, b));
}

constexpr double kPqM1 = 2610.0 / 16384.0, kPqM2 = 2523.0 / 4096.0 * 128.0, kPqC1 = 3424.0 / 4096.0,
                 kPqC2 = 2413.0 / 4096.0 * 32.0, kPqC3 = 2392.0 / 4096.0 * 32.0;
// Diffuse white (linear 1.0) at 100 cd/m2 of PQ's 10000.
constexpr double kPqWhite = 100.0 / 10000.0;

constexpr double kHlgA = 0.17883277, kHlgB = 0.28466892, kHlgC = 0.55991073;

double encode(Curve c, double l) {
    switch (c) {
    case Linear:
        return l;
    case Kurv3:
        return Transform::Pixel::encodeCurve(Transform::Pixel::EncodingCurve::Kurv3, static_cast<float>(l));
    case Kurv4:
        return Transform::Pixel::encodeCurve(Transform::Pixel::EncodingCurve::Kurv4, static_cast<float>(l));
    case Bt1886:
        return std::pow(std::max(l, 0.0), 1.0 / 2.4);
    case Dci:
        return std::pow(std::max(l, 0.0), 1.0 / 2.6);
    case Pq: {
        const double y = std::pow(std::clamp(l * kPqWhite, 0.0, 1.0), kPqM1);
        return std::pow((kPqC1 + kPqC2 * y) / (1.0 + kPqC3 * y), kPqM2);
    }
    case Hlg: {
        const double e = std::clamp(l, 0.0, 1.0);
        return e <= 1.0 / 12.0 ? std::sqrt(3.0 * e) : kHlgA * std::log(12.0 * e - kHlgB) + kHlgC;
    }
    }
    return l;
}

double decode(Curve c, double v) {
    switch (c) {
    case Linear:
        return v;
    case Kurv3:
        return Transform::Pixel::decodeCurve(Transform::Pixel::EncodingCurve::Kurv3, static_cast<float>(v));
    case Kurv4:
        return Transform::Pixel::decodeCurve(Transform::Pixel::EncodingCurve::Kurv4, static_cast<float>(v));
    case Bt1886:
        return std::pow(std::max(v, 0.0), 2.4);
    case Dci:
        return std::pow(std::max(v, 0.0), 2.6);
    case Pq: {
        const double p = std::pow(std::clamp(v, 0.0, 1.0), 1.0 / kPqM2);
        return std::pow(std::max(p - kPqC1, 0.0) / (kPqC2 - kPqC3 * p), 1.0 / kPqM1) / kPqWhite;
    }
    case Hlg: {
        const double e = std::clamp(v, 0.0, 1.0);
        return e <= 0.5 ? e * e / 3.0 : (std::exp((e - kHlgC) / kHlgA) + kHlgB) / 12.0;
    }
    }
    return v;
}

const PrimariesDef* findPrimaries(std::string_view text) {
    for (const auto& p : kPrimaries)
        if (p.text == text)
            return &p;
    return nullptr;
}
const WhiteDef* findWhite(std::string_view text) {
    for (const auto& w : kWhites)
        if (w.text == text)
            return &w;
    return nullptr;
}
const CurveName* findCurve(std::string_view text) {
    for (const auto& c : kCurves)
        if (c.text == text)
            return &c;
    return nullptr;
}

} // namespace

bool isSupported(const ColorSpaceTexts& colorSpace) noexcept {
    return std::find(std::begin(kSupported), std::end(kSupported), colorSpace) != std::end(kSupported);
}

std::optional<ColorSpaceConversion> ColorSpaceConversion::make(const ColorSpaceTexts& from,
                                                               const ColorSpaceTexts& to) {
    if (!isSupported(from) || !isSupported(to))
        return std::nullopt;
    const auto* fromWhite = findWhite(from.whitePoint);
    const auto* toWhite = findWhite(to.whitePoint);
    const M3 m = mul(
        inverse(rgbToXyz(*findPrimaries(to.colorPrimaries), toWhite->w)),
        mul(bradford(fromWhite->w, toWhite->w), rgbToXyz(*findPrimaries(from.colorPrimaries), fromWhite->w)));
    ColorSpaceConversion conversion;
    conversion.decodeCurve_ = findCurve(from.transferCurve)->curve;
    conversion.encodeCurve_ = findCurve(to.transferCurve)->curve;
    for (int i = 0; i < 9; ++i)
        conversion.matrix_[i] = static_cast<float>(m[i]);
    return conversion;
}

void ColorSpaceConversion::apply(float* rgb) const noexcept {
    double lin[3];
    for (int i = 0; i < 3; ++i)
        lin[i] = decode(static_cast<Curve>(decodeCurve_), rgb[i]);
    for (int i = 0; i < 3; ++i) {
        const double l = matrix_[i * 3] * lin[0] + matrix_[i * 3 + 1] * lin[1] + matrix_[i * 3 + 2] * lin[2];
        rgb[i] = static_cast<float>(encode(static_cast<Curve>(encodeCurve_), l));
    }
}

} // namespace ZorvImageSdk::Look::detail
