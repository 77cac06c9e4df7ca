// The raw decoder and the pixel-format converter one after the other on the CPU device, as the
// host's chain runs them: the decoder's padded rows reach the converter through the frame's pitch.
#include <gtest/gtest.h>

#include "TransformTestSupport.h"
#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Transform/Names.h"
#include "ZorvImageSdk/Transform/Pixel/RawDevelop.h"
#include "ZorvImageSdk/Transform/Pixel/RawPacking.h"
#include "ZorvImageSdk/Transform/PixelFormatConverter.h"
#include "ZorvImageSdk/Transform/ZorvRawDecoder.h"

using namespace TransformTest;
using namespace ZorvImageSdk::Transform;
namespace Px = ZorvImageSdk::Transform::Pixel;

TEST(OwnTransformsChainTest, PackedRawFrameBecomesRgbShortsThroughTheCpuDevice) {
    // 37 pixels of rgb float do not fill whole 64-byte rows, so the device pads them.
    constexpr uint32_t w = 37, h = 10;
    auto description = Metadata::makeMetaElement(S::Elements::zorvRawPictureTrackDescriptor());
    setPicture(*description, w, h, "GMX3", "Kurv3");
    Metadata::property_set(*description, S::Properties::pictureEssenceCoding(),
                           std::string("zorvraw_uncompressed_12bit_reverse"));
    Metadata::property_set(*description, S::Properties::colorFilterArrayLayout(), std::string("gbrg"));
    auto decoder = ZorvRawDecoder::makeFactory();
    ASSERT_TRUE(decoder->setMetadata(description));
    auto converter = PixelFormatConverter::makeFactory();
    ASSERT_TRUE(converter->setMetadata(capabilityOf(*decoder)));
    auto target = Metadata::makeMetaElement(PixelFormatConverter::Elements::pixelFormatConverterParameters());
    Metadata::property_set(*target, PixelFormatConverter::Properties::targetPixelFormat(),
                           std::string("rgb/ushort/interleaved"));
    ASSERT_TRUE(converter->setParameters(target));

    SharedPtr<Platform::IComputeDevice> device;
    SharedPtr<Platform::ICommandQueueProvider> queue;
    SharedPtr<Platform::IMemoryAllocator> allocator;
    ASSERT_TRUE(deviceManager().createDevice(Platform::Cpu::platformId(), 0, device));
    ASSERT_TRUE(device->createCommandQueue(queue));
    ASSERT_TRUE(device->createMemoryAllocator(0x80000000, allocator));

    const uint16_t codes[3] = {3000, 2000, 1000};
    const std::size_t rowBytes = Px::rawRowBytes(Px::RawPacking::Packed12Reverse, w);
    std::vector<uint8_t> frame(rowBytes * h);
    std::vector<uint16_t> row(w);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x)
            row[x] = codes[Px::cfaColour(Px::CfaLayout::Gbrg, x, y)];
        Px::packRawRow(Px::RawPacking::Packed12Reverse, row.data(), w, frame.data() + y * rowBytes);
    }

    SharedPtr<IAsyncSample> developed, shorts;
    ASSERT_TRUE(cpuInstance(*decoder)->push(sampleOf(4, frame), queue, allocator, allocator, developed));
    EXPECT_GT(u32(*developed->metadata(), S::Properties::pitch()), w * 12);
    ASSERT_TRUE(cpuInstance(*converter)->push(developed, queue, allocator, allocator, shorts));
    EXPECT_EQ(shorts->position(), 4u);
    const uint32_t pitch = u32(*shorts->metadata(), S::Properties::pitch());
    const auto* bytes = static_cast<const uint8_t*>(shorts->memoryBlock()->data());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const float encoded = Px::encodeCurve(Px::EncodingCurve::Kurv3, codes[c] / 4095.0f);
                ASSERT_EQ(reinterpret_cast<const uint16_t*>(bytes + y * pitch)[3 * x + c],
                          uint16_t(encoded * 65535.0f + 0.5f))
                    << x << "," << y << " channel " << c;
            }
}
