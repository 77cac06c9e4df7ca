// The three top-level metadata records of a clip (static, per-frame, descriptive), the
// extraction-document header and the library-only application facts.
#pragma once

#include "Metadata/CameraSets.h"
#include "Metadata/ClipSets.h"
#include "Metadata/MonitoringSets.h"
#include "Metadata/MxfGenericMetadata.h"
#include "Metadata/OpticSets.h"
#include "Metadata/OptionalJson.h"
#include "Metadata/PositionalSets.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/RecordingSets.h"
#include "Metadata/SensorSets.h"
#include "Utils/PixelFormat.h"
#include "Json/IoFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace QorLib {

struct Application {
    std::optional<PixelFormat> pixelFormat;
    std::optional<std::int64_t> cbeImageSize;
    bool operator==(const Application&) const = default;
};

struct DescriptiveMetadata {
    std::optional<Camera::CameraDevice> cameraDevice;
    std::optional<Clip::SlateInfo> slateInfo;
    std::optional<Monitoring::FrameLine> frameline;
    std::vector<Optic::AncillaryDevice> ancillaryDevice;
    std::optional<Optic::LensConverter> lensConverter;
    std::optional<Optic::LensDevice> lensDevice;
    std::optional<Recording::Medium> recordingMedium;
    // Sets kept only as text: (display name, payload text), in the order they were met.
    std::vector<std::pair<std::string, std::string>> failedJsonStrings;
    bool operator==(const DescriptiveMetadata&) const = default;
};

struct StaticMetadata {
    IoFormat::ZorvJsonHeader zorvJsonHeader;
    Processing::Processing processing;
    Processing::Color color;
    Processing::Texture texture;
    Processing::WhiteBalanceStatic whiteBalance;
    std::optional<Recording::Audio> audio;
    Recording::ChecksumStatic checksumStatic;
    Recording::ImageSize imageSize;
    Recording::ProjectRate projectRate;
    Sensor::SensorStateStatic sensorState;
    Sensor::Device sensorDevice;
    Clip::ClipInfo clipInfo;
    DescriptiveMetadata descriptiveMetadataSets;
    Application application;
    std::optional<Mxf::GenericMetadata> mxfMetadata;
    bool operator==(const StaticMetadata&) const = default;
};

struct DynamicMetadata {
    Optic::Filter filter;
    Positional::Position positional;
    Processing::WhiteBalanceDynamic whiteBalance;
    std::optional<Recording::ChecksumDynamic> checksumDynamic;
    std::optional<Recording::PtpTimestamp> ptpTimestamp;
    Optic::LensState lensState;
    Sensor::SensorStateDynamic sensorState;
    std::int64_t frameNo = 0;
    std::int64_t pitch = 0;
    std::optional<Recording::Timecode> timecode;
    bool operator==(const DynamicMetadata&) const = default;
};

void to_json(nlohmann::json& j, const Application& value);
void from_json(const nlohmann::json& j, Application& value);

} // namespace QorLib
