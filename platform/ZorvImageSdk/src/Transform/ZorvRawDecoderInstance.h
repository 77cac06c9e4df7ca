// The raw decoder's instance: one packed raw frame in, one developed rgb float picture out.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "InstanceBase.h"
#include "RawDecoderSetup.h"
#include "RowRunner.h"

namespace ZorvImageSdk::Transform {

class ZorvRawDecoderInstance final : public InstanceBase {
public:
    ZorvRawDecoderInstance(const Types::UUID& input, const Types::UUID& processing, const Types::UUID& output,
                           RawDecoderSetup::RawInput in, RawDecoderSetup::RawSettings settings);

    uint64_t requiredOutputBufferSize() const override;
    bool hasTemporalDependencies() const override;
    Result push(SharedPtr<IAsyncSample> input, const SharedPtr<Platform::ICommandQueueProvider>& queue,
                const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                const SharedPtr<Platform::IMemoryAllocator>& secondAllocator,
                SharedPtr<IAsyncSample>& output) override;
    // Remembers the frame that the next pushes prepare: until a sample of that position arrives,
    // temporal pushes only collect history and give no output.
    Result seek(uint64_t frame, int32_t direction, SharedPtr<IReferencedSamplesIterator>& iterator) override;

private:
    struct Tables;
    Result develop(const uint8_t* raw, const SharedPtr<Platform::ICommandQueueProvider>& queue);
    void maskPixels();
    Result reduceNoise(uint64_t position, uint32_t width, uint32_t height,
                       const SharedPtr<Platform::ICommandQueueProvider>& queue);

    RawDecoderSetup::RawInput in_;
    RawDecoderSetup::RawSettings s_;
    RowRunner rows_;
    std::vector<uint16_t> mosaic_, binned_, scratch_;
    std::vector<float> mapped_, rgb_;
    // Mosaics of the frames before, newest last, with the position of the newest.
    std::deque<std::vector<uint16_t>> history_;
    std::optional<uint64_t> lastPosition_;
    std::optional<uint64_t> seekTarget_;
    std::unique_ptr<Tables> tables_;
};

} // namespace ZorvImageSdk::Transform
