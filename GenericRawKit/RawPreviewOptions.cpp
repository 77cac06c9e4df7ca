// Text values and JSON form of the still request.
#include "GenericRawKit/RawPreviewOptions.h"

#include "GenericRawKit/RawRecordJson.h"

namespace kb {

using namespace recordjson;

std::string_view toText(RawPreviewOutputColorSpace v) {
    return v == RawPreviewOutputColorSpace::sRGB ? "sRGB" : "Rec709";
}

std::optional<RawPreviewOutputColorSpace> rawPreviewOutputColorSpaceFromText(std::string_view text) {
    if (text == "sRGB")
        return RawPreviewOutputColorSpace::sRGB;
    if (text == "Rec709")
        return RawPreviewOutputColorSpace::rec709;
    return std::nullopt;
}

nlohmann::json RawPreviewOptions::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    putOptional(j, "targetTime", targetTime);
    putOptional(j, "targetFrame", targetFrame);
    j["maxWidth"] = maxWidth;
    j["maxHeight"] = maxHeight;
    j["colorManaged"] = colorManaged;
    j["applyCameraMetadata"] = applyCameraMetadata;
    j["applySidecarOverrides"] = applySidecarOverrides;
    j["outputColorSpace"] = std::string(toText(outputColorSpace));
    j["quality"] = quality;
    j["allowProxy"] = allowProxy;
    return j;
}

RawPreviewOptions RawPreviewOptions::fromJson(const nlohmann::json& j) {
    requireObject(j, "RawPreviewOptions");
    RawPreviewOptions o;
    o.targetTime = optionalDouble(j, "targetTime");
    o.targetFrame = optionalInt64(j, "targetFrame");
    o.maxWidth = asInt64(required(j, "maxWidth"), "maxWidth");
    o.maxHeight = asInt64(required(j, "maxHeight"), "maxHeight");
    o.colorManaged = asBool(required(j, "colorManaged"), "colorManaged");
    o.applyCameraMetadata = asBool(required(j, "applyCameraMetadata"), "applyCameraMetadata");
    o.applySidecarOverrides = asBool(required(j, "applySidecarOverrides"), "applySidecarOverrides");
    auto space =
        rawPreviewOutputColorSpaceFromText(asText(required(j, "outputColorSpace"), "outputColorSpace"));
    if (!space)
        throw RawRecordDecodeError("unknown outputColorSpace");
    o.outputColorSpace = *space;
    o.quality = asDouble(required(j, "quality"), "quality");
    o.allowProxy = asBool(required(j, "allowProxy"), "allowProxy");
    return o;
}

} // namespace kb
