// The kit layer's metadata record: what one format kit read about one clip.
// It lives in kb::kit because the clip record has its own, smaller RawClipMetadata.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kb::kit {

struct RawClipMetadata {
    std::optional<std::string> cameraManufacturer;
    std::optional<std::string> cameraModel;
    std::optional<std::string> sensorMode;
    std::optional<std::string> rawFormat;
    std::optional<std::string> codecVariant;
    std::optional<std::string> clipName;
    std::optional<std::string> reel;
    std::optional<std::string> startTimecode;
    std::optional<double> timecodeFPS;
    std::optional<double> duration;
    std::optional<double> recordingFPS;
    std::optional<double> playbackFPS;
    std::optional<std::string> captureGamma;
    std::optional<std::string> captureGamut;
    std::optional<std::string> decodeGamma;
    std::optional<std::string> decodeGamut;
    std::optional<std::string> colorScience;
    std::optional<std::string> iso;
    std::optional<std::string> ei;
    std::optional<std::string> whiteBalance;
    std::optional<std::string> tint;
    std::optional<std::string> shutter;
    std::optional<std::string> aperture;
    std::optional<std::string> nd;
    std::optional<std::string> lensModel;
    std::optional<std::string> lut;
    std::optional<std::string> look;
    std::optional<std::string> cdl;
    std::map<std::string, std::string> rawPayload;
    std::vector<std::string> warnings;

    bool operator==(const RawClipMetadata&) const = default;

    nlohmann::json toJson() const;
    // Throws RawRecordDecodeError when a required key is missing or a value has the wrong type.
    static RawClipMetadata fromJson(const nlohmann::json& j);
};

} // namespace kb::kit
