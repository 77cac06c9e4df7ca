// The published .cube text format for 3D LUTs: parsed into floats, written from 16-bit LUT data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ZorvImageSdk/Result.h"

namespace ZorvImageSdk::Look::detail {

struct CubeLut {
    std::string title;
    uint32_t size = 0;
    // size^3 RGB triples, red changing fastest, as the lines stand in the file; 0..1 clamped and
    // scaled to 0..scaling.
    std::vector<uint16_t> values;
};

// Accepts TITLE, LUT_3D_SIZE (2..256), DOMAIN_MIN 0 0 0 and DOMAIN_MAX 1 1 1, comments and blank
// lines, LF or CRLF. Refuses 1D LUTs, other domains, unknown keywords, lines that are not three
// finite numbers, and a data line count other than size^3 (every count is checked before use).
Result parseCube(const char* data, std::size_t size, uint32_t scaling, CubeLut& out);

// One line per entry with six decimals; values are data / scaling. A title is written only when
// not empty, with quotes and line breaks turned into spaces so it stays one keyword line.
std::string writeCube(std::string_view title, uint32_t meshPoints, const uint16_t* data, uint32_t scaling);

} // namespace ZorvImageSdk::Look::detail
