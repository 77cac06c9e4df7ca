// JSON form of the tool-output bundle.
#include "Models/RawMetadataBundle.h"

namespace kb {

nlohmann::json toJson(const RawMetadataBundle& b) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "avFoundation", b.avFoundation);
    putJsonField(j, "ffprobeJSON", b.ffprobeJSON);
    putJsonField(j, "mediaInfoJSON", b.mediaInfoJSON);
    putJsonField(j, "exifToolJSON", b.exifToolJSON);
    putJsonField(j, "rawSDK", b.rawSDK);
    putJsonField(j, "sidecars", b.sidecars);
    return j;
}

std::optional<RawMetadataBundle> RawMetadataBundle::fromJson(const nlohmann::json& json) {
    RawMetadataBundle b;
    JsonRecordReader r(json);
    r.required("avFoundation", b.avFoundation)
        .optional("ffprobeJSON", b.ffprobeJSON)
        .optional("mediaInfoJSON", b.mediaInfoJSON)
        .optional("exifToolJSON", b.exifToolJSON)
        .required("rawSDK", b.rawSDK)
        .required("sidecars", b.sidecars);
    if (!r.ok())
        return std::nullopt;
    return b;
}

} // namespace kb
