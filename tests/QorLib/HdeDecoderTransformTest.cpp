// The HDE decoder as the SDK chain sees it: factory, output description, abstraction and sequence.
#include "Transform/HdeDecoder/HdeDecoderTransform.h"
#include "ErrorCapture.h"
#include "HdeFrames.h"

#include <ZorvImageSdk/Platform.h>
#include <ZorvImageSdk/Transform/TransformFactory.h>

#include <gtest/gtest.h>

using QorLib::ErrorCode;
using QorLib::Testing::errorMessage;
using ZorvImageSdk::Result;
using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Metadata::IMetaElement;
using ZorvImageSdk::Metadata::property_get;
using ZorvImageSdk::Transform::ITransformAbstraction;
using ZorvImageSdk::Transform::ITransformFactory;
using ZorvImageSdk::Types::UUID;
namespace HdeDecoder = QorLib::Sdk::HdeDecoder;
namespace Platform = ZorvImageSdk::Platform;
namespace Properties = ZorvImageSdk::Metadata::Structural::Properties;

namespace {

// Passing a null SharedPtr in lets the factory fill it with capability 0. A failed call is only
// recorded as a test failure and the pointer is returned regardless, so the factory must already
// have accepted metadata: an unconfigured one answers code 4 here.
SharedPtr<IMetaElement> capabilityOf(const ITransformFactory& factory) {
    SharedPtr<IMetaElement> capability;
    EXPECT_TRUE(factory.outputCapability(0, capability));
    return capability;
}

// Runs the usual order of calls, makeFactory, setMetadata, outputCapability, then createTransform,
// and gives up its own factory handle on return, so callers use the abstraction without holding a
// factory. The checks are EXPECT because gtest's ASSERT macros need a function returning void,
// which is why callers assert the result themselves.
SharedPtr<ITransformAbstraction> abstractionFor(const std::string& coding, std::uint32_t width = 64,
                                                std::uint32_t height = 32) {
    auto factory = HdeDecoder::makeFactory();
    EXPECT_TRUE(factory->setMetadata(HdeFrames::description(coding, width, height)));
    SharedPtr<ITransformAbstraction> abstraction;
    EXPECT_TRUE(factory->createTransform(*capabilityOf(*factory), abstraction));
    return abstraction;
}

} // namespace

// Walks the shared coding table, checking the free functions first and then the description a
// configured factory derives. Large picture dimensions, 4096 by 2160, make a swapped or defaulted
// width or height show up.
TEST(HdeDecoderTransformTest, OutputDescriptionIsTheUnpackedTwinOfEachHdeCoding) {
    for (const auto& coding : HdeFrames::codings) {
        // Names the coding in any failure message, since the three rounds share the same check
        // lines.
        SCOPED_TRACE(coding.text);
        EXPECT_EQ(HdeDecoder::preCompressedEssence(coding.text), coding.decodedText);
        EXPECT_EQ(HdeDecoder::nativeImageIndex(coding.text), coding.nativeType);

        auto factory = HdeDecoder::makeFactory();
        const auto input = HdeFrames::description(coding.text, 4096, 2160);
        ASSERT_TRUE(factory->setMetadata(input));
        EXPECT_TRUE(factory->status());
        // The factory hands back the very element it was given, not a copy. The cast only adds
        // const so that both sides have the same pointer type.
        EXPECT_EQ(factory->metadata(), SharedPtr<const IMetaElement>(input));
        ASSERT_EQ(factory->outputCapabilities(), 1u);
        const auto output = capabilityOf(*factory);
        ASSERT_TRUE(output);
        // The output must be a separate element, because its coding and bit packing differ from
        // the input's while the caller still holds the input.
        EXPECT_NE(output.get(), input.get());
        EXPECT_STREQ(output->name(), input->name());
        EXPECT_EQ(property_get<std::string>(*output, Properties::pictureEssenceCoding()), coding.decodedText);
        // The packing is the same for 12-bit and 13-bit codings: each decoded sample takes a
        // 16-bit word.
        EXPECT_EQ(property_get<std::string>(*output, Properties::bitPackingType()), "unpacked_LSB_16bit");
        EXPECT_EQ(property_get<std::uint32_t>(*output, Properties::storedWidth()), 4096u);
        EXPECT_EQ(property_get<std::uint32_t>(*output, Properties::storedHeight()), 2160u);
        // The sensor name has no part in decoding, so finding it here shows that unrelated
        // properties are carried over to the output.
        EXPECT_EQ(property_get<std::string>(*output, Properties::sensorName()), "S35 test sensor");
        // The input is not changed by deriving the output.
        EXPECT_EQ(property_get<std::string>(*input, Properties::pictureEssenceCoding()), coding.text);
        // HdeFrames::description never sets the bit packing, so it would appear on the input only
        // if the factory had written its result there.
        EXPECT_FALSE(input->property(Properties::bitPackingType()));
    }
}

