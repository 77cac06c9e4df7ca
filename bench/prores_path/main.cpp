// The ProRes path: a 1920 x 1080 ProRes 422 HQ clip coded first by ffmpeg's prores_ks, its frames put
// into a camera-style QuickTime movie (the source takes camera movies only), opened through the
// clip-source registry and rendered through the render facade on the CPU into a sink that
// keeps nothing, so that the run is the read, the decode and the conversion to 16-bit RGB (what a TIFF
// output asks for). The peer does the same work in process: libavcodec decodes the same coded frames from
// memory with ffmpeg's default threading and libswscale converts each to rgb48le, as
// `ffmpeg -i clip -pix_fmt rgb48le -f null -` does; that command is timed too, as a process, beside it.
// Rounds alternate which side goes first; best and median of each are reported.
// The run fails when a render thread reports an error, or a frame does not reach the sink or reaches it
// with the wrong size.
//
// bench_prores_path [frames [runs]]   defaults: 120 frames, 5 runs
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "MovBuilder.h"
#include "RawClipFixture.h"
#include "TempDir.h"
#include "Transform/ImageSdkRenderer.h"
#include "support/BenchReport.h"
#include "support/RunProcess.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace QorLib;
using kbbench::Clock;
namespace fs = std::filesystem;

constexpr std::int64_t width = 1920, height = 1080;
constexpr std::size_t frameBytes = width * height * 3 * sizeof(std::uint16_t);

// Counts the frames and their sizes and drops them: the render thread is the only work behind it.
class NullSink : public Output::IClipSink {
public:
    void open(const StaticMetadata&) override { m_open = true; }
    bool isOpen() const override { return m_open; }
    void push(std::uint64_t, std::shared_ptr<const IMemBlock> image, span<const span<const std::uint8_t>>,
              const DynamicMetadata&, const StaticMetadata&) override {
        ++frames;
        if (!image || image->span().size() != frameBytes)
            ++wrongSize;
    }
    std::vector<PixelFormat> supportedPixelFormats() const override {
        return {PixelFormat::RgbUShortInterleaved};
    }
    Platform platform() const override { return Platform::Cpu; }
    bool supportsSoftLetterbox() const override { return false; }
    void close() override { m_open = false; }

    std::uint64_t frames = 0;
    std::uint64_t wrongSize = 0;

private:
    bool m_open = false;
};

