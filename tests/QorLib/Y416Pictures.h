// Test pictures in 16-bit AYCbCr ('y416') and their comparison, for the ProRes coder tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace QorLib::Testing {

constexpr std::uint32_t kY416BytesPerPixel = 8;

inline void putSample(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = std::uint8_t(value & 0xff);
    bytes[offset + 1] = std::uint8_t(value >> 8);
}

inline std::uint16_t sample(const std::uint8_t* bytes, std::size_t offset) {
    return std::uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

// Smooth video-range ramps in Y', Cb and Cr (10-bit values scaled to 16 bits), opaque alpha; rows `stride`
// bytes apart, the padding filled with 0xAB. `noise` adds pseudo-random detail that coders cannot drop.
inline std::vector<std::uint8_t> makeY416Picture(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t stride, int noise = 0) {
    std::vector<std::uint8_t> bytes(std::size_t(stride) * height, 0xAB);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(y) * stride + std::size_t(x) * kY416BytesPerPixel;
            const int luma = 64 + int(876 * x / std::max(1u, width - 1)) + (noise ? jitter(random) : 0);
            const int cb = 64 + int(896 * y / std::max(1u, height - 1));
            const int cr = 960 - int(896 * (x + y) / std::max(1u, width + height - 2));
            putSample(bytes, at, 0xffff);
            putSample(bytes, at + 2, std::uint16_t(std::clamp(luma, 64, 940) << 6));
            putSample(bytes, at + 4, std::uint16_t(cb << 6));
            putSample(bytes, at + 6, std::uint16_t(cr << 6));
        }
    }
    return bytes;
}

// Peak signal-to-noise ratio in dB of one component (0 alpha, 1 Y', 2 Cb, 3 Cr) of two pictures.
inline double componentPsnr(const std::uint8_t* a, std::uint32_t aStride, const std::uint8_t* b,
                            std::uint32_t bStride, std::uint32_t width, std::uint32_t height, int component) {
    double squares = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t offset = std::size_t(x) * kY416BytesPerPixel + std::size_t(component) * 2;
            const double d = double(sample(a, std::size_t(y) * aStride + offset)) -
                             double(sample(b, std::size_t(y) * bStride + offset));
            squares += d * d;
        }
    }
    if (squares == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10 * std::log10(65535.0 * 65535.0 / (squares / (double(width) * height)));
}

} // namespace QorLib::Testing
