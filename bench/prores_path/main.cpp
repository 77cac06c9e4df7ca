// The ProRes path: a 1920 x 1080 ProRes 422 HQ clip coded first by ffmpeg's prores_ks, its frames put
// into a camera-style QuickTime movie (the source takes camera movies only), opened through the
// clip-source registry and rendered through the render facade on the CPU into a sink that
// keeps nothing, so that the run is the read, the decode and the conversion to 16-bit RGB (what a TIFF
// output asks for). The peer is `ffmpeg -benchmark -i clip.mov -f null -`, which decodes the same
// frames into its null muxer. The best of the runs is reported for each side.
// The run fails when a render thread reports an error, or a frame does not reach the sink or reaches it
// with the wrong size.
//
// bench_prores_path [frames [runs]]   defaults: 60 frames, 3 runs
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "MovBuilder.h"
#include "RawClipFixture.h"
#include "TempDir.h"
#include "Transform/ImageSdkRenderer.h"
#include "support/BenchReport.h"
#include "support/RunProcess.h"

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

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 60;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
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
    double ours = 1e300, peer = 1e300;
    for (int r = 0; r < runs; ++r) {
        const Run run = render(clip, frames);
        std::printf("run %d: ours %.1f frames/s", r + 1, frames / run.wall);
        if (run.errors || run.frames != frames || run.wrongSize) {
            std::fprintf(stderr, "%llu of %llu frames, %llu of the wrong size, %zu errors\n",
                         static_cast<unsigned long long>(run.frames), static_cast<unsigned long long>(frames),
                         static_cast<unsigned long long>(run.wrongSize), run.errors);
            ok = false;
        }
        ours = std::min(ours, run.wall);
        const double ffmpeg = kbbench::timedRun(
            {"ffmpeg", "-nostdin", "-v", "error", "-benchmark", "-i", coded.string(), "-f", "null", "-"});
        if (ffmpeg < 0) {
            std::fprintf(stderr, "ffmpeg could not decode the clip\n");
            return 1;
        }
        std::printf(", ffmpeg %.1f frames/s\n", frames / ffmpeg);
        peer = std::min(peer, ffmpeg);
    }
    kbbench::reportRate("ProRes 422 HQ 1920x1080 decode", "render facade to rgb16", ours, "ffmpeg -f null",
                        peer, static_cast<double>(frames), "frames");
    return ok ? 0 : 1;
}
