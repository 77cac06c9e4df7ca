// Texts and ranks of the confidence levels, and their mapping onto the colour description's levels.
#include "Models/MetadataConfidence.h"

#include "Models/ClipModels.h"

namespace kb {

// Translates a confidence level into a text, a number for comparing, or the colour description's
// own level. Each function names all five levels in a switch and returns its unknown result after
// it, so a value without a case counts as unknown. A new level therefore needs a case in all
// three.
std::string_view displayName(MetadataConfidence confidence) {
    switch (confidence) {
    case MetadataConfidence::exact:
        return "Exact";
    case MetadataConfidence::high:
        return "High";
    case MetadataConfidence::medium:
        return "Medium";
    case MetadataConfidence::low:
        return "Low";
    case MetadataConfidence::unknown:
        return "Unknown";
    }
    return "Unknown";
}

// The numbers run against the declaration order, where exact comes first, so compare ranks and not
// the enum values themselves.
int rank(MetadataConfidence confidence) {
    switch (confidence) {
    case MetadataConfidence::exact:
        return 4;
    case MetadataConfidence::high:
        return 3;
    case MetadataConfidence::medium:
        return 2;
    case MetadataConfidence::low:
        return 1;
    case MetadataConfidence::unknown:
        return 0;
    }
    return 0;
}

DetectionConfidence legacyDetectionConfidence(MetadataConfidence confidence) {
    switch (confidence) {
    case MetadataConfidence::exact:
    case MetadataConfidence::high:
        return DetectionConfidence::high;
    case MetadataConfidence::medium:
        return DetectionConfidence::medium;
    case MetadataConfidence::low:
        return DetectionConfidence::low;
    case MetadataConfidence::unknown:
        return DetectionConfidence::unknown;
    }
    return DetectionConfidence::unknown;
}

} // namespace kb
