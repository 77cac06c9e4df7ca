// The compressed-codec decoder's instance: one ZORVCORE frame in, one rgb float picture out.
#pragma once

#include <vector>

#include "DecoderSetup.h"
#include "InstanceBase.h"
#include "RowRunner.h"
#include "ZorvImageSdk/Transform/Pixel/TransferCurves.h"

namespace ZorvImageSdk::Transform {

struct ZorvCoreSettings {
    DecoderSetup::PictureGeometry geometry;
    DecoderSetup::CommonSettings common; // crop in full-size stored coordinates
    unsigned reduction = 0;              // proxy: 0 full, 1 half, 2 quarter
    Pixel::EncodingCurve curve = Pixel::EncodingCurve::Kurv4;
};

class ZorvCoreDecoderInstance final : public InstanceBase {
public:
    ZorvCoreDecoderInstance(const Types::UUID& input, const Types::UUID& processing,
                            const Types::UUID& output, ZorvCoreSettings settings);

    uint64_t requiredOutputBufferSize() const override;
    Result push(SharedPtr<IAsyncSample> input, const SharedPtr<Platform::ICommandQueueProvider>& queue,
                const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                const SharedPtr<Platform::IMemoryAllocator>& secondAllocator,
                SharedPtr<IAsyncSample>& output) override;

private:
    ZorvCoreSettings s_;
    RowRunner rows_;
    std::vector<uint16_t> codes_;
    std::vector<float> rgb_;
};

} // namespace ZorvImageSdk::Transform
