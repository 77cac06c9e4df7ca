// The look transform's factory, abstraction and CPU instance.
#include "ZorvImageSdk/Transform/LookTransform.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LookColorSpaces.h"
#include "LookElements.h"
#include "LookFileCodec.h"
#include "LookRenderer.h"
#include "Transform/RowRunner.h"
#include "ZorvImageSdk/Look/Cdl.h"
#include "ZorvImageSdk/Look/Names.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Reflect.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Platform.h"

namespace ZorvImageSdk::Transform::LookTransform {

namespace {

using Look::detail::ColorSpaceTexts;
using Look::detail::LookRenderer;
using Metadata::IMetaElement;
namespace SP = Metadata::Structural::Properties;
namespace SE = Metadata::Structural::Elements;
namespace LE = Look::Elements;
namespace LP = Look::Properties;

constexpr const char* kRgbFloat = "rgb/float/interleaved";
constexpr std::size_t kPixelBytes = 3 * sizeof(float);

struct Geometry {
    uint32_t width = 0, height = 0;
    uint64_t pitch = 0;
};

std::string text(const ColorSpaceTexts& cs) {
    return std::string(cs.colorPrimaries) + "/" + std::string(cs.whitePoint) + "/" +
           std::string(cs.transferCurve);
}

Result readGeometry(const IMetaElement& input, Geometry& g) {
    std::string pixelFormat;
    if (!Metadata::property_get(input, SP::storedWidth(), g.width) ||
        !Metadata::property_get(input, SP::storedHeight(), g.height) || g.width == 0 || g.height == 0)
        return Result(Result::MissingMetadata, "Input lacks its stored width and height.");
    if (!Metadata::property_get(input, SP::pixelFormat(), pixelFormat) || pixelFormat != kRgbFloat)
        return Result(Result::InvalidArgument,
                      "Input pixel format '" + pixelFormat + "' is not " + kRgbFloat + ".");
    g.pitch = uint64_t{g.width} * kPixelBytes;
    uint64_t pitch = 0;
    if (Metadata::property_get(input, SP::pitch(), pitch) && pitch != 0) {
        if (pitch < g.pitch)
            return Result(Result::InvalidArgument, "Input pitch is smaller than a row.");
        g.pitch = pitch;
    }
    return Result::ok();
}

// Bytes the picture covers: every row at its pitch, the last one only as wide as the picture.
uint64_t pictureBytes(const Geometry& g) {
    return g.pitch * (g.height - 1) + uint64_t{g.width} * kPixelBytes;
}

uint64_t fnv(const Types::Blob& bytes, uint64_t h = 1469598103934665603ull) {
    for (const uint8_t c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

class Instance final : public Object<ITransformInstance> {
public:
    Instance(std::shared_ptr<const LookRenderer> renderer, Geometry geometry,
             SharedPtr<const IMetaElement> output, uint64_t hash)
        : renderer_(std::move(renderer)), geometry_(geometry), output_(std::move(output)), hash_(hash) {}

    Types::UUID inputPlatformId() const override { return Platform::Cpu::platformId(); }
    Types::UUID outputPlatformId() const override { return Platform::Cpu::platformId(); }
    Types::UUID processingPlatformId() const override { return Platform::Cpu::platformId(); }
    uint64_t configurationHash() const override { return hash_; }
    std::size_t supportedInputAccessPoliciesCount() const override { return 1; }
    AccessPolicy supportedInputAccessPolicy(std::size_t) const override { return AccessPolicyReadOnly; }
    AccessPolicy inputAccessPolicy() const override { return AccessPolicyReadOnly; }
    Result setInputAccessPolicy(AccessPolicy policy) override {
        return policy == AccessPolicyReadOnly
                   ? Result::ok()
                   : Result(Result::InvalidArgument, "Only read-only input is supported.");
    }
    std::size_t requiredInputBufferAlignment() const override { return alignof(float); }
    uint64_t requiredProcessingBufferSize() const override { return 0; }
    uint64_t requiredOutputBufferSize() const override { return geometry_.pitch * geometry_.height; }
    bool hasTemporalDependencies() const override { return false; }

    Result push(SharedPtr<IAsyncSample> input, const SharedPtr<Platform::ICommandQueueProvider>& queue,
                const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                const SharedPtr<Platform::IMemoryAllocator>&, SharedPtr<IAsyncSample>& output) override {
        try {
            if (!input || !input->memoryBlock() || !outputAllocator)
                return Result(Result::InvalidArgument,
                              "LookTransform: push needs an input sample and an allocator.");
            if (const auto future = input->future(); future && future->wait() != Platform::TaskFinished)
                return Result(Result::GeneralError, "LookTransform: the input frame failed.");
            const auto in = input->memoryBlock();
            if (in->size() < pictureBytes(geometry_) || !in->data())
                return Result(Result::OutOfBounds, "LookTransform: input block of " +
                                                       std::to_string(in->size()) +
                                                       " bytes is smaller than the picture.");
            SharedPtr<Platform::IMemoryBlock> out;
            if (Result r = outputAllocator->alloc(geometry_.pitch * geometry_.height, out); !r)
                return r;
            if (!out || out->size() < pictureBytes(geometry_) || !out->data())
                return Result(Result::OutOfBounds,
                              "LookTransform: output block is smaller than the picture.");
            const auto* src = static_cast<const uint8_t*>(in->data());
            auto* dst = static_cast<uint8_t*>(out->data());
            const Result rendered = rows_.run(
                queue, geometry_.height,
                [&](uint32_t first, uint32_t end) {
                    for (uint32_t y = first; y < end; ++y) {
                        const auto* row = reinterpret_cast<const float*>(src + y * geometry_.pitch);
                        auto* target = reinterpret_cast<float*>(dst + y * geometry_.pitch);
                        for (uint32_t x = 0; x < geometry_.width; ++x) {
                            float rgb[3] = {row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
                            renderer_->apply(rgb);
                            std::memcpy(target + x * 3, rgb, sizeof rgb);
                        }
                    }
                    return true;
                },
                "LookTransform: rendering failed.");
            if (!rendered)
                return rendered;
            position_ = input->position() + 1;
            return makeSample(input->position(), input->rational(), input->metadata(), out, output);
        } catch (const std::exception& e) {
            return Result(Result::GeneralError, std::string("LookTransform: ") + e.what());
        }
    }
    uint64_t displayPosition() const override { return position_; }
    int32_t renderDirection() const override { return 0; }
    Result seek(uint64_t frame, int32_t, SharedPtr<IReferencedSamplesIterator>& iterator) override {
        position_ = frame;
        iterator.reset();
        return Result::ok();
    }
    Result releasePrechargeFuture(SharedPtr<Platform::ITaskFuture>& future) override {
        future.reset();
        return Result(Result::NoPrechargeFutures, "LookTransform holds no precharge futures.");
    }

private:
    std::shared_ptr<const LookRenderer> renderer_;
    Geometry geometry_;
    SharedPtr<const IMetaElement> output_;
    uint64_t hash_;
    uint64_t position_ = 0;
    RowRunner rows_;
};

class Abstraction final : public Object<ITransformAbstraction> {
public:
    Abstraction(std::shared_ptr<const LookRenderer> renderer, Geometry geometry,
                SharedPtr<const IMetaElement> output, uint64_t hash)
        : renderer_(std::move(renderer)), geometry_(geometry), output_(std::move(output)), hash_(hash) {}

    Types::UUID transformId() const override { return LookTransform::transformId(); }
    uint64_t configurationHash() const override { return hash_; }
    bool hasTemporalDependencies() const override { return false; }
    std::size_t supportedPlatformsCount() const override { return 1; }
    const Types::UUID& supportedPlatform(std::size_t) const override { return cpu_; }
    bool supportsPlatform(const Types::UUID& platform) const override { return platform == cpu_; }
    bool supportsMemoryTransfer(const Types::UUID& from, const Types::UUID& to) const override {
        return from == cpu_ && to == cpu_;
    }
    uint32_t processingComplexity() const override { return 2; }
    Result createPushTransformInstance(const Types::UUID& inputPlatform,
                                       const Types::UUID& processingPlatform,
                                       const Types::UUID& outputPlatform, uint64_t,
                                       SharedPtr<ITransformInstance>& instance) override {
        if (!(inputPlatform == cpu_ && processingPlatform == cpu_ && outputPlatform == cpu_))
            return Result(Result::UnsupportedPlatform, "LookTransform runs on the CPU only.");
        instance = makeShared<Instance>(renderer_, geometry_, output_, hash_);
        return Result::ok();
    }
    uint64_t decompressionConfigHash(const Types::UUID&) const override { return 0; }
    Result createCpuDecompressionTransformInstance(const Types::UUID&,
                                                   SharedPtr<ITransformInstance>&) override {
        return Result(Result::NotImplemented, "LookTransform decompresses nothing.");
    }
    uint64_t renderConfigHash(const Types::UUID&) const override { return 0; }
    Result createGpuRenderTransformInstance(const Types::UUID&, const Types::UUID&, const Types::UUID&,
                                            uint64_t, SharedPtr<ITransformInstance>&) override {
        return Result(Result::UnsupportedPlatform, "LookTransform runs on the CPU only.");
    }

private:
    std::shared_ptr<const LookRenderer> renderer_;
    Geometry geometry_;
    SharedPtr<const IMetaElement> output_;
    uint64_t hash_;
    Types::UUID cpu_ = Platform::Cpu::platformId();
};

// Enum entries of the supported colour spaces' parts, in the order the listings follow.
const std::vector<std::string_view> kPrimaries{"AP0", "GMX3", "GMX4", "Rec.709", "Rec.2020", "P3"};
const std::vector<std::string_view> kWhitePoints{"D60", "D65", "DCI"};
const std::vector<std::string_view> kCurves{"linear", "Kurv3", "Kurv4", "BT.1886", "PQ", "HLG", "DCI"};

using Node = SharedPtr<Metadata::Reflect::MetaDescriptor>;

void choices(const Node& parent, const char* name, const std::vector<std::string_view>& texts) {
    std::vector<SharedPtr<Metadata::IPropertyValue>> entries;
    for (const auto t : texts)
        entries.push_back(Metadata::makePropertyValue(t));
    parent->addSubDescriptor(name)->addEnum(std::move(entries));
}

void colorSpace(const Node& parent, const char* name, const std::vector<std::string_view>& primaries,
                const std::vector<std::string_view>& whitePoints,
                const std::vector<std::string_view>& curves) {
    const Node node = parent->addSubDescriptor(name);
    choices(node, SP::colorPrimaries(), primaries);
    choices(node, SP::whitePoint(), whitePoints);
    choices(node, SP::transferCurve(), curves);
}

template <class T> void range(const Node& parent, const char* name, T min, T max, std::optional<T> def = {}) {
    const Node node = parent->addSubDescriptor(name);
    node->addNumericRange(Metadata::makePropertyValue(min), Metadata::makePropertyValue(max));
    if (def)
        node->setDefaultValue(Metadata::makePropertyValue(*def));
}

void length(const Node& parent, const char* name, uint64_t min, uint64_t max) {
    parent->addSubDescriptor(name)->addLength(min, max);
}

void lutBounds(const Node& lut) {
    length(lut, LP::data(), 3 * 8, uint64_t{3} * 256 * 256 * 256);
    range<uint32_t>(lut, LP::meshPoints(), 2, 256, 33u);
    range<uint32_t>(lut, LP::scalingFactor(), 1, 65535, 65535u);
    range<float>(lut, LP::lutIntensity(), 0.0f, 1.0f, 1.0f);
    length(lut, LP::designKey(), 0, 4096);
    length(lut, LP::designData(), 0, uint64_t{1} << 30);
    length(lut, LP::lutFileName(), 0, 4096);
}

class Factory final : public Object<ITransformFactory> {
public:
    SharedPtr<const IMetaElement> metadata() const override { return input_; }
    SharedPtr<Metadata::Reflect::IMetaDescriptor> metadataConstraints() const override { return {}; }
    Result setMetadata(SharedPtr<const IMetaElement> metadata) override {
        input_ = std::move(metadata);
        configure();
        return Result::ok();
    }
    SharedPtr<const IMetaElement> parameters() const override { return look_; }

    SharedPtr<Metadata::Reflect::IMetaDescriptor> parametersConstraints() const override {
        const Node root = Metadata::Reflect::makeMetaDescriptor(LE::lookDescriptor());
        length(root, LP::description(), 0, 65536);
        // The source must be the input's colour space once the input is known.
        std::optional<ColorSpaceTexts> input;
        if (input_)
            if (const auto cs = input_->subElement(SE::colorSpace()))
                input = Look::detail::readColorSpace(*cs);
        if (input && Look::detail::isSupported(*input))
            colorSpace(root, LE::sourceColorSpace(), {input->colorPrimaries}, {input->whitePoint},
                       {input->transferCurve});
        else
            colorSpace(root, LE::sourceColorSpace(), kPrimaries, kWhitePoints, kCurves);
        colorSpace(root, LE::targetColorSpace(), kPrimaries, kWhitePoints, kCurves);
        const Node operators = root->addSubDescriptor(LE::operatorList());
        const Node cdl = operators->addSubDescriptor(LE::cdl());
        const Node sop = cdl->addSubDescriptor(LE::sopNode());
        length(sop, LP::cdlSlope(), 3, 3);
        length(sop, LP::cdlOffset(), 3, 3);
        length(sop, LP::cdlPower(), 3, 3);
        const auto saturation = Look::kCdlSaturationRange;
        range<float>(cdl->addSubDescriptor(LE::satNode()), LP::cdlSaturation(), saturation.min,
                     saturation.max, 1.0f);
        lutBounds(operators->addSubDescriptor(LE::lut3d()));
        const Node transform = operators->addSubDescriptor(LE::colorSpaceTransform());
        colorSpace(transform, LE::zorvColorSpace(), kPrimaries, kWhitePoints, kCurves);
        const Node pair = transform->addSubDescriptor(LE::customDrtLuts());
        const Node sdr = pair->addSubDescriptor(LE::sdrLut3d());
        colorSpace(sdr, LE::targetColorSpace(), {"Rec.709", "Rec.2020"}, {"D65"}, {"BT.1886"});
        range<float>(sdr->addSubDescriptor(LE::lut3d()), LP::lutIntensity(), 0.0f, 1.0f, 1.0f);
        const Node hdr = pair->addSubDescriptor(LE::hdrLut3d());
        colorSpace(hdr, LE::targetColorSpace(), {"Rec.2020"}, {"D65"}, {"PQ", "HLG"});
        range<float>(hdr->addSubDescriptor(LE::lut3d()), LP::lutIntensity(), 0.0f, 1.0f, 1.0f);
        return root;
    }

    Result setParameters(SharedPtr<const IMetaElement> parameters) override {
        look_ = std::move(parameters);
        configure();
        return Result::ok();
    }
    Result status() const override { return status_; }
    std::size_t outputCapabilities() const override { return output_ ? 1 : 0; }
    Result outputCapability(std::size_t index, SharedPtr<IMetaElement>& capability) const override {
        if (!output_)
            return Result(Result::OutOfBounds, "LookTransform: " + std::string(status_.msg()));
        if (index != 0)
            return Result(Result::OutOfBounds, "LookTransform: Index out of bounds");
        capability = output_;
        return Result::ok();
    }
    Result createTransform(const IMetaElement& capability,
                           SharedPtr<ITransformAbstraction>& abstraction) override {
        if (!output_ || &capability != output_.get())
            return Result(Result::InvalidCapability, "Invalid outputCapability");
        abstraction = makeShared<Abstraction>(renderer_, geometry_, output_, hash_);
        return Result::ok();
    }
    Result createSubTransformsSequence(const IMetaElement&,
                                       SharedPtr<ITransformAbstractionSequence>&) override {
        return Result(Result::NotImplemented, "LookTransform: no sub-transform sequence.");
    }

private:
    // Decides the status and, when the look applies, the renderer and output description.
    void configure() {
        output_.reset();
        renderer_.reset();
        status_ = check();
    }

    Result check() {
        if (!input_)
            return Result(Result::MissingMetadata, "No input metadata set.");
        if (!look_)
            return Result(Result::MissingMetadata, "No look set.");
        Geometry geometry;
        if (Result r = readGeometry(*input_, geometry); !r)
            return r;
        const auto inputSpaceElement = input_->subElement(SE::colorSpace());
        const auto inputSpace =
            inputSpaceElement ? Look::detail::readColorSpace(*inputSpaceElement) : std::nullopt;
        if (!inputSpace)
            return Result(Result::MissingMetadata, "Input has no colour space.");
        auto renderer = std::make_shared<LookRenderer>();
        if (Result r = LookRenderer::compile(*look_, *renderer); !r)
            return r;
        const auto source = Look::detail::readColorSpace(*look_->subElement(LE::sourceColorSpace()));
        if (!(*source == *inputSpace))
            return Result(Result::InvalidArgument, "Look source color space " + text(*source) +
                                                       " does not match the input color space " +
                                                       text(*inputSpace) + ".");
        SharedPtr<IMetaElement> output = input_->copy();
        const auto target = output->subElement(SE::colorSpace());
        const auto lookTarget = look_->subElement(LE::targetColorSpace());
        for (const char* p : {SP::colorPrimaries(), SP::whitePoint(), SP::transferCurve()})
            target->setProperty(p, lookTarget->property(p));
        geometry_ = geometry;
        renderer_ = std::move(renderer);
        output_ = output;
        // The binary look-file form is far cheaper than XML for a large LUT.
        const Types::Blob look = Look::detail::encodeLookFile("LOOK", *look_);
        const Types::Blob input = Look::detail::encodeLookFile("INPT", *input_);
        hash_ = fnv(input, fnv(look));
        return Result::ok();
    }

    SharedPtr<const IMetaElement> input_;
    SharedPtr<const IMetaElement> look_;
    Result status_ = Result(Result::MissingMetadata, "No input metadata set.");
    std::shared_ptr<const LookRenderer> renderer_;
    Geometry geometry_;
    SharedPtr<IMetaElement> output_;
    uint64_t hash_ = 0;
};

} // namespace

Types::UUID transformId() {
    return Types::UUID::fromString("7a1f3c52-9d04-4e8b-b6a1-2c5e8f90d417");
}

SharedPtr<ITransformFactory> makeFactory() {
    return makeShared<Factory>();
}

} // namespace ZorvImageSdk::Transform::LookTransform
