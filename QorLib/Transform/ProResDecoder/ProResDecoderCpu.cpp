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
    const auto decoded = m_decoder->decodeFrame(m_storedWidth, m_storedHeight, coded);

    SharedPtr<Platform::IMemoryBlock> block;
    if (Result result = outputAllocator->alloc(decoded.size(), block); !result)
        return result;
    // The decoder's picture is overwritten by the next frame: the sample gets a copy. Only the
    // decoded bytes are copied, whatever the allocator rounded the block up to.
    if (block->size() < decoded.size())
        return Result(Result::GeneralError, "ProResDecoderCpu: output block smaller than the picture");
    std::memcpy(block->data(), decoded.data(), decoded.size());

    const auto frameMetadata = input->metadata();
    SharedPtr<Meta::IMetaElement> description =
        frameMetadata ? frameMetadata->copy(Structural::Elements::uncompressedPictureTrackDescriptor())
                      : Meta::makeMetaElement(Structural::Elements::uncompressedPictureTrackDescriptor());
    Meta::property_set(*description, Structural::Properties::pitch(),
                       static_cast<std::uint32_t>(decoded.size() / m_storedHeight));
    return ZorvImageSdk::Transform::makeSample(input->position(), input->rational(), std::move(description),
                                               std::move(block), output);
}

} // namespace QorLib::Sdk::ProResDecoder
