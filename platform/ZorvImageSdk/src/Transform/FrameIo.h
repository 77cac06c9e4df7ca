// Per-frame helpers of the own instances: the frame's capture values in, a checked output picture
// and the uncompressed frame capture set out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ZorvImageSdk/Memory.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/Transform/AsyncSample.h"

namespace ZorvImageSdk::Transform::FrameIo {

// Values of a frame capture set of any kind; what is missing or does not convert stays empty.
struct FrameCapture {
    std::optional<uint32_t> exposureIndex, colorTemperature, pitch;
    std::optional<float> tint;
    std::optional<uint16_t> ndFilterIndex;
};

FrameCapture readFrameCapture(const SharedPtr<const Metadata::IMetaElement>& element);

// An uncompressedFrameCaptureSet with the given values; the optional ones only when set.
SharedPtr<const Metadata::IMetaElement> uncompressedFrameCapture(const FrameCapture& values,
                                                                 uint32_t exposureIndex, uint32_t pitch);

// The input sample's block once its work has finished; fails when the work failed or the sample
// has no block.
Result readyInput(const SharedPtr<IAsyncSample>& input, SharedPtr<Platform::IMemoryBlock>& block);

// A picture of `height` rows of `rowBytes` from the allocator (through allocWithOffset, so an
// allocator that places it inside a larger frame can), checked to lie inside its block.
struct OutputPicture {
    SharedPtr<Platform::IMemoryBlock> block;
    uint8_t* first = nullptr; // first byte of the first row
    std::size_t pitch = 0;
};

Result allocPicture(const SharedPtr<Platform::IMemoryAllocator>& allocator, std::size_t rowBytes,
                    uint32_t height, OutputPicture& out);

} // namespace ZorvImageSdk::Transform::FrameIo
