// The clip record and its parts: colour description with the manual colour and desqueeze presets,
// audio tracks, readability status, and the record itself with its derived aspect values.
#pragma once

#include "Models/CameraMetadata.h"
#include "Models/ClipTimecode.h"
#include "Models/LensMetadata.h"
#include "Models/MetadataConflict.h"
#include "Models/MetadataSource.h"
#include "Models/RawClipMetadata.h"
#include "Models/RawMetadataBundle.h"
#include "Models/RecordingMetadata.h"
#include "Models/ResolvedColorMetadata.h"
#include "Support/JsonCoding.h"
#include "Support/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// ---- Colour description -----------------------------------------------------------------------

// Raw value = identifier = display text ("Rec.709", "Log", "RAW", "HDR", "Unknown").
enum class VideoSignalType { rec709, log, raw, hdr, unknown };

// Raw value = display text, capitalised ("High"), unlike MetadataConfidence's "high".
enum class DetectionConfidence { high, medium, low, unknown };

template <> struct EnumTable<VideoSignalType> {
    using E = VideoSignalType;
    static constexpr std::array<EnumEntry<E>, 5> entries{{
        {E::rec709, "Rec.709"},
        {E::log, "Log"},
        {E::raw, "RAW"},
        {E::hdr, "HDR"},
        {E::unknown, "Unknown"},
    }};
};

template <> struct EnumTable<DetectionConfidence> {
    using E = DetectionConfidence;
    static constexpr std::array<EnumEntry<E>, 4> entries{{
        {E::high, "High"},
        {E::medium, "Medium"},
        {E::low, "Low"},
        {E::unknown, "Unknown"},
    }};
};

// The detected colour description of a clip. A default-constructed one is the placeholder's:
// unknown signal, colour space "Unknown", unknown confidence, nothing else.
struct ClipColorInfo {
    VideoSignalType signalType{VideoSignalType::unknown};
    std::string colorSpace{"Unknown"};
    std::optional<std::string> colorPrimaries;
    std::optional<std::string> transferFunction;
    std::optional<std::string> ycbcrMatrix;
    std::optional<std::string> colorRange;
    std::optional<std::string> detectedCamera;
    std::optional<std::string> detectedCodec;
    std::optional<std::string> cameraGamut;
    std::optional<std::string> cameraGamma;
    std::optional<std::string> colorScience;
    std::optional<std::string> logFormat;
    std::optional<std::string> embeddedLUT;
    std::optional<std::string> appliedConversion;
    DetectionConfidence confidence{DetectionConfidence::unknown};
    std::vector<std::string> detectionSources;
    std::vector<std::string> colorWarnings;

    // "gamut / gamma" when both are present; else "<signal> - <log format>" for a non-empty log
    // format; else the signal type's text, or the colour space verbatim for an unknown signal.
    std::string displayName() const;

    static std::optional<ClipColorInfo> fromJson(const nlohmann::json& json);
    friend bool operator==(const ClipColorInfo&, const ClipColorInfo&) = default;
};

nlohmann::json toJson(const ClipColorInfo& info);

// The manual colour profiles offered for selected clips, in menu order. Not serialised.
enum class ColorProfilePreset {
    sonySLog3SGamut3Cine,
    blackmagicFilmExtendedVideo,
    rec709,
    zorvKurv3,
    zorvKurv4,
    redLog3G10,
    canonLog3,
    panasonicVLog,
    unknown,
};

template <> struct EnumTable<ColorProfilePreset> {
    using E = ColorProfilePreset;
    static constexpr std::array<EnumEntry<E>, 9> entries{{
        {E::sonySLog3SGamut3Cine, "Sony S-Gamut3.Cine / S-Log3"},
        {E::blackmagicFilmExtendedVideo, "Blackmagic Film / Extended Video"},
        {E::rec709, "Rec.709"},
        {E::zorvKurv3, "ZORV Wide Gamut / Kurv3"},
        {E::zorvKurv4, "ZORV Wide Gamut 4 / Kurv4"},
        {E::redLog3G10, "REDWideGamutRGB / Log3G10"},
        {E::canonLog3, "Canon Cinema Gamut / Log 3"},
        {E::panasonicVLog, "Panasonic V-Gamut / V-Log"},
        {E::unknown, "Unknown / Manual Check"},
    }};
};

