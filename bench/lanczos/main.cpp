// Scales a 4096x2160 four-channel 16-bit frame to 1920x1080 with the Lanczos scaler and prints
// frames per second and the pool's thread count. Usage: bench_lanczos [frames]
#include "Utils/Lanczos.h"
#include "Utils/ThreadPool.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    constexpr std::uint32_t srcWidth = 4096, srcHeight = 2160, dstWidth = 1920, dstHeight = 1080;
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    std::vector<QorLib::argb> src(static_cast<std::size_t>(srcWidth) * srcHeight);
    for (std::uint32_t y = 0; y < srcHeight; ++y)
        for (std::uint32_t x = 0; x < srcWidth; ++x)
            src[static_cast<std::size_t>(y) * srcWidth + x] = {0, static_cast<std::uint16_t>(x * 16),
                                                               static_cast<std::uint16_t>(y * 30),
                                                               static_cast<std::uint16_t>((x ^ y) * 8)};
    std::vector<QorLib::argb> dst(static_cast<std::size_t>(dstWidth) * dstHeight);

    const auto* in = reinterpret_cast<const std::uint8_t*>(src.data());
    auto* out = reinterpret_cast<std::uint8_t*>(dst.data());
    QorLib::scaleImage(in, out, srcWidth, srcHeight, dstWidth, dstHeight); // warm-up: pool start

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        QorLib::scaleImage(in, out, srcWidth, srcHeight, dstWidth, dstHeight);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    std::printf("lanczos %ux%u -> %ux%u: %d frames in %.3f s, %.2f frames/s, %d threads\n", srcWidth,
                srcHeight, dstWidth, dstHeight, frames, elapsed.count(), frames / elapsed.count(),
                QorLib::processThreadPool().max_concurrency());

    // The same frames as one band on the calling thread, to show how the pool scales.
    const auto singleStart = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        QorLib::resizeLanczos(src.data(), dst.data(), srcWidth, srcHeight, dstWidth, dstHeight, 0,
                              static_cast<std::int32_t>(dstHeight));
    const std::chrono::duration<double> single = std::chrono::steady_clock::now() - singleStart;
    std::printf("lanczos one thread: %.2f frames/s\n", frames / single.count());
    return 0;
}
