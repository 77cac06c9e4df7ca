// Production preset record and its JSON form.
#include "Models/ProductionPreset.h"

#include "Support/JsonCoding.h"

namespace kb {

bool ProductionPreset::hasRules() const {
    return !expectedCameraManufacturers.empty() || !expectedCameraModels.empty() ||
           !expectedCodecOrRawFormats.empty() || !expectedGammas.empty() || !expectedGamuts.empty() ||
           requiresTimecode || requiredAudioChannels.has_value() || !allowedEncoderSoftware.empty();
}

nlohmann::json toJson(const ProductionPreset& preset) {
    nlohmann::json json = nlohmann::json::object();
    putJsonField(json, "id", preset.id);
    putJsonField(json, "isEnabled", preset.isEnabled);
    putJsonField(json, "name", preset.name);
    putJsonField(json, "expectedCameraManufacturers", preset.expectedCameraManufacturers);
    putJsonField(json, "expectedCameraModels", preset.expectedCameraModels);
    putJsonField(json, "expectedCodecOrRawFormats", preset.expectedCodecOrRawFormats);
    putJsonField(json, "expectedGammas", preset.expectedGammas);
    putJsonField(json, "expectedGamuts", preset.expectedGamuts);
    putJsonField(json, "requiresTimecode", preset.requiresTimecode);
    putJsonField(json, "requiredAudioChannels", preset.requiredAudioChannels);
    putJsonField(json, "allowedEncoderSoftware", preset.allowedEncoderSoftware);
    return json;
}

namespace {

// A key with a default: missing or null keeps the default, a wrong kind fails.
template <class T> bool readWithDefault(const nlohmann::json& json, const char* key, T& out) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return true;
    return decodeJsonValue(*it, out);
}

} // namespace

std::optional<ProductionPreset> ProductionPreset::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    ProductionPreset p;
    std::optional<std::int64_t> audio;
    JsonRecordReader reader(json);
    reader.optional("requiredAudioChannels", audio);
    const bool ok = reader.ok() && readWithDefault(json, "id", p.id) &&
                    readWithDefault(json, "isEnabled", p.isEnabled) &&
                    readWithDefault(json, "name", p.name) &&
                    readWithDefault(json, "expectedCameraManufacturers", p.expectedCameraManufacturers) &&
                    readWithDefault(json, "expectedCameraModels", p.expectedCameraModels) &&
                    readWithDefault(json, "expectedCodecOrRawFormats", p.expectedCodecOrRawFormats) &&
                    readWithDefault(json, "expectedGammas", p.expectedGammas) &&
                    readWithDefault(json, "expectedGamuts", p.expectedGamuts) &&
                    readWithDefault(json, "requiresTimecode", p.requiresTimecode) &&
                    readWithDefault(json, "allowedEncoderSoftware", p.allowedEncoderSoftware);
    if (!ok)
        return std::nullopt;
    p.requiredAudioChannels = audio;
    return p;
}

std::optional<std::vector<ProductionPreset>> decodeProductionPresets(const nlohmann::json& json) {
    std::vector<ProductionPreset> presets;
    if (!decodeJsonValue(json, presets))
        return std::nullopt;
    return presets;
}

std::optional<std::vector<ProductionPreset>> decodeProductionPresetsLeniently(const nlohmann::json& json) {
    if (!json.is_array())
        return std::nullopt;
    std::vector<ProductionPreset> presets;
    for (const auto& element : json)
        if (auto preset = ProductionPreset::fromJson(element))
            presets.push_back(std::move(*preset));
    return presets;
}

nlohmann::json encodeProductionPresets(const std::vector<ProductionPreset>& presets) {
    return encodeJsonValue(presets);
}

} // namespace kb
