// The render chain on the CPU: a 4096 x 2160 12-bit raw MXF clip of 30 frames (written first with our
// MXF writer) rendered into EXR files (scene-linear, half float) and into TIFF files (rgb, 16-bit).
//
// Stages: read = the clip source's frameData, write = the sink's push (both timed inside the run);
// render = the same frames through the same chain from memory into a sink that keeps nothing, where
// the render thread is the only real work. The peer is the one-thread sum of the three stages; the
// ratio, sum of stage times over wall time, is the overlap (at most 3, bounded by the slowest stage).
// Each written frame file is deleted after its push so that the run needs one frame of disk.
// The run fails when a render thread reports an error or a frame is missing or of the wrong size.
//
// bench_render_chain [frames [runs]]   defaults: 30 frames, 3 runs
#include "Input/ClipSourceDecorator.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/MxfWriter.h"
#include "RawClipFixture.h"
#include "TempDir.h"
#include "Transform/ImageSdkConfig.h"
#include "Transform/ImageSdkRenderChain.h"
#include "Utils/MxfInitializer.h"
#include "support/BenchReport.h"

#include "HostMemBlock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace QorLib;
using kbbench::Clock;
namespace fs = std::filesystem;

constexpr std::int64_t width = 4096, height = 2160;

std::atomic<std::int64_t> readNanos{0}, writeNanos{0};

std::int64_t nanosSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

class TimedSource : public Input::ClipSourceDecorator {
public:
    using ClipSourceDecorator::ClipSourceDecorator;
    void frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                   DynamicMetadata& out) override {
        const auto start = Clock::now();
        ClipSourceDecorator::frameData(frame, image, audio, out);
        readNanos += nanosSince(start);
    }
};

// Times the wrapped sink's push and removes the frame file it wrote; `keep` false drops frames unwritten.
class TimedSink : public Output::IClipSink {
public:
    TimedSink(std::shared_ptr<Output::IClipFileWriter> sink, bool keep)
        : m_sink(std::move(sink)), m_keep(keep) {}
    void open(const StaticMetadata& m) override { m_sink->open(m); }
    bool isOpen() const override { return m_sink->isOpen(); }
    void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>> audio, const DynamicMetadata& d,
              const StaticMetadata& s) override {
        bytes = image->span().size();
        ++frames;
        if (!m_keep)
            return;
        const auto start = Clock::now();
        m_sink->push(frame, std::move(image), audio, d, s);
        writeNanos += nanosSince(start);
        char name[64];
        std::snprintf(name, sizeof(name), m_pattern.c_str(), static_cast<int>(frame));
        fs::remove(name);
    }
    std::vector<PixelFormat> supportedPixelFormats() const override {
        return m_sink->supportedPixelFormats();
    }
    Platform platform() const override { return m_sink->platform(); }
    bool supportsSoftLetterbox() const override { return m_sink->supportsSoftLetterbox(); }
    void close() override { m_sink->close(); }

    std::size_t bytes = 0;
    std::uint64_t frames = 0;

private:
    std::string m_pattern;
    std::shared_ptr<Output::IClipFileWriter> m_sink;
    bool m_keep;
};

void writeClip(const fs::path& path, std::int64_t frames) {
    StaticMetadata m = Testing::rawClipMetadata(width, height, frames, 86400);
    m.clipInfo.clipCreationTime = "2026-12-16T21:30:00.000Z";
    m.imageSize.displayRect.aspectRatio = "256/135";
    Output::MxfWriter writer(path.string());
    writer.open(m);
    Testing::MemoryClipSource pattern = Testing::rawClip(width, height, 2);
    for (std::int64_t f = 0; f < frames; ++f) {
        auto& picture = pattern.images[static_cast<std::size_t>(f % 2)];
        DynamicMetadata d;
        d.frameNo = f;
        writer.push(static_cast<std::uint64_t>(f),
                    std::make_shared<const HostMemBlock>(picture.data(), picture.size()), {}, d, m);
    }
    writer.close();
}

