// What one vendor RAW metadata provider knows about one media file. The enrichment pipeline
// caches it as JSON and turns its fields into clip fields and metadata candidates.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kb {

// A record whose number field is NaN or infinite has no JSON form.
class RawSDKMetadataEncodeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct RawSDKMetadata {
    std::string providerID;
    std::optional<std::string> cameraManufacturer;
    std::optional<std::string> cameraModel;
    std::optional<std::string> sensorMode;
    std::optional<std::string> codecOrRawFormat;
    std::optional<std::string> gamma;
    std::optional<std::string> gamut;
    std::optional<std::string> colorScience;
    std::optional<std::string> decodeGamma;
    std::optional<std::string> decodeGamut;
    std::optional<std::string> captureGamma;
    std::optional<std::string> captureGamut;
    std::optional<std::string> whiteBalance;
    std::optional<std::string> tint;
    std::optional<std::string> iso;
    std::optional<std::string> ei;
    std::optional<std::string> exposureIndex;
    std::optional<std::string> shutter;
    std::optional<std::string> aperture;
    std::optional<std::string> nd;
    std::optional<std::string> lens;
    std::optional<std::string> reel;
    std::optional<std::string> clipName;
    std::optional<std::string> startTimecode;
    std::optional<double> timecodeFPS;
    std::optional<double> duration;
    std::optional<double> frameRate;
    std::optional<double> offSpeedFrameRate;
    std::optional<std::string> lut;
    std::optional<std::string> look;
    std::optional<std::string> cdl;
    std::map<std::string, std::string> rawPayload;
    std::vector<std::string> warnings;

    // providerID, rawPayload and warnings are required; an optional key may be missing or null.
    // Any key of the wrong kind fails the whole record.
    static std::optional<RawSDKMetadata> fromJson(const nlohmann::json& json);

    bool operator==(const RawSDKMetadata&) const = default;
};

// Absent fields are left out. Throws RawSDKMetadataEncodeError for a non-finite number, which
// JSON cannot carry (written as null it would read back as a different record).
nlohmann::json toJson(const RawSDKMetadata& metadata);

} // namespace kb
