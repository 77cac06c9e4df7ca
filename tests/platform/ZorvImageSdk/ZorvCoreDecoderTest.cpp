// The compressed-codec decoder: proxy sizes in the description, frames decoded at full and
// reduced size, re-exposure in linear light, and frames of the wrong size or damaged refused.
#include <gtest/gtest.h>

#include "TransformTestSupport.h"
#include "ZorvCoreEncoder.h"
#include "ZorvImageSdk/Transform/Names.h"
#include "ZorvImageSdk/Transform/Pixel/RawDevelop.h"
#include "ZorvImageSdk/Transform/ZorvCoreDecoder.h"

using namespace TransformTest;
using namespace ZorvImageSdk::Transform;
namespace DP = ZorvDecoder::Properties;
namespace Px = ZorvImageSdk::Transform::Pixel;

namespace {

// Both sizes divide by 4, so the quarter picture is exactly 6 x 3 and no partial blocks arise.
constexpr uint32_t W = 24, H = 12;

// The stored and sampled base image sizes are set to the size of the picture itself. The tests
// expect them to be gone from the description of the decoded output.
SharedPtr<const Metadata::IMetaElement> coreDescription(uint32_t w = W, uint32_t h = H) {
    auto e = Metadata::makeMetaElement(S::Elements::zorvCorePictureTrackDescriptor());
    setPicture(*e, w, h, "GMX4", "Kurv4");
    for (const char* name : {S::Properties::baseImageStoredWidth(), S::Properties::baseImageSampledWidth()})
        Metadata::property_set(*e, name, w);
    for (const char* name : {S::Properties::baseImageStoredHeight(), S::Properties::baseImageSampledHeight()})
        Metadata::property_set(*e, name, h);
    return e;
}

// A null proxy or an absent exposure index leaves the property out, which tests the decoder's
// default instead of an explicit value. The description goes in before the parameters.
SharedPtr<ITransformFactory> configured(const char* proxy = nullptr, std::optional<uint32_t> ei = {}) {
    auto factory = ZorvCoreDecoder::makeFactory();
    EXPECT_TRUE(factory->setMetadata(coreDescription()));
    auto p = Metadata::makeMetaElement(ZorvCoreDecoder::Elements::zorvCoreDecoderParameters());
    if (proxy)
        Metadata::property_set(*p, ZorvCoreDecoder::Properties::proxyMode(), std::string(proxy));
    if (ei)
        Metadata::property_set(*p, DP::exposureIndexOverride(), *ei);
    EXPECT_TRUE(factory->setParameters(p));
    return factory;
}

// Code (x, y, c) grows with x and y; flat within 4 x 4 blocks so reduced pictures are exact.
std::vector<uint16_t> codes(uint32_t w = W, uint32_t h = H) {
    // For example, pixel (5, 4) in channel 1 gets 100 + 700 + 10 + 40 = 850. The largest code at
    // the default size is 1960, well inside 12 bits.
    std::vector<uint16_t> rgb(std::size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                rgb[(std::size_t(y) * w + x) * 3 + c] = uint16_t(100 * (x / 4) + 700 * (y / 4) + 10 * c + 40);
    return rgb;
}

// Supplies the values the decoder uses when no parameter overrides them. With 5600 and a tint of 0
// the tests expect the codes to come through without a colour change.
SharedPtr<const Metadata::IMetaElement> frameCapture(uint32_t ei) {
    auto e = Metadata::makeMetaElement(S::Elements::zorvCoreFrameCaptureSet());
    Metadata::property_set(*e, S::Properties::exposureIndex(), ei);
    Metadata::property_set(*e, S::Properties::colorTemperature(), 5600u);
    Metadata::property_set(*e, S::Properties::tint(), 0.0f);
    Metadata::property_set(*e, S::Properties::ndFilterIndex(), uint16_t(0));
    return e;
}

// Pushes the frame at position 2 with a recorded exposure index of 800, the base against which an
// override is measured.
Result push(ITransformInstance& instance, const std::vector<uint8_t>& frame, SharedPtr<IAsyncSample>& out) {
    auto allocator = makeShared<HostAllocator>();
    return instance.push(sampleOf(2, frame, frameCapture(800)), makeShared<CpuQueue>(), allocator, allocator,
                         out);
}

} // namespace

TEST(ZorvCoreDecoderTest, ProxyModesSetTheDecodedSizeAndDecodeTheCodesExactly) {
    // One encoded frame serves all modes, because the reduction is chosen when decoding and not
    // when encoding.
    const auto frame = Testing::encodeZorvCore(codes(), W, H);
    const auto full = codes();
    // The number k is the shift applied to width and height. "none" and "fullBase" both stand for
    // the full size.
    for (auto [proxy, k] : {std::pair{"none", 0u}, {"fullBase", 0u}, {"halfBase", 1u}, {"quarterBase", 2u}}) {
        auto factory = configured(proxy);
        const auto description = capabilityOf(*factory);
        EXPECT_EQ(u32(*description, S::Properties::storedWidth()), W >> k) << proxy;
        EXPECT_EQ(u32(*description, S::Properties::storedHeight()), H >> k) << proxy;
        EXPECT_EQ(text(*description, S::Properties::pixelFormat()), "rgb/float/interleaved");
        EXPECT_FALSE(description->property(S::Properties::baseImageStoredWidth()));
        SharedPtr<IAsyncSample> out;
        ASSERT_TRUE(push(*cpuInstance(*factory), frame, out)) << proxy;
        const uint32_t pitch = u32(*out->metadata(), S::Properties::pitch());
        // A reduced pixel is compared with the first source pixel of its block. At k = 2, pixel
        // (1, 1) maps to source (4, 4), whose first channel is 840, so 840 / 4095 is expected.
        for (uint32_t y = 0; y < (H >> k); ++y)
            for (uint32_t x = 0; x < (W >> k); ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_FLOAT_EQ(rgbAt(*out, 0, pitch, x, y)[c],
                                    full[((std::size_t(y) << k) * W + (x << k)) * 3 + c] / 4095.0f)
                        << proxy << " " << x << "," << y;
    }
    auto factory = ZorvCoreDecoder::makeFactory();
    ASSERT_TRUE(factory->setMetadata(coreDescription()));
    auto bad = Metadata::makeMetaElement(ZorvCoreDecoder::Elements::zorvCoreDecoderParameters());
    Metadata::property_set(*bad, ZorvCoreDecoder::Properties::proxyMode(), std::string("eighthBase"));
    // An unknown mode name is accepted as a parameter and reported by status() afterwards, with
    // the name of the property in the message.
    ASSERT_TRUE(factory->setParameters(bad));
    EXPECT_NE(std::string(factory->status().msg()).find("proxyMode"), std::string::npos);
}

TEST(ZorvCoreDecoderTest, ExposureOverrideScalesLinearLightRelativeToTheRecordedValue) {
    const auto frame = Testing::encodeZorvCore(codes(), W, H);
    SharedPtr<IAsyncSample> out;
    ASSERT_TRUE(push(*cpuInstance(*configured(nullptr, 1600u)), frame, out));
    const uint32_t pitch = u32(*out->metadata(), S::Properties::pitch());
    const float recorded = codes()[0] / 4095.0f;
    // The gain is 1600 / 800 = 2, but it applies to linear light. The recorded value is therefore
    // decoded from its curve, doubled and encoded again; doubling the code directly would give
    // another result.
    const float expected =
        Px::encodeCurve(Px::EncodingCurve::Kurv4, 2.0f * Px::decodeCurve(Px::EncodingCurve::Kurv4, recorded));
    EXPECT_NEAR(rgbAt(*out, 0, pitch, 0, 0)[0], expected, 1e-5f);
    // The output metadata names the exposure index that was used, not the recorded 800.
    EXPECT_EQ(u32(*out->metadata(), S::Properties::exposureIndex()), 1600u);
}

TEST(ZorvCoreDecoderTest, RefusesFramesOfAnotherSizeOrDamaged) {
    auto instance = cpuInstance(*configured());
    SharedPtr<IAsyncSample> out;
    // This frame is intact but 8 rows high, while the description promises 12. The size check is
    // therefore tested apart from damage.
    const auto smaller = Testing::encodeZorvCore(codes(W, H - 4), W, H - 4);
    EXPECT_EQ(push(*instance, smaller, out).code(), Result::InvalidFormat);
    auto damaged = Testing::encodeZorvCore(codes(), W, H);
    // Half of the bytes are cut off while the encoded size still matches the description, so the
    // refusal comes from the missing data.
    damaged.resize(damaged.size() / 2);
    EXPECT_EQ(push(*instance, damaged, out).code(), Result::InvalidFormat);
    // The same variable went through both pushes, so neither refusal has handed out a sample.
    EXPECT_FALSE(out);
}
