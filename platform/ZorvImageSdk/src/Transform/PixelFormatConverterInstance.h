// The pixel-format converter's instance: rows from one pixel format into another.
#pragma once

#include "InstanceBase.h"
#include "RowRunner.h"
#include "ZorvImageSdk/Transform/Pixel/PixelFormats.h"

namespace ZorvImageSdk::Transform {

// Converts one frame per `push` with settings fixed at construction. It does not check them again:
// width and height must be nonzero, as the factory ensures.
class PixelFormatConverterInstance final : public InstanceBase {
public:
    PixelFormatConverterInstance(const Types::UUID& input, const Types::UUID& processing,
                                 const Types::UUID& output, uint32_t width, uint32_t height,
                                 Pixel::PixelFormat from, Pixel::PixelFormat to, Pixel::YCbCrMatrix matrix);

    uint64_t requiredOutputBufferSize() const override;
    Result push(SharedPtr<IAsyncSample> input, const SharedPtr<Platform::ICommandQueueProvider>& queue,
                const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                const SharedPtr<Platform::IMemoryAllocator>& secondAllocator,
                SharedPtr<IAsyncSample>& output) override;

private:
    // Size in pixels, shared by input and output, since the converter never scales.
    uint32_t width_, height_;
    Pixel::PixelFormat from_, to_;
    Pixel::YCbCrMatrix matrix_;
    // Spreads the rows over the queue given to `push`; the conversion lambda receives them as
    // half-open ranges.
    RowRunner rows_;
};

} // namespace ZorvImageSdk::Transform
