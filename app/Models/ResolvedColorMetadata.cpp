// JSON form of the resolved colour record.
#include "Models/ResolvedColorMetadata.h"

namespace kb {

nlohmann::json toJson(const ResolvedColorMetadata& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "selectedGamma", c.selectedGamma);
    putJsonField(j, "selectedGamut", c.selectedGamut);
    putJsonField(j, "selectedColorSpace", c.selectedColorSpace);
    putJsonField(j, "selectedTransferFunction", c.selectedTransferFunction);
    putJsonField(j, "selectedPrimaries", c.selectedPrimaries);
    putJsonField(j, "selectedMatrix", c.selectedMatrix);
    putJsonField(j, "containerGamma", c.containerGamma);
    putJsonField(j, "containerGamut", c.containerGamut);
    putJsonField(j, "containerPrimaries", c.containerPrimaries);
    putJsonField(j, "containerTransferFunction", c.containerTransferFunction);
    putJsonField(j, "captureGamma", c.captureGamma);
    putJsonField(j, "captureGamut", c.captureGamut);
    putJsonField(j, "decodeGamma", c.decodeGamma);
    putJsonField(j, "decodeGamut", c.decodeGamut);
    putJsonField(j, "monitoringLook", c.monitoringLook);
    putJsonField(j, "candidates", c.candidates);
    putJsonField(j, "conflicts", c.conflicts);
    putJsonField(j, "confidence", c.confidence);
    return j;
}

std::optional<ResolvedColorMetadata> ResolvedColorMetadata::fromJson(const nlohmann::json& json) {
    ResolvedColorMetadata c;
    JsonRecordReader r(json);
    r.optional("selectedGamma", c.selectedGamma)
        .optional("selectedGamut", c.selectedGamut)
        .optional("selectedColorSpace", c.selectedColorSpace)
        .optional("selectedTransferFunction", c.selectedTransferFunction)
        .optional("selectedPrimaries", c.selectedPrimaries)
        .optional("selectedMatrix", c.selectedMatrix)
        .optional("containerGamma", c.containerGamma)
        .optional("containerGamut", c.containerGamut)
        .optional("containerPrimaries", c.containerPrimaries)
        .optional("containerTransferFunction", c.containerTransferFunction)
        .optional("captureGamma", c.captureGamma)
        .optional("captureGamut", c.captureGamut)
        .optional("decodeGamma", c.decodeGamma)
        .optional("decodeGamut", c.decodeGamut)
        .optional("monitoringLook", c.monitoringLook)
        .required("candidates", c.candidates)
        .required("conflicts", c.conflicts)
        .required("confidence", c.confidence);
    if (!r.ok())
        return std::nullopt;
    return c;
}

} // namespace kb
