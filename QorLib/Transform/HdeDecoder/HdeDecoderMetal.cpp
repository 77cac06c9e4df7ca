// HDE decoding on the (simulated) Metal GPU: parameter buffer, encoded decode, signalling future.
#include "Transform/HdeDecoder/HdeDecoderMetal.h"

#include "Transform/HdeDecoder/HdeDecoderTransform.h"
#include "Transform/HdeDecoder/HdeMetalFuture.h"

#include <CodexHde/HdeDecoderMetal.h>
#include <ZorvImageSdk/Device.h>
#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Platform.h>

#include <cstdio>
#include <exception>
#include <string>

namespace QorLib::Sdk::HdeDecoder {

using ZorvImageSdk::Result;
using ZorvImageSdk::SharedPtr;
namespace Meta = ZorvImageSdk::Metadata;
namespace MTL = ZorvImageSdk::MTL;
namespace Platform = ZorvImageSdk::Platform;
namespace Properties = ZorvImageSdk::Metadata::Structural::Properties;

namespace {

// Queues the decode of one compressed host frame per push on a Metal queue and returns before the
// GPU has finished. The push first checks the input and the queue, then opens a decoder context on
// the frame, gets a parameter buffer from the instance's cache and allocates an output block of
// the checked size. A future takes hold of the blocks and the parameter buffer before the decode
// is queued, and its command buffer is committed behind that decode. The returned sample carries
// the future, through which later GPU failures show.
struct ContextDeleter {
    void operator()(codex_hde_decode_ctx* context) const { codex_hde_decode_destroy(context); }
};

// Sixteen hex digits are the most a 64-bit value needs, so 17 characters hold the longest text and
// its terminator; 255 becomes "ff", without prefix or padding.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

HdeDecoderMetal::HdeDecoderMetal(const Meta::IMetaElement& description)
    : m_cache(std::make_shared<ParameterBufferCache>()) {
    const auto coding = Meta::property_get<std::string>(description, Properties::pictureEssenceCoding());
    // The coding text becomes a native index first, for example 2 for 13-bit, and then the
    // library's matching 16-bit output type. A coding that is not HDE throws here, so no instance
    // exists without a valid type.
    m_outputImageType = codex_hde_native_image_type_to_16bit(nativeImageIndex(coding));
    // The stored size is what the next transform reads; a frame coded at another size is refused.
    m_storedWidth = Meta::property_get<std::uint64_t>(description, Properties::storedWidth());
    m_storedHeight = Meta::property_get<std::uint64_t>(description, Properties::storedHeight());
}

HdeDecoderMetal::~HdeDecoderMetal() = default;

// Equal to the processing platform, as the abstraction demands when it creates an instance.
IntraTransformInstance::UUID HdeDecoderMetal::outputPlatformId() const {
    return Platform::Metal::platformId();
}

IntraTransformInstance::UUID HdeDecoderMetal::processingPlatformId() const {
    return Platform::Metal::platformId();
}

// The second allocator is left unnamed because the decode needs no further block from it. The
// sample is handed to output in the last step, so the earlier error returns leave output
// untouched.
Result HdeDecoderMetal::push(SharedPtr<ZorvImageSdk::Transform::IAsyncSample> input,
                             const SharedPtr<Platform::ICommandQueueProvider>& queue,
                             const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                             const SharedPtr<Platform::IMemoryAllocator>&,
                             SharedPtr<ZorvImageSdk::Transform::IAsyncSample>& output) try {
    if (!input || !input->memoryBlock() || !outputAllocator)
        return Result(Result::InvalidArgument, "HdeDecoderMetal: missing input or allocator");
    const SharedPtr<Platform::IMemoryBlock> compressed = input->memoryBlock();
    // The context below parses the frame through its host pointer, so a block on another platform
    // is refused before data() is used.
    if (compressed->platformId() != Platform::Cpu::platformId())
        return Result(Result::MissingMetadata, "HDE incoming must be on host memory");
    const auto metalQueue = ZorvImageSdk::safeCast<Platform::IMetalCommandQueueProvider>(queue);
    if (!metalQueue || !metalQueue->commandQueue() || !metalQueue->device())
        return Result(Result::MissingMetadata, "HdeDecoderMetal: queueProvider must be of Metal type");
    // The GPU reads the frame through the Metal buffer that backs the host block; a plain host block
    // has none, and its host pointer must never be taken for one.
    auto* inputBuffer = static_cast<MTL::Buffer*>(compressed->platformData(Platform::Metal::platformId()));
    if (!inputBuffer)
        return Result(Result::MissingMetadata, "HDE incoming must be in host memory the GPU can read");

    codex_hde_decode_ctx* made = nullptr;
    // The job count is 1 because the frame is not split over host threads here, unlike in the CPU
    // decoder, which asks for two jobs per thread.
    if (const int error =
            codex_hde_decode_ctx_new(&made, compressed->data(), compressed->size(), m_outputImageType, 1);
        error != CODEX_HDE_OK)
        return Result(Result::GeneralError,
                      "HdeDecoderMetal: Error creating HDE context, code: " + std::to_string(error));
    // From here on the context is destroyed on each way out of the push, error returns and
    // exceptions included.
    const std::unique_ptr<codex_hde_decode_ctx, ContextDeleter> context(made);

    const std::size_t parameterSize = codex_hde_decode_metal_sizeof_parameter_buffer(context.get());
    if (parameterSize == 0)
        return Result(Result::GeneralError, "HdeDecoderMetal: Invalid parameter buffer size");
    // A buffer from an earlier frame is taken if the cache has one to give; otherwise a new one is
    // made and added to the cache. The future below shares ownership, which keeps the buffer alive
    // while the GPU may read it.
    std::shared_ptr<ParameterBuffer> parameters = m_cache->getBuffer();
    if (!parameters) {
        [[maybe_unused]] MTL::AutoreleasePool pool;
        MTL::Device* device = metalQueue->device();
        // With unified memory, CPU and GPU share one allocation. Other devices get managed
        // storage, where each side has its own copy and changes must be synchronised.
        MTL::Buffer* buffer =
            device->newBuffer(parameterSize, device->hasUnifiedMemory() ? MTL::ResourceStorageModeShared
                                                                        : MTL::ResourceStorageModeManaged);
        if (!buffer)
            return Result(Result::GeneralError, "HdeDecoderMetal: Couldn't create parameter buffer");
        parameters = m_cache->addNewBuffer(std::make_unique<MetalParameterBuffer>(buffer));
    }
    // A cached buffer was sized for an earlier frame. If that one needed 4096 bytes and this one
    // needs 8192, the push fails here instead of letting the decoder write past the end.
    if (parameters->size() != parameterSize)
        return Result(Result::GeneralError, "Changing parameterBufferSize?!");

    std::size_t outputSize = 0;
    // This runs before the allocation, so a frame whose coded size differs from the stored size
    // costs no output block.
    if (Result result = decodedOutputSize(context.get(), m_outputImageType, m_storedWidth, m_storedHeight,
                                          "HdeDecoderMetal: ", outputSize);
        !result)
        return result;

    SharedPtr<Platform::IMemoryBlock> block;
    if (Result result = outputAllocator->alloc(outputSize, block); !result)
        return result;

    // The future's command buffer exists before the decode is queued: once the GPU may write the
    // output block, something must hold the block until the GPU is done.
    auto* parameterBuffer = static_cast<MTL::Buffer*>(parameters->handle());
    // The parameter buffer's ownership moves into the future, which is why its raw handle was read
    // beforehand. The two blocks are copied instead, since both are still used below.
    auto future = SharedPtr<HdeMetalFuture>::adopt(new (std::nothrow) HdeMetalFuture(
        compressed, block, std::move(parameters), *metalQueue->commandQueue()));
    if (!future || !future->valid())
        return Result(Result::GeneralError, "HdeDecoderMetal: Couldn't create a command buffer");

    // Managed storage does not show CPU writes to the GPU by itself. The compressed bytes must be
    // marked as modified before the decode that reads them is queued.
    if (inputBuffer->storageMode() == MTL::StorageMode::Managed)
        inputBuffer->didModifyRange({0, compressed->size()});
    if (const int error = codex_hde_decode_metal_do(context.get(), metalQueue->commandQueue(),
                                                    parameterBuffer, inputBuffer, 0, block->data(), 0);
        error != CODEX_HDE_OK)
        return Result(Result::GeneralError, "Metal HDE decoding failed: " + std::to_string(error) + " " +
                                                codex_hde_strerror(error) + " 0x" +
                                                hex(codex_hde_error_detail_code()));
    // This must follow the decode call: the queue runs in commit order, so completion of this
    // command buffer implies that the decode before it is done. Committed earlier, it could report
    // a finished frame too soon.
    future->commit();
    return ZorvImageSdk::Transform::makeAsyncSample(input->position(), input->rational(), input->metadata(),
                                                    std::move(block), std::move(future), output);
} catch (const std::exception& e) {
    return Result(Result::GeneralError, std::string("HdeDecoderMetal: ") + e.what());
}

} // namespace QorLib::Sdk::HdeDecoder
