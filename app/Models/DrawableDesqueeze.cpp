// The desqueeze factor a still is drawn with.
#include "Models/DrawableDesqueeze.h"

#include <cmath>

namespace kb {

std::optional<double> drawableDesqueeze(const std::optional<double>& factor) {
    if (!factor || !std::isfinite(*factor) || *factor < 0.1 || *factor > 10.0 ||
        std::abs(*factor - 1.0) <= 0.001)
        return std::nullopt;
    return *factor;
}

} // namespace kb
