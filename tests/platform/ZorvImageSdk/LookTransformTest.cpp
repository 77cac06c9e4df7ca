// The look transform: a look renders onto rgb float pictures, the rendering pair follows the target,
// and looks it cannot apply give a mismatch status instead of an error or a wrong picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CubeLuts.h"
#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Look/IO.h"
#include "ZorvImageSdk/Look/Names.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Metadata/Xml.h"
#include "ZorvImageSdk/Platform.h"
#include "ZorvImageSdk/Transform/AsyncSample.h"
#include "ZorvImageSdk/Transform/LookTransform.h"

using namespace ZorvImageSdk;
using namespace ZorvImageSdk::Metadata;
using namespace ZorvImageSdk::Transform;
namespace E = ZorvImageSdk::Look::Elements;
namespace P = ZorvImageSdk::Look::Properties;
namespace SP = ZorvImageSdk::Metadata::Structural::Properties;

namespace {

// Holds plain pointers, so the names must outlive it; the string literals used here do. Being an
// aggregate, it can also be written in braces directly in a call, as the mismatch test does.
struct Space {
    const char *primaries, *whitePoint, *curve;
    Structural::ColorSpaceRef ref() const { return {primaries, whitePoint, curve}; }
};
const Space kGmx4{"GMX4", "D65", "Kurv4"};
const Space kGmx3{"GMX3", "D65", "Kurv3"};
const Space kRec709{"Rec.709", "D65", "BT.1886"};
const Space kRec2020{"Rec.2020", "D65", "BT.1886"};
const Space kRec2020Pq{"Rec.2020", "D65", "PQ"};
const Space kP3Pq{"P3", "D65", "PQ"};

// The element name is a parameter because the same three properties describe both a picture's
// colour space and the target of one half of a rendering pair.
SharedPtr<IMetaElement> colorSpace(const char* name, const Space& s) {
    auto e = makeMetaElement(name);
    property_set(*e, SP::colorPrimaries(), std::string(s.primaries));
    property_set(*e, SP::whitePoint(), std::string(s.whitePoint));
    property_set(*e, SP::transferCurve(), std::string(s.curve));
    return e;
}

// A picture of width x height in the given space; a pitch of 0 leaves it to the width.
SharedPtr<IMetaElement> input(const Space& s, uint32_t width = 4, uint32_t height = 2, uint64_t pitch = 0,
                              const char* pixelFormat = "rgb/float/interleaved") {
    auto e = makeMetaElement(Structural::Elements::uncompressedPictureTrackDescriptor());
    property_set(*e, SP::storedWidth(), width);
    property_set(*e, SP::storedHeight(), height);
    property_set(*e, SP::pixelFormat(), std::string(pixelFormat));
    // With no pitch property the rows are taken as tightly packed; setting one lets a test add
    // padding at the end of the rows.
    if (pitch)
        property_set(*e, SP::pitch(), pitch);
    // The look's source space has to match this one, or the factory reports a mismatch.
    e->append(colorSpace(Structural::Elements::colorSpace(), s));
    return e;
}

// A look from source to target holding one LUT of entries grid * gain.
SharedPtr<IMetaElement> lutLook(const Space& source, const Space& target, double gain) {
    // Five points per axis give 125 entries. They are linear in the grid, so interpolation between
    // points yields input * gain as well, and tests may use pixel values that lie off the grid.
    const std::string cube = kbtest::cubeText(5, "", gain);
    SharedPtr<IMetaElement> look;
    EXPECT_TRUE(Look::IO::parseAdobeCube(cube.data(), cube.size(), source.ref(), target.ref(), look));
    return look;
}

// Joins the LUT already in the list. Offset 0, power 1 and saturation 1 are neutral, so the whole
// effect of this CDL is a multiplication by slope.
void addCdl(const SharedPtr<IMetaElement>& look, float slope) {
    auto cdl = look->subElement(E::operatorList())->createSubElement(E::cdl());
    auto sop = cdl->createSubElement(E::sopNode());
    property_set(*sop, P::cdlSlope(), Types::FloatArray(3, slope));
    property_set(*sop, P::cdlOffset(), Types::FloatArray(3, 0.0f));
    property_set(*sop, P::cdlPower(), Types::FloatArray(3, 1.0f));
    property_set(*cdl->createSubElement(E::satNode()), P::cdlSaturation(), 1.0f);
}

// A rendering pair: SDR LUT of gain sdrGain to Rec.709, HDR LUT of gain hdrGain to Rec.2020 PQ.
SharedPtr<IMetaElement> pairLook(const Space& target, double sdrGain, double hdrGain) {
    // Starts from an ordinary look to get the source and target spaces filled in; its LUT is then
    // removed so that the pair is the sole operator.
    auto look = lutLook(kGmx4, target, 1.0);
    auto operators = look->subElement(E::operatorList());
    operators->removeSubElement(std::size_t{0});
    auto pair = operators->createSubElement(E::colorSpaceTransform())->createSubElement(E::customDrtLuts());
    // The space member is a reference, which is fine here because it binds to constants at
    // namespace scope.
    const struct {
        const char* name;
        const Space& space;
        double gain;
    } halves[] = {{E::sdrLut3d(), kRec709, sdrGain}, {E::hdrLut3d(), kRec2020Pq, hdrGain}};
    for (const auto& h : halves) {
        auto half = pair->createSubElement(h.name);
        // The look built here merely serves to parse a LUT; its lut3d element is what goes into
        // the half.
        half->append(lutLook(kGmx4, h.space, h.gain)->subElement(E::operatorList())->subElement(E::lut3d()));
        // Records the space this half renders to. It may differ from the look's own target, in
        // which case a conversion has to follow the LUT.
        half->append(colorSpace(E::targetColorSpace(), h.space));
    }
    return look;
}

// Both setters are expected to succeed even for a look that cannot be applied, and for a null one.
// Whether the pair of settings works shows up later in status(), so callers check that themselves.
SharedPtr<ITransformFactory> factoryFor(const SharedPtr<IMetaElement>& in,
                                        const SharedPtr<IMetaElement>& look) {
    auto factory = LookTransform::makeFactory();
    EXPECT_TRUE(factory->setMetadata(in));
    EXPECT_TRUE(factory->setParameters(look));
    return factory;
}

// Gives the tests a CPU device and an allocator, and render() to run a frame from factory to
// output pixels. The setup uses ASSERT, so a test body does not run without them.
class LookTransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(deviceManager().createDevice(Platform::Cpu::platformId(), 0, device));
        ASSERT_TRUE(device->createMemoryAllocator(0, allocator));
    }

    // Pushes one frame of the given pixels (rows at pitch bytes) through the factory's transform.
    std::vector<float> render(const SharedPtr<ITransformFactory>& factory, const std::vector<float>& pixels,
                              Result* pushResult = nullptr) {
        // The steps depend on each other: the factory hands out a capability, that same object
        // selects the abstraction, and the abstraction creates the instance that takes frames.
        SharedPtr<IMetaElement> capability;
        EXPECT_TRUE(factory->outputCapability(0, capability));
        SharedPtr<ITransformAbstraction> abstraction;
        EXPECT_TRUE(factory->createTransform(*capability, abstraction));
        const auto cpu = Platform::Cpu::platformId();
        SharedPtr<ITransformInstance> instance;
        EXPECT_TRUE(abstraction->createPushTransformInstance(cpu, cpu, cpu, 1, instance));
        SharedPtr<Platform::IMemoryBlock> block;
        // Sized from the pixels passed in, not from the picture description, so a test can push a
        // block that is too small.
        EXPECT_TRUE(allocator->alloc(pixels.size() * sizeof(float), block));
        std::memcpy(block->data(), pixels.data(), pixels.size() * sizeof(float));
        SharedPtr<IAsyncSample> in, out;
        // Position 7 is an arbitrary marker; the check after the push shows that the output sample
        // carries it over.
        EXPECT_TRUE(makeSample(7, {1, 25}, nullptr, block, in));
        const Result r = instance->push(in, nullptr, allocator, allocator, out);
        if (pushResult)
            *pushResult = r;
        // A refused push returns an empty vector. Callers test the size before they index, and
        // read the reason through pushResult.
        if (!r || !out)
            return {};
        EXPECT_EQ(out->position(), 7u);
        const auto* p = static_cast<const float*>(out->memoryBlock()->data());
        // Reads back as many floats as went in, so it relies on the output having the input's size
        // and pitch. Row padding is part of the result.
        return {p, p + pixels.size()};
    }

    // Declared before the allocator, so it is destroyed after it.
    SharedPtr<Platform::IComputeDevice> device;
    SharedPtr<Platform::IMemoryAllocator> allocator;
};

