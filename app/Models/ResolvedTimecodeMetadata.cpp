// JSON form of the resolved timecode record.
#include "Models/ResolvedTimecodeMetadata.h"

namespace kb {

nlohmann::json toJson(const ResolvedTimecodeMetadata& t) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "selected", t.selected);
    putJsonField(j, "rejected", t.rejected);
    putJsonField(j, "warnings", t.warnings);
    return j;
}

std::optional<ResolvedTimecodeMetadata> ResolvedTimecodeMetadata::fromJson(const nlohmann::json& json) {
    ResolvedTimecodeMetadata t;
    JsonRecordReader r(json);
    r.optional("selected", t.selected).required("rejected", t.rejected).required("warnings", t.warnings);
    if (!r.ok())
        return std::nullopt;
    return t;
}

} // namespace kb
