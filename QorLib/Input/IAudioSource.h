// What a clip source offers of its sound: per frame and track, into buffers the caller sizes.
#pragma once

#include "Span.h"
#include "Utils/AudioEssenceType.h"

#include <cstdint>

namespace QorLib::Input {

class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    virtual std::uint16_t audioTrackCount() = 0;
    // One caller buffer per track, in track order, each of audioDataSize bytes.
    virtual void audioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) = 0;
    virtual void audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) = 0;
    virtual std::uint64_t audioDataSize(std::uint64_t frame, std::uint16_t track) = 0;
    virtual AudioEssenceType audioEssenceType() = 0;
};

} // namespace QorLib::Input
