// The raw decoder: description and constraints from the factory, mismatch status, and frames
// developed, cropped, scaled and flipped by its instances, with temporal noise reduction.
#include <gtest/gtest.h>

#include <functional>

#include "TransformTestSupport.h"
#include "ZorvImageSdk/Transform/Names.h"
#include "ZorvImageSdk/Transform/Pixel/RawDevelop.h"
#include "ZorvImageSdk/Transform/Pixel/RawPacking.h"
#include "ZorvImageSdk/Transform/UserPixelMask.h"
#include "ZorvImageSdk/Transform/ZorvRawDecoder.h"

using namespace TransformTest;
using namespace ZorvImageSdk::Transform;
namespace RP = ZorvRawDecoder::Properties;
namespace RE = ZorvRawDecoder::Elements;
namespace DP = ZorvDecoder::Properties;
namespace DE = ZorvDecoder::Elements;
namespace Px = ZorvImageSdk::Transform::Pixel;

namespace {

// Both sizes are even, so the picture holds whole 2 x 2 colour filter cells and can be binned
// without a remainder.
constexpr uint32_t W = 32, H = 16;

// Describes a clip the decoder accepts by default. Tests pass another coding or curve to change
// just that one property.
SharedPtr<const Metadata::IMetaElement> rawDescription(const char* coding = "zorvraw_uncompressed_12bit",
                                                       const char* curve = "Kurv4") {
    auto e = Metadata::makeMetaElement(S::Elements::zorvRawPictureTrackDescriptor());
    setPicture(*e, W, H, "GMX4", curve);
    Metadata::property_set(*e, S::Properties::pictureEssenceCoding(), std::string(coding));
    // In this layout even columns of even rows are red, odd columns of odd rows are blue and the
    // rest are green. Tests on single photosites choose their channel by this.
    Metadata::property_set(*e, S::Properties::colorFilterArrayLayout(), std::string("rggb"));
    Metadata::property_set(*e, S::Properties::colorimetricDataSet(), std::string("s4_rev_a"));
    Metadata::property_set(*e, S::Properties::minimumRequiredImageProcessingVersion(), std::string("2.10.0"));
    Metadata::property_set(*e, S::Properties::flip(), uint8_t(0));
    // The texture element describes recorded noise reduction and sharpness. The noise reduction
    // tests override it through a parameter element of their own.
    auto texture = e->createSubElement(S::Elements::textureGen1());
    Metadata::property_set(*texture, S::Properties::temporalProcessingApplied(), false);
    Metadata::property_set(*texture, S::Properties::noiseReductionMode(), std::string("off"));
    Metadata::property_set(*texture, S::Properties::imageSharpness(), 0.5f);
    Metadata::property_set(*texture, S::Properties::imageDetail(), 0.25f);
    return e;
}

// A packed 12-bit frame whose photosite (x, y) holds code(x, y).
std::vector<uint8_t> rawFrame(const std::function<uint16_t(uint32_t, uint32_t)>& code) {
    // The packed row size comes from the packing code itself, so the rows here start where the
    // decoder looks for them.
    const std::size_t rowBytes = Px::rawRowBytes(Px::RawPacking::Packed12, W);
    std::vector<uint8_t> bytes(rowBytes * H);
    std::vector<uint16_t> row(W);
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x)
            row[x] = code(x, y);
        Px::packRawRow(Px::RawPacking::Packed12, row.data(), W, bytes.data() + y * rowBytes);
    }
    return bytes;
}

// These are the values recorded with a frame; the decoder falls back on them where the parameters
// hold no override.
SharedPtr<const Metadata::IMetaElement> frameCapture(uint32_t exposureIndex, uint32_t kelvin) {
    auto e = Metadata::makeMetaElement(S::Elements::zorvRawFrameCaptureSet());
    Metadata::property_set(*e, S::Properties::exposureIndex(), exposureIndex);
    Metadata::property_set(*e, S::Properties::ndFilterIndex(), uint16_t(0));
    Metadata::property_set(*e, S::Properties::colorTemperature(), kelvin);
    Metadata::property_set(*e, S::Properties::tint(), 0.0f);
    return e;
}

