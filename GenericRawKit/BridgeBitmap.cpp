// A strict reader for the bridge's preview bitmaps.
#include "GenericRawKit/BridgeBitmap.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

namespace kb::BridgeBitmap {

namespace {

// Previews are an eighth of the clip's size; anything near this is not one of ours.
constexpr std::uint64_t maximumFileBytes = 512ull * 1024 * 1024;
constexpr std::size_t fileHeaderBytes = 14;
constexpr std::size_t infoHeaderBytes = 40;

// Does no bounds check: the caller must know that bytes at to at + 3 exist. Each char goes through
// uint8_t first, since a signed char of 0x80 or more would otherwise smear its sign over the
// higher bytes.
std::uint32_t le32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::uint16_t le16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

} // namespace

std::optional<QImage> decode(std::string_view bytes) {
    // The size test comes first: with 54 bytes present, the fixed-offset reads below, which end at
    // byte 33, stay in range.
    if (bytes.size() < fileHeaderBytes + infoHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    const std::uint64_t pixelOffset = le32(bytes, 10);
    const std::uint32_t infoSize = le32(bytes, 14);
    const auto width = static_cast<std::int32_t>(le32(bytes, 18));
    const auto rawHeight = static_cast<std::int32_t>(le32(bytes, 22));
    const std::uint16_t planes = le16(bytes, 26);
    const std::uint16_t bitsPerPixel = le16(bytes, 28);
    const std::uint32_t compression = le32(bytes, 30);
    if (infoSize < infoHeaderBytes || planes != 1 || compression != 0 ||
        (bitsPerPixel != 24 && bitsPerPixel != 32))
        return std::nullopt;
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    // A negative height marks rows stored from the top down; its magnitude is the row count.
    const bool topDown = rawHeight < 0;
    const std::uint64_t height = topDown ? std::uint64_t(-std::int64_t(rawHeight)) : std::uint64_t(rawHeight);
    const std::uint64_t bytesPerPixel = bitsPerPixel / 8;
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits give (120 + 31) / 32 * 4 = 16
    // bytes for 15 bytes of colour.
    const std::uint64_t stride = (std::uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
    // 32-bit widths and heights keep these products far below 2^64.
    if (pixelOffset < fileHeaderBytes + infoSize || pixelOffset > bytes.size() ||
        stride * height > bytes.size() - pixelOffset)
        return std::nullopt;
    if (width > 32768 || height > 32768) // QImage's own limit on each side
        return std::nullopt;

    QImage image(width, int(height), QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    for (std::uint64_t row = 0; row < height; ++row) {
        // Bottom-up files hold the last row first: with height 3, image row 0 comes from stored
        // row 2.
        const std::uint64_t sourceRow = topDown ? row : height - 1 - row;
        const char* source = bytes.data() + pixelOffset + sourceRow * stride;
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(int(row)));
        for (std::int32_t x = 0; x < width; ++x) {
            const char* p = source + x * bytesPerPixel;
            // Stored order is blue, green, red; the fourth byte of a 32-bit pixel is ignored and
            // qRgb makes the pixel opaque.
            target[x] = qRgb(std::uint8_t(p[2]), std::uint8_t(p[1]), std::uint8_t(p[0]));
        }
    }
    return image;
}

std::optional<QImage> read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, so the sign is tested before the cast to unsigned and before
    // memory is allocated.
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uint64_t(size) > maximumFileBytes)
        return std::nullopt;
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A short read fails the stream, so a partly filled buffer never reaches decode. An empty file
    // passes here and is refused there by its size.
    if (!in.read(bytes.data(), size))
        return std::nullopt;
    return decode(bytes);
}

} // namespace kb::BridgeBitmap
