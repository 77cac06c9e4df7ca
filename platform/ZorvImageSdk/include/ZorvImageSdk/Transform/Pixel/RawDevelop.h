// Developing raw photosites: colour gains, per-colour code tables, Bayer binning and a simple debayer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ZorvImageSdk/Transform/Pixel/TransferCurves.h"

namespace ZorvImageSdk::Transform::Pixel {

// Colour-filter layouts, named by the colours of the top-left 2 x 2 quad in reading order.
enum class CfaLayout : uint8_t { Rggb, Grbg, Gbrg, Bggr };

std::optional<CfaLayout> cfaLayoutFor(std::string_view text) noexcept;

// Colour (0 red, 1 green, 2 blue) of the photosite at (x, y).
inline int cfaColour(CfaLayout layout, uint32_t x, uint32_t y) noexcept {
    static constexpr int colours[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    return colours[static_cast<int>(layout)][(y & 1) * 2 + (x & 1)];
}

// The stand-in's colour model: the sensor's native white is daylight (5600 K, tint 0) and its
// base sensitivity EI 800. A white-balance setting below 5600 K cools the picture (less red,
// more blue), a positive tint takes green out; exposure scales linear light by EI / 800.
constexpr uint32_t nativeColorTemperature = 5600;
constexpr uint32_t nativeExposureIndex = 800;

std::array<float, 3> whiteBalanceGains(uint32_t colorTemperature, float tint) noexcept;
float exposureGain(uint32_t exposureIndex) noexcept;

// For each colour, the encoded value of every photosite code 0..maxValue: code / maxValue times
// the colour's gain, then the encoding curve. Codes above maxValue read as maxValue.
class DevelopTables {
public:
    DevelopTables(uint16_t maxValue, const std::array<float, 3>& gains, EncodingCurve curve);

    float value(int colour, uint16_t code) const noexcept {
        return tables_[colour][code < maxValue_ ? code : maxValue_];
    }
    uint16_t maxValue() const noexcept { return maxValue_; }

private:
    uint16_t maxValue_;
    std::array<std::vector<float>, 3> tables_;
};

// Size of a mosaic side after 2 x 2 Bayer binning: whole 4-photosite groups only, so the result
// keeps the layout's parity.
inline uint32_t binnedSize(uint32_t size) noexcept {
    return size / 4 * 2;
}

// Rows [y0, y1) of the binned mosaic: each photosite is the rounded mean of the four nearest
// photosites of its colour in `src` (width x height, rows `srcPitch` samples apart).
void binBayerRows(const uint16_t* src, std::size_t srcPitch, uint32_t width, uint16_t* dst,
                  std::size_t dstPitch, uint32_t y0, uint32_t y1) noexcept;

// Debayer of a window of a mosaic into rgb float rows. The window starts at (x0, y0) of the mosaic
// (width x height, rows `pitch` samples apart) and is `outWidth` wide; row r of the window goes to
// rowOut(r). Bilinear: a missing colour is the mean of its nearest neighbours of that colour, all
// taken through the tables; photosites beyond the mosaic's edges mirror back into it, which keeps
// their colour. With `quad`, every 2 x 2 quad gives one colour (its red, mean green and blue) to
// all its pixels: the cheaper proxy mode. With `flop`, each row is written right to left.
struct MosaicWindow {
    const uint16_t* mosaic;
    std::size_t pitch;
    uint32_t width, height;
    CfaLayout layout;
    uint32_t x0, y0, outWidth;
};

void debayerRow(const MosaicWindow& window, const DevelopTables& tables, uint32_t row, bool quad, bool flop,
                float* rgbOut) noexcept;

// The same debayer over a mosaic already mapped through the tables (one float per photosite, rows
// `pitch` floats apart): mapping each photosite once is cheaper than looking up every neighbour.
struct MappedWindow {
    const float* mosaic;
    std::size_t pitch;
    uint32_t width, height;
    CfaLayout layout;
    uint32_t x0, y0, outWidth;
};

// Row y of a mosaic (width photosites) through the tables into floats.
void mapMosaicRow(const uint16_t* src, uint32_t width, uint32_t y, CfaLayout layout,
                  const DevelopTables& tables, float* dst) noexcept;
void debayerRow(const MappedWindow& window, uint32_t row, bool quad, bool flop, float* rgbOut) noexcept;

} // namespace ZorvImageSdk::Transform::Pixel
