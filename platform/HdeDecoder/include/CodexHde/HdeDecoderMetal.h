// HDE decoder library stand-in, GPU entry points: decoding encoded on a command queue of the image SDK
// stand-in's simulated Metal platform.
#pragma once

#include "CodexHde/HdeDecoder.h"

#include <ZorvImageSdk/MetalShim.h>

#include <cstddef>

/* Bytes of the parameter buffer a GPU decode of this context needs; 0 for a null context. */
size_t codex_hde_decode_metal_sizeof_parameter_buffer(const codex_hde_decode_ctx* ctx);

/* Writes the decode parameters into `parameters` and commits a command buffer on `queue` that decodes
 * the stream at `input_offset` in `input` into `output` (width × height 16-bit words). The stream must
 * be the bytes the context was made from. Returns at once: the context may be destroyed then, while
 * the parameter and input buffers (retained by the command buffer) and the output memory (not
 * retained: the caller keeps it alive) stay in use until the command buffer has completed. A stream
 * that turns out corrupt while the GPU decodes fails that command buffer. `flags` is reserved: 0. */
int codex_hde_decode_metal_do(const codex_hde_decode_ctx* ctx, ZorvImageSdk::MTL::CommandQueue* queue,
                              ZorvImageSdk::MTL::Buffer* parameters, ZorvImageSdk::MTL::Buffer* input,
                              size_t input_offset, void* output, uint64_t flags);
