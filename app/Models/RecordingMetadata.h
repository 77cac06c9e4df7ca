// The recording settings of a clip (mode, rates, exposure, white balance, filters).
#pragma once

#include "Support/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

struct RecordingMetadata {
    std::optional<std::string> recordingMode;
    std::optional<std::string> captureFPS;
    std::optional<std::string> formatFPS;
    std::optional<std::string> videoFormat;
    std::optional<std::string> pictureProfile;
    std::optional<std::string> iso;
    std::optional<std::string> whiteBalance;
    std::optional<std::string> tint;
    std::optional<std::string> shutter;
    std::optional<std::string> ndFilter;
    std::optional<std::string> umid;

    static std::optional<RecordingMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const RecordingMetadata&, const RecordingMetadata&) = default;
};

nlohmann::json toJson(const RecordingMetadata& recording);

} // namespace kb
