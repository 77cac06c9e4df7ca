// The catalogue of clip display fields (titles, CSV titles, groups, texts) and which
// fields each output shows.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kb {

struct ClipMetadata;

enum class MetadataDisplayField {
    cameraMaker,
    cameraModel,
    cameraSerial,
    cameraRecorder,
    cameraRecordingMode,
    lensModel,
    lensAperture,
    exposureISO,
    exposureWhiteBalance,
    exposureTint,
    exposureShutter,
    exposureND,
    exposureUMID,
    videoCodec,
    videoResolution,
    videoAspect,
    videoDesqueeze,
    videoFrameRate,
    videoCaptureFPS,
    videoFormatFPS,
    videoFormat,
    videoDuration,
    timecodeStart,
    timecodeFPS,
    timecodeSource,
    timecodeConfidence,
    colorSignal,
    colorSelectedGamma,
    colorSelectedGamut,
    colorCaptureGamma,
    colorCaptureGamut,
    colorDecodeGamma,
    colorDecodeGamut,
    colorProfile,
    colorSpace,
    colorPrimaries,
    colorTransfer,
    colorMatrix,
    colorRange,
    colorConversion,
    colorConfidence,
    colorSource,
    rawFormat,
    rawSDKProvider,
    rawSDKStatus,
    rawColorScience,
    rawEmbeddedLUT,
    rawSDKPayloads,
    rawSidecars,
    rawSDKWarnings,
    audioChannels,
    audioTracks,
    fileName,
    fileReel,
    fileSize,
    fileCreated,
    fileModified,
    fileStatus,
    filePath,
    warnings,
};

inline constexpr size_t metadataDisplayFieldCount = 60;

// Every field in catalogue order (the CSV column order).
const std::array<MetadataDisplayField, metadataDisplayFieldCount>& allMetadataDisplayFields();

// Raw value = identifier = the case name.
std::string_view rawValue(MetadataDisplayField field);
std::optional<MetadataDisplayField> metadataDisplayFieldFromRaw(std::string_view text);
std::string_view title(MetadataDisplayField field);
// The field's own CSV header, or its group, a space and its title.
std::string csvTitle(MetadataDisplayField field);
std::string_view group(MetadataDisplayField field);

// The text of one field for one clip.
std::string displayValue(MetadataDisplayField field, const ClipMetadata& clip);
// Normalises degree spellings of a shutter angle ("180 Degrees" -> "180°").
std::string formattedShutterValue(std::string_view shutter);

enum class MetadataDisplayTarget { detailSidebar, visualReports, dataReports };

inline constexpr std::array<MetadataDisplayTarget, 3> allMetadataDisplayTargets{
    MetadataDisplayTarget::detailSidebar, MetadataDisplayTarget::visualReports,
    MetadataDisplayTarget::dataReports};

std::string_view rawValue(MetadataDisplayTarget target);
std::string_view title(MetadataDisplayTarget target);
std::optional<MetadataDisplayTarget> metadataDisplayTargetFromRaw(std::string_view text);

// Hidden field ids per target raw value. Unknown keys and ids are kept as they are.
struct MetadataVisibilitySettings {
    std::map<std::string, std::set<std::string>> hiddenFieldIDsByTarget;

    bool isVisible(MetadataDisplayField field, MetadataDisplayTarget target) const;
    void setVisible(bool visible, MetadataDisplayField field, MetadataDisplayTarget target);

    static const std::map<std::string, std::set<std::string>>& defaultHiddenFieldIDsByTarget();
    static MetadataVisibilitySettings defaults() { return {defaultHiddenFieldIDsByTarget()}; }

    // {"hiddenFieldIDsByTarget": {target: [ids]}}; the member is required on reading and
    // duplicate ids collapse.
    static std::optional<MetadataVisibilitySettings> fromJson(const nlohmann::json& json);

    bool operator==(const MetadataVisibilitySettings&) const = default;
};

nlohmann::json toJson(const MetadataVisibilitySettings& settings);

} // namespace kb

template <> struct std::hash<kb::MetadataDisplayField> {
    size_t operator()(kb::MetadataDisplayField f) const noexcept {
        return std::hash<std::string_view>{}(kb::rawValue(f));
    }
};
template <> struct std::hash<kb::MetadataDisplayTarget> {
    size_t operator()(kb::MetadataDisplayTarget t) const noexcept {
        return std::hash<std::string_view>{}(kb::rawValue(t));
    }
};
