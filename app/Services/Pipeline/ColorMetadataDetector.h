// A clip's first colour description, from its extension, the colour tags of its video
// track and the text of its metadata items; and the label of the colour conversion the
// user's setting applies. Container and stream tags are read with FFmpeg's libavformat.
#pragma once

#include "Models/ClipModels.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kb {

// Colour tags of the first video track, spelled as the media framework names them
// ("ITU_R_709_2", "SMPTE_ST_2084_PQ"...); a missing tag is absent.
struct ColorFormatDescription {
    std::optional<std::string> colorPrimaries;
    std::optional<std::string> transferFunction;
    std::optional<std::string> ycbcrMatrix;
    bool operator==(const ColorFormatDescription&) const = default;
};

namespace ColorMetadataDetector {

ClipColorInfo colorInfo(const std::filesystem::path& file,
                        const std::optional<ColorFormatDescription>& description,
                        const std::string& assetMetadataText);

// Absent when the file cannot be opened or has no video stream.
std::optional<ColorFormatDescription> formatDescription(const std::filesystem::path& file);
// Every metadata item of the container and its streams as text; empty when none can be read.
std::string assetMetadataText(const std::filesystem::path& file);

// The conversion label for the setting "None", "Auto", "RAW to Rec.709" or "Custom LUT".
std::optional<std::string> conversionLabel(const ClipColorInfo& info, const std::string& setting);

// How far a colour description can be trusted: high when the camera's own colour (a log format
// or a camera gamut) was recognised; from colour tags alone, medium while the signal stays
// unknown and high once it is classified; unknown with neither.
DetectionConfidence detectionConfidence(bool cameraColorKnown, bool anyColorTag, VideoSignalType signal);

// Internal steps, public for tests.
std::optional<std::string> normalizedColorValue(const std::optional<std::string>& value);
std::optional<std::string> knownLogFormat(const std::string& tags, const std::string& metadata);
std::optional<std::string> knownColorSpace(const std::string& text);
VideoSignalType classifySignalType(const std::string& extension, const std::optional<std::string>& primaries,
                                   const std::optional<std::string>& transfer,
                                   const std::optional<std::string>& matrix, const std::string& metadata,
                                   const std::optional<std::string>& logFormat);

} // namespace ColorMetadataDetector
} // namespace kb
