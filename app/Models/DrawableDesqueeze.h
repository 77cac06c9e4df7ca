// The desqueeze factor a still is drawn with.
#pragma once

#include <optional>

namespace kb {

// The factor to draw a still with: none outside 0.1 to 10 (a damaged file's value) and for 1.
std::optional<double> drawableDesqueeze(const std::optional<double>& factor);

} // namespace kb
