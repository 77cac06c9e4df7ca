// JSON form of a RAW SDK pane row.
#include "Models/SDKProviderDiagnostics.h"

namespace kb {

std::optional<SDKProviderDiagnostics> SDKProviderDiagnostics::fromJson(const nlohmann::json& json) {
    SDKProviderDiagnostics out;
    JsonRecordReader reader(json);
    reader.required("providerID", out.providerID)
        .required("displayName", out.displayName)
        .optional("version", out.version)
        .required("status", out.status)
        .required("supportedExtensions", out.supportedExtensions)
        .optional("lastError", out.lastError);
    if (!reader.ok())
        return std::nullopt;
    return out;
}

nlohmann::json toJson(const SDKProviderDiagnostics& diagnostics) {
    nlohmann::json json = nlohmann::json::object();
    putJsonField(json, "providerID", diagnostics.providerID);
    putJsonField(json, "displayName", diagnostics.displayName);
    putJsonField(json, "version", diagnostics.version);
    putJsonField(json, "status", diagnostics.status);
    putJsonField(json, "supportedExtensions", diagnostics.supportedExtensions);
    putJsonField(json, "lastError", diagnostics.lastError);
    return json;
}

} // namespace kb