// A refused coding surfaces as an exception with INVALID_VALUE, not as a failing Result, so
// setMetadata is wrapped in errorMessage. The factory is configured first to give the refusals
// something they could damage.
TEST(HdeDecoderTransformTest, NonHdeCodingIsRefusedAndTheEarlierConfigurationStays) {
    auto factory = HdeDecoder::makeFactory();
    ASSERT_TRUE(factory->setMetadata(HdeFrames::description("zorvraw_compressed_13bit_hde", 64, 32)));
    const auto earlier = capabilityOf(*factory);

    // The first two are codings the decoder produces, which are not accepted as its input; the
    // last is not a known coding at all.
    for (const char* coding :
         {"zorvraw_uncompressed_12bit", "zorvraw_uncompressed_13bit", "no such coding"}) {
        SCOPED_TRACE(coding);
        const std::string message = errorMessage(
            [&] { factory->setMetadata(HdeFrames::description(coding, 64, 32)); }, ErrorCode::INVALID_VALUE);
        // For the unknown name only the error code is fixed, not the wording of the message.
        if (std::string(coding) != "no such coding") {
            EXPECT_EQ(message, std::string("Invalid essence coding for HDE transform: ") + coding);
        }
        // Comparing pointers shows that the earlier capability is still the same object, so a
        // capability obtained before a refusal can still be passed to createTransform.
        EXPECT_EQ(capabilityOf(*factory), earlier);
    }
    EXPECT_EQ(errorMessage([] { HdeDecoder::preCompressedEssence("zorvraw_uncompressed_12bit_reverse"); }),
              "Invalid essence coding for HDE transform: zorvraw_uncompressed_12bit_reverse");
}

// These failures come back as Result codes: 8 for status without metadata, 4 for a capability that
// cannot be fetched, and 7 for a capability the factory did not issue.
TEST(HdeDecoderTransformTest, FactoryReportsMissingConfigurationAndForeignCapabilities) {
    auto factory = HdeDecoder::makeFactory();
    const Result unconfigured = factory->status();
    EXPECT_EQ(unconfigured.code(), 8);
    EXPECT_STREQ(unconfigured.msg(), "Missing Metadata");
    EXPECT_EQ(factory->outputCapabilities(), 0u);
    EXPECT_FALSE(factory->metadata());
    SharedPtr<IMetaElement> capability;
    // Without metadata, index 0 and index 1 get the same message, so missing metadata is reported
    // ahead of the range error that index 1 gives once the factory is configured.
    for (std::size_t index : {std::size_t(0), std::size_t(1)}) {
        const Result result = factory->outputCapability(index, capability);
        EXPECT_EQ(result.code(), 4);
        EXPECT_STREQ(result.msg(), "HdeDecoderFactory: No Metadata set");
    }
    // Parameters are not the decoder's business.
    EXPECT_TRUE(factory->setParameters(HdeFrames::description("anything", 1, 1)));
    // setParameters reports success yet stores nothing, so the getter stays empty afterwards.
    EXPECT_FALSE(factory->parameters());
    EXPECT_FALSE(factory->parametersConstraints());
    EXPECT_FALSE(factory->metadataConstraints());

    ASSERT_TRUE(factory->setMetadata(HdeFrames::description("zorvraw_compressed_12bit_hde", 64, 32)));
    // One capability exists per configuration, so 1 is the first index out of range.
    const Result pastEnd = factory->outputCapability(1, capability);
    EXPECT_EQ(pastEnd.code(), 4);
    EXPECT_STREQ(pastEnd.msg(), "HdeDecoderFactory: Index out of bounds");

    // An equal copy of the capability is not the capability.
    const auto copy = capabilityOf(*factory)->copy();
    SharedPtr<ITransformAbstraction> abstraction;
    // Capabilities are recognised by identity, so callers must pass back the pointer obtained from
    // outputCapability. A refusal leaves the output pointer empty.
    const Result foreign = factory->createTransform(*copy, abstraction);
    EXPECT_EQ(foreign.code(), 7);
    EXPECT_STREQ(foreign.msg(), "Invalid outputCapability");
    EXPECT_FALSE(abstraction);
    SharedPtr<ZorvImageSdk::Transform::ITransformAbstractionSequence> sequence;
    EXPECT_EQ(factory->createSubTransformsSequence(*copy, sequence).code(), 7);
    EXPECT_FALSE(sequence);
}