TEST_F(LookTransformTest, CdlAndLutRenderEveryPixelAtItsPitch) {
    auto look = lutLook(kGmx4, kGmx4, 1.0); // identity LUT
    addCdl(look, 0.5f);
    // Two rows of two pixels with one pixel of padding per row.
    const auto factory = factoryFor(input(kGmx4, 2, 2, 3 * 3 * sizeof(float)), look);
    ASSERT_TRUE(factory->status()) << factory->status().msg();
    // The nines are padding. A row takes 9 floats, or 36 bytes, so the second one starts at index
    // 9; a transform that ignored the pitch would read the nines as its first pixel.
    const std::vector<float> pixels{0.2f, 0.4f, 0.6f, 1.0f, 1.0f, 1.0f, 9, 9, 9,
                                    0.0f, 0.8f, 0.1f, 0.5f, 0.3f, 0.9f, 9, 9, 9};
    const auto out = render(factory, pixels);
    ASSERT_EQ(out.size(), pixels.size());
    // Skips the padding at 6 to 8 and 15 to 17, whose output content is left open. The rest is
    // halved by the slope, for example 0.2 to 0.1.
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 10u, 11u, 12u, 13u, 14u})
        EXPECT_NEAR(out[i], pixels[i] * 0.5f, 1e-4) << i;
}

