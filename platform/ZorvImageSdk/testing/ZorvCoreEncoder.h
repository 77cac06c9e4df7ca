// Fixture encoder of the stand-in's ZORVCORE frames (tests and fixture generators only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZorvImageSdk::Testing {

// `rgb` holds width x height interleaved 12-bit code values (red, green, blue per pixel). With
// `padTo` above the coded size, zero bytes follow the coded rows up to that size, as in clips of
// constant bytes per frame. Throws std::invalid_argument for a bad size or a value above 4095.
std::vector<uint8_t> encodeZorvCore(const std::vector<uint16_t>& rgb, uint32_t width, uint32_t height,
                                    std::size_t padTo = 0);

} // namespace ZorvImageSdk::Testing
