// The ProRes decoder as the SDK chain sees it: output description, CPU-only abstraction, decoded samples.
#include "Transform/ProResDecoder/ProResDecoderTransform.h"
#include "ErrorCapture.h"
#include "HostMemBlock.h"
#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Output/ProResEncoder/ProResEncoderImpl.h"
#include "SdkHostFakes.h"
#include "Transform/QorMemBlock.h"
#include "Y416Pictures.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Platform.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using QorLib::ErrorCode;
using QorLib::Testing::errorMessage;
using ZorvImageSdk::Result;
using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Metadata::IMetaElement;
using ZorvImageSdk::Metadata::property_get;
using ZorvImageSdk::Transform::IAsyncSample;
using ZorvImageSdk::Transform::ITransformAbstraction;
using ZorvImageSdk::Transform::ITransformInstance;
using ZorvImageSdk::Types::UUID;
namespace ProResDecoder = QorLib::Sdk::ProResDecoder;
namespace Platform = ZorvImageSdk::Platform;
namespace Properties = ZorvImageSdk::Metadata::Structural::Properties;

namespace {

// The video picture description the chain makes for a ProRes clip.
SharedPtr<IMetaElement> videoDescription(QorLib::Clip::VideoCodec codec, std::uint32_t width,
                                         std::uint32_t height) {
    // Stored, sampled and displayed sizes are equal, so the description carries no cropping. A
    // height of 0 is passed through unchecked, which a test below relies on to build a description
    // the decoder refuses.
    QorLib::Sdk::VideoPictureTrackDescriptor d;
    d.storedWidth = d.sampledWidth = d.displayWidth = width;
    d.storedHeight = d.sampledHeight = d.displayHeight = height;
    d.colorSpace = {QorLib::Processing::Primaries::Rec709, QorLib::Processing::WhitePoint::D65,
                    QorLib::Processing::TransferCurve::BT1886};
    d.sensorName = "S35 test sensor";
    d.imageProcessingModel = "ImageProcessingGen2";
    d.videoCodec = codec;
    return QorLib::Sdk::StaticIMetaElementConverter::toIMetaElement(d);
}

// Takes a factory through the calls in the order it needs them: metadata first, then the
// capability derived from it, then the abstraction made from that capability. The tests start from
// this state and add an instance where they need one.
struct Configured {
    SharedPtr<ZorvImageSdk::Transform::ITransformFactory> factory = ProResDecoder::makeFactory();
    SharedPtr<IMetaElement> capability;
    SharedPtr<ITransformAbstraction> abstraction;

    // The checks are the non-fatal kind because the fatal ones return from the function and cannot
    // be used in a constructor. These steps are expected to succeed even for a description the
    // decoder later refuses.
    explicit Configured(SharedPtr<IMetaElement> description) {
        EXPECT_TRUE(factory->setMetadata(std::move(description)));
        EXPECT_TRUE(factory->outputCapability(0, capability));
        EXPECT_TRUE(factory->createTransform(*capability, abstraction));
    }

    // Input, processing and output are all placed on the CPU, the one combination the decoder
    // accepts. The result is handed back unchecked so that tests can also examine a refusal.
    Result instance(SharedPtr<ITransformInstance>& made) const {
        const UUID cpu = Platform::Cpu::platformId();
        return abstraction->createPushTransformInstance(cpu, cpu, cpu, 0, made);
    }
};

// Codes a generated picture and copies the bytes out, since the encoder does not outlive this
// function. The result can then be wrapped in an SDK sample or given straight to the library's
// decoder.
std::vector<unsigned char> codedFrame(QorLib::Clip::VideoCodec codec, std::uint32_t width,
                                      std::uint32_t height) {
    auto picture = QorLib::Testing::makeY416Picture(width, height, width * 8, 40);
    QorLib::HostMemBlock block(picture.data(), picture.size());
    QorLib::Output::ProResEncoderImpl encoder(codec);
    const auto frame = encoder.encodeFrame(width, height, width * 8, block);
    return {frame.begin(), frame.end()};
}

} // namespace

