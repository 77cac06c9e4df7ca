// Encodes 1920 x 1080 and 3840 x 2160 'y416' frames into each ProRes flavour through ProResEncoderImpl, and
// the same frames, already planar 10-bit in memory, with libavcodec's prores_ks in process (the peer: what
// `ffmpeg -f rawvideo -c:v prores_ks` does less its start-up and file reads; both with slice threads), and
// prints frames per second of both and ours/peer; rounds alternate which side goes first, best reported.
// Exits non-zero when our frames do not decode back to the picture or the peer fails.
// Usage: bench_prores_encode [rounds]
#include "HostMemBlock.h"
#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "Output/ProResEncoder/ProResEncoderImpl.h"
#include "support/BenchReport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace QorLib;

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

// prores_ks in process on planar 10-bit frames (4:2:2 or 4:4:4, `planes` Y, Cb, Cr at full or half
// width): `frames` frames encoded. Returns the frames that came out, or -1 on a failure.
int encodeWithLibavcodec(const Flavour& flavour, std::uint32_t width, std::uint32_t height,
                         const std::vector<std::uint16_t>* planes[3], int frames) {
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context)
        return -1;
    context->width = int(width);
    context->height = int(height);
    context->pix_fmt = flavour.fourFourFour ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
    context->time_base = AVRational{1, 25};
    context->thread_count = 0;
    context->thread_type = FF_THREAD_SLICE;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "profile", flavour.profile, 0);
    bool failed = avcodec_open2(context, codec, &options) < 0;
    av_dict_free(&options);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    int out = 0;
    if (!failed) {
        frame->format = context->pix_fmt;
        frame->width = int(width);
        frame->height = int(height);
        failed = av_frame_get_buffer(frame, 0) < 0;
    }
    for (int f = 0; !failed && f < frames; ++f) {
        failed = av_frame_make_writable(frame) < 0;
        for (int p = 0; !failed && p < 3; ++p) {
            const std::uint32_t w = p == 0 || flavour.fourFourFour ? width : width / 2;
            for (std::uint32_t r = 0; r < height; ++r)
                std::memcpy(frame->data[p] + std::size_t(r) * frame->linesize[p],
                            planes[p]->data() + std::size_t(r) * w, std::size_t(w) * 2);
        }
        frame->pts = f;
        failed = failed || avcodec_send_frame(context, frame) < 0;
        while (!failed && avcodec_receive_packet(context, packet) == 0) {
            ++out;
            av_packet_unref(packet);
        }
    }
    if (!failed && avcodec_send_frame(context, nullptr) >= 0)
        while (avcodec_receive_packet(context, packet) == 0) {
            ++out;
            av_packet_unref(packet);
        }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return failed ? -1 : out;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    bool ok = true;
    for (const auto& [width, height, frames] : {std::tuple{1920u, 1080u, 20}, std::tuple{3840u, 2160u, 6}}) {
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
        std::vector<std::uint16_t> u422, v422;
        for (const auto& [full, half] : {std::pair{&u, &u422}, std::pair{&v, &v422}})
            for (std::size_t i = 0; i < full->size(); i += 2)
                half->push_back((*full)[i]);
        HostMemBlock block(picture.data(), picture.size());
        for (const Flavour& flavour : kFlavours) {
            Output::ProResEncoderImpl encoder(flavour.codec);
            std::vector<std::uint8_t> last;
            const std::vector<std::uint16_t>* planes[3] = {&y, flavour.fourFourFour ? &u : &u422,
                                                           flavour.fourFourFour ? &v : &v422};
            int peerFrames = frames;
            kbbench::Samples ours, theirs;
            kbbench::alternate(
                runs, ours, theirs,
                [&] {
                    for (int f = 0; f < frames; ++f) {
                        const auto coded = encoder.encodeFrame(width, height, stride, block);
                        if (f == frames - 1)
                            last.assign(coded.begin(), coded.end());
                    }
                },
                [&] {
                    peerFrames =
                        std::min(peerFrames, encodeWithLibavcodec(flavour, width, height, planes, frames));
                });
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            kbbench::reportRate(std::string("prores ") + flavour.name + " " + size + ", best of " +
                                    std::to_string(runs) + " alternated",
                                "ProResEncoderImpl from y416", ours.best(),
                                "prores_ks in process from planar", theirs.best(), frames, "frames");
            const int peerStatus = peerFrames == frames ? 0 : 1;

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
    return ok ? 0 : 1;
}
