// A clip source read the way a caller reads it, for the tests and fuzz targets that feed it damaged bytes.
#pragma once

#include "Input/IClipSource.h"
#include "Span.h"

#include <cstdint>
#include <vector>

namespace kbtest {

// Frame `frame`: the picture and each sound track into buffers of the sizes the source gives, and the
// frame's record into `record`. Returns the picture buffer.
inline std::vector<std::uint8_t> readFrame(QorLib::Input::IClipSource& source, std::uint64_t frame,
                                           QorLib::DynamicMetadata& record) {
    std::vector<std::uint8_t> image(source.imageDataSize(frame));
    std::vector<std::vector<std::uint8_t>> channels;
    for (std::uint16_t track = 0; track < source.audioTrackCount(); ++track)
        channels.emplace_back(source.audioDataSize(frame, track));
    std::vector<QorLib::span<std::uint8_t>> spans(channels.begin(), channels.end());
    source.frameData(frame, image, spans, record);
    return image;
}

} // namespace kbtest