// The coded frames of ffmpeg's movie, each a whole ProRes frame that starts with its own size; empty
// when ffmpeg fails or the stream does not split into whole frames.
std::vector<kbtest::qt::Bytes> codedFrames(const fs::path& movie, const fs::path& scratch) {
    if (kbbench::run({"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-map", "0:v", "-c", "copy",
                      "-f", "data", scratch.string()}) != 0)
        return {};
    std::ifstream in(scratch, std::ios::binary);
    const kbtest::qt::Bytes all{std::istreambuf_iterator<char>(in), {}};
    std::vector<kbtest::qt::Bytes> frames;
    for (std::size_t at = 0; at < all.size();) {
        if (all.size() - at < 8)
            return {};
        const std::size_t size = std::size_t(all[at]) << 24 | std::size_t(all[at + 1]) << 16 |
                                 std::size_t(all[at + 2]) << 8 | all[at + 3];
        if (size < 8 || size > all.size() - at)
            return {};
        frames.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    return frames;
}

struct Run {
    double wall = 0;
    std::uint64_t frames = 0;
    std::uint64_t wrongSize = 0;
    std::size_t errors = 0;
};

Run render(const fs::path& clip, std::uint64_t frames) {
    auto sink = std::make_shared<NullSink>();
    auto errors = std::make_shared<Testing::ErrorList>();
    Run run;
    const auto start = Clock::now();
    {
        Sdk::ImageSdkRenderer renderer;
        renderer.setClipSource(Input::ClipSourceFactory::instance().open(clip.string()));
        renderer.setRenderTarget(sink, nullptr);
        renderer.setRenderDevice(Platform::Cpu, 0, nullptr);
        renderer.registerAsyncErrorHandler(errors);
        renderer.pushRenderRequest(0, frames, 1);
        renderer.waitForRender();
    }
    run.wall = kbbench::secondsSince(start);
    sink->close();
    for (const Result& e : errors->errors())
        std::fprintf(stderr, "render error: %s\n", e.msg());
    run.errors = errors->errors().size();
    run.frames = sink->frames;
    run.wrongSize = sink->wrongSize;
    return run;
}

// libavcodec and libswscale in process: every coded frame decoded with ffmpeg's default threading and
// converted to rgb48le into one reused buffer. Returns the frames converted, or -1 on a failure.
long long decodeToRgb48(const std::vector<kbtest::qt::Bytes>& pictures) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PRORES);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context)
        return -1;
    context->width = int(width);
    context->height = int(height);
    context->codec_tag = MKTAG('a', 'p', 'c', 'h');
    context->thread_count = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> rgb(frameBytes);
    long long converted = 0;
    bool failed = avcodec_open2(context, codec, nullptr) < 0;
    const auto drain = [&] {
        while (!failed && avcodec_receive_frame(context, frame) == 0) {
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_RGB48LE, SWS_BICUBIC,
                                          nullptr, nullptr, nullptr);
            std::uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
            const int lines[4] = {int(width * 6), 0, 0, 0};
            failed = !scaler || sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes,
                                          lines) != frame->height;
            converted += failed ? 0 : 1;
            av_frame_unref(frame);
        }
    };
    for (const auto& picture : pictures) {
        if (failed || av_new_packet(packet, int(picture.size())) < 0) {
            failed = true;
            break;
        }
        std::copy(picture.begin(), picture.end(), packet->data);
        failed = avcodec_send_packet(context, packet) < 0;
        av_packet_unref(packet);
        drain();
    }
    if (!failed && avcodec_send_packet(context, nullptr) >= 0)
        drain();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return failed ? -1 : converted;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 120;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const kbtest::TempDir dir;
    const fs::path coded = dir / "coded.mov", clip = dir / "A001C001.mov";
    if (kbbench::run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                      "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25",
                      "-frames:v", std::to_string(frames), "-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt",
                      "yuv422p10le", coded.string()}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the ProRes clip\n");
        return 1;
    }
    kbtest::qt::MovBuilder camera;
    camera.pictures = codedFrames(coded, dir / "frames.bin");
    if (camera.pictures.size() != frames) {
        std::fprintf(stderr, "ffmpeg's clip split into %zu frames, not %llu\n", camera.pictures.size(),
                     static_cast<unsigned long long>(frames));
        return 1;
    }
    camera.frames = static_cast<std::uint32_t>(frames);
    camera.width = width;
    camera.height = height;
    camera.write(clip);

    bool ok = true;
    kbbench::Samples ours, peer;
    kbbench::alternate(
        runs, ours, peer,
        [&] {
            const Run run = render(clip, frames);
            if (run.errors || run.frames != frames || run.wrongSize) {
                std::fprintf(stderr, "%llu of %llu frames, %llu of the wrong size, %zu errors\n",
                             static_cast<unsigned long long>(run.frames),
                             static_cast<unsigned long long>(frames),
                             static_cast<unsigned long long>(run.wrongSize), run.errors);
                ok = false;
            }
        },
        [&] {
            if (decodeToRgb48(camera.pictures) != static_cast<long long>(frames)) {
                std::fprintf(stderr, "libavcodec did not decode every frame\n");
                ok = false;
            }
        });
    // The same as processes: ffmpeg's start-up is the run of a one-frame clip.
    const fs::path single = dir / "single.mov";
    kbbench::run({"ffmpeg", "-nostdin", "-v", "error", "-i", coded.string(), "-frames:v", "1", "-c", "copy",
                  single.string()});
    const double ffmpeg = kbbench::bestSeconds(3, [&] {
        if (kbbench::run({"ffmpeg", "-nostdin", "-v", "error", "-i", coded.string(), "-pix_fmt", "rgb48le",
                          "-f", "null", "-"}) != 0)
            ok = false;
    });
    const double ffmpegStart = kbbench::bestSeconds(3, [&] {
        kbbench::run({"ffmpeg", "-nostdin", "-v", "error", "-i", single.string(), "-pix_fmt", "rgb48le", "-f",
                      "null", "-"});
    });
    const std::string rounds = ", best of " + std::to_string(ours.seconds.size()) + " alternated rounds";
    kbbench::reportRate("ProRes 422 HQ 1920x1080 decode to 16-bit RGB" + rounds, "render facade", ours.best(),
                        "libavcodec+libswscale to rgb48le in process", peer.best(),
                        static_cast<double>(frames), "frames");
    std::printf("  medians: ours %.4f s, peer %.4f s, %s\n", ours.median(), peer.median(),
                kbbench::ratioText(ours.median(), peer.median()).c_str());
    std::printf("  for reference, `ffmpeg -pix_fmt rgb48le -f null` as a process: %.4f s (%.1f frames/s; its "
                "start-up, a one-frame run, %.4f s = %.1f%%), %s\n",
                ffmpeg, frames / ffmpeg, ffmpegStart, 100.0 * ffmpegStart / ffmpeg,
                kbbench::ratioText(ours.best(), ffmpeg).c_str());
    return ok ? 0 : 1;
}
