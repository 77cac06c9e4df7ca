// JSON form of a timecode reading.
#include "Models/ClipTimecode.h"

namespace kb {

// Converts a timecode reading to a JSON object and back under the same six keys, so a key renamed
// in one function must be renamed in the other. Reading fills a fresh record through one reader
// and hands it out only when that reader reports success.
nlohmann::json toJson(const ClipTimecode& t) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "startTimecode", t.startTimecode);
    putJsonField(j, "fps", t.fps);
    putJsonField(j, "isDropFrame", t.isDropFrame);
    putJsonField(j, "source", t.source);
    putJsonField(j, "rawFields", t.rawFields);
    putJsonField(j, "confidence", t.confidence);
    return j;
}

std::optional<ClipTimecode> ClipTimecode::fromJson(const nlohmann::json& json) {
    ClipTimecode t;
    JsonRecordReader r(json);
    r.optional("startTimecode", t.startTimecode)
        .optional("fps", t.fps)
        .optional("isDropFrame", t.isDropFrame)
        .required("source", t.source)
        .required("rawFields", t.rawFields)
        .required("confidence", t.confidence);
    if (!r.ok())
        return std::nullopt;
    return t;
}

} // namespace kb
