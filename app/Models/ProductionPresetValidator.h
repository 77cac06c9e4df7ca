// Checks a clip against a production preset and turns every unmet expectation into a clip
// warning.
#pragma once

#include "Models/ClipModels.h"
#include "Models/ProductionPreset.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

class ProductionPresetValidator {
public:
    // Every warning of the validator starts with this text, and no other warning may.
    static constexpr std::string_view warningPrefix = "Production preset";

    // The warnings in check order; none for a disabled preset or one without rules.
    std::vector<std::string> validate(const ClipMetadata& clip, const ProductionPreset& preset) const;
    // A copy of the clip whose earlier preset warnings are replaced by this preset's.
    ClipMetadata applying(const ProductionPreset& preset, const ClipMetadata& clip) const;

    // Lower-cased, letters and digits only ("S-Log3" -> "slog3").
    static std::string normalize(std::string_view text);
    // Equal, or either contains the other, after normalising; an empty text is never a
    // substring.
    static bool matchesAny(std::string_view value, const std::vector<std::string>& entries);
    // The first known encoder or finishing application (in the known list's order) named as a
    // whole word in the software fields of the clip's tool outputs; key names, container and
    // codec descriptions are not searched.
    static std::optional<std::string> encoderSoftwareText(const ClipMetadata& clip);
};

} // namespace kb