TEST_F(LookTransformTest, ConversionToTheTargetFollowsTheLut) {
    const auto factory = factoryFor(input(kRec709, 3, 1), lutLook(kRec709, kRec2020, 1.0));
    ASSERT_TRUE(factory->status()) << factory->status().msg();
    SharedPtr<IMetaElement> capability;
    ASSERT_TRUE(factory->outputCapability(0, capability));
    EXPECT_EQ(property_get<std::string>(*capability->subElement(Structural::Elements::colorSpace()),
                                        SP::colorPrimaries()),
              "Rec.2020");
    // A non-log look's LUT renders the target: the identity here, so nothing converts after it.
    const auto out = render(factory, {1, 1, 1, 0.5f, 0.5f, 0.5f, 1, 0, 0});
    ASSERT_EQ(out.size(), 9u);
    // Pure red must come back unchanged. A further Rec.709 to Rec.2020 conversion would pull red
    // down to about 0.82 and lift green to about 0.33.
    EXPECT_NEAR(out[6], 1.0f, 1e-4);
    EXPECT_NEAR(out[7], 0.0f, 1e-4);

    // A log look's LUT stays in the log space; the conversion to the target follows it.
    const auto logFactory = factoryFor(input(kGmx4, 1, 1), lutLook(kGmx4, kRec709, 1.0));
    ASSERT_TRUE(logFactory->status()) << logFactory->status().msg();
    // The LUT is again the identity, so any change to the grey comes from the conversion alone.
    const auto converted = render(logFactory, {0.5f, 0.5f, 0.5f});
    ASSERT_EQ(converted.size(), 3u);
    EXPECT_NEAR(converted[0], converted[1], 1e-3) << "grey stays grey";
    EXPECT_GT(std::fabs(converted[0] - 0.5f), 0.01f) << "Kurv4 mid grey is not BT.1886 mid grey";
}