SharedPtr<Metadata::IMetaElement> parameters() {
    return Metadata::makeMetaElement(RE::zorvRawDecoderParameters());
}

// Without parameters setParameters is not called at all, so the decoder works with its defaults.
// The description is set first in either case.
SharedPtr<ITransformFactory> configured(SharedPtr<const Metadata::IMetaElement> params = {}) {
    auto factory = ZorvRawDecoder::makeFactory();
    EXPECT_TRUE(factory->setMetadata(rawDescription()));
    if (params) {
        EXPECT_TRUE(factory->setParameters(params));
    }
    return factory;
}

struct Decoded {
    SharedPtr<IAsyncSample> sample;
    // Row distance in bytes, taken from the output metadata. It may be larger than the width times
    // 12 when the allocator pads its rows.
    std::size_t pitch = 0;
    // Needs a sample, so tests that expect one assert it first or rely on a successful decode.
    const float* at(uint32_t x, uint32_t y) const { return rgbAt(*sample, 0, pitch, x, y); }
};

// Pushes one frame with a recorded exposure index of 800 and 5600 kelvin and returns the output
// with its pitch. A failure is recorded, not thrown, and leaves the sample null and the pitch 0.
Decoded decode(ITransformInstance& instance, const std::vector<uint8_t>& frame, uint64_t position = 0,
               HostAllocator* allocator = nullptr) {
    auto own = makeShared<HostAllocator>();
    // The alias points to the caller's allocator but shares the ownership of the local one.
    // Releasing it cannot delete an allocator that lives on the caller's stack, so the caller must
    // keep that one alive.
    SharedPtr<Platform::IMemoryAllocator> alloc =
        allocator ? SharedPtr<Platform::IMemoryAllocator>::aliasing(own, allocator) : own;
    SharedPtr<IAsyncSample> out;
    const Result r = instance.push(sampleOf(position, frame, frameCapture(800, 5600)), makeShared<CpuQueue>(),
                                   alloc, alloc, out);
    EXPECT_TRUE(r) << r.msg();
    Decoded d{out, 0};
    if (out)
        d.pitch = u32(*out->metadata(), S::Properties::pitch());
    return d;
}

} // namespace

TEST(ZorvRawDecoderTest, DescribesTheDevelopedPictureAndFollowsTheParameters) {
    auto factory = ZorvRawDecoder::makeFactory();
    // Without a description nothing can be decoded yet, so the status names the missing metadata
    // and no output is offered.
    EXPECT_EQ(factory->status().code(), Result::MissingMetadata);
    EXPECT_EQ(factory->outputCapabilities(), 0u);
    ASSERT_TRUE(factory->setMetadata(rawDescription()));
    ASSERT_TRUE(factory->status());
    auto out = capabilityOf(*factory);
    EXPECT_STREQ(out->name(), S::Elements::uncompressedPictureTrackDescriptor());
    EXPECT_EQ(text(*out, S::Properties::pixelFormat()), "rgb/float/interleaved");
    EXPECT_EQ(u32(*out, S::Properties::storedWidth()), W);
    EXPECT_EQ(text(*out->subElement(S::Elements::colorSpace()), S::Properties::transferCurve()), "Kurv4");
    EXPECT_EQ(text(*out, S::Properties::imageProcessingModel()), "ImageProcessingGen3");
    // Coding and flip describe the raw recording. The developed picture no longer has them, and
    // leaving them in would mislead the next step in a chain.
    EXPECT_FALSE(out->property(S::Properties::pictureEssenceCoding()));
    EXPECT_FALSE(out->property(S::Properties::flip()));

    auto p = parameters();
    Metadata::property_set(*p, RP::transferCurveOverride(), std::string("linear"));
    auto crop = p->createSubElement(DE::inputCrop());
    // The crop of 24 x 12 at (4, 2) ends at column 28 and row 14, inside the picture of 32 x 16.
    for (auto [name, v] : {std::pair{DP::displayWidthOverride(), 24u},
                           {DP::displayHeightOverride(), 12u},
                           {DP::displayXOffsetOverride(), 4u},
                           {DP::displayYOffsetOverride(), 2u}})
        Metadata::property_set(*crop, name, v);
    ASSERT_TRUE(factory->setParameters(p));
    out = capabilityOf(*factory);
    EXPECT_EQ(u32(*out, S::Properties::displayWidth()), 24u);
    EXPECT_EQ(u32(*out, S::Properties::storedHeight()), 12u);
    EXPECT_EQ(text(*out->subElement(S::Elements::colorSpace()), S::Properties::transferCurve()), "linear");
    // Overriding the curve must not touch the primaries: the output is linear but keeps the colour
    // space of the clip.
    EXPECT_EQ(text(*out->subElement(S::Elements::colorSpace()), S::Properties::colorPrimaries()), "GMX4");

    // The same parameter element is extended and set again. Scaling takes precedence over the crop
    // for the stored size, and 24 to 48 and 12 to 20 show that the two directions may scale by
    // different factors.
    auto scaling = p->createSubElement(DE::outputScaling());
    Metadata::property_set(*scaling, DP::targetWidth(), 48u);
    Metadata::property_set(*scaling, DP::targetHeight(), 20u);
    ASSERT_TRUE(factory->setParameters(p));
    EXPECT_EQ(u32(*capabilityOf(*factory), S::Properties::storedWidth()), 48u);
    // A null parameter element goes back to the defaults, which removes crop, scaling and curve
    // override together.
    ASSERT_TRUE(factory->setParameters({}));
    EXPECT_EQ(u32(*capabilityOf(*factory), S::Properties::storedWidth()), W);
}

