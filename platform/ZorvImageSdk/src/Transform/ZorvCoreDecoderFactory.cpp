// The compressed-codec decoder's factory: ZORVCORE description and parameters in, rgb float out.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "DecoderSetup.h"
#include "FactoryBase.h"
#include "OwnAbstraction.h"
#include "ZorvCoreDecoderInstance.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Transform/Names.h"
#include "ZorvImageSdk/Transform/ZorvCoreDecoder.h"

namespace ZorvImageSdk::Transform::ZorvCoreDecoder {

namespace {

namespace S = Metadata::Structural;
namespace Proxy = S::ProxyMode;

// Turns a picture description and optional parameters into the settings that decoder instances run
// with. acceptInput and acceptParameters check and store what they are given, and configure
// combines the two into settings_ and describes the resulting output. makeAbstraction then hands a
// copy of settings_ to the instances it creates, so it depends on configure having succeeded.
// Refused input or parameters are thrown as a Result, while configure returns its errors.
std::vector<std::string> proxyModes() {
    return {Proxy::none(), Proxy::fullBase(), Proxy::halfBase(), Proxy::quarterBase()};
}

// The result is the number of times each side is halved. No mode, none and full base all give 0,
// and so does an unknown name, which configure rejects before it uses this.
unsigned reductionOf(const std::optional<std::string>& mode) {
    if (mode == Proxy::halfBase())
        return 1;
    if (mode == Proxy::quarterBase())
        return 2;
    return 0;
}

class Factory final : public FactoryBase {
protected:
    void acceptInput(const Metadata::IMetaElement& input) override {
        if (std::strcmp(input.name(), S::Elements::zorvCorePictureTrackDescriptor()) != 0)
            throw Result(Result::InvalidFormat,
                         std::string("ZorvCoreDecoder cannot decode a '") + input.name() + "'");
        // Kept in a local until the curve is known to be supported, so a refused description does
        // not replace the stored geometry.
        auto geometry = DecoderSetup::readGeometry(input);
        const auto curve = Pixel::encodingCurveFor(geometry.transferCurve);
        if (!curve)
            throw Result(Result::InvalidFormat,
                         "ZorvCoreDecoder needs a Kurv3, Kurv4 or linear scene encoding, not '" +
                             geometry.transferCurve + "'");
        geometry_ = std::move(geometry);
        curve_ = *curve;
    }
    void acceptParameters(const Metadata::IMetaElement* parameters) override {
        // No parameters means going back to defaults, not keeping the values of an earlier call.
        if (!parameters) {
            common_ = {};
            proxyMode_ = {};
            return;
        }
        if (std::strcmp(parameters->name(), Elements::zorvCoreDecoderParameters()) != 0)
            throw Result(Result::InvalidArgument, std::string("ZorvCoreDecoder takes '") +
                                                      Elements::zorvCoreDecoderParameters() + "', not '" +
                                                      parameters->name() + "'");
        // Both reads come before common_ is assigned, so an exception from either leaves the
        // stored parameters unchanged.
        auto common = DecoderSetup::readCommonParameters(*parameters);
        proxyMode_ = DecoderSetup::optionalText(*parameters, Properties::proxyMode());
        common_ = common;
    }
    Result configure(SharedPtr<Metadata::IMetaElement>& capability) override {
        const auto modes = proxyModes();
        // An unset mode is accepted and decodes at full size.
        if (proxyMode_ && std::find(modes.begin(), modes.end(), *proxyMode_) == modes.end())
            return Result(Result::InvalidArgument,
                          "Parameter 'proxyMode' value '" + *proxyMode_ + "' is not supported");
        // The common part starts empty and is filled in by resolveCommon, which needs the
        // reduction chosen here.
        settings_ = {geometry_, {}, reductionOf(proxyMode_), curve_};
        if (const Result r =
                DecoderSetup::resolveCommon(geometry_, common_, settings_.reduction, settings_.common);
            !r)
            return r;
        // Uses the resolved output size, so it has to follow resolveCommon.
        capability = DecoderSetup::uncompressedDescription(*metadata(), settings_.common.outWidth,
                                                           settings_.common.outHeight, geometry_,
                                                           "rgb/float/interleaved");
        return Result::ok();
    }
    SharedPtr<Metadata::Reflect::IMetaDescriptor> constraints() const override {
        auto root = Metadata::Reflect::makeMetaDescriptor(Elements::zorvCoreDecoderParameters());
        // The limits are built from the current geometry and proxy mode, so they can differ after
        // new input or parameters are accepted.
        DecoderSetup::addCommonConstraints(*root, geometry_, reductionOf(proxyMode_));
        DecoderSetup::addEnumConstraint(*root, Properties::proxyMode(), proxyModes(),
                                        std::string(Proxy::none()));
        return root;
    }
    SharedPtr<ITransformAbstraction> makeAbstraction() override {
        // The lambda captures this copy by value. Configuring the factory again, or destroying it,
        // therefore does not affect abstractions already made.
        const ZorvCoreSettings settings = settings_;
        return makeShared<OwnAbstraction>(
            transformId(), false, 0,
            [settings](const Types::UUID& input, const Types::UUID& processing, const Types::UUID& output) {
                return SharedPtr<ITransformInstance>(
                    makeShared<ZorvCoreDecoderInstance>(input, processing, output, settings));
            });
    }

private:
    DecoderSetup::PictureGeometry geometry_;
    // Only a starting value; accepting an input replaces it together with geometry_.
    Pixel::EncodingCurve curve_ = Pixel::EncodingCurve::Kurv4;
    DecoderSetup::CommonParameters common_;
    // Stored as given and checked against the supported modes only in configure.
    std::optional<std::string> proxyMode_;
    ZorvCoreSettings settings_;
};

} // namespace

SharedPtr<ITransformFactory> makeFactory() {
    return makeShared<Factory>();
}

const Types::UUID& transformId() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const Types::UUID id = Types::UUID::fromString("c2a85e3d-7f14-4b90-a6d8-31e9f05b7c62");
    return id;
}

} // namespace ZorvImageSdk::Transform::ZorvCoreDecoder
