// The pixel-format converter: target list and default, the converted description, and frames
// converted from padded inputs into allocators that place the picture inside a larger frame; Y'CbCr in the
// matrix of the picture's primaries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TransformTestSupport.h"
#include "ZorvImageSdk/Transform/Names.h"
#include "ZorvImageSdk/Transform/Pixel/PixelFormats.h"
#include "ZorvImageSdk/Transform/PixelFormatConverter.h"

using namespace TransformTest;
using namespace ZorvImageSdk::Transform;
namespace Px = ZorvImageSdk::Transform::Pixel;

namespace {

SharedPtr<const Metadata::IMetaElement> picture(const char* format, uint32_t w, uint32_t h,
                                                const char* primaries = "Rec.709") {
    auto e = Metadata::makeMetaElement(S::Elements::uncompressedPictureTrackDescriptor());
    setPicture(*e, w, h, primaries, "BT.1886");
    Metadata::property_set(*e, S::Properties::pixelFormat(), std::string(format));
    return e;
}

SharedPtr<const Metadata::IMetaElement> target(const char* format) {
    auto e = Metadata::makeMetaElement(PixelFormatConverter::Elements::pixelFormatConverterParameters());
    Metadata::property_set(*e, PixelFormatConverter::Properties::targetPixelFormat(), std::string(format));
    return e;
}

SharedPtr<ITransformFactory> converter(const char* from, const char* to, uint32_t w, uint32_t h,
                                       const char* primaries = "Rec.709") {
    auto factory = PixelFormatConverter::makeFactory();
    EXPECT_TRUE(factory->setMetadata(picture(from, w, h, primaries)));
    EXPECT_TRUE(factory->setParameters(target(to)));
    return factory;
}

SharedPtr<const Metadata::IMetaElement> withPitch(uint32_t pitch) {
    auto e = Metadata::makeMetaElement(S::Elements::uncompressedPictureTrackDescriptor());
    Metadata::property_set(*e, S::Properties::exposureIndex(), 400u);
    Metadata::property_set(*e, S::Properties::pitch(), pitch);
    return e;
}

} // namespace

TEST(PixelFormatConverterTest, OffersEveryFormatAsTargetAndDescribesTheConvertedPicture) {
    auto factory = PixelFormatConverter::makeFactory();
    ASSERT_TRUE(factory->setMetadata(picture("aycbcr/ushort/interleaved", 8, 4)));
    EXPECT_EQ(text(*capabilityOf(*factory), S::Properties::pixelFormat()), "rgb/float/interleaved");
    const auto targets = factory->parametersConstraints()->subDescriptor(
        PixelFormatConverter::Properties::targetPixelFormat());
    EXPECT_EQ(valueOf<std::string>(targets->defaultValue()), "rgb/float/interleaved");
    const auto entries = safeCast<Metadata::Reflect::IEnumConstraint>(targets->constraint(0));
    ASSERT_EQ(entries->entryCount(), 11u);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < entries->entryCount(); ++i)
        texts.push_back(valueOf<std::string>(entries->entry(i)));
    for (const char* wanted : {"rgb/ushort/interleaved", "rgb/float/interleaved", "rgba/float/interleaved"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end()) << wanted;

    ASSERT_TRUE(factory->setParameters(target("rgb/ushort/interleaved")));
    const auto out = capabilityOf(*factory);
    EXPECT_EQ(text(*out, S::Properties::pixelFormat()), "rgb/ushort/interleaved");
    EXPECT_EQ(u32(*out, S::Properties::storedWidth()), 8u);

    EXPECT_FALSE(factory->setParameters(target("rgb/half")));
    EXPECT_FALSE(factory->setMetadata(picture("yuv/planar", 8, 4)));
    EXPECT_EQ(text(*capabilityOf(*factory), S::Properties::pixelFormat()), "rgb/ushort/interleaved");
}

TEST(PixelFormatConverterTest, ConvertsPaddedYCbCrRowsIntoAnOffsetPictureOfRgbShorts) {
    constexpr uint32_t w = 4, h = 3, inPitch = w * 8 + 16;
    std::vector<uint8_t> frame(inPitch * h, 0xAB);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            auto* p = reinterpret_cast<uint16_t*>(frame.data() + y * inPitch) + 4 * x;
            const bool white = (x + y) % 2 == 1;
            p[0] = 0xFFFF;
            p[1] = white ? 60160 : 4096;
            p[2] = p[3] = 32768;
        }
    auto instance = cpuInstance(*converter("aycbcr/ushort/interleaved", "rgb/ushort/interleaved", w, h));
    auto allocator = makeShared<HostAllocator>();
    allocator->padRowBytes = 8;
    allocator->offsetRows = 2;
    SharedPtr<IAsyncSample> out;
    ASSERT_TRUE(instance->push(sampleOf(3, frame, withPitch(inPitch)), makeShared<CpuQueue>(), allocator,
                               allocator, out));
    const uint32_t outPitch = u32(*out->metadata(), S::Properties::pitch());
    EXPECT_EQ(outPitch, w * 6 + 8);
    EXPECT_EQ(u32(*out->metadata(), S::Properties::exposureIndex()), 400u);
    const auto* base = static_cast<const uint8_t*>(out->memoryBlock()->data()) + 2 * outPitch;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(reinterpret_cast<const uint16_t*>(base + y * outPitch)[3 * x + c],
                          (x + y) % 2 == 1 ? 65535 : 0)
                    << x << "," << y;
}

