// Fixture encoder for the HDE stand-in: turns a 16-bit raw picture into our HDE bitstream.
#pragma once

#include <cstdint>
#include <vector>

namespace CodexHde::Testing {

// `picture` holds width × height samples, row after row, each within the coding's bit depth
// (12 bits for native types 0 and 1, 13 bits for 2). Throws std::invalid_argument otherwise.
std::vector<unsigned char> encodeHde(const std::vector<std::uint16_t>& picture, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t nativeType,
                                     std::uint32_t rowsPerBand = 16);

} // namespace CodexHde::Testing
