// HDE decoding on a Metal GPU (here the image SDK's simulated one): host input, decode queued on the GPU.
#pragma once

#include "Transform/HdeDecoder/ParameterBufferCache.h"
#include "Transform/IntraTransformInstance.h"

#include <ZorvImageSdk/Metadata/MetaElement.h>

#include <cstdint>
#include <memory>

namespace QorLib::Sdk::HdeDecoder {

// Takes a compressed frame from host memory that the GPU can read (a pinned host block), queues its
// decode on the chain's Metal queue and returns at once with a sample whose future completes when
// the GPU is done. The output lives on the GPU.
class HdeDecoderMetal : public IntraTransformInstance {
public:
    // Throws INVALID_VALUE for a coding that is not HDE; the SDK's property reader throws its result
    // for a missing or mistyped property.
    explicit HdeDecoderMetal(const ZorvImageSdk::Metadata::IMetaElement& description);
    ~HdeDecoderMetal() override;

    UUID outputPlatformId() const override;
    UUID processingPlatformId() const override;
    // Failures found before the GPU runs come back here; a failure on the GPU shows in the sample's future.
    ZorvImageSdk::Result
    push(ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IAsyncSample> input,
         const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::ICommandQueueProvider>& queue,
         const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryAllocator>& outputAllocator,
         const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryAllocator>& secondAllocator,
         ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IAsyncSample>& output) override;

    // The instance's parameter buffers (for tests of their reuse).
    const std::shared_ptr<ParameterBufferCache>& parameterBuffers() const { return m_cache; }

private:
    std::uint32_t m_outputImageType = 0;
    std::uint64_t m_storedWidth = 0;
    std::uint64_t m_storedHeight = 0;
    std::shared_ptr<ParameterBufferCache> m_cache;
};

} // namespace QorLib::Sdk::HdeDecoder
