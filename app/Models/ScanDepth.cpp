// Scan depth texts.
#include "Models/ScanDepth.h"

namespace kb {

namespace {

struct DepthRow {
    ScanDepth depth;
    std::string_view raw;
    std::string_view title;
    std::string_view detail;
};

constexpr std::array<DepthRow, 3> rows{{
    {ScanDepth::fast, "fast", "Fast",
     "Prioritizes fast technical metadata and skips deeper camera probes where possible."},
    {ScanDepth::balanced, "balanced", "Balanced",
     "Keeps Kestrelbay's default metadata quality with conservative tool heuristics."},
    {ScanDepth::deep, "deep", "Deep", "Runs broader tool passes for maximum metadata coverage."},
}};

const DepthRow& row(ScanDepth depth) {
    return rows[static_cast<size_t>(depth)];
}

} // namespace

std::string_view rawValue(ScanDepth depth) {
    return row(depth).raw;
}
std::string_view title(ScanDepth depth) {
    return row(depth).title;
}
std::string_view detail(ScanDepth depth) {
    return row(depth).detail;
}

std::optional<ScanDepth> scanDepthFromRaw(std::string_view text) {
    for (const DepthRow& r : rows)
        if (r.raw == text)
            return r.depth;
    return std::nullopt;
}

} // namespace kb