TEST_F(LookTransformTest, RenderingPairFollowsTheTarget) {
    const std::vector<float> pixel{0.8f, 0.4f, 0.2f};
    const struct {
        const Space& target;
        float expectedRed; // negative: only check that it differs from both LUTs
    } cases[] = {{kRec709, 0.8f * 0.25f}, {kRec2020Pq, 0.8f * 0.5f}, {kP3Pq, -1}};
    for (const auto& c : cases) {
        // The primaries differ between the three cases, so they are enough to tell which one
        // failed.
        SCOPED_TRACE(c.target.primaries);
        // Gains 0.25 and 0.5 make the halves distinguishable: red 0.8 becomes 0.2 through the SDR
        // LUT and 0.4 through the HDR LUT.
        const auto factory = factoryFor(input(kGmx4, 1, 1), pairLook(c.target, 0.25, 0.5));
        ASSERT_TRUE(factory->status()) << factory->status().msg();
        const auto out = render(factory, pixel);
        ASSERT_EQ(out.size(), 3u);
        if (c.expectedRed >= 0) {
            EXPECT_NEAR(out[0], c.expectedRed, 1e-3);
        } else {
            // P3 PQ is HDR: the HDR LUT, then Rec.2020 PQ to P3 PQ.
            EXPECT_GT(std::fabs(out[0] - 0.4f), 1e-3);
            EXPECT_GT(std::fabs(out[0] - 0.2f), 1e-3);
        }
    }
}

TEST_F(LookTransformTest, LooksThatDoNotApplyAreAMismatchNotAnError) {
    auto unknownOperator = lutLook(kGmx4, kGmx4, 1.0);
    unknownOperator->subElement(E::operatorList())->createSubElement("sparkle");
    auto badLut = lutLook(kGmx4, kGmx4, 1.0);
    // The data still holds 5 x 5 x 5 x 3 = 375 values, while 4 mesh points call for 192.
    property_set(*badLut->subElement(E::operatorList())->subElement(E::lut3d()), P::meshPoints(),
                 uint32_t{4});
    // One obstacle per case, with a piece of the status text that names it. The text matters
    // because a bare failure could come from the wrong check.
    const struct {
        SharedPtr<IMetaElement> in, look;
        const char* message;
    } cases[] = {
        {input(kGmx4), lutLook(kGmx3, kRec709, 1.0), "does not match the input color space GMX4/D65/Kurv4"},
        {input(kGmx4, 4, 2, 0, "rgb/ushort/interleaved"), lutLook(kGmx4, kGmx4, 1.0),
         "rgb/float/interleaved"},
        {input(kGmx4), nullptr, "No look set."},
        {input(kGmx4), unknownOperator, "Unknown look operator 'sparkle'"},
        {input(kGmx4), badLut, "3D LUT holds"},
        {input(kGmx4), lutLook(kGmx4, {"Rec.709", "D65", "sRGB"}, 1.0), "No colour space conversion"},
    };
    for (const auto& c : cases) {
        const auto factory = factoryFor(c.in, c.look);
        const Result status = factory->status();
        EXPECT_FALSE(status);
        EXPECT_NE(std::string(status.msg()).find(c.message), std::string::npos) << status.msg();
        // No capability is offered, so a caller cannot get as far as creating a transform; the
        // status is the place to learn why.
        EXPECT_EQ(factory->outputCapabilities(), 0u);
        SharedPtr<IMetaElement> capability;
        EXPECT_FALSE(factory->outputCapability(0, capability));
    }
}

