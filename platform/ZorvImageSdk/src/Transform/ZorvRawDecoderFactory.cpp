// The raw decoder's factory: raw picture description and parameters in, rgb float description out.
#include "FactoryBase.h"
#include "OwnAbstraction.h"
#include "RawDecoderSetup.h"
#include "ZorvImageSdk/Transform/ZorvRawDecoder.h"
#include "ZorvRawDecoderInstance.h"

namespace ZorvImageSdk::Transform::ZorvRawDecoder {

namespace {

using namespace RawDecoderSetup;

class Factory final : public FactoryBase {
protected:
    void acceptInput(const Metadata::IMetaElement& input) override { in_ = readRawInput(input); }
    void acceptParameters(const Metadata::IMetaElement* parameters) override {
        params_ = parameters ? readRawParameters(*parameters) : RawParameters{};
    }
    Result configure(SharedPtr<Metadata::IMetaElement>& capability) override {
        if (const Result r = resolveRaw(in_, params_, settings_); !r)
            return r;
        capability = rawOutputDescription(*metadata(), in_, settings_);
        return Result::ok();
    }
    SharedPtr<Metadata::Reflect::IMetaDescriptor> constraints() const override {
        return rawConstraints(in_, params_);
    }
    SharedPtr<ITransformAbstraction> makeAbstraction() override {
        const RawInput in = in_;
        const RawSettings settings = settings_;
        return makeShared<OwnAbstraction>(
            transformId(), settings.noiseReduction == NoiseReduction::Temporal, 0,
            [in, settings](const Types::UUID& input, const Types::UUID& processing,
                           const Types::UUID& output) {
                return SharedPtr<ITransformInstance>(
                    makeShared<ZorvRawDecoderInstance>(input, processing, output, in, settings));
            });
    }

private:
    RawInput in_;
    RawParameters params_;
    RawSettings settings_;
};

} // namespace

SharedPtr<ITransformFactory> makeFactory() {
    return makeShared<Factory>();
}

const Types::UUID& transformId() {
    static const Types::UUID id = Types::UUID::fromString("6b1f3c2e-52a4-4d0e-9f3b-0c7d2a9e4b11");
    return id;
}

} // namespace ZorvImageSdk::Transform::ZorvRawDecoder