TEST(ZorvRawDecoderTest, RefusesInputsItCannotDecodeAndKeepsTheEarlierOne) {
    auto factory = configured();
    const auto before = capabilityOf(*factory);
    // The first pair has a coding the decoder refuses and the second a curve it refuses; the other
    // half of each pair is valid, so each refusal has one cause.
    for (auto [coding, curve] :
         {std::pair{"zorvraw_compressed_12bit_hde", "Kurv4"}, {"zorvraw_uncompressed_12bit", "BT.1886"}}) {
        const Result r = factory->setMetadata(rawDescription(coding, curve));
        EXPECT_EQ(r.code(), Result::InvalidFormat) << coding;
    }
    EXPECT_FALSE(
        factory->setMetadata(Metadata::makeMetaElement(S::Elements::zorvCorePictureTrackDescriptor())));
    // Comparing pointers shows more than equal content: the refused calls have left the earlier
    // output description itself in place.
    EXPECT_EQ(capabilityOf(*factory).get(), before.get());
}

TEST(ZorvRawDecoderTest, ParametersOutsideTheConstraintsGiveAMismatchStatusNamingThem) {
    struct Case {
        // Used twice: as the label of the case and as the text that must appear in the status
        // message.
        const char* what;
        std::function<void(Metadata::IMetaElement&)> set;
    };
    // The crop case is 16 wide at offset 20, so it would end at column 36 of 32. The masked pixel
    // sits in column 32, one past the last valid column 31.
    const Case cases[] = {
        {"targetWidth",
         [](auto& p) {
             auto s = p.createSubElement(DE::outputScaling());
             Metadata::property_set(*s, DP::targetWidth(), 8u);
             Metadata::property_set(*s, DP::targetHeight(), 100u);
         }},
        {"inputCrop",
         [](auto& p) {
             auto c = p.createSubElement(DE::inputCrop());
             for (const char* n : {DP::displayWidthOverride(), DP::displayHeightOverride()})
                 Metadata::property_set(*c, n, 16u);
             Metadata::property_set(*c, DP::displayXOffsetOverride(), 20u);
             Metadata::property_set(*c, DP::displayYOffsetOverride(), 0u);
         }},
        {"colorTemperatureOverride",
         [](auto& p) { Metadata::property_set(p, DP::colorTemperatureOverride(), 100000u); }},
        {"transferCurveOverride",
         [](auto& p) { Metadata::property_set(p, RP::transferCurveOverride(), std::string("Kurv3")); }},
        {"debayerMode",
         [](auto& p) {
             Metadata::property_set(*p.createSubElement(RE::debayer()), RP::debayerMode(),
                                    std::string("DBQ9"));
         }},
        {"Masked pixel",
         [](auto& p) {
             ZorvRawDecoder::UserPixelMask::append(*p.createSubElement(RE::userPixelMask()), W, 0);
         }},
    };
    for (const auto& c : cases) {
        // A new factory for each case keeps the mismatch of one case from showing up in the next.
        auto factory = configured();
        auto p = parameters();
        c.set(*p);
        // The call itself succeeds, since the element and value types are right. Values that break
        // a constraint show up in status() and leave no outputs until they are corrected.
        ASSERT_TRUE(factory->setParameters(p)) << c.what;
        EXPECT_FALSE(factory->status()) << c.what;
        EXPECT_NE(std::string(factory->status().msg()).find(c.what), std::string::npos)
            << factory->status().msg();
        EXPECT_EQ(factory->outputCapabilities(), 0u) << c.what;
    }
}

