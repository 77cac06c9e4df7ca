// Scales a 4096x2160 four-channel 16-bit frame to 1920x1080 with the Lanczos scaler on the shared pool, next
// to the same frames as one band on the calling thread (how the pool scales). Both must give the same
// pixels. Usage: bench_lanczos [frames]
#include "Utils/Lanczos.h"
#include "Utils/ThreadPool.h"

#include "support/BenchReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

    const double pooled = kbbench::bestSeconds(1, [&] {
        for (int i = 0; i < frames; ++i)
            QorLib::scaleImage(in, out, srcWidth, srcHeight, dstWidth, dstHeight);
    });
    const std::vector<QorLib::argb> fromPool = dst;

    const double single = kbbench::bestSeconds(1, [&] {
        for (int i = 0; i < frames; ++i)
            QorLib::resizeLanczos(src.data(), dst.data(), srcWidth, srcHeight, dstWidth, dstHeight, 0,
                                  static_cast<std::int32_t>(dstHeight));
    });

    std::printf("lanczos %ux%u -> %ux%u, %d frames, %d threads\n", srcWidth, srcHeight, dstWidth, dstHeight,
                frames, QorLib::processThreadPool().max_concurrency());
    kbbench::reportRate("lanczos", "pool", pooled, "one thread", single, frames, "frames");
    if (std::memcmp(fromPool.data(), dst.data(), dst.size() * sizeof(QorLib::argb)) != 0) {
        std::fprintf(stderr, "check failed: the pool's frame differs from the one-thread frame\n");
        return 1;
    }
    return 0;
}
