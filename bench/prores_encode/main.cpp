// Encodes 1920 x 1080 and 3840 x 2160 'y416' frames into each ProRes flavour through ProResEncoderImpl, and
// the same frames as planar 10-bit with `ffmpeg -f rawvideo … -c:v prores_ks -f null -`, and prints frames
// per second of both and their ratio; exits non-zero when our frames do not decode back to the picture.
#include "HostMemBlock.h"
#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "Output/ProResEncoder/ProResEncoderImpl.h"
#include "support/BenchReport.h"
#include "support/RunProcess.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace QorLib;
using kbbench::run;

namespace {

struct Flavour {
    Clip::VideoCodec codec;
    const char* name;
    const char* profile;
    bool fourFourFour;
};

const Flavour kFlavours[] = {
    {Clip::VideoCodec::ProRes422Proxy, "proxy", "proxy", false},
    {Clip::VideoCodec::ProRes422LT, "lt", "lt", false},
    {Clip::VideoCodec::ProRes422, "422", "standard", false},
    {Clip::VideoCodec::ProRes422HQ, "hq", "hq", false},
    {Clip::VideoCodec::ProRes4444, "4444", "4444", true},
    {Clip::VideoCodec::ProRes4444XQ, "4444xq", "4444xq", true},
};

// 10-bit video-range samples: luma ramps with detail, chroma ramps.
std::uint16_t luma(std::uint32_t x, std::uint32_t y, std::uint32_t w) {
    return 64 + (876 * x / w + (x * 7 + y * 13) % 37) % 877;
}
std::uint16_t cb(std::uint32_t, std::uint32_t y, std::uint32_t h) {
    return std::uint16_t(64 + 896 * y / h);
}
std::uint16_t cr(std::uint32_t x, std::uint32_t, std::uint32_t w) {
    return std::uint16_t(960 - 896 * x / w);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto dir = std::filesystem::temp_directory_path() / ("bench_prores_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (const auto& [width, height, frames] : {std::tuple{1920u, 1080u, 10}, std::tuple{3840u, 2160u, 4}}) {
        const std::uint32_t stride = width * 8;
        std::vector<std::uint8_t> picture(std::size_t(stride) * height);
        std::vector<std::uint16_t> y(std::size_t(width) * height), u(y.size()), v(y.size());
        for (std::uint32_t r = 0; r < height; ++r) {
            for (std::uint32_t c = 0; c < width; ++c) {
                const std::size_t i = std::size_t(r) * width + c;
                y[i] = luma(c, r, width);
                u[i] = cb(c, r, height);
                v[i] = cr(c, r, width);
                const std::uint16_t samples[4] = {0xffff, std::uint16_t(y[i] << 6), std::uint16_t(u[i] << 6),
                                                  std::uint16_t(v[i] << 6)};
                std::memcpy(picture.data() + i * 8, samples, 8);
            }
        }
        // The peer's input: the same picture as planar 10-bit, 4:2:2 (even columns' chroma) and 4:4:4.
        const auto raw422 = dir / "frame422.yuv", raw444 = dir / "frame444.yuv";
        {
            std::ofstream out422(raw422, std::ios::binary), out444(raw444, std::ios::binary);
            auto write = [](std::ofstream& out, const std::vector<std::uint16_t>& plane) {
                out.write(reinterpret_cast<const char*>(plane.data()), std::streamsize(plane.size() * 2));
            };
            write(out422, y);
            write(out444, y);
            for (const auto* plane : {&u, &v}) {
                std::vector<std::uint16_t> half;
                half.reserve(plane->size() / 2);
                for (std::size_t i = 0; i < plane->size(); i += 2)
                    half.push_back((*plane)[i]);
                write(out422, half);
                write(out444, *plane);
            }
        }
        HostMemBlock block(picture.data(), picture.size());
        for (const Flavour& flavour : kFlavours) {
            Output::ProResEncoderImpl encoder(flavour.codec);
            std::vector<std::uint8_t> last;
            const double ours = kbbench::bestSeconds(runs, [&] {
                for (int f = 0; f < frames; ++f) {
                    const auto coded = encoder.encodeFrame(width, height, stride, block);
                    if (f == frames - 1)
                        last.assign(coded.begin(), coded.end());
                }
            });
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            const std::vector<std::string> peer = {"ffmpeg",
                                                   "-v",
                                                   "error",
                                                   "-stream_loop",
                                                   std::to_string(frames - 1),
                                                   "-f",
                                                   "rawvideo",
                                                   "-pix_fmt",
                                                   flavour.fourFourFour ? "yuv444p10le" : "yuv422p10le",
                                                   "-s",
                                                   size,
                                                   "-r",
                                                   "25",
                                                   "-i",
                                                   (flavour.fourFourFour ? raw444 : raw422).string(),
                                                   "-c:v",
                                                   "prores_ks",
                                                   "-profile:v",
                                                   flavour.profile,
                                                   "-f",
                                                   "null",
                                                   "-"};
            int peerStatus = 0;
            const double theirs = kbbench::bestSeconds(runs, [&] { peerStatus |= run(peer); });
            kbbench::reportRate(std::string("prores ") + flavour.name + " " + size, "ProResEncoderImpl", ours,
                                "ffmpeg prores_ks", theirs, frames, "frames");

            // Correctness: our last frame decodes back to the picture's luma (proxy keeps the fine detail
            // poorly).
            Input::ProResDecoderImpl decoder(flavour.codec);
            HostMemBlock coded(last.data(), last.size());
            const auto decoded = decoder.decodeFrame(width, height, coded);
            double squares = 0;
            for (std::size_t i = 0; i < y.size(); i += 7) {
                std::uint16_t got = 0;
                std::memcpy(&got, decoded.data() + i * 8 + 2, 2);
                const double d = double(got >> 6) - double(y[i]);
                squares += d * d;
            }
            const double psnr =
                10 * std::log10(1023.0 * 1023.0 / (squares / double((y.size() + 6) / 7) + 1e-12));
            if (peerStatus != 0 || psnr < 20) {
                std::fprintf(stderr, "%s: ffmpeg status %d, luma PSNR %.1f dB\n", flavour.name, peerStatus,
                             psnr);
                ok = false;
            }
        }
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
