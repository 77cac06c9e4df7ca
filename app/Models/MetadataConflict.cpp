// JSON form of a recorded disagreement.
#include "Models/MetadataConflict.h"

namespace kb {

// Converts a recorded disagreement between candidates to a JSON object and back. The winner is the
// one field read as optional, since a conflict may have none; a reader failure on the rest gives
// no record at all.
nlohmann::json toJson(const MetadataConflict& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "semanticType", c.semanticType);
    putJsonField(j, "selected", c.selected);
    putJsonField(j, "rejected", c.rejected);
    putJsonField(j, "warning", c.warning);
    putJsonField(j, "reason", c.reason);
    return j;
}

std::optional<MetadataConflict> MetadataConflict::fromJson(const nlohmann::json& json) {
    MetadataConflict c;
    JsonRecordReader r(json);
    r.required("semanticType", c.semanticType)
        .optional("selected", c.selected)
        .required("rejected", c.rejected)
        .required("warning", c.warning)
        .required("reason", c.reason);
    if (!r.ok())
        return std::nullopt;
    return c;
}

} // namespace kb