TEST(ZorvRawDecoderTest, RejectsParametersOfAnotherKindOrValuesThatDoNotConvert) {
    auto factory = configured();
    auto good = parameters();
    Metadata::property_set(*good, DP::applyFlip(), true);
    ASSERT_TRUE(factory->setParameters(good));
    // This element belongs to the other decoder, so it is refused by its name before any value
    // counts.
    auto wrongName = Metadata::makeMetaElement(ZorvCoreDecoder::Elements::zorvCoreDecoderParameters());
    EXPECT_EQ(factory->setParameters(wrongName).code(), Result::InvalidArgument);
    auto badValue = parameters();
    // A text that is not a number cannot become a colour temperature. Unlike a number outside its
    // range, it makes setParameters itself fail.
    Metadata::property_set(*badValue, DP::colorTemperatureOverride(), std::string("warm"));
    EXPECT_FALSE(factory->setParameters(badValue));
    // After both refusals the factory still hands out the very element that was accepted before,
    // and its status stays good.
    EXPECT_EQ(factory->parameters().get(), good.get());
    EXPECT_TRUE(factory->status());
}

TEST(ZorvRawDecoderTest, ConstraintsCarryTheDefaultsAndEntriesForThisClip) {
    auto factory = configured();
    const auto root = factory->parametersConstraints();
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->tag(), RE::zorvRawDecoderParameters());
    const auto width = root->subDescriptor(DE::outputScaling())->subDescriptor(DP::targetWidth());
    // The default target width is the width of this clip, so leaving the scaling out and using the
    // default give the same size.
    EXPECT_EQ(valueOf<uint32_t>(width->defaultValue()), W);
    const auto curve = root->subDescriptor(RP::transferCurveOverride());
    auto entries = safeCast<Metadata::Reflect::IEnumConstraint>(curve->constraint(0));
    ASSERT_TRUE(entries);
    // The list is made for this clip, and its own curve comes first.
    ASSERT_EQ(entries->entryCount(), 2u);
    EXPECT_EQ(valueOf<std::string>(entries->entry(0)), "Kurv4");
    const auto texture = root->subDescriptor(RE::textureGen1Override());
    EXPECT_TRUE(texture->isAvailable());
    auto modes = safeCast<Metadata::Reflect::IEnumConstraint>(
        texture->subDescriptor(RP::noiseReductionModeOverride())->constraint(0));
    EXPECT_EQ(valueOf<std::string>(modes->entry(2)), "DNZ-2");
    EXPECT_FALSE(root->subDescriptor(RE::debayer())->subDescriptor(RE::dbq5SwParams())->isAvailable());
    // There is no default here, because the colour temperature comes from each frame unless it is
    // overridden.
    EXPECT_FALSE(root->subDescriptor(DP::colorTemperatureOverride())->defaultValue());
}