TEST(HdeDecoderTransformTest, SequenceHoldsOneAbstractionAndTheOutputDescription) {
    auto factory = HdeDecoder::makeFactory();
    ASSERT_TRUE(factory->setMetadata(HdeFrames::description("zorvraw_compressed_12bit_hde", 64, 32)));
    const auto capability = capabilityOf(*factory);
    SharedPtr<ZorvImageSdk::Transform::ITransformAbstractionSequence> sequence;
    ASSERT_TRUE(factory->createSubTransformsSequence(*capability, sequence));
    EXPECT_EQ(sequence->transformsCount(), 1u);

    SharedPtr<ITransformAbstraction> abstraction;
    SharedPtr<const IMetaElement> output;
    ASSERT_TRUE(sequence->transform(0, abstraction, output));
    EXPECT_EQ(abstraction->transformId(), HdeDecoder::hdeDecoderTransformId());
    // The sequence returns the same capability object that was passed in, not an equal copy.
    EXPECT_EQ(output.get(), capability.get());
    const Result pastEnd = sequence->transform(1, abstraction, output);
    EXPECT_EQ(pastEnd.code(), 4);
    EXPECT_STREQ(pastEnd.msg(), "Transform index is out of bounds.");
}

TEST(HdeDecoderTransformTest, AbstractionListsTheRegisteredPlatformsAndItsFixedAnswers) {
    const auto abstraction = abstractionFor("zorvraw_compressed_12bit_hde");
    ASSERT_TRUE(abstraction);
    EXPECT_EQ(abstraction->transformId(), UUID::fromString("49988590-1452-11eb-adc1-0242ac120001"));
    // The order matters because platforms are addressed by index: Cpu is 0 and Metal is 1.
    ASSERT_EQ(abstraction->supportedPlatformsCount(), 2u);
    EXPECT_EQ(abstraction->supportedPlatform(0), Platform::Cpu::platformId());
    EXPECT_EQ(abstraction->supportedPlatform(1), Platform::Metal::platformId());
    // An index equal to the count, here 2, raises INVALID_ARGUMENT instead of returning a Result,
    // unlike the out-of-range index of a sequence or factory.
    EXPECT_EQ(errorMessage([&] { abstraction->supportedPlatform(2); }, ErrorCode::INVALID_ARGUMENT),
              "invalid supportedPlatformIndex: 2");
    EXPECT_TRUE(abstraction->supportsPlatform(Platform::Metal::platformId()));
    EXPECT_FALSE(abstraction->supportsPlatform(Platform::Cuda::platformId()));
    EXPECT_EQ(abstraction->processingComplexity(), 5u);
    EXPECT_EQ(abstraction->configurationHash(), 0u);
    EXPECT_FALSE(abstraction->hasTemporalDependencies());

    const UUID cpu = Platform::Cpu::platformId(), metal = Platform::Metal::platformId();
    // Direction counts: Cpu to Metal is supported, but the reverse is not, and neither is Cpu to
    // itself.
    EXPECT_TRUE(abstraction->supportsMemoryTransfer(cpu, metal));
    EXPECT_FALSE(abstraction->supportsMemoryTransfer(cpu, cpu));
    EXPECT_FALSE(abstraction->supportsMemoryTransfer(metal, cpu));

    SharedPtr<ZorvImageSdk::Transform::ITransformInstance> instance;
    // The two other kinds of instance are refused by exception with INVALID_STATE, even for Cpu,
    // which is a supported platform; only the push kind is created in these tests.
    EXPECT_EQ(errorMessage([&] { abstraction->createCpuDecompressionTransformInstance(cpu, instance); },
                           ErrorCode::INVALID_STATE),
              "CPU decompression not implemented");
    EXPECT_EQ(errorMessage([&] { abstraction->createGpuRenderTransformInstance(cpu, cpu, cpu, 0, instance); },
                           ErrorCode::INVALID_STATE),
              "GPU decompression not implemented");
}

