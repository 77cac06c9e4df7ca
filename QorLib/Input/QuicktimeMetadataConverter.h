// Conversion of a camera QuickTime clip's metadata items and sample descriptions into the camera
// metadata model.
#pragma once

#include "Input/QuicktimeAdmdRecord.h"
#include "Input/QuicktimeAtomPayloads.h"
#include "Metadata/CameraMetadata.h"
#include "Metadata/CameraSets.h"
#include "Metadata/ClipSets.h"
#include "Metadata/MonitoringSets.h"
#include "Metadata/MxfGenericMetadata.h"
#include "Metadata/OpticSets.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/RecordingSets.h"
#include "Metadata/SensorSets.h"
#include "Utils/Rational.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace QorLib::Input {

// Key name → value of every metadata item of a clip. The converters consume it: each item they
// read is removed, so what remains afterwards is what nothing reads.
using QtMetadataMap = std::map<std::string, QtDataAtomPayload, std::less<>>;

class QuicktimeMetadataConverter {
public:
    // Removes and returns the item; QUICKTIME_ERROR when it is absent.
    static QtDataAtomPayload extractMetadataWithName(QtMetadataMap& map, std::string_view name);
    static std::optional<QtDataAtomPayload> extractOptionalMetadataWithName(QtMetadataMap& map,
                                                                            std::string_view name);
    static std::optional<std::string> asUtf8(const std::optional<QtDataAtomPayload>& payload);
    static std::optional<std::int32_t> asInt32(const std::optional<QtDataAtomPayload>& payload);

    static Recording::ImageSize
    convertImageSize(const QtStsdVideoAtomPayload& video, const Recording::SampledImageRectangle& sampled,
                     const std::optional<Recording::ImageSizeRectangle>& cleanAperture);
    static Clip::ClipInfo convertClipInfo(const QtStsdVideoAtomPayload& video,
                                          const QtMvhdVideoAtomPayload& movie, std::uint32_t frameCount,
                                          std::int64_t startFrame, QtMetadataMap& map);
    static Recording::ProjectRate convertProjectRate(const QtStsdTimecodeAtomPayload& timecode);
    static Camera::CameraDevice convertCameraDevice(QtMetadataMap& map);
    static Sensor::Device convertSensorDevice(QtMetadataMap& map, std::string_view cameraModel);
    static std::optional<Monitoring::FrameLine> convertFrameLines(QtMetadataMap& map);
    static Clip::SlateInfo convertSlateInfo(QtMetadataMap& map);
    static Optic::LensLimits makeLimits(std::string_view minKey, std::string_view maxKey, QtMetadataMap& map);
    static std::optional<Optic::LensLimits> makeOptionalLimits(std::string_view minKey,
                                                               std::string_view maxKey, QtMetadataMap& map);
    static bool useImperialSystem(QtMetadataMap& map);
    static Optic::LensDevice convertLensDevice(QtMetadataMap& map, const Rational& pixelAspectRatio);
    static Sensor::SensorStateStatic convertSensorState(QtMetadataMap& map, std::int64_t horizontalReversal,
                                                        std::int64_t verticalReversal);
    static Mxf::GenericMetadata convertMxfGeneric(QtMetadataMap& map, Clip::VideoCodec videoCodec);
    static Recording::Medium convertRecordingMedium(QtMetadataMap& map);
    static Processing::Texture convertTexture(QtMetadataMap& map);

    // Colour and look items. The decoders refuse a blob too short for its layout.
    static Processing::Color convertColor(QtMetadataMap& map);
    static Processing::Cdl getCdlParameters(ByteSpan blob);
    static Processing::LookInfo getLookInfo(ByteSpan blob);
    static Processing::The3DLut get3DLut(ByteSpan blob);
    static Processing::ZorvVideoParametersGen2 convertVideoParams(ByteSpan blob);
    static Processing::ZorvVideoParametersGen2 convertVideoParamsGen2(ByteSpan blob);

    // Per-frame records: the per-clip choices, the per-clip template and one converter per layout,
    // each writing into a copy of the template.
    static bool isTaloraFamily(std::string_view cameraModel);
    static std::int32_t parseMetadataVersion(QtMetadataMap& map, bool taloraFamily);
    static DynamicMetadata createDynamicMetadataTemplate(QtMetadataMap& map);
    static void convertDynamicMetadataStandard(const t_admd_atom& record, DynamicMetadata& target,
                                               bool imperial);
    static void convertDynamicMetadataNewLnk(const t_admd_atom_new_lnk& record, DynamicMetadata& target,
                                             bool imperial);
    static void convertDynamicMetadataV3(const t_admd_atom_v3& record, DynamicMetadata& target,
                                         bool imperial);
    static void convertDynamicMetadataTalora(const t_admd_atom_talora& record, DynamicMetadata& target,
                                             bool imperial);
};

} // namespace QorLib::Input
