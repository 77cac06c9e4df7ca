// The still options of one generation: how many stills, how far from the clip's ends, and the
// scan depth that sets how many generations run at once.
#pragma once

#include "Models/ScanDepth.h"

#include <cstdint>

namespace kb {

struct ThumbnailGenerationOptions {
    std::int64_t stillsPerClip = 3;
    double outerStillOffsetSeconds = 0.0;
    // Not part of the stills cache key: only the batch size of the background queue.
    ScanDepth scanDepth = ScanDepth::balanced;

    friend bool operator==(const ThumbnailGenerationOptions&, const ThumbnailGenerationOptions&) = default;
};

} // namespace kb
