// A decoding context: the checked header and band table of one stream, shared by the CPU and GPU entry
// points.
#pragma once

#include "CodexHde/HdeDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct codex_hde_decode_ctx {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::uint32_t nativeType = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowsPerBand = 0;
    std::uint32_t jobs = 1;
    std::vector<std::size_t> bandStart; // byte offsets into data; one more entry than bands
};
