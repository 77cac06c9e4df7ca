// Candidate construction with defaults and the candidate's JSON form.
#include "Models/MetadataCandidate.h"

namespace kb {

// Builds candidates from construction arguments and converts them to JSON and back. Defaults are
// applied in make() alone: missing normalised and raw texts come from the value, a missing
// priority from the source. Reading takes both texts and the priority as required fields, so
// stored values are not worked out anew.
MetadataCandidate MetadataCandidate::make(MetadataCandidateArgs args) {
    MetadataCandidate candidate;
    candidate.semanticType = args.semanticType;
    candidate.rawKey = std::move(args.rawKey);
    // This line and the next may copy args.value, so both must run before it is moved away below.
    // With the value "S-Log3" and neither text given, all three texts become "S-Log3".
    candidate.normalizedValue = args.normalizedValue ? std::move(*args.normalizedValue) : args.value;
    candidate.rawValue = args.rawValue ? std::move(*args.rawValue) : args.value;
    candidate.value = std::move(args.value);
    candidate.source = args.source;
    candidate.confidence = args.confidence;
    // Presence decides, not the number, so an explicit priority of 0 is kept.
    candidate.priority = args.priority ? *args.priority : MetadataSourcePriority::priority(args.source);
    candidate.warnings = std::move(args.warnings);
    candidate.rawPayloadReference = std::move(args.rawPayloadReference);
    return candidate;
}

nlohmann::json toJson(const MetadataCandidate& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "semanticType", c.semanticType);
    putJsonField(j, "rawKey", c.rawKey);
    putJsonField(j, "value", c.value);
    putJsonField(j, "normalizedValue", c.normalizedValue);
    putJsonField(j, "rawValue", c.rawValue);
    putJsonField(j, "source", c.source);
    putJsonField(j, "confidence", c.confidence);
    putJsonField(j, "priority", c.priority);
    putJsonField(j, "warnings", c.warnings);
    putJsonField(j, "rawPayloadReference", c.rawPayloadReference);
    return j;
}

std::optional<MetadataCandidate> MetadataCandidate::fromJson(const nlohmann::json& json) {
    MetadataCandidate c;
    JsonRecordReader r(json);
    r.required("semanticType", c.semanticType)
        .optional("rawKey", c.rawKey)
        .required("value", c.value)
        .required("normalizedValue", c.normalizedValue)
        .required("rawValue", c.rawValue)
        .required("source", c.source)
        .required("confidence", c.confidence)
        .required("priority", c.priority)
        .required("warnings", c.warnings)
        .optional("rawPayloadReference", c.rawPayloadReference);
    if (!r.ok())
        return std::nullopt;
    return c;
}

} // namespace kb
