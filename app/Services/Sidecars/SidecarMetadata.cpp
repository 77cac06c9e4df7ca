// JSON form of a sidecar record; the URL is written as its file path.
#include "Services/Sidecars/SidecarMetadata.h"

#include "Support/JsonCoding.h"

namespace kb {

// The keys written here must match the ones fromJson asks for; renaming a required one on one side
// alone makes saved records unreadable.
nlohmann::json toJson(const SidecarMetadata& s) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "url", s.url.string());
    putJsonField(j, "type", s.type);
    putJsonField(j, "rawText", s.rawText);
    putJsonField(j, "candidates", s.candidates);
    putJsonField(j, "warnings", s.warnings);
    return j;
}

// One bad required field rejects the whole record, so the caller gets no half-filled one. Only
// rawText is read as optional.
std::optional<SidecarMetadata> SidecarMetadata::fromJson(const nlohmann::json& json) {
    SidecarMetadata s;
    std::string url;
    JsonRecordReader reader(json);
    reader.required("url", url)
        .required("type", s.type)
        .optional("rawText", s.rawText)
        .required("candidates", s.candidates)
        .required("warnings", s.warnings);
    if (!reader.ok())
        return std::nullopt;
    s.url = url;
    return s;
}

} // namespace kb