TEST(HdeDecoderTransformTest, InstancesComeFromTheRegistryForAcceptedPlatformCombinations) {
    const auto abstraction = abstractionFor("zorvraw_compressed_12bit_reverse_hde");
    ASSERT_TRUE(abstraction);
    const UUID cpu = Platform::Cpu::platformId(), metal = Platform::Metal::platformId(),
               cuda = Platform::Cuda::platformId();
    struct Case {
        UUID input, processing, output;
        int code;
        const char* message;
    };
    // Each refused row breaks one rule: an unsupported processing platform, an input other than
    // Cpu, or an output differing from processing. Metal fails in the second row only as input,
    // since the last row accepts it for processing and output.
    const Case cases[] = {
        {cpu, cuda, cuda, 5, "Processing Platform not supported yet"},
        {metal, metal, metal, 5, "HdeDecoder only supports Cpu inputPlatform"},
        {cpu, metal, cpu, 7,
         "HdeDecoderAbstraction does not support processing and output platforms being different."},
        {cpu, cpu, cpu, 0, ""},
        {cpu, metal, metal, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Platform::platformName(c.processing)) + " " + c.message);
        SharedPtr<ZorvImageSdk::Transform::ITransformInstance> instance;
        const Result result =
            abstraction->createPushTransformInstance(c.input, c.processing, c.output, 0, instance);
        EXPECT_EQ(result.code(), c.code);
        // Success carries an empty string, not a null message, because EXPECT_STREQ tells the two
        // apart.
        EXPECT_STREQ(result.msg(), c.message);
        // The instance is set exactly when the code is 0, so callers may test either one.
        EXPECT_EQ(bool(instance), c.code == 0);
        if (instance) {
            EXPECT_EQ(instance->inputPlatformId(), cpu);
            EXPECT_EQ(instance->processingPlatformId(), c.processing);
            // Comparing with the processing platform is enough, because the accepted rows have
            // equal processing and output platforms.
            EXPECT_EQ(instance->outputPlatformId(), c.processing);
        }
    }
}

TEST(HdeDecoderTransformTest, InstanceRefusingItsDescriptionIsAFailingResultNotAnException) {
    // A description without its stored height: the instance cannot be made.
    auto description = HdeFrames::description("zorvraw_compressed_12bit_hde", 64, 32);
    // The height is removed before the factory sees the description. setMetadata and
    // createTransform still succeed, so the gap only comes to light when an instance is requested.
    description->removeProperty(Properties::storedHeight());
    auto factory = HdeDecoder::makeFactory();
    ASSERT_TRUE(factory->setMetadata(description));
    SharedPtr<ITransformAbstraction> abstraction;
    ASSERT_TRUE(factory->createTransform(*capabilityOf(*factory), abstraction));

    const UUID cpu = Platform::Cpu::platformId();
    SharedPtr<ZorvImageSdk::Transform::ITransformInstance> instance;
    // Declared outside the macro so that the checks after ASSERT_NO_THROW can read it.
    Result result;
    ASSERT_NO_THROW(result = abstraction->createPushTransformInstance(cpu, cpu, cpu, 0, instance));
    EXPECT_FALSE(result);
    // The message must name the absent property, so that the caller can tell what the description
    // lacks.
    EXPECT_NE(std::string(result.msg()).find("storedHeight"), std::string::npos) << result.msg();
    EXPECT_FALSE(instance);
}

TEST(HdeDecoderTransformTest, AbstractionKeepsTheDescriptionOfItsMoment) {
    auto factory = HdeDecoder::makeFactory();
    ASSERT_TRUE(factory->setMetadata(HdeFrames::description("zorvraw_compressed_12bit_hde", 64, 32)));
    SharedPtr<ITransformAbstraction> abstraction;
    ASSERT_TRUE(factory->createTransform(*capabilityOf(*factory), abstraction));
    ASSERT_TRUE(factory->setMetadata(HdeFrames::description("zorvraw_compressed_13bit_hde", 128, 16)));

    const UUID cpu = Platform::Cpu::platformId();
    SharedPtr<ZorvImageSdk::Transform::ITransformInstance> instance;
    ASSERT_TRUE(abstraction->createPushTransformInstance(cpu, cpu, cpu, 0, instance));
    EXPECT_EQ(instance->requiredOutputBufferSize(), 64u * 32u * 2u);
}
