// One frame's audio buffers for all tracks of a source.
#include "Input/AudioMemory.h"

namespace QorLib::Input {

AudioMemory::AudioMemory(IAudioSource& source, std::uint64_t frame) {
    const std::uint16_t tracks = source.audioTrackCount();
    if (tracks == 0)
        return;
    std::vector<std::uint64_t> sizes;
    sizes.reserve(tracks);
    std::uint64_t total = 0;
    for (std::uint16_t t = 0; t < tracks; ++t) {
        sizes.push_back(source.audioDataSize(frame, t));
        total += sizes.back();
    }
    buffer = std::make_unique<std::uint8_t[]>(total); // value-initialised: zeroed
    std::uint64_t offset = 0;
    spans.reserve(tracks);
    for (const std::uint64_t size : sizes) {
        spans.emplace_back(buffer.get() + offset, static_cast<std::size_t>(size));
        offset += size;
    }
}

} // namespace QorLib::Input
