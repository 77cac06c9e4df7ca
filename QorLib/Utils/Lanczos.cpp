// Lanczos resizing: a 6 x 6 window of source pixels around each mapped position, renormalised by
// the sum of the weights that fall inside the image. The taps of a column (and of a row) are the
// same for every pixel in it, so they are computed once per column and once per row.
#include "Utils/Lanczos.h"

#include "Utils/ThreadPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <tbb/parallel_for.h>

namespace QorLib {

namespace {

constexpr int kRadius = 3;
constexpr int kTaps = 2 * kRadius;
constexpr float kPi = 3.1415927f;

float sinc(float t) {
    if (t == 0.0f)
        return 1.0f;
    const float x = kPi * t;
    return std::sin(x) / x;
}

float lanczos(float d) {
    const float ad = std::fabs(d);
    if (ad >= static_cast<float>(kRadius))
        return 0.0f;
    return sinc(ad) * sinc(ad / static_cast<float>(kRadius));
}

// Taps of one axis position: the first source index and six weights; weights of indexes outside
// the image are zero and flagged so they add nothing to the weight sum.
struct AxisTaps {
    std::int64_t first = 0;
    std::array<float, kTaps> weight{};
    std::array<bool, kTaps> inside{};
};

AxisTaps axisTaps(std::uint32_t position, float scale, std::uint32_t sourceSize) {
    AxisTaps taps;
    const float c = (static_cast<float>(position) + 0.5f) * scale - 0.5f;
    const auto ic = static_cast<std::int64_t>(c); // truncation toward zero
    taps.first = ic - (kRadius - 1);
    for (int k = 0; k < kTaps; ++k) {
        const std::int64_t index = taps.first + k;
        taps.inside[k] = index >= 0 && index < static_cast<std::int64_t>(sourceSize);
        taps.weight[k] = taps.inside[k] ? lanczos(c - static_cast<float>(index)) : 0.0f;
    }
    return taps;
}

// Ringing of the kernel overshoots the sample range at hard edges; the value is rounded and
// clamped to it instead of keeping the low 16 bits of a truncated integer.
std::uint16_t toSample(float value) {
    const float rounded = std::nearbyint(value);
    if (!(rounded > 0.0f))
        return 0;
    if (rounded >= 65535.0f)
        return 65535;
    return static_cast<std::uint16_t>(rounded);
}

} // namespace

void resizeLanczos(const argb* src, argb* dst, std::uint32_t srcWidth, std::uint32_t srcHeight,
                   std::uint32_t dstWidth, std::uint32_t dstHeight, std::int32_t firstRow,
                   std::int32_t endRow) {
    if (dstWidth == 0 || dstHeight == 0)
        return;
    firstRow = std::max<std::int32_t>(firstRow, 0);
    endRow = std::min<std::int64_t>(endRow, dstHeight);
    if (firstRow >= endRow)
        return;

    const float sx = static_cast<float>(srcWidth) / static_cast<float>(dstWidth);
    const float sy = static_cast<float>(srcHeight) / static_cast<float>(dstHeight);

    std::vector<AxisTaps> columns(dstWidth);
    for (std::uint32_t x = 0; x < dstWidth; ++x)
        columns[x] = axisTaps(x, sx, srcWidth);

    for (std::int32_t y = firstRow; y < endRow; ++y) {
        const AxisTaps rows = axisTaps(static_cast<std::uint32_t>(y), sy, srcHeight);
        argb* out = dst + static_cast<std::size_t>(y) * dstWidth;
        for (std::uint32_t x = 0; x < dstWidth; ++x) {
            const AxisTaps& cols = columns[x];
            float weightSum = 0.0f;
            float sumR = 0.0f;
            float sumG = 0.0f;
            float sumB = 0.0f;
            for (int jr = 0; jr < kTaps; ++jr) {
                if (!rows.inside[jr])
                    continue;
                const float wy = rows.weight[jr];
                const argb* line = src + static_cast<std::size_t>(rows.first + jr) * srcWidth;
                for (int ic = 0; ic < kTaps; ++ic) {
                    if (!cols.inside[ic])
                        continue;
                    const float w = cols.weight[ic] * wy;
                    const argb& p = line[cols.first + ic];
                    weightSum += w;
                    sumR += w * static_cast<float>(p.r);
                    sumG += w * static_cast<float>(p.g);
                    sumB += w * static_cast<float>(p.b);
                }
            }
            if (weightSum == 0.0f) {
                out[x] = argb{0, 0, 0, 0};
            } else {
                out[x] = argb{0, toSample(sumR / weightSum), toSample(sumG / weightSum),
                              toSample(sumB / weightSum)};
            }
        }
    }
}

void scaleImage(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t srcWidth, std::uint32_t srcHeight,
                std::uint32_t dstWidth, std::uint32_t dstHeight) {
    if (dstWidth == 0 || dstHeight == 0)
        return;
    const auto* source = reinterpret_cast<const argb*>(src);
    auto* destination = reinterpret_cast<argb*>(dst);
    tbb::task_arena& pool = processThreadPool();
    const auto bands = static_cast<std::uint64_t>(std::max(pool.max_concurrency(), 1));
    pool.execute([&] {
        tbb::parallel_for(std::uint64_t{0}, bands, [&](std::uint64_t band) {
            // 64-bit row arithmetic: no overflow for any 32-bit height.
            const auto first = static_cast<std::int32_t>(band * dstHeight / bands);
            const auto end = static_cast<std::int32_t>((band + 1) * dstHeight / bands);
            resizeLanczos(source, destination, srcWidth, srcHeight, dstWidth, dstHeight, first, end);
        });
    });
}

} // namespace QorLib