TEST(ProResDecoderTransformTest, OutputDescriptionIsUncompressedAycbcrWithoutTheCodec) {
    const auto input = videoDescription(QorLib::Clip::VideoCodec::ProRes4444, 1920, 1080);
    const Configured configured(input);
    const auto& output = configured.capability;
    ASSERT_TRUE(output);
    EXPECT_STREQ(output->name(), "uncompressedPictureTrackDescriptor");
    EXPECT_EQ(property_get<std::string>(*output, Properties::pixelFormat()), "aycbcr/ushort/interleaved");
    // The decoded picture no longer has a codec, so the property has to be gone and not merely
    // changed.
    EXPECT_FALSE(output->property("videoCodec"));
    // Everything else is the input's, in the input's order.
    ASSERT_EQ(output->propertyCount(), input->propertyCount());
    // The counts are equal although videoCodec is missing from the output, so the output has to
    // hold one property that the input lacks.
    for (std::size_t i = 0; i < input->propertyCount(); ++i) {
        const std::string name = input->propertyName(i);
        if (name == "videoCodec")
            continue;
        EXPECT_EQ(output->property(name.c_str()), input->property(name.c_str())) << name;
    }
    EXPECT_EQ(output->subElementCount(), input->subElementCount());
    // The factory got the description as a shared pointer. This makes sure it worked on its own
    // copy and left the caller's codec in place.
    EXPECT_TRUE(input->property("videoCodec"));
}

TEST(ProResDecoderTransformTest, FactoryErrorsCarryTheFactorysName) {
    auto factory = ProResDecoder::makeFactory();
    // Before metadata is set the factory already reports an unready status, and asking for a
    // capability then fails with a different code, 4, and a message.
    EXPECT_EQ(factory->status().code(), 8);
    SharedPtr<IMetaElement> capability;
    Result result = factory->outputCapability(0, capability);
    EXPECT_EQ(result.code(), 4);
    EXPECT_STREQ(result.msg(), "ProResDecoderFactory: No Metadata set");
    ASSERT_TRUE(factory->setMetadata(videoDescription(QorLib::Clip::VideoCodec::ProRes422, 64, 32)));
    // A ProRes description has a single output, so index 1 is the first one out of range.
    result = factory->outputCapability(1, capability);
    EXPECT_STREQ(result.msg(), "ProResDecoderFactory: Index out of bounds");
    ASSERT_TRUE(factory->outputCapability(0, capability));
    SharedPtr<ITransformAbstraction> abstraction;
    // The factory wants the very capability object it handed out. A copy is refused with code 7,
    // while the original is accepted for the sequence just below.
    EXPECT_EQ(factory->createTransform(*capability->copy(), abstraction).code(), 7);
    SharedPtr<ZorvImageSdk::Transform::ITransformAbstractionSequence> sequence;
    ASSERT_TRUE(factory->createSubTransformsSequence(*capability, sequence));
    EXPECT_EQ(sequence->transformsCount(), 1u);
    SharedPtr<const IMetaElement> output;
    // The sequence holds one transform, so index 1 is one past the last. This message comes
    // without the factory's name in front.
    EXPECT_STREQ(sequence->transform(1, abstraction, output).msg(), "Transform index is out of bounds.");
}

