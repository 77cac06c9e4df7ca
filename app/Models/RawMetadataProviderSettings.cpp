// JSON form of the RAW provider switches.
#include "Models/RawMetadataProviderSettings.h"

#include "Support/JsonCoding.h"

namespace kb {

std::optional<RawMetadataProviderSettings> RawMetadataProviderSettings::fromJson(const nlohmann::json& json) {
    RawMetadataProviderSettings out;
    JsonRecordReader reader(json);
    reader.required("disabledProviderIDs", out.disabledProviderIDs)
        .required("sdkSearchPaths", out.sdkSearchPaths);
    if (!reader.ok())
        return std::nullopt;
    return out;
}

nlohmann::json toJson(const RawMetadataProviderSettings& settings) {
    nlohmann::json json = nlohmann::json::object();
    putJsonField(json, "disabledProviderIDs", settings.disabledProviderIDs);
    putJsonField(json, "sdkSearchPaths", settings.sdkSearchPaths);
    return json;
}

} // namespace kb
