// HDE decoding on the simulated GPU: parameters in a GPU buffer, the decode as the queue's work.
#include "CodexHde/HdeDecoderMetal.h"

#include "HdeContext.h"
#include "HdeErrorState.h"
#include "HdeFormat.h"

#include <cstring>
#include <memory>

namespace MTL = ZorvImageSdk::MTL;
using CodexHde::ErrorState::fail;
using CodexHde::ErrorState::ok;

namespace {

// What the GPU reads to decode one frame; the context itself stays on the host.
struct Parameters {
    char magic[4];
    std::uint32_t outputType;
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t streamSize;
    std::uint64_t inputOffset;
};

constexpr char parametersMagic[4] = {'H', 'D', 'E', 'P'};

// Holds one reference to a buffer for as long as the encoded work may run.
struct Retained {
    explicit Retained(MTL::Buffer* buffer) : buffer(buffer) { buffer->retain(); }
    ~Retained() { buffer->release(); }
    Retained(const Retained&) = delete;
    Retained& operator=(const Retained&) = delete;
    MTL::Buffer* buffer;
};

// The "kernel": decodes the whole frame in one job from what the parameter buffer says.
bool decodeOnDevice(const Retained& parameters, const Retained& input, void* output) {
    Parameters p{};
    std::memcpy(&p, parameters.buffer->contents(), sizeof p);
    const auto* stream = static_cast<const unsigned char*>(input.buffer->contents()) + p.inputOffset;
    codex_hde_decode_ctx* ctx = nullptr;
    if (codex_hde_decode_ctx_new(&ctx, stream, p.streamSize, p.outputType, 1) != CODEX_HDE_OK) {
        return false;
    }
    const int error = codex_hde_decode_do(ctx, output, std::size_t(p.width) * p.height * 2, 0);
    codex_hde_decode_destroy(ctx);
    return error == CODEX_HDE_OK;
}

} // namespace

size_t codex_hde_decode_metal_sizeof_parameter_buffer(const codex_hde_decode_ctx* ctx) {
    return ctx ? sizeof(Parameters) : 0;
}

int codex_hde_decode_metal_do(const codex_hde_decode_ctx* ctx, MTL::CommandQueue* queue,
                              MTL::Buffer* parameters, MTL::Buffer* input, size_t input_offset, void* output,
                              uint64_t flags) {
    if (ctx == nullptr || queue == nullptr || parameters == nullptr || input == nullptr ||
        output == nullptr || flags != 0) {
        return fail(CODEX_HDE_ERR_ARGUMENT);
    }
    if (parameters->length() < sizeof(Parameters)) {
        return fail(CODEX_HDE_ERR_ARGUMENT, parameters->length());
    }
    // The GPU must decode the very bytes whose header and band table the context has checked.
    const auto* contents = static_cast<const unsigned char*>(input->contents());
    if (input_offset > input->length() || ctx->size > input->length() - input_offset ||
        contents + input_offset != ctx->data) {
        return fail(CODEX_HDE_ERR_ARGUMENT, input_offset);
    }

    Parameters p{};
    std::memcpy(p.magic, parametersMagic, sizeof p.magic);
    p.outputType = CodexHde::Format::outputTypeBase + ctx->nativeType;
    p.width = ctx->width;
    p.height = ctx->height;
    p.streamSize = ctx->size;
    p.inputOffset = input_offset;
    std::memcpy(parameters->contents(), &p, sizeof p);
    if (parameters->storageMode() == MTL::StorageMode::Managed) {
        parameters->didModifyRange({0, sizeof p});
    }

    MTL::CommandBuffer* commands = queue->commandBuffer();
    if (commands == nullptr) {
        return fail(CODEX_HDE_ERR_OUT_OF_MEMORY);
    }
    auto keptParameters = std::make_shared<Retained>(parameters);
    auto keptInput = std::make_shared<Retained>(input);
    commands->encodeWork(
        [keptParameters, keptInput, output] { return decodeOnDevice(*keptParameters, *keptInput, output); });
    commands->commit();
    commands->release();
    return ok();
}
