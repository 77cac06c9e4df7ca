// JSON form of the lens record.
#include "Models/LensMetadata.h"

namespace kb {

// Converts the two lens texts to a JSON object and back. Both are read as optional, and a reader
// failure gives no record instead of a half-filled one.
nlohmann::json toJson(const LensMetadata& l) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "model", l.model);
    putJsonField(j, "aperture", l.aperture);
    return j;
}

std::optional<LensMetadata> LensMetadata::fromJson(const nlohmann::json& json) {
    LensMetadata l;
    JsonRecordReader r(json);
    r.optional("model", l.model).optional("aperture", l.aperture);
    if (!r.ok())
        return std::nullopt;
    return l;
}

} // namespace kb
