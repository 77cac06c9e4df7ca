// Scales a 4096x2160 four-channel 16-bit frame to 1920x1080 with the Lanczos scaler on the shared pool, next
// to libswscale's Lanczos on as many threads (the peer: the same frames, the same filter, 16-bit RGBA in
// and out), rounds alternating which goes first, best of each. Also the same frames as one band on the
// calling thread (how the pool scales), which must give the pool's pixels.
// Usage: bench_lanczos [frames [rounds]]
#include "Utils/Lanczos.h"
#include "Utils/ThreadPool.h"

#include "support/BenchReport.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Builds one gradient frame and sends the same pixels through scaleImage, a libswscale context and
// a single full-height resizeLanczos band. The first two are timed in alternation, the band alone
// afterwards. scaleImage and the band share one destination buffer, so the pool's picture is
// copied out before the band overwrites it, and the two are compared at the end. libswscale works
// on frames of its own and only its return codes are checked, not its pixels.
int main(int argc, char** argv) {
    constexpr std::uint32_t srcWidth = 4096, srcHeight = 2160, dstWidth = 1920, dstHeight = 1080;
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    std::vector<QorLib::argb> src(static_cast<std::size_t>(srcWidth) * srcHeight);
    // The factors spread the gradients over the 16-bit range without overflow: 4095 * 16 = 65520,
    // 2159 * 30 = 64770, and x ^ y stays below 4096, so at most 4095 * 8 = 32760.
    for (std::uint32_t y = 0; y < srcHeight; ++y)
        for (std::uint32_t x = 0; x < srcWidth; ++x)
            src[static_cast<std::size_t>(y) * srcWidth + x] = {0, static_cast<std::uint16_t>(x * 16),
                                                               static_cast<std::uint16_t>(y * 30),
                                                               static_cast<std::uint16_t>((x ^ y) * 8)};
    std::vector<QorLib::argb> dst(static_cast<std::size_t>(dstWidth) * dstHeight);

    const auto* in = reinterpret_cast<const std::uint8_t*>(src.data());
    auto* out = reinterpret_cast<std::uint8_t*>(dst.data());
    QorLib::scaleImage(in, out, srcWidth, srcHeight, dstWidth, dstHeight); // warm-up: pool start

    // The peer: libswscale, Lanczos, threaded by slices over the same number of threads.
    const int threads = int(QorLib::processThreadPool().max_concurrency());
    SwsContext* scaler = sws_alloc_context();
    // The sizes, formats, filter and thread count have to be in place before sws_init_context,
    // which builds the filters and the slice threads from them.
    av_opt_set_int(scaler, "srcw", srcWidth, 0);
    av_opt_set_int(scaler, "srch", srcHeight, 0);
    av_opt_set_int(scaler, "src_format", AV_PIX_FMT_RGBA64LE, 0);
    av_opt_set_int(scaler, "dstw", dstWidth, 0);
    av_opt_set_int(scaler, "dsth", dstHeight, 0);
    av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_RGBA64LE, 0);
    av_opt_set_int(scaler, "sws_flags", SWS_LANCZOS | SWS_ACCURATE_RND, 0);
    av_opt_set_int(scaler, "threads", threads, 0);
    AVFrame* source = av_frame_alloc();
    AVFrame* scaled = av_frame_alloc();
    // The context is tested before it is passed to the init call, and the frames before their
    // fields are written below.
    if (!scaler || sws_init_context(scaler, nullptr, nullptr) < 0 || !source || !scaled) {
        std::fprintf(stderr, "libswscale could not set up its Lanczos scaler\n");
        return 1;
    }
    // av_frame_get_buffer works out the plane size from format, width and height, so these are set
    // first.
    source->format = scaled->format = AV_PIX_FMT_RGBA64LE;
    source->width = int(srcWidth);
    source->height = int(srcHeight);
    scaled->width = int(dstWidth);
    scaled->height = int(dstHeight);
    av_frame_get_buffer(source, 0);
    av_frame_get_buffer(scaled, 0);
    // Copied row by row because libav may pad its rows: linesize can exceed the 4096 * 8 = 32768
    // bytes of pixels in a source row.
    for (std::uint32_t y = 0; y < srcHeight; ++y)
        std::memcpy(source->data[0] + std::size_t(y) * source->linesize[0],
                    in + std::size_t(y) * srcWidth * 8, std::size_t(srcWidth) * 8);
    bool peerOk = true;
    kbbench::Samples pool, peer;
    kbbench::alternate(
        rounds, pool, peer,
        [&] {
            for (int i = 0; i < frames; ++i)
                QorLib::scaleImage(in, out, srcWidth, srcHeight, dstWidth, dstHeight);
        },
        [&] {
            // A negative return means failure. The call stands left of the && so every frame is
            // scaled, and the timing stays comparable, even after one has failed.
            for (int i = 0; i < frames; ++i)
                peerOk = sws_scale_frame(scaler, scaled, source) >= 0 && peerOk;
        });
    const double pooled = pool.best();
    // Released before peerOk is looked at, so the failure exit below frees them as well.
    av_frame_free(&source);
    av_frame_free(&scaled);
    sws_freeContext(scaler);
    if (!peerOk) {
        std::fprintf(stderr, "libswscale failed to scale\n");
        return 1;
    }
    // A real copy, since the one-band run below writes into dst again.
    const std::vector<QorLib::argb> fromPool = dst;

    // Rows 0 to 1080 form one band covering the whole output on the calling thread. It is timed
    // once, with the same frame count as a pool round, so the two times compare directly.
    const double single = kbbench::bestSeconds(1, [&] {
        for (int i = 0; i < frames; ++i)
            QorLib::resizeLanczos(src.data(), dst.data(), srcWidth, srcHeight, dstWidth, dstHeight, 0,
                                  static_cast<std::int32_t>(dstHeight));
    });

    std::printf("lanczos %ux%u -> %ux%u, %d frames, %d threads\n", srcWidth, srcHeight, dstWidth, dstHeight,
                frames, QorLib::processThreadPool().max_concurrency());
    kbbench::reportRate("lanczos, best of " + std::to_string(rounds) + " alternated rounds", "pool", pooled,
                        "libswscale lanczos on " + std::to_string(threads) + " threads", peer.best(), frames,
                        "frames");
    kbbench::reportRate("lanczos, the pool against its own one band on one thread", "pool", pooled,
                        "one thread", single, frames, "frames");
    // The comparison is byte for byte: how the rows are divided into bands must not change a
    // single pixel.
    if (std::memcmp(fromPool.data(), dst.data(), dst.size() * sizeof(QorLib::argb)) != 0) {
        std::fprintf(stderr, "check failed: the pool's frame differs from the one-thread frame\n");
        return 1;
    }
    return 0;
}