TEST(ZorvRawDecoderTest, DevelopsAFlatGreyThroughTheColourModelAtAnyPitch) {
    auto factory = configured();
    auto instance = cpuInstance(*factory);
    // An output pixel is three floats of 4 bytes, so the buffer needs 32 * 16 * 12 = 6144 bytes
    // when rows are not padded.
    EXPECT_EQ(instance->requiredOutputBufferSize(), uint64_t(W) * H * 12);
    HostAllocator allocator;
    // Each row gets 20 extra bytes, which makes the pitch 384 + 20 = 404. A decoder that assumed
    // tight rows would write later rows to the wrong place.
    allocator.padRowBytes = 20;
    allocator.offsetRows = 0;
    const auto d =
        decode(*instance, rawFrame([](uint32_t, uint32_t) { return uint16_t(1000); }), 7, &allocator);
    ASSERT_TRUE(d.sample);
    EXPECT_EQ(d.sample->position(), 7u);
    EXPECT_EQ(d.pitch, W * 12 + 20);
    // Raw codes are linear, so the code is divided by 4095 first and the output curve is applied
    // afterwards.
    const float expected = Px::encodeCurve(Px::EncodingCurve::Kurv4, 1000.0f / 4095.0f);
    // First and last rows and columns are included because interpolation of missing colours has
    // fewer neighbours there.
    for (uint32_t y : {0u, H - 1})
        for (uint32_t x : {0u, 5u, W - 1})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(d.at(x, y)[c], expected, 1e-6f) << x << "," << y;
    EXPECT_EQ(u32(*d.sample->metadata(), S::Properties::exposureIndex()), 800u);
}

TEST(ZorvRawDecoderTest, FlipsFlopsCropsAndScalesAsAsked) {
    // Code grows with x and y, so orientation shows in the corners.
    const auto frame = rawFrame([](uint32_t x, uint32_t y) { return uint16_t(40 * x + 200 * y); });
    const auto plain = decode(*cpuInstance(*configured()), frame);
    auto p = parameters();
    // Flip and flop together turn the picture by 180 degrees. Pixel (3, 2) then comes from (31 -
    // 3, 15 - 2) = (28, 13).
    Metadata::property_set(*p, DP::applyFlip(), true);
    Metadata::property_set(*p, DP::applyFlop(), true);
    const auto turned = decode(*cpuInstance(*configured(p)), frame);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(turned.at(0, 0)[c], plain.at(W - 1, H - 1)[c]);
        EXPECT_EQ(turned.at(3, 2)[c], plain.at(W - 4, H - 3)[c]);
    }

    auto crop = p->createSubElement(DE::inputCrop());
    // The same parameters now get a crop at (8, 4), and the two mirror options are switched off
    // below so that the crop is tested alone.
    for (auto [name, v] : {std::pair{DP::displayWidthOverride(), 16u},
                           {DP::displayHeightOverride(), 8u},
                           {DP::displayXOffsetOverride(), 8u},
                           {DP::displayYOffsetOverride(), 4u}})
        Metadata::property_set(*crop, name, v);
    Metadata::property_set(*p, DP::applyFlip(), false);
    Metadata::property_set(*p, DP::applyFlop(), false);
    const auto cropped = decode(*cpuInstance(*configured(p)), frame);
    // The corner of the crop must equal the pixel of the full picture exactly, so photosites
    // outside the crop still have to count when its missing colours are filled in.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(cropped.at(0, 0)[c], plain.at(8, 4)[c]);

    auto scaling = p->createSubElement(DE::outputScaling());
    Metadata::property_set(*scaling, DP::targetWidth(), 32u);
    Metadata::property_set(*scaling, DP::targetHeight(), 16u);
    auto factory = configured(p);
    const auto scaled = decode(*cpuInstance(*factory), frame);
    EXPECT_EQ(scaled.pitch, 32u * 12);
    // Twice the size: the corners keep the crop's corners, the ramp stays in order.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(scaled.at(0, 0)[c], cropped.at(0, 0)[c]);
        EXPECT_EQ(scaled.at(31, 15)[c], cropped.at(15, 7)[c]);
        // Columns 10 and 11 both fall on source column 5 when halved. They would be equal if
        // pixels were merely repeated, so the strict order shows that values are interpolated.
        EXPECT_LT(scaled.at(10, 5)[c], scaled.at(11, 5)[c]);
    }
}

