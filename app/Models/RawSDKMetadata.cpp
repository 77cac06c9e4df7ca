// JSON form of a provider's record.
#include "Models/RawSDKMetadata.h"

#include "Support/JsonCoding.h"

#include <cmath>

namespace kb {

namespace {

// Every field in table order, for reading and writing alike.
template <class Record, class Visitor> void visitFields(Record& m, Visitor&& visit) {
    visit("providerID", m.providerID);
    visit("cameraManufacturer", m.cameraManufacturer);
    visit("cameraModel", m.cameraModel);
    visit("sensorMode", m.sensorMode);
    visit("codecOrRawFormat", m.codecOrRawFormat);
    visit("gamma", m.gamma);
    visit("gamut", m.gamut);
    visit("colorScience", m.colorScience);
    visit("decodeGamma", m.decodeGamma);
    visit("decodeGamut", m.decodeGamut);
    visit("captureGamma", m.captureGamma);
    visit("captureGamut", m.captureGamut);
    visit("whiteBalance", m.whiteBalance);
    visit("tint", m.tint);
    visit("iso", m.iso);
    visit("ei", m.ei);
    visit("exposureIndex", m.exposureIndex);
    visit("shutter", m.shutter);
    visit("aperture", m.aperture);
    visit("nd", m.nd);
    visit("lens", m.lens);
    visit("reel", m.reel);
    visit("clipName", m.clipName);
    visit("startTimecode", m.startTimecode);
    visit("timecodeFPS", m.timecodeFPS);
    visit("duration", m.duration);
    visit("frameRate", m.frameRate);
    visit("offSpeedFrameRate", m.offSpeedFrameRate);
    visit("lut", m.lut);
    visit("look", m.look);
    visit("cdl", m.cdl);
    visit("rawPayload", m.rawPayload);
    visit("warnings", m.warnings);
}

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

} // namespace

std::optional<RawSDKMetadata> RawSDKMetadata::fromJson(const nlohmann::json& json) {
    RawSDKMetadata out;
    JsonRecordReader reader(json);
    visitFields(out, [&](const char* key, auto& field) {
        if constexpr (IsOptional<std::remove_reference_t<decltype(field)>>::value)
            reader.optional(key, field);
        else
            reader.required(key, field);
    });
    if (!reader.ok())
        return std::nullopt;
    return out;
}

nlohmann::json toJson(const RawSDKMetadata& metadata) {
    nlohmann::json json = nlohmann::json::object();
    visitFields(metadata, [&](const char* key, const auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, std::optional<double>>) {
            if (field && !std::isfinite(*field))
                throw RawSDKMetadataEncodeError(std::string("RAW SDK metadata field ") + key +
                                                " holds a number JSON cannot carry");
        }
        putJsonField(json, key, field);
    });
    return json;
}

} // namespace kb