// The complete description a preset imposes on a clip.
ClipColorInfo colorInfo(ColorProfilePreset preset);

// The anamorphic desqueeze choices, in menu order. Not serialised.
enum class DesqueezePreset { none, x133, x150, x160, x180, x200, custom };

template <> struct EnumTable<DesqueezePreset> {
    using E = DesqueezePreset;
    static constexpr std::array<EnumEntry<E>, 7> entries{{
        {E::none, "None"},
        {E::x133, "1.33x"},
        {E::x150, "1.5x"},
        {E::x160, "1.6x"},
        {E::x180, "1.8x"},
        {E::x200, "2.0x"},
        {E::custom, "Custom..."},
    }};
};

// Absent for none (the factor is removed) and custom (the user types one).
std::optional<double> factor(DesqueezePreset preset);

// ---- Clip status and audio tracks -------------------------------------------------------------

// Readability of a clip's file; the raw value is also the displayed text.
enum class ClipStatus {
    pending,
    readable,
    partiallyReadable,
    unsupportedFormat,
    unreadableFile,
    permissionDenied,
    cancelled,
};

template <> struct EnumTable<ClipStatus> {
    using E = ClipStatus;
    static constexpr std::array<EnumEntry<E>, 7> entries{{
        {E::pending, "pending"},
        {E::readable, "readable"},
        {E::partiallyReadable, "partiallyReadable"},
        {E::unsupportedFormat, "unsupportedFormat"},
        {E::unreadableFile, "unreadableFile"},
        {E::permissionDenied, "permissionDenied"},
        {E::cancelled, "cancelled"},
    }};
};

struct AudioTrackMetadata {
    Uuid id;
    std::int64_t trackIndex = 0; // counted from 1 in container order
    std::optional<std::string> format;
    std::optional<std::int64_t> channelCount;
    std::optional<double> sampleRate; // hertz
    std::optional<std::int64_t> bitDepth;
    std::optional<std::string> layout;

    // "2 ch / 48 kHz / 24-bit / <format> / <layout>" from the parts present; "Audio unknown" if none.
    std::string displaySummary() const;

    static std::optional<AudioTrackMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const AudioTrackMetadata&, const AudioTrackMetadata&) = default;
};

nlohmann::json toJson(const AudioTrackMetadata& track);

// ---- Clip record ------------------------------------------------------------------------------

// One media clip. `id` is its identity everywhere; the 14 std::optional fields are absent unless
// given (no sentinels), all others are required in the stored form.
struct ClipMetadata {
    Uuid id;
    std::string fileName;
    std::string path;
    std::string reelName;
    std::int64_t fileSizeBytes = 0;
    std::optional<double> durationSeconds;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<double> frameRate;
    std::optional<std::string> codec;
    ClipColorInfo colorInfo;
    ResolvedColorMetadata resolvedColor;
    std::optional<std::string> timecode;
    std::optional<std::int64_t> audioChannels;
    std::vector<AudioTrackMetadata> audioTracks;
    CameraMetadata camera;
    LensMetadata lens;
    RecordingMetadata recording;
    RawClipMetadata raw;
    std::optional<ClipTimecode> timecodeInfo;
    RawMetadataBundle rawMetadata;
    std::vector<MetadataSource> metadataSources;
    std::vector<std::string> sidecars;
    std::vector<MetadataConflict> conflicts;
    std::optional<TimePoint> createdAt;
    std::optional<TimePoint> modifiedAt;
    std::optional<std::string> thumbnailPath;
    std::vector<std::string> thumbnailPaths;
    std::optional<double> desqueezeFactor;
    std::optional<std::string> lutPath;
    std::optional<std::string> lutName;
    ClipStatus status{ClipStatus::pending};
    std::vector<std::string> warnings;

    // width / height; absent without both or when the height is below 1.
    std::optional<double> storageAspectRatio() const;
    // The storage ratio times the desqueeze factor (an absent factor counts as 1).
    std::optional<double> displayAspectRatio() const;
    // "1.33x" for a positive factor, "None" otherwise.
    std::string desqueezeLabel() const;

    static std::optional<ClipMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const ClipMetadata&, const ClipMetadata&) = default;
};

nlohmann::json toJson(const ClipMetadata& clip);

} // namespace kb
