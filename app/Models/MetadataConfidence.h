// How sure the producer of a metadata value is: the levels, their texts and ranks.
#pragma once

#include "Support/JsonCoding.h"

#include <string_view>

namespace kb {

// Defined with the clip colour description (Models/ClipModels.h).
enum class DetectionConfidence;

// How sure the producer of a value is. Raw value = case name (lower case).
enum class MetadataConfidence { exact, high, medium, low, unknown };

std::string_view displayName(MetadataConfidence confidence);
// 4 for exact down to 0 for unknown; the stand-in for an order on confidences.
int rank(MetadataConfidence confidence);
// The colour description's confidence; exact has no case of its own there and maps to high.
DetectionConfidence legacyDetectionConfidence(MetadataConfidence confidence);

template <> struct EnumTable<MetadataConfidence> {
    using E = MetadataConfidence;
    static constexpr std::array<EnumEntry<E>, 5> entries{{
        {E::exact, "exact"},
        {E::high, "high"},
        {E::medium, "medium"},
        {E::low, "low"},
        {E::unknown, "unknown"},
    }};
};

} // namespace kb
