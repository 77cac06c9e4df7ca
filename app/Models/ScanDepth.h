// How thoroughly a scan gathers metadata.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kb {

enum class ScanDepth { fast, balanced, deep };

inline constexpr std::array<ScanDepth, 3> allScanDepths{ScanDepth::fast, ScanDepth::balanced,
                                                        ScanDepth::deep};

// The stored text value, also the depth's identifier.
std::string_view rawValue(ScanDepth depth);
std::string_view title(ScanDepth depth);
std::string_view detail(ScanDepth depth);
// Exact, case-sensitive match of a raw value; anything else gives none.
std::optional<ScanDepth> scanDepthFromRaw(std::string_view text);

} // namespace kb

template <> struct std::hash<kb::ScanDepth> {
    size_t operator()(kb::ScanDepth depth) const noexcept {
        return std::hash<std::string_view>{}(kb::rawValue(depth));
    }
};
