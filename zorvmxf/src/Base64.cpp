// Base64 for the library's payloads and for QorLib: standard alphabet, "=" padding, no line breaks.
#include "LibraryFrame.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

namespace {

// libb64 breaks lines every 72 characters and ends its output with a line feed. Encoding 48-byte chunks
// with a fresh state each stays below the line length, so only the final line feed needs dropping; the
// chunks are whole 3-byte groups, so the result equals one unbroken encoding.
constexpr int kEncodeChunk = 48;
// Decoding goes through a local buffer because libb64 stores a partial byte one place past the bytes it
// reports, which a caller's exactly sized buffer has no room for.
constexpr int kDecodeChunk = 4096;

} // namespace

extern "C" {

int32_t zorvmxf_encode_base64(const unsigned char* bytes, int count, char* out, int* out_count) {
    if (bytes == nullptr || out == nullptr || out_count == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_encode_base64");
        return ZORVMXF_ERR_PARAM;
    }
    int written = 0;
    char chunk[kEncodeChunk / 3 * 4 + 8];
    for (int at = 0; at < count; at += kEncodeChunk) {
        const int n = std::min(kEncodeChunk, count - at);
        base64_encodestate state;
        base64_init_encodestate(&state);
        int produced = base64_encode_block(reinterpret_cast<const char*>(bytes + at), n, chunk, &state);
        produced += base64_encode_blockend(chunk + produced, &state);
        for (int i = 0; i < produced; ++i) {
            if (chunk[i] != '\n' && chunk[i] != '\r')
                out[written++] = chunk[i];
        }
    }
    *out_count = written;
    return ZORVMXF_OK;
}

int32_t zorvmxf_decode_base64(const unsigned char* text, int count, void* out, int* out_count) {
    if (text == nullptr || out == nullptr || out_count == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_decode_base64");
        return ZORVMXF_ERR_PARAM;
    }
    auto* dst = static_cast<unsigned char*>(out);
    int written = 0;
    base64_decodestate state;
    base64_init_decodestate(&state);
    char chunk[kDecodeChunk / 4 * 3 + 8];
    for (int at = 0; at < count; at += kDecodeChunk) {
        const int n = std::min(kDecodeChunk, count - at);
        const int produced = base64_decode_block(reinterpret_cast<const char*>(text + at), n, chunk, &state);
        std::memcpy(dst + written, chunk, static_cast<size_t>(produced));
        written += produced;
    }
    *out_count = written;
    return ZORVMXF_OK;
}

} // extern "C"
