// JSON form of the resolved camera record.
#include "Models/ResolvedCameraMetadata.h"

namespace kb {

nlohmann::json toJson(const ResolvedCameraMetadata& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "manufacturer", c.manufacturer);
    putJsonField(j, "model", c.model);
    putJsonField(j, "rejectedCandidates", c.rejectedCandidates);
    putJsonField(j, "warnings", c.warnings);
    return j;
}

std::optional<ResolvedCameraMetadata> ResolvedCameraMetadata::fromJson(const nlohmann::json& json) {
    ResolvedCameraMetadata c;
    JsonRecordReader r(json);
    r.optional("manufacturer", c.manufacturer)
        .optional("model", c.model)
        .required("rejectedCandidates", c.rejectedCandidates)
        .required("warnings", c.warnings);
    if (!r.ok())
        return std::nullopt;
    return c;
}

} // namespace kb
