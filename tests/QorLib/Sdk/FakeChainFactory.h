// Scriptable transform factories for the chain tests: each answers status and output capability
// from the input and parameters it holds, records what it was given, and makes abstractions that
// carry its slot's name.
#pragma once

#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Transform/ChainFactories.h"
#include "Transform/TransformId.h"

#include <ZorvImageSdk/Platform.h>
#include <ZorvImageSdk/Transform/TransformAbstraction.h>
#include <ZorvImageSdk/Transform/TransformFactory.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace FakeChain {

namespace Sdk = ZorvImageSdk;
using ElementPtr = Sdk::SharedPtr<Sdk::Metadata::IMetaElement>;
using ConstElementPtr = Sdk::SharedPtr<const Sdk::Metadata::IMetaElement>;

class Abstraction : public Sdk::Object<Sdk::Transform::ITransformAbstraction> {
public:
    explicit Abstraction(std::string slot) : slot(std::move(slot)) {}
    Sdk::Types::UUID transformId() const override { return {}; }
    uint64_t configurationHash() const override { return 0; }
    bool hasTemporalDependencies() const override { return false; }
    std::size_t supportedPlatformsCount() const override { return 1; }
    const Sdk::Types::UUID& supportedPlatform(std::size_t) const override { return cpu; }
    bool supportsPlatform(const Sdk::Types::UUID& platform) const override { return platform == cpu; }
    bool supportsMemoryTransfer(const Sdk::Types::UUID&, const Sdk::Types::UUID&) const override {
        return true;
    }
    uint32_t processingComplexity() const override { return 1; }
    Sdk::Result createPushTransformInstance(const Sdk::Types::UUID&, const Sdk::Types::UUID&,
                                            const Sdk::Types::UUID&, uint64_t,
                                            Sdk::SharedPtr<Sdk::Transform::ITransformInstance>&) override {
        return Sdk::Result(Sdk::Result::NotImplemented, "fake");
    }
    uint64_t decompressionConfigHash(const Sdk::Types::UUID&) const override { return 0; }
    Sdk::Result
    createCpuDecompressionTransformInstance(const Sdk::Types::UUID&,
                                            Sdk::SharedPtr<Sdk::Transform::ITransformInstance>&) override {
        return Sdk::Result(Sdk::Result::NotImplemented, "fake");
    }
    uint64_t renderConfigHash(const Sdk::Types::UUID&) const override { return 0; }
    Sdk::Result
    createGpuRenderTransformInstance(const Sdk::Types::UUID&, const Sdk::Types::UUID&,
                                     const Sdk::Types::UUID&, uint64_t,
                                     Sdk::SharedPtr<Sdk::Transform::ITransformInstance>&) override {
        return Sdk::Result(Sdk::Result::NotImplemented, "fake");
    }

    std::string slot;
    Sdk::Types::UUID cpu = Sdk::Platform::Cpu::platformId();
};

// Answers from scripts; by default it accepts everything and hands its input on as output.
class Factory : public Sdk::Object<Sdk::Transform::ITransformFactory> {
public:
    using Check = std::function<Sdk::Result(const ConstElementPtr& input, const ConstElementPtr& parameters)>;
    using Output = std::function<ElementPtr(const ConstElementPtr& input, const ConstElementPtr& parameters)>;

    explicit Factory(std::string slot) : slot(std::move(slot)) {}

    ConstElementPtr metadata() const override { return input; }
    Sdk::SharedPtr<Sdk::Metadata::Reflect::IMetaDescriptor> metadataConstraints() const override {
        return {};
    }
    Sdk::Result setMetadata(ConstElementPtr metadata) override {
        ++metadataCalls;
        input = std::move(metadata);
        return metadataResult;
    }
    ConstElementPtr parameters() const override { return params; }
    Sdk::SharedPtr<Sdk::Metadata::Reflect::IMetaDescriptor> parametersConstraints() const override {
        return constraints;
    }
    Sdk::Result setParameters(ConstElementPtr parameters) override {
        parameterHistory.push_back(parameters);
        if (!parametersResult) {
            return parametersResult;
        }
        params = std::move(parameters);
        return {};
    }
    Sdk::Result status() const override { return check ? check(input, params) : Sdk::Result(); }
    std::size_t outputCapabilities() const override { return 1; }
    Sdk::Result outputCapability(std::size_t index, ElementPtr& capability) const override {
        if (!capabilityResult) {
            return capabilityResult;
        }
        capability = output ? output(input, params) : (input ? input->copy() : ElementPtr{});
        return {};
    }
    Sdk::Result createTransform(const Sdk::Metadata::IMetaElement&,
                                Sdk::SharedPtr<Sdk::Transform::ITransformAbstraction>& abstraction) override {
        abstraction = Sdk::makeShared<Abstraction>(slot);
        return {};
    }
    Sdk::Result
    createSubTransformsSequence(const Sdk::Metadata::IMetaElement&,
                                Sdk::SharedPtr<Sdk::Transform::ITransformAbstractionSequence>&) override {
        return Sdk::Result(Sdk::Result::NotImplemented, "fake");
    }

    std::string slot;
    Check check;
    Output output;
    Sdk::SharedPtr<Sdk::Metadata::Reflect::IMetaDescriptor> constraints;
    Sdk::Result metadataResult;
    Sdk::Result parametersResult;
    Sdk::Result capabilityResult;
    ConstElementPtr input;
    ConstElementPtr params;
    int metadataCalls = 0;
    std::vector<ConstElementPtr> parameterHistory;
};

// Hands out the factories of one chain, one per slot, made on first request; tests script them
// before or after the chain asks.
class Factories {
public:
    Factories() {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            slots[i] = Sdk::makeShared<Factory>(
                QorLib::Sdk::transformName(static_cast<QorLib::Sdk::TransformId>(i)));
        }
    }
    Factory& operator[](QorLib::Sdk::TransformId id) { return *slots[static_cast<std::size_t>(id)]; }
    QorLib::Sdk::TransformFactoryMaker maker() {
        return [this](QorLib::Sdk::TransformId id) -> QorLib::Sdk::TransformFactoryPtr {
            ++made[static_cast<std::size_t>(id)];
            return slots[static_cast<std::size_t>(id)];
        };
    }

    std::array<Sdk::SharedPtr<Factory>, QorLib::Sdk::transformSlotCount> slots;
    std::array<int, QorLib::Sdk::transformSlotCount> made{};
};

// A rendered picture description: the element a decoder or converter hands on.
inline QorLib::Sdk::UncompressedPictureTrackDescriptor
picture(QorLib::PixelFormat format, QorLib::Processing::ColorSpace colorSpace = {}) {
    QorLib::Sdk::UncompressedPictureTrackDescriptor d;
    d.storedWidth = d.sampledWidth = d.displayWidth = 1920;
    d.storedHeight = d.sampledHeight = d.displayHeight = 1080;
    d.GenericPictureTrackDescriptor::imageProcessingModel = "ImageProcessingGen2";
    d.colorSpace = colorSpace;
    d.pixelFormat = format;
    return d;
}

inline Factory::Output outputs(const QorLib::Sdk::UncompressedPictureTrackDescriptor& descriptor) {
    return [descriptor](const ConstElementPtr&, const ConstElementPtr&) {
        return QorLib::Sdk::StaticIMetaElementConverter::toIMetaElement(descriptor);
    };
}

} // namespace FakeChain