struct Run {
    double wall = 0;
    std::size_t bytes = 0;
    std::uint64_t frames = 0;
    std::size_t errors = 0;
};

Run render(std::shared_ptr<Input::IClipSource> source, const fs::path& output, const std::string& codec,
           bool linear, bool keep, std::uint64_t frames) {
    auto sink =
        std::make_shared<TimedSink>(Output::ClipSinkFactory::instance().open(output.string(), codec), keep);
    auto errors = std::make_shared<Testing::ErrorList>();
    Run run;
    {
        Sdk::ImageSdkConfig config;
        Sdk::ImageSdkRenderChain chain(config);
        chain.setClipSource(source);
        if (linear) {
            Sdk::ZorvRawDecoderParameters parameters;
            parameters.transferCurveOverride = Processing::TransferCurve::Linear;
            config.lock();
            config.setDecoderParameters(parameters);
            config.unlock();
        }
        chain.setRenderTarget(sink, nullptr);
        chain.setRenderDevice(Platform::Cpu, 0, nullptr);
        chain.registerAsyncErrorHandler(errors);
        const auto start = Clock::now();
        chain.pushRenderRequest(0, frames, 1);
        chain.waitForRender();
        run.wall = kbbench::secondsSince(start);
    }
    sink->close();
    for (const Result& e : errors->errors())
        std::fprintf(stderr, "render error: %s\n", e.msg());
    run.errors = errors->errors().size();
    run.bytes = sink->bytes;
    run.frames = sink->frames;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 30;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const MxfInitializer mxf;
    const kbtest::TempDir dir;
    const fs::path clip = dir / "A001C001.mxf";
    writeClip(clip, static_cast<std::int64_t>(frames));
    std::shared_ptr<Input::IClipSource> memory = std::make_shared<Testing::MemoryClipSource>(
        Testing::rawClip(width, height, static_cast<std::int64_t>(frames)));

    bool ok = true;
    struct Kind {
        const char* name;
        const char* pattern;
        const char* codec;
        bool linear;
        std::size_t frameBytes;
    };
    for (const Kind kind : {Kind{"EXR", "f%07d.exr", "exr_uncompressed/f16", true, width * height * 12},
                            Kind{"TIFF", "f%07d.tif", "", false, width * height * 6}}) {
        for (int r = 0; r < runs; ++r) {
            readNanos = 0;
            writeNanos = 0;
            auto source =
                std::make_shared<TimedSource>(Input::ClipSourceFactory::instance().open(clip.string()));
            const Run full = render(source, dir / kind.pattern, kind.codec, kind.linear, true, frames);
            const double read = readNanos * 1e-9, write = writeNanos * 1e-9;
            const Run renderOnly = render(memory, dir / kind.pattern, kind.codec, kind.linear, false, frames);
            const double renderStage = renderOnly.wall;
            const double sum = read + renderStage + write;
            std::printf("%s run %d: %.2f frames/s; per frame read %.1f ms, render %.1f ms, write %.1f ms; "
                        "overlap %.2f\n",
                        kind.name, r + 1, frames / full.wall, read * 1e3 / frames, renderStage * 1e3 / frames,
                        write * 1e3 / frames, sum / full.wall);
            kbbench::reportRate(std::string("render chain to ") + kind.name, "three threads", full.wall,
                                "stages one after another", sum, static_cast<double>(frames), "frames");
            for (const Run& run : {full, renderOnly}) {
                if (run.errors || run.frames != frames || run.bytes < kind.frameBytes) {
                    std::fprintf(stderr, "%s: %llu of %llu frames, %zu bytes a frame, %zu errors\n",
                                 kind.name, static_cast<unsigned long long>(run.frames),
                                 static_cast<unsigned long long>(frames), run.bytes, run.errors);
                    ok = false;
                }
            }
        }
    }
    return ok ? 0 : 1;
}
