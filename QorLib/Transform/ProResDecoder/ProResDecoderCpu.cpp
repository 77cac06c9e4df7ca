// ProRes decoding on the CPU through the library's ProRes decoder.
#include "Transform/ProResDecoder/ProResDecoderCpu.h"

#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "Metadata/EnumText.h"
#include "Metadata/Sdk/Keys.h"
#include "Result.h"
#include "Transform/QorMemBlock.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>

#include <cstring>
#include <string>

namespace QorLib::Sdk::ProResDecoder {

using ZorvImageSdk::Result;
using ZorvImageSdk::SharedPtr;
namespace Meta = ZorvImageSdk::Metadata;
namespace Platform = ZorvImageSdk::Platform;
namespace Structural = ZorvImageSdk::Metadata::Structural;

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

Result ProResDecoderCpu::push(SharedPtr<ZorvImageSdk::Transform::IAsyncSample> input,
                              const SharedPtr<Platform::ICommandQueueProvider>&,
                              const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                              const SharedPtr<Platform::IMemoryAllocator>&,
                              SharedPtr<ZorvImageSdk::Transform::IAsyncSample>& output) {
    if (!input || !input->memoryBlock() || !outputAllocator)
        return Result(Result::InvalidArgument, "ProResDecoderCpu: missing input or allocator");
    const QorMemBlock coded(input->memoryBlock());
    const std::size_t decodedSize = std::size_t(m_storedWidth) * 8 * m_storedHeight; // y416: 8 bytes a pixel
    SharedPtr<Platform::IMemoryBlock> block;
    if (Result result = outputAllocator->alloc(decodedSize, block); !result)
        return result;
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
    Meta::property_set(*description, Structural::Properties::pitch(),
                       static_cast<std::uint32_t>(std::size_t(m_storedWidth) * 8));
    return ZorvImageSdk::Transform::makeSample(input->position(), input->rational(), std::move(description),
                                               std::move(block), output);
}

} // namespace QorLib::Sdk::ProResDecoder
