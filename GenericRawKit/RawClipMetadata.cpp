// JSON form of the kit layer's metadata record.
#include "GenericRawKit/RawClipMetadata.h"

#include "GenericRawKit/RawRecordJson.h"

namespace kb::kit {

using namespace kb::recordjson;

// One list of (key, member) pairs keeps writing and reading in step.
#define KB_KIT_TEXT_FIELDS(X)                                                                                \
    X(cameraManufacturer)                                                                                    \
    X(cameraModel) X(sensorMode) X(rawFormat) X(codecVariant) X(clipName) X(reel) X(startTimecode)           \
        X(captureGamma) X(captureGamut) X(decodeGamma) X(decodeGamut) X(colorScience) X(iso) X(ei)           \
            X(whiteBalance) X(tint) X(shutter) X(aperture) X(nd) X(lensModel) X(lut) X(look) X(cdl)
#define KB_KIT_DOUBLE_FIELDS(X) X(timecodeFPS) X(duration) X(recordingFPS) X(playbackFPS)

nlohmann::json RawClipMetadata::toJson() const {
    nlohmann::json j = nlohmann::json::object();
#define X(name) putOptional(j, #name, name);
    KB_KIT_TEXT_FIELDS(X)
    KB_KIT_DOUBLE_FIELDS(X)
#undef X
    j["rawPayload"] = nlohmann::json::object();
    for (const auto& [k, v] : rawPayload)
        j["rawPayload"][k] = v;
    j["warnings"] = warnings;
    return j;
}

RawClipMetadata RawClipMetadata::fromJson(const nlohmann::json& j) {
    requireObject(j, "RawClipMetadata");
    RawClipMetadata m;
#define X(name) m.name = optionalText(j, #name);
    KB_KIT_TEXT_FIELDS(X)
#undef X
#define X(name) m.name = optionalDouble(j, #name);
    KB_KIT_DOUBLE_FIELDS(X)
#undef X
    m.rawPayload = textMap(j, "rawPayload");
    m.warnings = textList(j, "warnings");
    return m;
}

} // namespace kb::kit