TEST_F(LookTransformTest, InstancesRefuseWhatTheyCannotServe) {
    const auto factory = factoryFor(input(kGmx4, 4, 4), lutLook(kGmx4, kGmx4, 1.0));
    SharedPtr<IMetaElement> capability;
    ASSERT_TRUE(factory->outputCapability(0, capability));
    SharedPtr<ITransformAbstraction> abstraction;
    // The copy has equal content and is still refused: a capability must be the object the factory
    // handed out.
    EXPECT_EQ(factory->createTransform(*capability->copy(), abstraction).code(), Result::InvalidCapability);
    ASSERT_TRUE(factory->createTransform(*capability, abstraction));
    EXPECT_EQ(abstraction->transformId(), LookTransform::transformId());
    const auto cpu = Platform::Cpu::platformId(), metal = Platform::Metal::platformId();
    SharedPtr<ITransformInstance> instance;
    // One platform that is not the CPU among the three is enough for a refusal, and the instance
    // pointer stays null.
    EXPECT_EQ(abstraction->createPushTransformInstance(cpu, metal, cpu, 1, instance).code(),
              Result::UnsupportedPlatform);
    EXPECT_FALSE(instance);

    // Equal configurations hash equal, another look does not.
    const auto hashOf = [](const SharedPtr<ITransformFactory>& f) {
        SharedPtr<IMetaElement> c;
        SharedPtr<ITransformAbstraction> a;
        EXPECT_TRUE(f->outputCapability(0, c) && f->createTransform(*c, a));
        return a ? a->configurationHash() : 0;
    };
    // The second look is parsed afresh, so the hash has to come from the content and not from
    // object identity.
    EXPECT_EQ(abstraction->configurationHash(),
              hashOf(factoryFor(input(kGmx4, 4, 4), lutLook(kGmx4, kGmx4, 1.0))));
    // Only the LUT values differ here, by their gain, so these must enter the hash too.
    EXPECT_NE(abstraction->configurationHash(),
              hashOf(factoryFor(input(kGmx4, 4, 4), lutLook(kGmx4, kGmx4, 0.5))));

    Result pushed;
    // Four rows of 4 rgb pixels need 48 floats and the block holds 36. The size of the block is
    // known only when a frame arrives, so the push reports this, not the factory.
    EXPECT_TRUE(render(factory, std::vector<float>(4 * 3 * 3), &pushed).empty()) << "a block of 3 rows for 4";
    EXPECT_EQ(pushed.code(), Result::OutOfBounds);
}

TEST_F(LookTransformTest, ConstraintsListTheSupportedColourSpaces) {
    const auto factory = factoryFor(input(kGmx4), lutLook(kGmx4, kGmx4, 1.0));
    const auto root = factory->parametersConstraints();
    ASSERT_TRUE(root);
    // Collects the allowed values of one property as text, in list order. The path is element,
    // then property, then its first constraint, which must be an enumeration.
    const auto entries = [&](const char* element, const char* property) {
        std::vector<std::string> texts;
        const auto node = root->subDescriptor(element)->subDescriptor(property);
        const auto list = safeCast<Reflect::IEnumConstraint>(node->constraint(0));
        for (std::size_t i = 0; i < list->entryCount(); ++i)
            texts.push_back(to_string(list->entry(i), false).str());
        return texts;
    };
    // The source offers just the primaries of the input picture, while the target list is open to
    // more.
    EXPECT_EQ(entries(E::sourceColorSpace(), SP::colorPrimaries()), std::vector<std::string>{"GMX4"});
    // Compares the order as well as the names, so reordering the supported primaries fails here.
    EXPECT_EQ(entries(E::targetColorSpace(), SP::colorPrimaries()),
              (std::vector<std::string>{"AP0", "GMX3", "GMX4", "Rec.709", "Rec.2020", "P3"}));
    // Checks the number of curves alone; adding or removing one means updating this count.
    EXPECT_EQ(entries(E::targetColorSpace(), SP::transferCurve()).size(), 7u);
}

} // namespace
