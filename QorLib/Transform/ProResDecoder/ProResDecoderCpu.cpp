// ProRes decoding on the CPU through the library's ProRes decoder.
#include "Transform/ProResDecoder/ProResDecoderCpu.h"

#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "Metadata/EnumText.h"
#include "Metadata/Sdk/Keys.h"
#include "Result.h"
#include "Transform/QorMemBlock.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace QorLib::Sdk::ProResDecoder {

using ZorvImageSdk::Result;
using ZorvImageSdk::SharedPtr;
namespace Meta = ZorvImageSdk::Metadata;
namespace Platform = ZorvImageSdk::Platform;
namespace Structural = ZorvImageSdk::Metadata::Structural;

// Turns coded frames into pictures held in a block from the caller's allocator, on one of two
// paths chosen by m_format. By default a picture leaves as 16-bit AYCbCr with tightly packed rows;
// after deliver it leaves as RGB or RGBA at the pitch and offset the allocator chose. Codec and
// stored size are read once, here, and hold for every later push. Call deliver before the first
// push that should give RGB. The output sample keeps the input's position and rational, and its
// metadata carries the row pitch.
ProResDecoderCpu::ProResDecoderCpu(const Meta::IMetaElement& description) {
    const auto codec = Meta::property_get<std::string>(description, QorProperties::videoCodec());
    m_decoder = std::make_unique<Input::ProResDecoderImpl>(fromString<Clip::VideoCodec>(codec));
    m_storedWidth = Meta::property_get<std::uint32_t>(description, Structural::Properties::storedWidth());
    m_storedHeight = Meta::property_get<std::uint32_t>(description, Structural::Properties::storedHeight());
    // The row pitch is the decoded size divided by the height.
    if (m_storedWidth == 0 || m_storedHeight == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "ProRes picture description with stored size "
                                                   << m_storedWidth << "x" << m_storedHeight);
}

ProResDecoderCpu::~ProResDecoderCpu() = default;

// The check comes before the assignment, so a refused format leaves the instance delivering what
// it did before. AYCbCr is refused too: once switched, an instance cannot be set back.
void ProResDecoderCpu::deliver(PixelFormat format) {
    if (format != PixelFormat::RgbUShortInterleaved && format != PixelFormat::RgbaUShortInterleaved)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "The ProRes decoder cannot deliver " << static_cast<int>(format) << " itself");
    m_format = format;
}

Result ProResDecoderCpu::push(SharedPtr<ZorvImageSdk::Transform::IAsyncSample> input,
                              const SharedPtr<Platform::ICommandQueueProvider>&,
                              const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                              const SharedPtr<Platform::IMemoryAllocator>&,
                              SharedPtr<ZorvImageSdk::Transform::IAsyncSample>& output) {
    // These preconditions come back as a failing result with output untouched, whereas decoding
    // errors leave as exceptions.
    if (!input || !input->memoryBlock() || !outputAllocator)
        return Result(Result::InvalidArgument, "ProResDecoderCpu: missing input or allocator");
    const QorMemBlock coded(input->memoryBlock());
    if (m_format != PixelFormat::AycbcrUShortInterleaved) {
        // The chain's output: rows where the allocator puts them, inside a letterbox when it keeps one.
        const std::size_t rowBytes =
            std::size_t(m_storedWidth) * Input::ProResDecoderImpl::bytesPerPixel(m_format);
        // Both values are filled in by the allocator: pitch is the distance in bytes between row
        // starts, offset the position of the first row in the block. SdkAllocator, for one,
        // reports offset 0.
        std::size_t pitch = 0, offset = 0;
        SharedPtr<Platform::IMemoryBlock> block;
        if (Result result = outputAllocator->allocWithOffset(rowBytes, m_storedHeight, pitch, offset, block);
            !result)
            return result;
        // The last row needs only its own bytes, not a full pitch. With rowBytes 11520, pitch
        // 11776 and 1080 rows, the picture needs 11776 * 1079 + 11520 = 12717824 bytes after the
        // offset. The offset is tested before it is subtracted, because the unsigned difference
        // would otherwise wrap to a huge size. The UINT32_MAX limit keeps the later cast of the
        // pitch from cutting it off.
        if (!block || !block->data() || pitch < rowBytes || pitch > UINT32_MAX || offset > block->size() ||
            block->size() - offset < pitch * (m_storedHeight - 1) + rowBytes)
            return Result(Result::GeneralError, "ProResDecoderCpu: output block smaller than the picture");
        // The span starts at the first row, so its length leaves out the bytes before the offset.
        m_decoder->decodeFrame(m_storedWidth, m_storedHeight, coded, m_format,
                               {static_cast<std::uint8_t*>(block->data()) + offset, block->size() - offset},
                               pitch);
        const auto frameMetadata = input->metadata();
        // The frame's own metadata travels on under the capture set's name; a frame without
        // metadata starts from a new element.
        SharedPtr<Meta::IMetaElement> capture =
            frameMetadata ? frameMetadata->copy(Structural::Elements::uncompressedFrameCaptureSet())
                          : Meta::makeMetaElement(Structural::Elements::uncompressedFrameCaptureSet());
        std::uint32_t exposureIndex = 0;
        // This form of property_get reports failure through its return value instead of throwing.
        // An exposure index that was read stays as it is; otherwise the 0 from above is written,
        // so the property is present either way.
        if (!Meta::property_get(*capture, Structural::Properties::exposureIndex(), exposureIndex))
            Meta::property_set(*capture, Structural::Properties::exposureIndex(), exposureIndex);
        // Set after the copy, so the pitch of this block replaces one that came along with the
        // frame's metadata.
        Meta::property_set(*capture, Structural::Properties::pitch(), static_cast<std::uint32_t>(pitch));
        return ZorvImageSdk::Transform::makeSample(input->position(), input->rational(), std::move(capture),
                                                   std::move(block), output);
    }
    // The cast makes the whole product std::size_t instead of 32-bit. A 1920x1080 picture takes
    // 1920 * 8 = 15360 bytes a row and 15360 * 1080 = 16588800 in all.
    const std::size_t decodedSize = std::size_t(m_storedWidth) * 8 * m_storedHeight; // y416: 8 bytes a pixel
    SharedPtr<Platform::IMemoryBlock> block;
    if (Result result = outputAllocator->alloc(decodedSize, block); !result)
        return result;
    // A larger block is accepted, but a smaller one would let the decoder write past its end.
    if (block->size() < decodedSize)
        return Result(Result::GeneralError, "ProResDecoderCpu: output block smaller than the picture");
    // Decoded straight into the sample's block: only the picture's bytes, whatever the allocator
    // rounded the block up to.
    m_decoder->decodeFrame(m_storedWidth, m_storedHeight, coded,
                           {static_cast<std::uint8_t*>(block->data()), decodedSize});

    const auto frameMetadata = input->metadata();
    SharedPtr<Meta::IMetaElement> description =
        frameMetadata ? frameMetadata->copy(Structural::Elements::uncompressedPictureTrackDescriptor())
                      : Meta::makeMetaElement(Structural::Elements::uncompressedPictureTrackDescriptor());
    // This must match the layout the decoder derived from the span it was given: 16588800 bytes
    // over 1080 rows is 15360, the same as 1920 * 8. Passing the rounded-up block size above would
    // break that match.
    Meta::property_set(*description, Structural::Properties::pitch(),
                       static_cast<std::uint32_t>(std::size_t(m_storedWidth) * 8));
    return ZorvImageSdk::Transform::makeSample(input->position(), input->rational(), std::move(description),
                                               std::move(block), output);
}

} // namespace QorLib::Sdk::ProResDecoder
