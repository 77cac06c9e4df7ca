// A readable clip: metadata, sound and pictures of one clip, frame by frame.
#pragma once

#include "Input/IAudioSource.h"
#include "Input/IImageSource.h"
#include "Input/IMetadataSource.h"

#include <cstdint>
#include <string_view>

namespace QorLib::Input {

// The metadata face comes first so that it shares the object's address.
class IClipSource : public IMetadataSource, public IAudioSource, public IImageSource {
public:
    ~IClipSource() override = default;
    // Picture, every track's sound and the dynamic metadata of one frame in one call.
    virtual void frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                           DynamicMetadata& out) = 0;
    virtual std::string_view path() const = 0;
};

} // namespace QorLib::Input
