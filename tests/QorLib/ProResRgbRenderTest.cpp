// A ProRes clip rendered to 16-bit RGB through the render facade: the decoder converts straight to the
// output format, and the pictures are those of the decoder's Y'CbCr taken through rgb float as before.
#include "Fixtures.h"
#include "HostMemBlock.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "MovBuilder.h"
#include "RawClipFixture.h"
#include "TempDir.h"
#include "Transform/ImageSdkRenderer.h"

#include <ZorvImageSdk/Transform/Pixel/PixelFormats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace {

using namespace QorLib;
namespace fs = std::filesystem;
namespace Px = ZorvImageSdk::Transform::Pixel;

constexpr std::uint32_t width = 96, height = 54;
constexpr std::uint64_t frameCount = 3;

// Keeps a copy of every frame's rows.
class KeepingSink : public Output::IClipSink {
public:
    void open(const StaticMetadata&) override { m_open = true; }
    bool isOpen() const override { return m_open; }
    void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>>, const DynamicMetadata&, const StaticMetadata&) override {
        std::lock_guard lock(mutex);
        const auto bytes = image->span();
        frames[frame].assign(bytes.begin(), bytes.end());
    }
    std::vector<PixelFormat> supportedPixelFormats() const override {
        return {PixelFormat::RgbUShortInterleaved};
    }
    Platform platform() const override { return Platform::Cpu; }
    bool supportsSoftLetterbox() const override { return false; }
    void close() override { m_open = false; }

    std::mutex mutex;
    std::map<std::uint64_t, std::vector<std::uint8_t>> frames;

private:
    bool m_open = false;
};

std::vector<kbtest::qt::Bytes> codedFrames(const fs::path& movie, const fs::path& scratch) {
    if (kbtest::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", movie.string(), "-map", "0:v",
                            "-c", "copy", "-f", "data", scratch.string()}) != 0)
        return {};
    std::ifstream in(scratch, std::ios::binary);
    const kbtest::qt::Bytes all{std::istreambuf_iterator<char>(in), {}};
    std::vector<kbtest::qt::Bytes> frames;
    for (std::size_t at = 0; at + 8 <= all.size();) {
        const std::size_t size = std::size_t(all[at]) << 24 | std::size_t(all[at + 1]) << 16 |
                                 std::size_t(all[at + 2]) << 8 | all[at + 3];
        if (size < 8 || size > all.size() - at)
            return {};
        frames.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    return frames;
}

// The decoder's Y'CbCr picture taken to rgb float and on to 16-bit RGB by the stand-in's row conversions,
// the way the chain converted it before the decoder delivered RGB itself.
std::vector<std::uint16_t> throughFloat(const kbtest::qt::Bytes& coded) {
    Input::ProResDecoderImpl decoder(Clip::VideoCodec::ProRes422HQ);
    std::vector<std::uint8_t> bytes(coded.begin(), coded.end());
    const HostMemBlock block(bytes.data(), bytes.size());
    const auto y416 = decoder.decodeFrame(width, height, block);
    std::vector<std::uint16_t> rgb16(std::size_t(width) * height * 3);
    std::vector<float> row(std::size_t(width) * 3);
    const Px::PlanarView view{y416.data(), std::size_t(width) * 8, width, height};
    for (std::uint32_t y = 0; y < height; ++y) {
        Px::rowToRgbFloat(Px::PixelFormat::AycbcrUShortInterleaved, view, y, row.data());
        Px::rowFromRgbFloat(Px::PixelFormat::RgbUShortInterleaved, row.data(), width, y,
                            reinterpret_cast<std::uint8_t*>(rgb16.data() + std::size_t(y) * width * 3));
    }
    return rgb16;
}

TEST(ProResRgbRenderTest, RenderFacadeDeliversTheDecodersPictureAsRgb16) {
    const kbtest::TempDir dir;
    const fs::path coded = dir / "coded.mov", clip = dir / "A001C001.mov";
    // Colour bars and a gradient: saturated colours, where a wrong matrix or range shows.
    ASSERT_EQ(kbtest::runProgram(
                  {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                   "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25",
                   "-frames:v", std::to_string(frameCount), "-c:v", "prores_ks", "-profile:v", "3",
                   "-pix_fmt", "yuv422p10le", coded.string()}),
              0);
    kbtest::qt::MovBuilder camera;
    camera.pictures = codedFrames(coded, dir / "frames.bin");
    ASSERT_EQ(camera.pictures.size(), frameCount);
    camera.frames = frameCount;
    camera.width = width;
    camera.height = height;
    camera.write(clip);

    auto sink = std::make_shared<KeepingSink>();
    auto errors = std::make_shared<Testing::ErrorList>();
    {
        Sdk::ImageSdkRenderer renderer;
        renderer.setClipSource(Input::ClipSourceFactory::instance().open(clip.string()));
        renderer.setRenderTarget(sink, nullptr);
        renderer.setRenderDevice(Platform::Cpu, 0, nullptr);
        renderer.registerAsyncErrorHandler(errors);
        renderer.pushRenderRequest(0, frameCount, 1);
        renderer.waitForRender();
    }
    EXPECT_TRUE(errors->errors().empty());
    ASSERT_EQ(sink->frames.size(), frameCount);
    for (std::uint64_t f = 0; f < frameCount; ++f) {
        const auto expected = throughFloat(camera.pictures[f]);
        const auto& got = sink->frames[f];
        ASSERT_EQ(got.size(), expected.size() * 2) << "frame " << f;
        const auto* values = reinterpret_cast<const std::uint16_t*>(got.data());
        // libswscale rounds in fixed point: here under 0.1 % on average and 0.4 % at worst, where a wrong
        // matrix, range or chroma siting gives several per cent.
        int worst = 0;
        double total = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const int d = std::abs(int(values[i]) - int(expected[i]));
            worst = std::max(worst, d);
            total += d;
        }
        EXPECT_LE(total / double(expected.size()), 96.0) << "frame " << f;
        EXPECT_LE(worst, 512) << "frame " << f;
    }
}

} // namespace