// Y'CbCr is made and read in the matrix the ProRes writer tags the pictures with: BT.2020 for Rec.2020
// primaries, BT.709 for the others. Pure green tells the two apart (its luma is 0.7152 or 0.6780).
TEST(PixelFormatConverterTest, YCbCrIsInThePicturesOwnMatrix) {
    const struct {
        const char* primaries;
        float greenLuma;
    } cases[] = {{"Rec.709", 0.7152f}, {"P3", 0.7152f}, {"GMX4", 0.7152f}, {"Rec.2020", 0.6780f}};
    const std::vector<float> green{0.0f, 1.0f, 0.0f};
    std::vector<uint8_t> rgb(sizeof(float) * 3);
    std::memcpy(rgb.data(), green.data(), rgb.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primaries);
        auto toYCbCr =
            cpuInstance(*converter("rgb/float/interleaved", "aycbcr/ushort/interleaved", 1, 1, c.primaries));
        auto allocator = makeShared<HostAllocator>();
        SharedPtr<IAsyncSample> ycbcr;
        ASSERT_TRUE(toYCbCr->push(sampleOf(0, rgb), makeShared<CpuQueue>(), allocator, allocator, ycbcr));
        const auto* p = static_cast<const uint16_t*>(ycbcr->memoryBlock()->data());
        EXPECT_NEAR(p[1], 4096.0f + c.greenLuma * 56064.0f, 1.0f);

        const auto* bytes = static_cast<const uint8_t*>(ycbcr->memoryBlock()->data());
        auto toRgb =
            cpuInstance(*converter("aycbcr/ushort/interleaved", "rgb/float/interleaved", 1, 1, c.primaries));
        SharedPtr<IAsyncSample> back;
        ASSERT_TRUE(
            toRgb->push(sampleOf(0, {bytes, bytes + 8}), makeShared<CpuQueue>(), allocator, allocator, back));
        const float* out = static_cast<const float*>(back->memoryBlock()->data());
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], green[i], 1e-4f) << i;
    }
}

TEST(PixelFormatConverterTest, RefusesAFrameSmallerThanItsPicture) {
    auto instance = cpuInstance(*converter("rgb/float/interleaved", "rgba/float/interleaved", 8, 8));
    auto allocator = makeShared<HostAllocator>();
    SharedPtr<IAsyncSample> out;
    const std::vector<uint8_t> shortFrame(8 * 12 * 8 - 1);
    const Result r =
        instance->push(sampleOf(0, shortFrame), makeShared<CpuQueue>(), allocator, allocator, out);
    EXPECT_EQ(r.code(), Result::InvalidFormat);
    EXPECT_FALSE(out);
    // A pitch that claims more than the block holds is refused too.
    const std::vector<uint8_t> frame(8 * 12 * 8);
    EXPECT_FALSE(instance->push(sampleOf(0, frame, withPitch(8 * 12 + 4)), makeShared<CpuQueue>(), allocator,
                                allocator, out));
    ASSERT_TRUE(instance->push(sampleOf(0, frame), makeShared<CpuQueue>(), allocator, allocator, out));
    EXPECT_EQ(u32(*out->metadata(), S::Properties::pitch()), 8u * 16);
}

TEST(PixelFormatConverterTest, RunsOnTheSimulatedMetalPlatformButNotOnOthers) {
    auto factory = converter("rgb/float/interleaved", "rgb/ushort/interleaved", 4, 4);
    const auto capability = capabilityOf(*factory);
    SharedPtr<ITransformAbstraction> abstraction;
    ASSERT_TRUE(factory->createTransform(*capability, abstraction));
    EXPECT_EQ(abstraction->transformId(), PixelFormatConverter::transformId());
    // Only the very element handed out makes an abstraction.
    EXPECT_EQ(factory->createTransform(*capability->copy(), abstraction).code(), Result::InvalidCapability);
    const auto cpu = Platform::Cpu::platformId(), metal = Platform::Metal::platformId();
    EXPECT_TRUE(abstraction->supportsPlatform(metal));
    SharedPtr<ITransformInstance> instance;
    EXPECT_EQ(
        abstraction->createPushTransformInstance(cpu, Platform::Cuda::platformId(), cpu, 0, instance).code(),
        Result::UnsupportedPlatform);
    ASSERT_TRUE(abstraction->createPushTransformInstance(cpu, metal, metal, 0, instance));
    EXPECT_EQ(instance->processingPlatformId(), metal);
    // Without a CPU queue the instance works on an executor of its own.
    std::vector<uint8_t> frame(4 * 4 * 12);
    auto* values = reinterpret_cast<float*>(frame.data());
    for (int i = 0; i < 48; ++i)
        values[i] = 0.5f;
    auto allocator = makeShared<HostAllocator>();
    SharedPtr<IAsyncSample> out;
    ASSERT_TRUE(instance->push(sampleOf(0, frame), {}, allocator, allocator, out));
    EXPECT_EQ(static_cast<const uint16_t*>(out->memoryBlock()->data())[47], 32768);
}
