// Pixel-format names and row conversions to and from rgb float.
#include "ZorvImageSdk/Transform/Pixel/PixelFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZorvImageSdk/Transform/Pixel/RawDevelop.h"

namespace ZorvImageSdk::Transform::Pixel {

namespace {

// `bytes` is the size of one whole pixel, so four 16-bit components give 8, while a Bayer pixel
// holds a single 16-bit sample.
struct FormatRow {
    PixelFormat format;
    const char* text;
    std::size_t bytes;
};

// Names and sizes are both looked up here, so a new format needs one row. Add it at the end:
// `rowOf` refers to the rgb float row by its index.
constexpr FormatRow formatTable[] = {
    {PixelFormat::MonochromeUShort, "monochrome/ushort", 2},
    {PixelFormat::MonochromeFloat, "monochrome/float", 4},
    {PixelFormat::BayerGrbgUShort, "bayer/grbg/ushort", 2},
    {PixelFormat::BayerGbrgUShort, "bayer/gbrg/ushort", 2},
    {PixelFormat::BayerBggrUShort, "bayer/bggr/ushort", 2},
    {PixelFormat::BayerRggbUShort, "bayer/rggb/ushort", 2},
    {PixelFormat::RgbaUShortInterleaved, "rgba/ushort/interleaved", 8},
    {PixelFormat::RgbaFloatInterleaved, "rgba/float/interleaved", 16},
    {PixelFormat::RgbUShortInterleaved, "rgb/ushort/interleaved", 6},
    {PixelFormat::RgbFloatInterleaved, "rgb/float/interleaved", 12},
    {PixelFormat::AycbcrUShortInterleaved, "aycbcr/ushort/interleaved", 8},
};

const FormatRow& rowOf(PixelFormat format) noexcept {
    for (const auto& row : formatTable)
        if (row.format == format)
            return row;
    // Index 9 is the rgb float row, used for a value that is not in the table. Inserting a row
    // before it would change this fallback.
    return formatTable[9];
}

// BT.709 luma weights (monochrome and the BT.709 matrix) and the Y'CbCr scale of 16-bit video range (8-bit
// levels times 256).
constexpr float kr = 0.2126f, kb = 0.0722f, kg = 1.0f - kr - kb;

struct LumaWeights {
    float r, b, g;
};
// Green is what remains after red and blue, so the weights sum to one and a grey pixel's luma
// equals its grey value. For BT.2020 that is 0.678.
constexpr LumaWeights weightsOf(YCbCrMatrix matrix) noexcept {
    return matrix == YCbCrMatrix::Bt2020 ? LumaWeights{0.2627f, 0.0593f, 1.0f - 0.2627f - 0.0593f}
                                         : LumaWeights{kr, kb, kg};
}
// Black is 16 * 256 and the range 219 * 256, so white lands on 4096 + 56064 = 60160, which is 235
// * 256.
constexpr float lumaBlack = 4096.0f, lumaRange = 56064.0f;
// Chroma runs from -0.5 to 0.5 around 32768, which gives codes from 4096 to 61440.
constexpr float chromaZero = 32768.0f, chromaRange = 57344.0f;
constexpr float ushortScale = 1.0f / 65535.0f;

inline uint16_t toUShort(float v) noexcept {
    // Selects rather than branches, so rows vectorise; a NaN fails the first test and lands on 0.
    v = v > 0.0f ? v : 0.0f;
    // Limiting before the cast matters, because converting an out-of-range float to an integer is
    // undefined in C++.
    v = v < 65535.0f ? v : 65535.0f;
    // Adding a half makes the truncating cast round to nearest: 1000.6 becomes 1001.1 and then
    // 1001. At the top, 65535.5 still truncates to 65535.
    return uint16_t(v + 0.5f);
}

// The default covers RGGB. The row conversions call this only from their own default branch, after
// the other formats have been handled.
CfaLayout layoutOf(PixelFormat format) noexcept {
    switch (format) {
    case PixelFormat::BayerGrbgUShort:
        return CfaLayout::Grbg;
    case PixelFormat::BayerGbrgUShort:
        return CfaLayout::Gbrg;
    case PixelFormat::BayerBggrUShort:
        return CfaLayout::Bggr;
    default:
        return CfaLayout::Rggb;
    }
}

// Built at the first Bayer row and then shared read-only. C++ initialises a local static once,
// even when several threads arrive together. Equal factors and the linear curve add no white
// balance or tone curve to the samples.
const DevelopTables& unitTables() {
    static const DevelopTables tables(65535, {1.0f, 1.0f, 1.0f}, EncodingCurve::Linear);
    return tables;
}

// The pitch counts bytes, so the offset is applied before the cast to the sample type. With pitch
// 11776, row 2 starts at byte 23552 whatever `T` is.
template <class T> const T* rowPointer(const PlanarView& v, uint32_t row) noexcept {
    return reinterpret_cast<const T*>(v.data + std::size_t(row) * v.pitch);
}

} // namespace

const char* pixelFormatText(PixelFormat format) noexcept {
    return rowOf(format).text;
}

// Unknown text gives an empty result rather than a fallback, leaving the error message to the
// caller.
std::optional<PixelFormat> pixelFormatFor(std::string_view text) noexcept {
    for (const auto& row : formatTable)
        if (text == row.text)
            return row.format;
    return std::nullopt;
}

std::size_t pixelFormatBytes(PixelFormat format) noexcept {
    return rowOf(format).bytes;
}

// Depends on the enum keeping the Bayer formats next to each other, with GRBG first and RGGB last.
bool isBayer(PixelFormat format) noexcept {
    return format >= PixelFormat::BayerGrbgUShort && format <= PixelFormat::BayerRggbUShort;
}

// `rgb` must have room for three floats per pixel. Integer samples are scaled so that 65535
// becomes 1, float samples pass unchanged and unclamped, and alpha is dropped. `matrix` affects
// only the Y'CbCr format.
void rowToRgbFloat(PixelFormat format, const PlanarView& src, uint32_t row, float* rgb,
                   YCbCrMatrix matrix) noexcept {
    const uint32_t w = src.width;
    switch (format) {
    case PixelFormat::MonochromeUShort: {
        const auto* p = rowPointer<uint16_t>(src, row);
        for (uint32_t x = 0; x < w; ++x)
            rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = float(p[x]) * ushortScale;
        return;
    }
    case PixelFormat::MonochromeFloat: {
        const auto* p = rowPointer<float>(src, row);
        for (uint32_t x = 0; x < w; ++x)
            rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = p[x];
        return;
    }
    case PixelFormat::RgbaUShortInterleaved:
    case PixelFormat::RgbUShortInterleaved: {
        // Only the distance between pixels differs between the two formats; stepping by 4 skips
        // the alpha sample.
        const std::size_t step = format == PixelFormat::RgbaUShortInterleaved ? 4 : 3;
        const auto* p = rowPointer<uint16_t>(src, row);
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[3 * x + c] = float(p[step * x + c]) * ushortScale;
        return;
    }
    case PixelFormat::RgbaFloatInterleaved: {
        const auto* p = rowPointer<float>(src, row);
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[3 * x + c] = p[4 * x + c];
        return;
    }
    case PixelFormat::RgbFloatInterleaved:
        std::memcpy(rgb, rowPointer<float>(src, row), std::size_t(w) * 12);
        return;
    case PixelFormat::AycbcrUShortInterleaved: {
        const LumaWeights k = weightsOf(matrix);
        const auto* p = rowPointer<uint16_t>(src, row);
        for (uint32_t x = 0; x < w; ++x) {
            // Component 0 is alpha and is skipped. Luma code 4096 gives 0 and 60160 gives 1; codes
            // beyond them give values below 0 or above 1, which are kept.
            const float y = (float(p[4 * x + 1]) - lumaBlack) / lumaRange;
            const float pb = (float(p[4 * x + 2]) - chromaZero) / chromaRange;
            const float pr = (float(p[4 * x + 3]) - chromaZero) / chromaRange;
            // Undoes the scaling used when writing, where the red difference is (r - y) / (2 * (1
            // - k.r)); blue works the same way.
            const float r = y + 2.0f * (1.0f - k.r) * pr;
            const float b = y + 2.0f * (1.0f - k.b) * pb;
            rgb[3 * x] = r;
            // Green has no sample of its own. It follows from solving y = k.r * r + k.g * g + k.b
            // * b, so red and blue must be known first.
            rgb[3 * x + 1] = (y - k.r * r - k.b * b) / k.g;
            rgb[3 * x + 2] = b;
        }
        return;
    }
    default: {
        // The window spans the full picture so that neighbouring rows can be reached. Its pitch
        // counts 16-bit samples, hence the division of the byte pitch by 2.
        const MosaicWindow window{reinterpret_cast<const uint16_t*>(src.data),
                                  src.pitch / 2,
                                  w,
                                  src.height,
                                  layoutOf(format),
                                  0,
                                  0,
                                  w};
        debayerRow(window, unitTables(), row, false, false, rgb);
        return;
    }
    }
}

// Writes one row of `w` pixels to `dst` and leaves any padding alone. Integer targets are clamped
// and rounded by `toUShort`, while float targets keep values outside 0 to 1. `row` matters only
// for Bayer targets.
void rowFromRgbFloat(PixelFormat format, const float* rgb, uint32_t w, uint32_t row, uint8_t* dst,
                     YCbCrMatrix matrix) noexcept {
    switch (format) {
    case PixelFormat::MonochromeUShort: {
        auto* p = reinterpret_cast<uint16_t*>(dst);
        // Monochrome uses the BT.709 weights whatever `matrix` says.
        for (uint32_t x = 0; x < w; ++x)
            p[x] = toUShort((kr * rgb[3 * x] + kg * rgb[3 * x + 1] + kb * rgb[3 * x + 2]) * 65535.0f);
        return;
    }
    case PixelFormat::MonochromeFloat: {
        auto* p = reinterpret_cast<float*>(dst);
        for (uint32_t x = 0; x < w; ++x)
            p[x] = kr * rgb[3 * x] + kg * rgb[3 * x + 1] + kb * rgb[3 * x + 2];
        return;
    }
    case PixelFormat::RgbaUShortInterleaved:
    case PixelFormat::RgbUShortInterleaved: {
        const bool alpha = format == PixelFormat::RgbaUShortInterleaved;
        const std::size_t step = alpha ? 4 : 3;
        auto* p = reinterpret_cast<uint16_t*>(dst);
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                p[step * x + c] = toUShort(rgb[3 * x + c] * 65535.0f);
            // The rgb float row carries no alpha, so the pixel is written as fully opaque.
            if (alpha)
                p[4 * x + 3] = 65535;
        }
        return;
    }
    case PixelFormat::RgbaFloatInterleaved: {
        auto* p = reinterpret_cast<float*>(dst);
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                p[4 * x + c] = rgb[3 * x + c];
            p[4 * x + 3] = 1.0f;
        }
        return;
    }
    case PixelFormat::RgbFloatInterleaved:
        std::memcpy(dst, rgb, std::size_t(w) * 12);
        return;
    case PixelFormat::AycbcrUShortInterleaved: {
        const LumaWeights k = weightsOf(matrix);
        auto* p = reinterpret_cast<uint16_t*>(dst);
        for (uint32_t x = 0; x < w; ++x) {
            const float r = rgb[3 * x], g = rgb[3 * x + 1], b = rgb[3 * x + 2];
            const float y = k.r * r + k.g * g + k.b * b;
            p[4 * x] = 65535;
            p[4 * x + 1] = toUShort(lumaBlack + y * lumaRange);
            // Dividing by 2 * (1 - k.b) brings the blue difference into -0.5 to 0.5. The red line
            // below does the same: pure red under BT.709 has y = 0.2126, so 0.7874 / 1.5748 = 0.5,
            // and the code is 32768 + 28672 = 61440. Grey has no difference and gives 32768 in
            // both.
            p[4 * x + 2] = toUShort(chromaZero + (b - y) / (2.0f * (1.0f - k.b)) * chromaRange);
            p[4 * x + 3] = toUShort(chromaZero + (r - y) / (2.0f * (1.0f - k.r)) * chromaRange);
        }
        return;
    }
    default: {
        const CfaLayout layout = layoutOf(format);
        auto* p = reinterpret_cast<uint16_t*>(dst);
        // Each Bayer pixel keeps just one of its three channels, picked by column and row. `row`
        // must therefore be the number within the whole picture; counting from the start of a
        // range would shift the pattern for ranges that begin on an odd row.
        for (uint32_t x = 0; x < w; ++x)
            p[x] = toUShort(rgb[3 * x + cfaColour(layout, x, row)] * 65535.0f);
        return;
    }
    }
}

} // namespace ZorvImageSdk::Transform::Pixel
