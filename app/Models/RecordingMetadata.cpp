// JSON form of the recording record.
#include "Models/RecordingMetadata.h"

namespace kb {

nlohmann::json toJson(const RecordingMetadata& m) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "recordingMode", m.recordingMode);
    putJsonField(j, "captureFPS", m.captureFPS);
    putJsonField(j, "formatFPS", m.formatFPS);
    putJsonField(j, "videoFormat", m.videoFormat);
    putJsonField(j, "pictureProfile", m.pictureProfile);
    putJsonField(j, "iso", m.iso);
    putJsonField(j, "whiteBalance", m.whiteBalance);
    putJsonField(j, "tint", m.tint);
    putJsonField(j, "shutter", m.shutter);
    putJsonField(j, "ndFilter", m.ndFilter);
    putJsonField(j, "umid", m.umid);
    return j;
}

std::optional<RecordingMetadata> RecordingMetadata::fromJson(const nlohmann::json& json) {
    RecordingMetadata m;
    JsonRecordReader r(json);
    r.optional("recordingMode", m.recordingMode)
        .optional("captureFPS", m.captureFPS)
        .optional("formatFPS", m.formatFPS)
        .optional("videoFormat", m.videoFormat)
        .optional("pictureProfile", m.pictureProfile)
        .optional("iso", m.iso)
        .optional("whiteBalance", m.whiteBalance)
        .optional("tint", m.tint)
        .optional("shutter", m.shutter)
        .optional("ndFilter", m.ndFilter)
        .optional("umid", m.umid);
    if (!r.ok())
        return std::nullopt;
    return m;
}

} // namespace kb
