// A production preset: what a production expects of its camera media.
#pragma once

#include "Support/Uuid.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kb {

struct ProductionPreset {
    static constexpr const char* defaultName = "Production preset";

    Uuid id = Uuid::random();
    bool isEnabled = false;
    std::string name = defaultName;
    std::vector<std::string> expectedCameraManufacturers;
    std::vector<std::string> expectedCameraModels;
    std::vector<std::string> expectedCodecOrRawFormats;
    std::vector<std::string> expectedGammas;
    std::vector<std::string> expectedGamuts;
    bool requiresTimecode = false;
    std::optional<std::int64_t> requiredAudioChannels;
    std::vector<std::string> allowedEncoderSoftware;

    // True when any expectation is set (an audio count of 0 counts as set).
    bool hasRules() const;

    // Every key may be missing or null and then takes its default (an id missing gives a
    // new one); a key of the wrong kind, or an id that is no UUID text, fails the preset.
    static std::optional<ProductionPreset> fromJson(const nlohmann::json& json);

    bool operator==(const ProductionPreset&) const = default;
};

nlohmann::json toJson(const ProductionPreset& preset);

// A JSON array of presets; fails as a whole when any element fails.
std::optional<std::vector<ProductionPreset>> decodeProductionPresets(const nlohmann::json& json);
// The stored list, element by element: an element that does not decode is left out rather
// than losing every other preset with it. None when the document is no array.
std::optional<std::vector<ProductionPreset>> decodeProductionPresetsLeniently(const nlohmann::json& json);
nlohmann::json encodeProductionPresets(const std::vector<ProductionPreset>& presets);

} // namespace kb