TEST(ZorvRawDecoderTest, WhiteBalanceAndExposureComeFromTheFrameUnlessOverridden) {
    const auto frame = rawFrame([](uint32_t, uint32_t) { return uint16_t(800); });
    auto p = parameters();
    Metadata::property_set(*p, DP::exposureIndexOverride(), 1600u);
    Metadata::property_set(*p, DP::colorTemperatureOverride(), 3200u);
    // Linear output keeps the expected value a plain product, with no curve to undo.
    Metadata::property_set(*p, RP::transferCurveOverride(), std::string("linear"));
    const auto d = decode(*cpuInstance(*configured(p)), frame);
    const auto gains = Px::whiteBalanceGains(3200, 0.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(d.at(3, 3)[c], 800.0f / 4095.0f * 2.0f * gains[c], 1e-5f) << c;
    // The metadata reports the values that were applied, not those recorded with the frame.
    EXPECT_EQ(u32(*d.sample->metadata(), S::Properties::exposureIndex()), 1600u);
    EXPECT_EQ(u32(*d.sample->metadata(), S::Properties::colorTemperature()), 3200u);
}

TEST(ZorvRawDecoderTest, BinningHalvesThePictureAndAShortFrameIsRefused) {
    auto p = parameters();
    Metadata::property_set(*p, RP::inputBinning(), std::string("bin2x2"));
    auto factory = configured(p);
    EXPECT_EQ(u32(*capabilityOf(*factory), S::Properties::storedWidth()), W / 2);
    auto instance = cpuInstance(*factory);
    const auto d = decode(*instance, rawFrame([](uint32_t, uint32_t) { return uint16_t(2000); }));
    ASSERT_TRUE(d.sample);
    // The mean of a flat picture is the same code, so binning may change only the size. The pixel
    // checked is the last one of the 16 x 8 result.
    EXPECT_NEAR(d.at(W / 2 - 1, H / 2 - 1)[1], Px::encodeCurve(Px::EncodingCurve::Kurv4, 2000.0f / 4095.0f),
                1e-6f);

    auto frame = rawFrame([](uint32_t, uint32_t) { return uint16_t(1); });
    // One missing byte is enough: the frame must hold all of its packed rows.
    frame.resize(frame.size() - 1);
    SharedPtr<IAsyncSample> out;
    auto allocator = makeShared<HostAllocator>();
    const Result r = instance->push(sampleOf(0, frame), makeShared<CpuQueue>(), allocator, allocator, out);
    EXPECT_EQ(r.code(), Result::InvalidFormat);
    EXPECT_FALSE(out);
    // The size is checked before any output memory is requested, so a refused frame costs no
    // allocation.
    EXPECT_EQ(allocator->allocations, 0);
}

TEST(ZorvRawDecoderTest, TemporalNoiseReductionCollectsHistoryAndOutputsOnlyTheTargetFrame) {
    auto p = parameters();
    auto texture = p->createSubElement(RE::textureGen1Override());
    // This mode blends over time. The mode used in the spatial test further down reports no
    // temporal dependencies.
    Metadata::property_set(*texture, RP::noiseReductionModeOverride(), std::string("dnz1"));
    Metadata::property_set(*texture, RP::noiseReductionStrengthOverride(), 0.5f);
    auto factory = configured(p);
    const auto capability = capabilityOf(*factory);
    SharedPtr<ITransformAbstraction> abstraction;
    ASSERT_TRUE(factory->createTransform(*capability, abstraction));
    // The transform already tells a caller about the dependency before an instance exists, and the
    // instance below has to agree.
    EXPECT_TRUE(abstraction->hasTemporalDependencies());
    auto instance = cpuInstance(*factory);
    ASSERT_TRUE(instance->hasTemporalDependencies());

    auto flat = [](uint16_t v) { return rawFrame([v](uint32_t, uint32_t) { return v; }); };
    SharedPtr<IReferencedSamplesIterator> iterator;
    // The seek names frame 5 as the target, which is why the frames pushed before it count as
    // history and not as output.
    ASSERT_TRUE(instance->seek(5, 0, iterator));
    auto queue = makeShared<CpuQueue>();
    auto allocator = makeShared<HostAllocator>();
    // Precharge frames 3 and 4 give nothing; frame 5 blends with them.
    for (uint64_t position : {3u, 4u}) {
        SharedPtr<IAsyncSample> out;
        ASSERT_TRUE(instance->push(sampleOf(position, flat(1000)), queue, allocator, allocator, out));
        EXPECT_FALSE(out) << position;
    }
    // Strength 0.5 gives half of the 3000 in this frame and half of the 1000 in its history, so
    // 2000 is expected.
    const auto target = decode(*instance, flat(3000), 5);
    ASSERT_TRUE(target.sample);
    const float blended = Px::encodeCurve(Px::EncodingCurve::Kurv4, 2000.0f / 4095.0f);
    EXPECT_NEAR(target.at(1, 1)[1], blended, 1e-6f);

    // A jump starts the history again: frame 9 alone decodes as recorded.
    ASSERT_TRUE(instance->seek(9, 0, iterator));
    // Had the old history been kept, the result would lie between 1000 and 3000 again instead of
    // at 3000.
    const auto jumped = decode(*instance, flat(3000), 9);
    EXPECT_NEAR(jumped.at(1, 1)[1], Px::encodeCurve(Px::EncodingCurve::Kurv4, 3000.0f / 4095.0f), 1e-6f);
}

TEST(ZorvRawDecoderTest, UnpackedWordsAfterAnHdeDecoderUseTheCodingsBitDepth) {
    // 13-bit photosites as 16-bit words: 8191 is full scale, and a stray word above it clamps.
    auto description = rawDescription("zorvraw_uncompressed_13bit")->copy();
    Metadata::property_set(*description, S::Properties::bitPackingType(), std::string("unpacked_LSB_16bit"));
    auto factory = ZorvRawDecoder::makeFactory();
    ASSERT_TRUE(factory->setMetadata(description));
    auto instance = cpuInstance(*factory);
    // All photosites hold 4000 except the one at column 5, row 5.
    std::vector<uint16_t> words(W * H, 4000);
    words[5 * W + 5] = 0xFFFF;
    std::vector<uint8_t> frame(words.size() * 2);
    std::memcpy(frame.data(), words.data(), frame.size());
    const auto d = decode(*instance, frame);
    ASSERT_TRUE(d.sample);
    // Full scale follows the 13 bits of the coding. Dividing by 65535, the range of the word, or
    // by the 4095 of 12 bits would give a clearly different value.
    EXPECT_NEAR(d.at(20, 10)[0], Px::encodeCurve(Px::EncodingCurve::Kurv4, 4000.0f / 8191.0f), 1e-6f);
    // (5, 5) is a blue photosite of the rggb layout; its value is read as 8191.
    EXPECT_NEAR(d.at(5, 5)[2], Px::encodeCurve(Px::EncodingCurve::Kurv4, 1.0f), 1e-6f);
}

TEST(ZorvRawDecoderTest, SpatialNoiseReductionPullsAHotPhotositeTowardsItsNeighbours) {
    // One photosite stands out from a flat field, so the change at that place and the lack of
    // change elsewhere can both be tested.
    auto frame = rawFrame([](uint32_t x, uint32_t y) { return uint16_t(x == 10 && y == 6 ? 3000 : 1000); });
    const auto plain = decode(*cpuInstance(*configured()), frame);
    auto p = parameters();
    auto texture = p->createSubElement(RE::textureGen1Override());
    Metadata::property_set(*texture, RP::noiseReductionModeOverride(), std::string("DNZ-2"));
    Metadata::property_set(*texture, RP::noiseReductionStrengthOverride(), 0.5f);
    auto factory = configured(p);
    auto instance = cpuInstance(*factory);
    // Spatial filtering needs only the current frame, so no history has to be pushed before the
    // first output.
    EXPECT_FALSE(instance->hasTemporalDependencies());
    const auto smoothed = decode(*instance, frame);
    // (10, 6) is red: 3000 halfway to its neighbours' 1000.
    EXPECT_NEAR(smoothed.at(10, 6)[0], Px::encodeCurve(Px::EncodingCurve::Kurv4, 2000.0f / 4095.0f), 1e-6f);
    EXPECT_GT(plain.at(10, 6)[0], smoothed.at(10, 6)[0]);
    // Pixel (20, 12) lies far from the bright photosite in the flat part. It must stay exactly
    // equal, since averaging equal codes changes nothing.
    EXPECT_EQ(smoothed.at(20, 12)[1], plain.at(20, 12)[1]);
}
