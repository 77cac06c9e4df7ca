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

// The camera's sets are absent where the clip does not carry them (another writer's MXF has no camera
// sub-descriptors): an absent set is neither exported nor written into a copy, so nothing stands in for it.
struct StaticMetadata {
    IoFormat::ZorvJsonHeader zorvJsonHeader;
    std::optional<Processing::Processing> processing;
    std::optional<Processing::Color> color;
    std::optional<Processing::Texture> texture;
    std::optional<Processing::WhiteBalanceStatic> whiteBalance;
    std::optional<Recording::Audio> audio;
    Recording::ChecksumStatic checksumStatic;
    Recording::ImageSize imageSize;
    Recording::ProjectRate projectRate;
    std::optional<Sensor::SensorStateStatic> sensorState;
    std::optional<Sensor::Device> sensorDevice;
    Clip::ClipInfo clipInfo;
    DescriptiveMetadata descriptiveMetadataSets;
    Application application;
    std::optional<Mxf::GenericMetadata> mxfMetadata;
    bool operator==(const StaticMetadata&) const = default;
};

// Filter, white balance and sensor state come from the frame's capture set; a frame without one (another
// writer's) has none of the three.
struct DynamicMetadata {
    std::optional<Optic::Filter> filter;
    Positional::Position positional;
    std::optional<Processing::WhiteBalanceDynamic> whiteBalance;
    std::optional<Recording::ChecksumDynamic> checksumDynamic;
    std::optional<Recording::PtpTimestamp> ptpTimestamp;
    Optic::LensState lensState;
    std::optional<Sensor::SensorStateDynamic> sensorState;
    std::int64_t frameNo = 0;
    std::int64_t pitch = 0;
    std::optional<Recording::Timecode> timecode;
    bool operator==(const DynamicMetadata&) const = default;
};

// The set, or an empty record where the clip does not carry it: for code that needs every member of a set
// whatever the clip holds (the image SDK's parameters, the items a file format requires).
template <typename T> const T& orEmpty(const std::optional<T>& set) {
    static const T empty{};
    return set ? *set : empty;
}

// Gives each camera set (capture set) that is absent an empty record. Sources whose clips always describe
// these sets start from them, so their records are what they were before the sets could be absent; only
// the MXF reader and the metadata documents leave the sets a clip does not carry absent.
void addEmptyCameraSets(StaticMetadata& metadata);
void addEmptyCaptureSets(DynamicMetadata& frame);

// The clip's LUT designs, for a design read to be added to: they belong to the colour set, which a clip
// that has designs without one gets. Asked once a design is there, so that no colour set stands for none.
std::vector<Processing::The3DLutDesign>& lutDesignsToFill(StaticMetadata& metadata);

void to_json(nlohmann::json& j, const Application& value);
void from_json(const nlohmann::json& j, Application& value);

} // namespace QorLib
