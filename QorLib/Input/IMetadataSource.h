// What a clip source offers of its metadata: the clip's static record and the per-frame records.
#pragma once

#include "Metadata/CameraMetadata.h"

#include <cstdint>
#include <vector>

namespace QorLib::Input {

class IMetadataSource {
public:
    virtual ~IMetadataSource() = default;
    virtual void staticMetadata(StaticMetadata& out) = 0;
    virtual std::vector<DynamicMetadata> dynamicMetadata() = 0;
    virtual void dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) = 0;
    virtual std::uint64_t dynamicMetadataCount() = 0;
    virtual bool hasStaticMetadata() = 0;
};

} // namespace QorLib::Input
