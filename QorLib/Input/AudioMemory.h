// One frame's audio buffers for all tracks of a source, in one zeroed allocation.
#pragma once

#include "Input/IAudioSource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QorLib::Input {

// Sizes the buffers from the source; reads no essence. The caller fills them with the all-tracks
// audioData or frameData.
struct AudioMemory {
    AudioMemory(IAudioSource& source, std::uint64_t frame);

    std::vector<span<std::uint8_t>> spans;
    std::unique_ptr<std::uint8_t[]> buffer;
};

} // namespace QorLib::Input
