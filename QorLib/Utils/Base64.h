// Base64 text of the metadata model's byte data (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include "Span.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QorLib {

std::string encodeBase64(span<const std::uint8_t> bytes);
// Characters outside the alphabet are skipped; a length that is not a multiple of 4 raises
// INVALID_FORMAT "Base64: Input data size is not a multiple of 4.".
std::vector<std::uint8_t> decodeBase64(const std::string& text);

} // namespace QorLib
