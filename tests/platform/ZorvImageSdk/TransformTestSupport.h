// Doubles and fixtures for the tests of the stand-in's own transforms: a host allocator that can
// pad rows and place pictures at an offset, a CPU queue, picture descriptions and samples.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Memory.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Platform.h"
#include "ZorvImageSdk/Threading.h"
#include "ZorvImageSdk/Transform/AsyncSample.h"
#include "ZorvImageSdk/Transform/TransformFactory.h"

namespace TransformTest {

using namespace ZorvImageSdk;
namespace S = Metadata::Structural;

class HostBlock final : public Object<Platform::IMemoryBlock> {
public:
    explicit HostBlock(std::size_t size) : bytes_(size, 0xCD) {}
    Types::UUID platformId() const override { return Platform::Cpu::platformId(); }
    std::size_t size() const override { return bytes_.size(); }
    const void* data() const override { return bytes_.data(); }
    void* data() override { return bytes_.data(); }
    void* platformData(const Types::UUID&) const override { return nullptr; }

private:
    std::vector<uint8_t> bytes_;
};

// Rows are padRowBytes longer than asked and the picture starts offsetRows rows into the block,
// as a letterboxing allocator would place it.
class HostAllocator final : public Object<Platform::IMemoryAllocator> {
public:
    std::size_t padRowBytes = 0, offsetRows = 0;
    int allocations = 0;

    Types::UUID platformId() const override { return Platform::Cpu::platformId(); }
    Result alloc(std::size_t size, SharedPtr<Platform::IMemoryBlock>& block) override {
        ++allocations;
        block = makeShared<HostBlock>(size);
        return Result::ok();
    }
    Result allocAligned(std::size_t size, std::size_t, SharedPtr<Platform::IMemoryBlock>& block) override {
        return alloc(size, block);
    }
    Result allocPitched(std::size_t width, std::size_t height, std::size_t& pitch,
                        SharedPtr<Platform::IMemoryBlock>& block) override {
        pitch = width + padRowBytes;
        return alloc(pitch * height, block);
    }
    Result allocWithOffset(std::size_t width, std::size_t height, std::size_t& pitch, std::size_t& offset,
                           SharedPtr<Platform::IMemoryBlock>& block) override {
        pitch = width + padRowBytes;
        offset = offsetRows * pitch;
        return alloc(pitch * (height + 2 * offsetRows), block);
    }
    Result free(SharedPtr<Platform::IMemoryBlock>) override { return Result::ok(); }
    Result clearCache() override { return Result::ok(); }
};

class CpuQueue final : public Object<Platform::ICpuCommandQueueProvider> {
public:
    Types::UUID platformId() const override { return Platform::Cpu::platformId(); }
    SharedPtr<Threading::ITaskExecutor> taskExecutor() const override { return executor_; }

private:
    SharedPtr<Threading::ITaskExecutor> executor_ = Threading::makeTaskExecutor(3);
};

inline SharedPtr<Platform::IMemoryBlock> blockOf(const std::vector<uint8_t>& bytes) {
    auto block = makeShared<HostBlock>(bytes.size());
    if (!bytes.empty())
        std::memcpy(block->data(), bytes.data(), bytes.size());
    return block;
}

inline SharedPtr<Transform::IAsyncSample> sampleOf(uint64_t position, const std::vector<uint8_t>& bytes,
                                                   SharedPtr<const Metadata::IMetaElement> metadata = {}) {
    SharedPtr<Transform::IAsyncSample> sample;
    Transform::makeSample(position, {1, 24}, std::move(metadata), blockOf(bytes), sample);
    return sample;
}

// The generic properties every picture description carries, as the host writes them.
inline void setPicture(Metadata::IMetaElement& e, uint32_t w, uint32_t h, const char* primaries,
                       const char* curve) {
    namespace P = S::Properties;
    for (auto [name, value] : {std::pair{P::storedWidth(), w},
                               {P::storedHeight(), h},
                               {P::sampledXOffset(), 0u},
                               {P::sampledYOffset(), 0u},
                               {P::sampledWidth(), w},
                               {P::sampledHeight(), h},
                               {P::displayXOffset(), 0u},
                               {P::displayYOffset(), 0u},
                               {P::displayWidth(), w},
                               {P::displayHeight(), h},
                               {P::clipStartFrameNumber(), 0u}})
        Metadata::property_set(e, name, value);
    Metadata::property_set(e, P::sensorName(), std::string("S4"));
    Metadata::property_set(e, P::imageProcessingModel(), std::string("ImageProcessingGen3"));
    auto cs = e.createSubElement(S::Elements::colorSpace());
    Metadata::property_set(*cs, P::colorPrimaries(), std::string(primaries));
    Metadata::property_set(*cs, P::whitePoint(), std::string("D65"));
    Metadata::property_set(*cs, P::transferCurve(), std::string(curve));
}

inline std::string text(const Metadata::IMetaElement& e, const char* name) {
    return Metadata::property_get<std::string>(e, name);
}

inline uint32_t u32(const Metadata::IMetaElement& e, const char* name) {
    return Metadata::property_get<uint32_t>(e, name);
}

template <class T> T valueOf(const SharedPtr<Metadata::IPropertyValue>& value) {
    Metadata::detail::PropertyCastVisitor<T> visitor;
    if (value)
        value->accept(visitor);
    if (!visitor.converted)
        throw std::runtime_error("property value missing or of another kind");
    return visitor.value;
}

// Output capability 0 of a configured factory (fails the test when there is none).
inline SharedPtr<Metadata::IMetaElement> capabilityOf(Transform::ITransformFactory& factory) {
    SharedPtr<Metadata::IMetaElement> capability;
    const Result r = factory.outputCapability(0, capability);
    if (!r)
        throw std::runtime_error(std::string("no output capability: ") + r.msg());
    return capability;
}

// An instance on the CPU made the way the host's chain makes it.
inline SharedPtr<Transform::ITransformInstance> cpuInstance(Transform::ITransformFactory& factory) {
    const auto capability = capabilityOf(factory);
    SharedPtr<Transform::ITransformAbstraction> abstraction;
    if (!factory.createTransform(*capability, abstraction))
        throw std::runtime_error("no abstraction");
    SharedPtr<Transform::ITransformInstance> instance;
    const auto cpu = Platform::Cpu::platformId();
    if (const Result r = abstraction->createPushTransformInstance(cpu, cpu, cpu, 0, instance); !r)
        throw std::runtime_error(std::string("no instance: ") + r.msg());
    return instance;
}

// The rgb float pixel (x, y) of an output sample, read through the pitch it reports.
inline const float* rgbAt(const Transform::IAsyncSample& sample, std::size_t offset, std::size_t pitch,
                          uint32_t x, uint32_t y) {
    const auto* base = static_cast<const uint8_t*>(sample.memoryBlock()->data()) + offset;
    return reinterpret_cast<const float*>(base + y * pitch) + 3 * x;
}

} // namespace TransformTest
