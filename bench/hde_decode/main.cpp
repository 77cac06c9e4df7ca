// Decodes a 4096x2160 12-bit HDE frame with 2 jobs per thread on 2, 4 and 8 threads, next to one thread
// (the speed-up of the job split). Every run must give the encoded picture back.
// Usage: bench_hde_decode [frames]
#include "CodexHde/HdeDecoder.h"
#include "HdeEncoder.h"

#include "support/BenchReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t width = 4096, height = 2160;

bool decodeFrame(const std::vector<unsigned char>& stream, std::uint32_t threads,
                 std::vector<std::uint16_t>& out) {
    const std::uint32_t type = codex_hde_native_image_type_to_16bit(CODEX_HDE_NATIVE_12BIT);
    const std::uint32_t jobs = 2 * threads;
    codex_hde_decode_ctx* ctx = nullptr;
    if (codex_hde_decode_ctx_new(&ctx, stream.data(), stream.size(), type, jobs) != CODEX_HDE_OK) {
        return false;
    }
    std::vector<int> errors(jobs, 0);
    std::vector<std::thread> pool;
    for (std::uint32_t t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (std::uint32_t job = t; job < jobs; job += threads) {
                errors[job] = codex_hde_decode_do(ctx, out.data(), out.size() * 2, job);
            }
        });
    }
    for (auto& thread : pool) {
        thread.join();
    }
    codex_hde_decode_destroy(ctx);
    return std::all_of(errors.begin(), errors.end(), [](int e) { return e == CODEX_HDE_OK; });
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // A smooth Bayer-like picture with some grain, as a camera frame would be.
    std::vector<std::uint16_t> picture(std::size_t(width) * height);
    std::uint32_t noise = 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const std::uint32_t base = ((x / 2) * 3 + (y / 2) * 2 + (x % 2) * 400 + (y % 2) * 200) % 3500;
            picture[std::size_t(y) * width + x] = static_cast<std::uint16_t>(base + ((noise >> 16) & 31));
        }
    }
    const auto stream = CodexHde::Testing::encodeHde(picture, width, height, CODEX_HDE_NATIVE_12BIT);
    std::printf("hde decode %ux%u 12-bit, %zu compressed bytes (%.2f bits/photosite), %d frames\n", width,
                height, stream.size(), stream.size() * 8.0 / picture.size(), frames);

    std::vector<std::uint16_t> out(picture.size());
    bool correct = true;
    // Only the decoding is timed; each thread count's last frame is checked afterwards.
    auto timed = [&](std::uint32_t threads) {
        std::fill(out.begin(), out.end(), 0);
        const double seconds = kbbench::bestSeconds(3, [&] {
            for (int i = 0; i < frames; ++i) {
                correct = decodeFrame(stream, threads, out) && correct;
            }
        });
        correct = correct && out == picture;
        return seconds;
    };
    const double single = timed(1);
    for (std::uint32_t threads : {2u, 4u, 8u}) {
        const double many = timed(threads);
        kbbench::reportRate("hde decode", std::to_string(threads) + " threads", many, "1 thread", single,
                            frames, "frames");
    }
    if (!correct) {
        std::fprintf(stderr, "check failed: a decoded frame differs from the encoded picture\n");
        return 1;
    }
    return 0;
}
