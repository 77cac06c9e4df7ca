// Applies a user's overrides to a clip's static metadata.
#pragma once

#include "Input/Overrides.h"
#include "Metadata/CameraMetadata.h"

#include <memory>

namespace QorLib::Input {

class StaticOverrider {
public:
    StaticOverrider();
    ~StaticOverrider();

    void setOverrides(const Static::Overrides& overrides);
    // Slate texts, start frame, image reversal and lens squeeze; a squeeze also recomputes the
    // display aspect ratio from the display rectangle, so applying twice equals applying once.
    void override(StaticMetadata& metadata) const;

private:
    std::unique_ptr<Static::Overrides> m_overrides;
};

} // namespace QorLib::Input
