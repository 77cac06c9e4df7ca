// JSON form of the RAW summary.
#include "Models/RawClipMetadata.h"

namespace kb {

nlohmann::json toJson(const RawClipMetadata& m) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "format", m.format);
    putJsonField(j, "colorScience", m.colorScience);
    putJsonField(j, "embeddedLUT", m.embeddedLUT);
    return j;
}

std::optional<RawClipMetadata> RawClipMetadata::fromJson(const nlohmann::json& json) {
    RawClipMetadata m;
    JsonRecordReader r(json);
    r.optional("format", m.format)
        .optional("colorScience", m.colorScience)
        .optional("embeddedLUT", m.embeddedLUT);
    if (!r.ok())
        return std::nullopt;
    return m;
}

} // namespace kb
