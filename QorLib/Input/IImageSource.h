// What a clip source offers of its pictures: one coded frame as stored, into a caller buffer.
#pragma once

#include "FileRange.h"
#include "Span.h"
#include "Utils/ImageEssenceType.h"

#include <cstdint>

namespace QorLib::Input {

class IImageSource {
public:
    virtual ~IImageSource() = default;
    virtual void imageData(std::uint64_t frame, span<std::uint8_t> data) = 0;
    // data.size() bytes of the frame as stored, from offset within it, for callers that stream a large
    // frame through a small buffer. False (and nothing read) when the source hands out whole frames
    // only; the caller then uses imageData.
    virtual bool imageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) {
        return false;
    }
    // Where the frame's bytes as stored lie in an open file, for callers that copy them file to file in the
    // kernel. False (out untouched) when the frame is not one run of bytes of a file; the caller then reads
    // it with imageData.
    virtual bool imageDataRange(std::uint64_t frame, FileRange& out) { return false; }
    virtual std::uint64_t imageDataSize(std::uint64_t frame) = 0;
    virtual std::uint64_t frameCount() = 0;
    virtual ImageEssenceType imageEssenceType() = 0;
};

} // namespace QorLib::Input
