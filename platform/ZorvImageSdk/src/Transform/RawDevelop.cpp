// Colour gains, code tables, binning and the bilinear debayer of the raw decoder.
#include "ZorvImageSdk/Transform/Pixel/RawDevelop.h"

#include <algorithm>
#include <cmath>

#include "ZorvImageSdk/Metadata/Structural.h"

namespace ZorvImageSdk::Transform::Pixel {

namespace {

// Mirror an index that runs one or two places off either end back into [0, size): -1 -> 1,
// -2 -> 2, size -> size - 2. Mirroring by an even distance keeps the Bayer colour.
inline uint32_t mirror(int64_t i, uint32_t size) noexcept {
    // Needs a size of at least 1. The signed 64-bit index lets callers pass x - 1 at column 0
    // without wrapping.
    if (i < 0)
        i = -i;
    if (i >= int64_t(size))
        i = 2 * (int64_t(size) - 1) - i;
    // Catches mosaics too small to mirror in: with size 1, index 1 mirrors to -1 and is clamped to
    // 0.
    return uint32_t(std::clamp<int64_t>(i, 0, int64_t(size) - 1));
}

} // namespace

// An unknown text gives nullopt, which readRawInput turns into an InvalidFormat failure.
std::optional<CfaLayout> cfaLayoutFor(std::string_view text) noexcept {
    namespace L = Metadata::Structural::ColorFilterArrayLayout;
    if (text == L::rggb())
        return CfaLayout::Rggb;
    if (text == L::grbg())
        return CfaLayout::Grbg;
    if (text == L::gbrg())
        return CfaLayout::Gbrg;
    if (text == L::bggr())
        return CfaLayout::Bggr;
    return std::nullopt;
}

// Returns linear multipliers for red, green and blue. At the native temperature with tint 0 all
// three are 1. Twice the native temperature, if within the clamp, gives red about 1.74 and blue
// about 0.57. A tint of 50 halves green and -50 doubles it. The clamp also keeps a temperature of
// 0 from making the blue gain infinite.
std::array<float, 3> whiteBalanceGains(uint32_t colorTemperature, float tint) noexcept {
    const float kelvin = float(std::clamp<uint32_t>(colorTemperature, 1000, 20000));
    const float warm = std::pow(kelvin / float(nativeColorTemperature), 0.8f);
    const float green = std::pow(2.0f, -tint / 50.0f);
    return {warm, green, 1.0f / warm};
}

// Linear in the index, so doubling it adds one stop. An index of 0 counts as 1 to avoid a black
// picture.
float exposureGain(uint32_t exposureIndex) noexcept {
    return float(std::max<uint32_t>(exposureIndex, 1)) / float(nativeExposureIndex);
}

// Computes gain and curve once per possible code, so developing a sample is a look-up. The limit
// is raised to at least 1 because it is divided by below.
DevelopTables::DevelopTables(uint16_t maxValue, const std::array<float, 3>& gains, EncodingCurve curve)
    : maxValue_(std::max<uint16_t>(maxValue, 1)) {
    for (int c = 0; c < 3; ++c) {
        // One entry more than the largest code, so that code 4095 has its own slot.
        tables_[c].resize(std::size_t(maxValue_) + 1);
        // The gain is applied in linear light, before the curve. The largest code maps to the gain
        // itself: with a gain of 1.5 it enters encodeCurve as 1.5, not clipped to 1.
        const float scale = gains[c] / float(maxValue_);
        // The counter is wider than maxValue_, so the loop also ends when the limit is 65535.
        for (uint32_t code = 0; code <= maxValue_; ++code)
            tables_[c][code] = encodeCurve(curve, float(code) * scale);
    }
}

// Averages four samples of the same colour into one and leaves a Bayer mosaic with the same
// layout. Pitches count samples, not bytes. y0 and y1 are output rows, and dst points at output
// row 0, so separate row ranges can be processed independently.
void binBayerRows(const uint16_t* src, std::size_t srcPitch, uint32_t width, uint16_t* dst,
                  std::size_t dstPitch, uint32_t y0, uint32_t y1) noexcept {
    const uint32_t outWidth = binnedSize(width);
    for (uint32_t y = y0; y < y1; ++y) {
        // Output rows 0, 1, 2, 3 start at source rows 0, 1, 4, 5, and each is paired with the row
        // two further down. Parity is kept, and with it the filter colour.
        const std::size_t top = std::size_t(y / 2 * 4 + (y & 1));
        const uint16_t* a = src + top * srcPitch;
        const uint16_t* b = a + 2 * srcPitch;
        uint16_t* out = dst + std::size_t(y) * dstPitch;
        for (uint32_t x = 0; x < outWidth; ++x) {
            const uint32_t left = x / 2 * 4 + (x & 1);
            // The sum needs more than 16 bits. Adding 2 rounds to nearest: 10, 10, 11, 11 sum to
            // 42 and give 11, not 10.
            const uint32_t sum = uint32_t(a[left]) + a[left + 2] + b[left] + b[left + 2];
            out[x] = uint16_t((sum + 2) / 4);
        }
    }
}

namespace {

// One body for both window types: value turns a sample of colour c into its developed float. The
// row counts from the top of the window, and the window must start inside the mosaic.
template <class Window, class Sample>
void debayer(const Window& w, const Sample& value, uint32_t row, bool quad, bool flop,
             float* rgbOut) noexcept {
    const uint32_t y = w.y0 + row;
    auto rowAt = [&](int64_t yy) { return w.mosaic + std::size_t(mirror(yy, w.height)) * w.pitch; };
    // Flop only changes where a pixel is written: with a width of 1920, pixel 0 goes to place
    // 1919.
    auto put = [&](uint32_t i, float r, float g, float b) {
        float* p = rgbOut + 3 * std::size_t(flop ? w.outWidth - 1 - i : i);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };

    // Each output pixel takes the colour of the 2 x 2 group it lies in, so neighbours in one group
    // repeat it. The output size does not shrink.
    if (quad) {
        const auto* r0 = rowAt(y & ~1u);
        const auto* r1 = rowAt((y & ~1u) + 1);
        const uint32_t qy = y & ~1u;
        for (uint32_t i = 0; i < w.outWidth; ++i) {
            const uint32_t qx = (w.x0 + i) & ~1u;
            // With an odd width the last group lacks its right column. For width 5, column 5
            // mirrors to 3, which has the same colour.
            const uint32_t x1 = mirror(qx + 1, w.width);
            const uint32_t qxm = mirror(qx, w.width);
            float sum[3] = {0, 0, 0};
            sum[cfaColour(w.layout, qx, qy)] += value(cfaColour(w.layout, qx, qy), r0[qxm]);
            sum[cfaColour(w.layout, qx + 1, qy)] += value(cfaColour(w.layout, qx + 1, qy), r0[x1]);
            sum[cfaColour(w.layout, qx, qy + 1)] += value(cfaColour(w.layout, qx, qy + 1), r1[qxm]);
            sum[cfaColour(w.layout, qx + 1, qy + 1)] += value(cfaColour(w.layout, qx + 1, qy + 1), r1[x1]);
            // Two of the four samples are green, so their sum is halved; red and blue occur once.
            put(i, sum[0], sum[1] * 0.5f, sum[2]);
        }
        return;
    }

    const auto* above = rowAt(int64_t(y) - 1);
    const auto* here = rowAt(y);
    const auto* below = rowAt(int64_t(y) + 1);
    // Any pixel, edges included: neighbours mirror back into the mosaic.
    auto general = [&](uint32_t i) {
        const uint32_t x = w.x0 + i;
        const uint32_t xl = mirror(int64_t(x) - 1, w.width);
        const uint32_t xr = mirror(int64_t(x) + 1, w.width);
        const uint32_t xc = std::min(x, w.width - 1);
        const int c = cfaColour(w.layout, x, y);
        float rgb[3];
        rgb[c] = value(c, here[xc]);
        // A green photosite has one colour beside it and the other above and below. Red is 0 and
        // blue is 2, so 2 - ch gives the opposite colour.
        if (c == 1) {
            const int ch = cfaColour(w.layout, x + 1, y);
            const int cv = 2 - ch;
            rgb[ch] = 0.5f * (value(ch, here[xl]) + value(ch, here[xr]));
            rgb[cv] = 0.5f * (value(cv, above[xc]) + value(cv, below[xc]));
        } else {
            // At red or blue, green lies on the four sides and the opposite colour on the four
            // diagonals.
            const int other = 2 - c;
            rgb[1] =
                0.25f * (value(1, here[xl]) + value(1, here[xr]) + value(1, above[xc]) + value(1, below[xc]));
            rgb[other] = 0.25f * (value(other, above[xl]) + value(other, above[xr]) +
                                  value(other, below[xl]) + value(other, below[xr]));
        }
        put(i, rgb[0], rgb[1], rgb[2]);
    };
    // Inside the mosaic every neighbour exists: the same sums without mirroring or colour look-ups.
    const uint32_t first = w.x0 == 0 ? 1 : 0;
    // The fast loop must stop before the last mosaic column, which has no right neighbour. With
    // width 100, x0 90 and 10 output pixels, last is 9, so column 99 is left to general.
    const uint32_t last = std::min<uint64_t>(w.outWidth, uint64_t(w.width) - 1 - w.x0); // exclusive
    for (uint32_t i = 0; i < std::min(first, w.outWidth); ++i)
        general(i);
    // Keep these sums the same as in general, or the border columns would differ visibly from the
    // rest.
    for (uint32_t i = first; i < last; ++i) {
        const uint32_t x = w.x0 + i;
        const int c = cfaColour(w.layout, x, y);
        float rgb[3];
        rgb[c] = value(c, here[x]);
        if (c == 1) {
            const int ch = cfaColour(w.layout, x + 1, y);
            const int cv = 2 - ch;
            rgb[ch] = 0.5f * (value(ch, here[x - 1]) + value(ch, here[x + 1]));
            rgb[cv] = 0.5f * (value(cv, above[x]) + value(cv, below[x]));
        } else {
            const int other = 2 - c;
            rgb[1] = 0.25f * (value(1, here[x - 1]) + value(1, here[x + 1]) + value(1, above[x]) +
                              value(1, below[x]));
            rgb[other] = 0.25f * (value(other, above[x - 1]) + value(other, above[x + 1]) +
                                  value(other, below[x - 1]) + value(other, below[x + 1]));
        }
        put(i, rgb[0], rgb[1], rgb[2]);
    }
    // Starting at the larger of the two avoids doing pixel 0 twice when the mosaic is so narrow
    // that last falls below first.
    for (uint32_t i = std::max(first, last); i < w.outWidth; ++i)
        general(i);
}

} // namespace

// Develops a whole mosaic row ahead of the debayer, so each sample is looked up once and not again
// for every neighbour that uses it. The row must start at mosaic column 0 and y must be the mosaic
// row, as both decide the colours.
void mapMosaicRow(const uint16_t* src, uint32_t width, uint32_t y, CfaLayout layout,
                  const DevelopTables& tables, float* dst) noexcept {
    const int even = cfaColour(layout, 0, y), odd = cfaColour(layout, 1, y);
    uint32_t x = 0;
    for (; x + 1 < width; x += 2) {
        dst[x] = tables.value(even, src[x]);
        dst[x + 1] = tables.value(odd, src[x + 1]);
    }
    if (x < width)
        dst[x] = tables.value(even, src[x]);
}

void debayerRow(const MosaicWindow& w, const DevelopTables& t, uint32_t row, bool quad, bool flop,
                float* rgbOut) noexcept {
    debayer(
        w, [&t](int c, uint16_t code) { return t.value(c, code); }, row, quad, flop, rgbOut);
}

// The samples already went through mapMosaicRow, so they pass unchanged; another look-up would
// apply gain and curve twice.
void debayerRow(const MappedWindow& w, uint32_t row, bool quad, bool flop, float* rgbOut) noexcept {
    debayer(
        w, [](int, float v) { return v; }, row, quad, flop, rgbOut);
}

} // namespace ZorvImageSdk::Transform::Pixel
