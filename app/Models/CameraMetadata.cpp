// The camera record's display name and JSON form.
#include "Models/CameraMetadata.h"

namespace kb {

std::string CameraMetadata::displayName() const {
    const std::optional<std::string>& second = deviceModelName ? deviceModelName : model;
    std::string text;
    for (const auto* part : {&manufacturer, &second}) {
        if (!*part || (*part)->empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += **part;
    }
    return text;
}

nlohmann::json toJson(const CameraMetadata& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "manufacturer", c.manufacturer);
    putJsonField(j, "model", c.model);
    putJsonField(j, "deviceModelName", c.deviceModelName);
    putJsonField(j, "serialNumber", c.serialNumber);
    putJsonField(j, "recorderModel", c.recorderModel);
    return j;
}

std::optional<CameraMetadata> CameraMetadata::fromJson(const nlohmann::json& json) {
    CameraMetadata c;
    JsonRecordReader r(json);
    r.optional("manufacturer", c.manufacturer)
        .optional("model", c.model)
        .optional("deviceModelName", c.deviceModelName)
        .optional("serialNumber", c.serialNumber)
        .optional("recorderModel", c.recorderModel);
    if (!r.ok())
        return std::nullopt;
    return c;
}

} // namespace kb
