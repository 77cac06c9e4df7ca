// A clip source whose static metadata passes through the user's overrides on every read.
#pragma once

#include "Input/ClipSourceDecorator.h"
#include "Input/StaticOverrider.h"

#include <memory>

namespace QorLib::Input {

template <typename Base = ClipSourceDecorator> class MetadataOverriderDecorator : public Base {
public:
    explicit MetadataOverriderDecorator(std::shared_ptr<IClipSource> source)
        : Base(std::move(source)), m_overrider(std::make_unique<StaticOverrider>()) {}

    // The creator sets the overrides here; empty until then.
    StaticOverrider& overrider() { return *m_overrider; }

    void staticMetadata(StaticMetadata& out) override {
        Base::staticMetadata(out);
        m_overrider->override(out);
    }

private:
    std::unique_ptr<StaticOverrider> m_overrider;
};

} // namespace QorLib::Input