TEST(ProResDecoderTransformTest, AbstractionRunsOnTheCpuOnlyAndRefusesWhatTheDecoderCannotDecode) {
    const Configured configured(videoDescription(QorLib::Clip::VideoCodec::ProRes422HQ, 64, 32));
    const auto& abstraction = configured.abstraction;
    // The id is compared with a literal, so a change of the transform's identity does not pass
    // unnoticed.
    EXPECT_EQ(abstraction->transformId(), UUID::fromString("d7241a79-3843-4301-a24f-51545c682672"));
    ASSERT_EQ(abstraction->supportedPlatformsCount(), 1u);
    EXPECT_EQ(abstraction->supportedPlatform(0), Platform::Cpu::platformId());
    EXPECT_EQ(errorMessage([&] { abstraction->supportedPlatform(1); }, ErrorCode::INVALID_ARGUMENT),
              "invalid supportedPlatformIndex: 1");
    const UUID cpu = Platform::Cpu::platformId(), metal = Platform::Metal::platformId();
    // Even CPU to CPU is answered with false: the decoder offers no memory transfer at all, not
    // just none between devices.
    for (const auto& [from, to] : {std::pair{cpu, cpu}, {cpu, metal}, {metal, cpu}})
        EXPECT_FALSE(abstraction->supportsMemoryTransfer(from, to));

    SharedPtr<ITransformInstance> instance;
    // The triples misplace the output alone, processing together with output, and the input alone,
    // so a check that looks at just one of the three places would let one of them through.
    for (const auto& [input, processing, output] :
         {std::tuple{cpu, cpu, metal}, {cpu, metal, metal}, {metal, cpu, cpu}}) {
        const Result result =
            abstraction->createPushTransformInstance(input, processing, output, 0, instance);
        EXPECT_EQ(result.code(), 5);
        EXPECT_STREQ(result.msg(), "ProResDecoder only supports Cpu platforms");
    }
    ASSERT_TRUE(configured.instance(instance));
    EXPECT_EQ(instance->requiredOutputBufferSize(), 0u);
    EXPECT_EQ(instance->processingPlatformId(), cpu);

    // A description the decoder cannot take: the failure comes back as a result.
    struct Case {
        const char* what;
        SharedPtr<IMetaElement> description;
        const char* message;
    };
    // The stored size becomes 64x0, which the expected message repeats.
    auto noHeight = videoDescription(QorLib::Clip::VideoCodec::ProRes422, 64, 0);
    const Case cases[] = {
        {"raw codec", videoDescription(QorLib::Clip::VideoCodec::ZorvrawHde, 64, 32),
         "Unexpected video codec value"},
        {"height 0", noHeight, "ProRes picture description with stored size 64x0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting up the factory and the abstraction succeeds for both descriptions. The refusal
        // comes when the instance is made, which is where a host has to look for it.
        const Configured refused(c.description);
        SharedPtr<ITransformInstance> none;
        const Result result = refused.instance(none);
        EXPECT_FALSE(result);
        // The text is searched for instead of compared whole, so the message may carry further
        // context around it.
        EXPECT_NE(std::string(result.msg()).find(c.message), std::string::npos) << result.msg();
        EXPECT_FALSE(none);
    }
}

TEST(ProResDecoderTransformTest, DecodedSampleIsTheDecodersPictureWithItsRowPitch) {
    SdkHostFakes::CpuDevice cpu;
    struct Case {
        QorLib::Clip::VideoCodec codec;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {QorLib::Clip::VideoCodec::ProRes422HQ, 96, 54},
        {QorLib::Clip::VideoCodec::ProRes4444, 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const auto frame = codedFrame(c.codec, c.width, c.height);
        // What the library's decoder makes of the frame on its own.
        QorLib::Input::ProResDecoderImpl reference(c.codec);
        // A mutable copy feeds the reference decoder, and the untouched frame goes into the
        // samples below. The reference decoder stays in scope for as long as its result is used.
        auto copy = frame;
        QorLib::HostMemBlock referenceInput(copy.data(), copy.size());
        const auto expected = reference.decodeFrame(c.width, c.height, referenceInput);

        const Configured configured(videoDescription(c.codec, c.width, c.height));
        SharedPtr<ITransformInstance> instance;
        ASSERT_TRUE(configured.instance(instance));
        // The samples carry this copy as their metadata. The output must still bear the name of
        // the uncompressed description, whatever the incoming sample brings along.
        const auto frameMetadata = configured.capability->copy("per-frame");
        SharedPtr<IAsyncSample> output;
        // Two pushes go through one instance and into the same output pointer. The second must
        // replace the first, so the checks after the loop look at the sample of position 4.
        for (std::uint64_t position : {3u, 4u}) {
            const Result result =
                instance->push(SdkHostFakes::sample(frame, *cpu.allocator, position, frameMetadata),
                               cpu.queue, cpu.allocator, cpu.allocator, output);
            ASSERT_TRUE(result) << result.msg();
            EXPECT_EQ(output->position(), position);
        }
        EXPECT_EQ(output->rational(), (ZorvImageSdk::Types::Rational{1001, 24000}));
        const auto& block = *output->memoryBlock();
        ASSERT_EQ(block.size(), expected.size());
        EXPECT_EQ(std::memcmp(block.data(), expected.data(), expected.size()), 0);
        const auto description = output->metadata();
        ASSERT_TRUE(description);
        EXPECT_STREQ(description->name(), "uncompressedPictureTrackDescriptor");
        // The pitch is worked out from the reference picture: 41472 / 54 = 768 bytes for the
        // 96-pixel rows and 24576 / 48 = 512 for the 64-pixel ones.
        EXPECT_EQ(property_get<std::uint32_t>(*description, Properties::pitch()), expected.size() / c.height);
        EXPECT_EQ(property_get<std::string>(*description, Properties::pixelFormat()),
                  "aycbcr/ushort/interleaved");
    }
}

TEST(ProResDecoderTransformTest, DecodeErrorsLeavePushAsLibraryErrorsAndAllocationFailuresAsResults) {
    SdkHostFakes::CpuDevice cpu;
    const Configured configured(videoDescription(QorLib::Clip::VideoCodec::ProRes422, 64, 32));
    SharedPtr<ITransformInstance> instance;
    ASSERT_TRUE(configured.instance(instance));
    SharedPtr<IAsyncSample> output;
    // Read as a frame, the first four bytes would announce 0x5A5A5A5A, about 1.5 billion bytes,
    // where 500 are present, and the marker does not match either.
    const auto garbage = SdkHostFakes::sample(std::vector<unsigned char>(500, 0x5A), *cpu.allocator);
    // A decoding failure leaves push as an exception, not as a result. Code that calls push has to
    // be ready for both ways of failing.
    const QorLib::ErrorValue error = QorLib::Testing::catchError(
        [&] { instance->push(garbage, cpu.queue, cpu.allocator, cpu.allocator, output); });
    EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_FALSE(output);

    const auto good =
        SdkHostFakes::sample(codedFrame(QorLib::Clip::VideoCodec::ProRes422, 64, 32), *cpu.allocator);
    // Switched on after the good sample has its memory, because that sample comes from the same
    // device's allocator. From here on the allocation refused is the one for the decoded picture.
    cpu.host->refuse = true;
    const Result refused = instance->push(good, cpu.queue, cpu.allocator, cpu.allocator, output);
    EXPECT_STREQ(refused.msg(), "no memory for the test");
    // The output pointer has been empty since its declaration, and neither way of failing may
    // leave a half-made sample in it.
    EXPECT_FALSE(output);
}

TEST(ProResDecoderTransformTest, SdkBlocksAndPlatformsAsTheLibrarySeesThem) {
    struct Case {
        UUID platform;
        QorLib::Platform expected;
    };
    const Case cases[] = {
        {Platform::Cpu::platformId(), QorLib::Platform::Cpu},
        {Platform::Cuda::platformId(), QorLib::Platform::Cuda},
        {Platform::Metal::platformId(), QorLib::Platform::Metal},
        {Platform::OpenCl::platformId(), QorLib::Platform::OpenCl},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QorLib::Sdk::toQorPlatform(c.platform), c.expected);
    // A platform id outside the table raises an error and does not fall back to the CPU, which
    // would treat foreign memory as host memory.
    EXPECT_EQ(
        errorMessage(
            [] { QorLib::Sdk::toQorPlatform(UUID::fromString("12345678-1234-4234-8234-123456789abc")); },
            ErrorCode::NOT_IMPLEMENTED),
        "Unknown SDK Platform");

    const auto allocator = ZorvImageSdk::makeShared<SdkHostFakes::HostAllocator>();
    SharedPtr<Platform::IMemoryBlock> block;
    ASSERT_TRUE(allocator->alloc(24, block));
    // The wrapper takes its own reference to the block, which brings the count to 2: the local
    // pointer and the wrapper. The memory therefore stays alive as long as the wrapper does.
    const QorLib::Sdk::QorMemBlock wrapped(block);
    EXPECT_EQ(wrapped.platform(), QorLib::Platform::Cpu);
    EXPECT_EQ(wrapped.span().data(), block->data());
    EXPECT_EQ(wrapped.span().size(), 24u);
    EXPECT_EQ(wrapped.deviceData(), block->platformData(Platform::Cpu::platformId()));
    // The wrapper shares the block.
    EXPECT_EQ(block.useCount(), 2);
}
