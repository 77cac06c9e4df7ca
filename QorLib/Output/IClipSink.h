// A writable clip: opened with the static metadata, fed frame by frame from 0, then closed.
#pragma once

#include "FileRange.h"
#include "IMemBlock.h"
#include "Metadata/CameraMetadata.h"
#include "Span.h"
#include "Utils/PixelFormat.h"
#include "Utils/Platform.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QorLib::Output {

class IClipSink {
public:
    virtual ~IClipSink() = default;
    virtual void open(const StaticMetadata& metadata) = 0;
    virtual bool isOpen() const = 0;
    // Frames come in ascending order, numbered from 0 for the first frame pushed to this sink.
    virtual void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
                      span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
                      const StaticMetadata& staticMetadata) = 0;
    // Like push, with the picture named by where its bytes lie in a file: the sink copies them into its
    // output without their passing through the caller's memory. False, and nothing done, when the sink
    // takes pictures as memory only; the caller then reads the bytes and pushes them.
    virtual bool pushFromFile(std::uint64_t frame, const FileRange& image,
                              span<const span<const std::uint8_t>> audio,
                              const DynamicMetadata& dynamicMetadata, const StaticMetadata& staticMetadata) {
        return false;
    }
    // In order of preference.
    virtual std::vector<PixelFormat> supportedPixelFormats() const = 0;
    virtual Platform platform() const = 0;
    // True when a letterbox goes into the output's own metadata instead of painted bars.
    virtual bool supportsSoftLetterbox() const = 0;
    virtual void close() = 0;
};

} // namespace QorLib::Output
