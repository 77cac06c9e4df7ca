// The contract between the stand-in's static part and its run-time decoder library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace R3DSDK {

inline constexpr const char* kDecoderLibraryName = "REDR3D.so";
inline constexpr const char* kDecodeSymbol = "r3dstandin_decode_bgra8";
inline constexpr const char* kVersionSymbol = "r3dstandin_version";

// Fills width x height BGRA pixels (rows top first) for one frame; 0 on success.
using R3DStandinDecodeFn = int (*)(std::uint8_t* buffer, std::uint64_t width, std::uint64_t height,
                                   std::uint64_t frame);
using R3DStandinVersionFn = const char* (*)();

// The synthesised picture: the same function the decoder library uses, so tests can
// compute the expected pixels. Blue follows x, green follows y, red the frame index.
inline void standinPixel(std::uint64_t x, std::uint64_t y, std::uint64_t frame, std::uint8_t* bgra) {
    bgra[0] = static_cast<std::uint8_t>((x * 4 + frame) & 0xFF);
    bgra[1] = static_cast<std::uint8_t>((y * 4 + frame * 3) & 0xFF);
    bgra[2] = static_cast<std::uint8_t>((frame * 16) & 0xFF);
    bgra[3] = 0xFF;
}

} // namespace R3DSDK
