// HDE decoding on the CPU: one frame split into parallel jobs on a task executor.
#pragma once

#include "Transform/IntraTransformInstance.h"

#include <ZorvImageSdk/Metadata/MetaElement.h>
#include <ZorvImageSdk/Threading.h>

#include <cstdint>

namespace QorLib::Sdk::HdeDecoder {

// Made from the raw picture description the abstraction holds (coding, stored width and height).
// Each push decodes one frame in 2 jobs per executor thread, waits for all of them and hands back
// the unpacked 16-bit picture. Pushes on one instance must not overlap.
class HdeDecoderCpu : public IntraTransformInstance {
public:
    // Throws INVALID_VALUE for a coding that is not HDE; the SDK's property reader throws its
    // result for a missing or mistyped property.
    explicit HdeDecoderCpu(const ZorvImageSdk::Metadata::IMetaElement& description);

    // stored width × stored height × 2 bytes.
    std::uint64_t requiredOutputBufferSize() const override { return m_outputSize; }
    // The executor is the CPU queue's; any other queue makes the instance use an executor of its own.
    // A frame coded at another size than the stored one fails: the next transform reads the stored size.
    ZorvImageSdk::Result
    push(ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IAsyncSample> input,
         const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::ICommandQueueProvider>& queue,
         const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryAllocator>& outputAllocator,
         const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryAllocator>& secondAllocator,
         ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IAsyncSample>& output) override;

private:
    std::uint64_t m_storedWidth = 0;
    std::uint64_t m_storedHeight = 0;
    std::uint64_t m_outputSize = 0;
    std::uint32_t m_outputImageType = 0;
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Threading::ITaskExecutor> m_ownExecutor;
};

} // namespace QorLib::Sdk::HdeDecoder
