// ProRes decoding on the CPU: one coded frame in, one 16-bit AYCbCr picture out.
#pragma once

#include "Transform/IntraTransformInstance.h"
#include "Utils/PixelFormat.h"

#include <ZorvImageSdk/Metadata/MetaElement.h>

#include <cstdint>
#include <memory>

namespace QorLib::Input {
class ProResDecoderImpl;
}

namespace QorLib::Sdk::ProResDecoder {

// Made from the video picture description the abstraction holds (videoCodec, stored width and
// height). The decoded rows may be padded: the output sample's description gives the row pitch.
class ProResDecoderCpu : public IntraTransformInstance {
public:
    // Throws the decoder's INVALID_VALUE for a codec that is not ProRes, INVALID_VALUE for a stored
    // size of 0, and the SDK property reader's result for a missing or mistyped property.
    explicit ProResDecoderCpu(const ZorvImageSdk::Metadata::IMetaElement& description);
    ~ProResDecoderCpu() override;

    // Makes the instance the chain's last step: it delivers `format` (RgbUShortInterleaved or
    // RgbaUShortInterleaved) straight from the decoder in one conversion, into the output allocator's
    // picture (letterboxed or not), with the frame capture set the pixel-format converter would have
    // made. Throws INVALID_ARGUMENT for another format.
    void deliver(PixelFormat format);

    // Decoding errors are the decoder's library errors and are thrown out of push, as the render
    // chain reports library errors with their own code.
    ZorvImageSdk::Result
    push(ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IAsyncSample> input,
         const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::ICommandQueueProvider>& queue,
         const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryAllocator>& outputAllocator,
         const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryAllocator>& secondAllocator,
         ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IAsyncSample>& output) override;

private:
    std::unique_ptr<Input::ProResDecoderImpl> m_decoder;
    std::uint32_t m_storedWidth = 0;
    std::uint32_t m_storedHeight = 0;
    // AycbcrUShortInterleaved: the decoder's picture for a later step; otherwise the chain's output.
    PixelFormat m_format = PixelFormat::AycbcrUShortInterleaved;
};

} // namespace QorLib::Sdk::ProResDecoder
