// Pixel formats of uncompressed pictures and the row conversions between them and rgb float.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ZorvImageSdk::Transform::Pixel {

// The numbers equal the host's pixel-format values and the texts its pixel-format names, so a
// `pixelFormat` property is read on both sides with the same table.
enum class PixelFormat : uint8_t {
    MonochromeUShort = 1,
    MonochromeFloat = 2,
    BayerGrbgUShort = 3,
    BayerGbrgUShort = 4,
    BayerBggrUShort = 5,
    BayerRggbUShort = 6,
    RgbaUShortInterleaved = 7,
    RgbaFloatInterleaved = 8,
    RgbUShortInterleaved = 9,
    RgbFloatInterleaved = 10,
    AycbcrUShortInterleaved = 11,
};

constexpr PixelFormat allPixelFormats[] = {
    PixelFormat::MonochromeUShort,        PixelFormat::MonochromeFloat,
    PixelFormat::BayerGrbgUShort,         PixelFormat::BayerGbrgUShort,
    PixelFormat::BayerBggrUShort,         PixelFormat::BayerRggbUShort,
    PixelFormat::RgbaUShortInterleaved,   PixelFormat::RgbaFloatInterleaved,
    PixelFormat::RgbUShortInterleaved,    PixelFormat::RgbFloatInterleaved,
    PixelFormat::AycbcrUShortInterleaved,
};

const char* pixelFormatText(PixelFormat format) noexcept;
std::optional<PixelFormat> pixelFormatFor(std::string_view text) noexcept;
// Bytes of one pixel as stored: one 16-bit photosite for the Bayer formats.
std::size_t pixelFormatBytes(PixelFormat format) noexcept;
bool isBayer(PixelFormat format) noexcept;

// Rows of a picture in some format, for conversions.
struct PlanarView {
    const uint8_t* data;
    std::size_t pitch; // bytes from one row to the next
    uint32_t width, height;
};

// The Y'CbCr matrix of the aycbcr format: BT.709, or BT.2020 non-constant luminance for pictures in
// Rec.2020 primaries (the matrix the ProRes writer tags such pictures with).
enum class YCbCrMatrix : uint8_t { Bt709, Bt2020 };

// Row `row` of a picture in `format` as rgb float (3 floats per pixel into `rgb`). Integer
// samples become sample / 65535; monochrome fills all three channels; alpha is dropped; Y'CbCr
// (16-bit A, Y, Cb, Cr per pixel, video range, in `matrix`) becomes R'G'B'. A Bayer picture is
// interpolated bilinearly from the photosites of the rows around, so it needs the whole view.
void rowToRgbFloat(PixelFormat format, const PlanarView& src, uint32_t row, float* rgb,
                   YCbCrMatrix matrix = YCbCrMatrix::Bt709) noexcept;

// Row `width` pixels of rgb float into `format`. Integer formats clamp to 0..65535 (a NaN reads
// as 0) and write alpha opaque; monochrome takes the BT.709 luma; Y'CbCr is made in `matrix`; a
// Bayer format keeps the colour of each photosite's filter (`row` sets the filter's phase).
void rowFromRgbFloat(PixelFormat format, const float* rgb, uint32_t width, uint32_t row, uint8_t* dst,
                     YCbCrMatrix matrix = YCbCrMatrix::Bt709) noexcept;

} // namespace ZorvImageSdk::Transform::Pixel
