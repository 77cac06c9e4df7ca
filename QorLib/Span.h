// Non-owning view of contiguous elements used in library signatures.
#pragma once

#include <cstdint>
#include <span>

namespace QorLib {

template <typename T> using span = std::span<T>;

using ByteSpan = std::span<const std::uint8_t>;

} // namespace QorLib
