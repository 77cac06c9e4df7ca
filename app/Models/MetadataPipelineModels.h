// Metadata provenance labels, candidates and conflicts, the resolved colour, camera, lens,
// recording, RAW and timecode records, and the interpreted clip metadata the interpreters return.
#pragma once

#include "Support/JsonCoding.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// Defined with the clip colour description (Models/ClipModels.h).
enum class DetectionConfidence;

// ---- Provenance vocabulary --------------------------------------------------------------------

// Where a value came from. Raw value = case name.
enum class MetadataSource {
    avFoundation,
    ffprobe,
    mediaInfo,
    exifTool,
    sonyRTMD,
    sonyXOCN,
    blackmagicBRAW,
    zorvMetadata,
    redR3D,
    canonRAW,
    nikonNRAW,
    panasonicRAW,
    proResRAW,
    canonMetadata,
    panasonicMetadata,
    nikonMetadata,
    fujifilmMetadata,
    djiMetadata,
    goproMetadata,
    heuristic,
    sidecar,
    cameraHeuristic,
    rawSDK,
    userOverride,
};

// The text people read ("Sony RTMD/KLV"); never parsed back.
std::string_view displayName(MetadataSource source);

// Trust rank of each origin; larger wins. A fixed table, not a computation.
namespace MetadataSourcePriority {
std::int64_t priority(MetadataSource source);
}

// How sure the producer of a value is. Raw value = case name (lower case).
enum class MetadataConfidence { exact, high, medium, low, unknown };

std::string_view displayName(MetadataConfidence confidence);
// 4 for exact down to 0 for unknown; the stand-in for an order on confidences.
int rank(MetadataConfidence confidence);
// The colour description's confidence; exact has no case of its own there and maps to high.
DetectionConfidence legacyDetectionConfidence(MetadataConfidence confidence);

// Camera makers whose conventions the interpreters know. Raw value = display text.
enum class CameraBrand {
    generic,
    sony,
    blackmagicDesign,
    zorv,
    red,
    canon,
    panasonic,
    nikon,
    fujifilm,
    dji,
    gopro,
    zCam,
    kinefinity,
    panavision,
    leica,
    sigma,
    apple,
};

// The kind of value a candidate carries. Raw value = case name; no display text.
enum class MetadataSemanticType {
    gamma,
    gamut,
    colorPrimaries,
    transferFunction,
    matrix,
    pictureProfile,
    colorMode,
    recordingMode,
    captureFPS,
    formatFPS,
    startTimecode,
    timecodeFPS,
    cameraModel,
    cameraManufacturer,
    lensModel,
    iso,
    ei,
    whiteBalance,
    tint,
    shutter,
    aperture,
    nd,
    lut,
    look,
    reel,
    clipName,
    umid,
    colorScience,
    rawFormat,
    decodeGamma,
    decodeGamut,
    captureGamma,
    captureGamut,
    sensorMode,
};

template <> struct EnumTable<MetadataSource> {
    using E = MetadataSource;
    static constexpr std::array<EnumEntry<E>, 24> entries{{
        {E::avFoundation, "avFoundation"},
        {E::ffprobe, "ffprobe"},
        {E::mediaInfo, "mediaInfo"},
        {E::exifTool, "exifTool"},
        {E::sonyRTMD, "sonyRTMD"},
        {E::sonyXOCN, "sonyXOCN"},
        {E::blackmagicBRAW, "blackmagicBRAW"},
        {E::zorvMetadata, "zorvMetadata"},
        {E::redR3D, "redR3D"},
        {E::canonRAW, "canonRAW"},
        {E::nikonNRAW, "nikonNRAW"},
        {E::panasonicRAW, "panasonicRAW"},
        {E::proResRAW, "proResRAW"},
        {E::canonMetadata, "canonMetadata"},
        {E::panasonicMetadata, "panasonicMetadata"},
        {E::nikonMetadata, "nikonMetadata"},
        {E::fujifilmMetadata, "fujifilmMetadata"},
        {E::djiMetadata, "djiMetadata"},
        {E::goproMetadata, "goproMetadata"},
        {E::heuristic, "heuristic"},
        {E::sidecar, "sidecar"},
        {E::cameraHeuristic, "cameraHeuristic"},
        {E::rawSDK, "rawSDK"},
        {E::userOverride, "userOverride"},
    }};
};

template <> struct EnumTable<MetadataConfidence> {
    using E = MetadataConfidence;
    static constexpr std::array<EnumEntry<E>, 5> entries{{
        {E::exact, "exact"},
        {E::high, "high"},
        {E::medium, "medium"},
        {E::low, "low"},
        {E::unknown, "unknown"},
    }};
};

template <> struct EnumTable<CameraBrand> {
    using E = CameraBrand;
    static constexpr std::array<EnumEntry<E>, 17> entries{{
        {E::generic, "generic"},
        {E::sony, "Sony"},
        {E::blackmagicDesign, "Blackmagic Design"},
        {E::zorv, "ZORV"},
        {E::red, "RED"},
        {E::canon, "Canon"},
        {E::panasonic, "Panasonic"},
        {E::nikon, "Nikon"},
        {E::fujifilm, "Fujifilm"},
        {E::dji, "DJI"},
        {E::gopro, "GoPro"},
        {E::zCam, "Z CAM"},
        {E::kinefinity, "Kinefinity"},
        {E::panavision, "Panavision"},
        {E::leica, "Leica"},
        {E::sigma, "Sigma"},
        {E::apple, "Apple"},
    }};
};

template <> struct EnumTable<MetadataSemanticType> {
    using E = MetadataSemanticType;
    static constexpr std::array<EnumEntry<E>, 34> entries{{
        {E::gamma, "gamma"},
        {E::gamut, "gamut"},
        {E::colorPrimaries, "colorPrimaries"},
        {E::transferFunction, "transferFunction"},
        {E::matrix, "matrix"},
        {E::pictureProfile, "pictureProfile"},
        {E::colorMode, "colorMode"},
        {E::recordingMode, "recordingMode"},
        {E::captureFPS, "captureFPS"},
        {E::formatFPS, "formatFPS"},
        {E::startTimecode, "startTimecode"},
        {E::timecodeFPS, "timecodeFPS"},
        {E::cameraModel, "cameraModel"},
        {E::cameraManufacturer, "cameraManufacturer"},
        {E::lensModel, "lensModel"},
        {E::iso, "iso"},
        {E::ei, "ei"},
        {E::whiteBalance, "whiteBalance"},
        {E::tint, "tint"},
        {E::shutter, "shutter"},
        {E::aperture, "aperture"},
        {E::nd, "nd"},
        {E::lut, "lut"},
        {E::look, "look"},
        {E::reel, "reel"},
        {E::clipName, "clipName"},
        {E::umid, "umid"},
        {E::colorScience, "colorScience"},
        {E::rawFormat, "rawFormat"},
        {E::decodeGamma, "decodeGamma"},
        {E::decodeGamut, "decodeGamut"},
        {E::captureGamma, "captureGamma"},
        {E::captureGamut, "captureGamut"},
        {E::sensorMode, "sensorMode"},
    }};
};

// ---- Candidates and conflicts -----------------------------------------------------------------

struct MetadataCandidateArgs;

// One proposed value for one kind of field. Build new candidates with make(), which applies the
// defaults; a plain aggregate initialisation stores exactly what it is given (as reading does).
struct MetadataCandidate {
    MetadataSemanticType semanticType{};
    std::optional<std::string> rawKey;
    std::string value;
    std::string normalizedValue;
    std::string rawValue;
    MetadataSource source{};
    MetadataConfidence confidence{MetadataConfidence::unknown};
    std::int64_t priority = 0;
    std::vector<std::string> warnings;
    std::optional<std::string> rawPayloadReference;

    // Absent normalised and raw values become `value`; an absent priority becomes the source's.
    static MetadataCandidate make(MetadataCandidateArgs args);

    static std::optional<MetadataCandidate> fromJson(const nlohmann::json& json);
    friend bool operator==(const MetadataCandidate&, const MetadataCandidate&) = default;
};

// Construction arguments of a candidate, for designated initialisers:
//     MetadataCandidate::make({.semanticType = ..., .value = "S-Log3", .source = ..., .confidence = ...})
struct MetadataCandidateArgs {
    MetadataSemanticType semanticType{};
    std::optional<std::string> rawKey;
    std::string value;
    std::optional<std::string> normalizedValue;
    std::optional<std::string> rawValue;
    MetadataSource source{};
    MetadataConfidence confidence{MetadataConfidence::unknown};
    std::optional<std::int64_t> priority;
    std::vector<std::string> warnings;
    std::optional<std::string> rawPayloadReference;
};

nlohmann::json toJson(const MetadataCandidate& candidate);

// A recorded disagreement: the winner (if any), the candidates that disagreed with it and why.
struct MetadataConflict {
    MetadataSemanticType semanticType{};
    std::optional<MetadataCandidate> selected;
    std::vector<MetadataCandidate> rejected;
    std::string warning;
    std::string reason;

    static std::optional<MetadataConflict> fromJson(const nlohmann::json& json);
    friend bool operator==(const MetadataConflict&, const MetadataConflict&) = default;
};

nlohmann::json toJson(const MetadataConflict& conflict);

// ---- Resolved colour --------------------------------------------------------------------------

// The outcome of resolving one clip's colour candidates; filled by the resolver and the RAW step.
struct ResolvedColorMetadata {
    std::optional<std::string> selectedGamma;
    std::optional<std::string> selectedGamut;
    std::optional<std::string> selectedColorSpace;
    std::optional<std::string> selectedTransferFunction;
    std::optional<std::string> selectedPrimaries;
    std::optional<std::string> selectedMatrix;
    std::optional<std::string> containerGamma;
    std::optional<std::string> containerGamut;
    std::optional<std::string> containerPrimaries;
    std::optional<std::string> containerTransferFunction;
    std::optional<std::string> captureGamma;
    std::optional<std::string> captureGamut;
    std::optional<std::string> decodeGamma;
    std::optional<std::string> decodeGamut;
    std::optional<std::string> monitoringLook;
    std::vector<MetadataCandidate> candidates;
    std::vector<MetadataConflict> conflicts;
    MetadataConfidence confidence{MetadataConfidence::unknown};

    static std::optional<ResolvedColorMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const ResolvedColorMetadata&, const ResolvedColorMetadata&) = default;
};

nlohmann::json toJson(const ResolvedColorMetadata& color);

// ---- Camera, lens, recording, RAW and timecode ------------------------------------------------

struct CameraMetadata {
    std::optional<std::string> manufacturer;
    std::optional<std::string> model;
    std::optional<std::string> deviceModelName;
    std::optional<std::string> serialNumber;
    std::optional<std::string> recorderModel;

    // Maker and model (the device model name when present, even empty) joined by one space;
    // absent or empty parts are dropped, nothing is trimmed.
    std::string displayName() const;

    static std::optional<CameraMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const CameraMetadata&, const CameraMetadata&) = default;
};

struct LensMetadata {
    std::optional<std::string> model;
    std::optional<std::string> aperture;

    static std::optional<LensMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const LensMetadata&, const LensMetadata&) = default;
};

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

// The clip record's three-field RAW summary (the kit layer's full record is kb::kit::RawClipMetadata).
struct RawClipMetadata {
    std::optional<std::string> format;
    std::optional<std::string> colorScience;
    std::optional<std::string> embeddedLUT;

    static std::optional<RawClipMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const RawClipMetadata&, const RawClipMetadata&) = default;
};

struct ClipTimecode {
    std::optional<std::string> startTimecode;
    std::optional<double> fps;
    std::optional<bool> isDropFrame;
    MetadataSource source{};
    std::map<std::string, std::string> rawFields;
    MetadataConfidence confidence{MetadataConfidence::unknown};

    static std::optional<ClipTimecode> fromJson(const nlohmann::json& json);
    friend bool operator==(const ClipTimecode&, const ClipTimecode&) = default;
};

struct ResolvedTimecodeMetadata {
    std::optional<ClipTimecode> selected;
    std::vector<ClipTimecode> rejected;
    std::vector<std::string> warnings;

    static std::optional<ResolvedTimecodeMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const ResolvedTimecodeMetadata&, const ResolvedTimecodeMetadata&) = default;
};

struct ResolvedCameraMetadata {
    std::optional<std::string> manufacturer;
    std::optional<std::string> model;
    std::vector<MetadataCandidate> rejectedCandidates;
    std::vector<std::string> warnings;

    static std::optional<ResolvedCameraMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const ResolvedCameraMetadata&, const ResolvedCameraMetadata&) = default;
};

// The unprocessed tool outputs kept with a clip.
struct RawMetadataBundle {
    std::map<std::string, std::string> avFoundation;
    std::optional<std::string> ffprobeJSON;
    std::optional<std::string> mediaInfoJSON;
    std::optional<std::string> exifToolJSON;
    std::map<std::string, std::string> rawSDK;   // provider id -> that provider's record as JSON text
    std::map<std::string, std::string> sidecars; // sidecar path -> its text

    static std::optional<RawMetadataBundle> fromJson(const nlohmann::json& json);
    friend bool operator==(const RawMetadataBundle&, const RawMetadataBundle&) = default;
};

nlohmann::json toJson(const CameraMetadata& camera);
nlohmann::json toJson(const LensMetadata& lens);
nlohmann::json toJson(const RecordingMetadata& recording);
nlohmann::json toJson(const RawClipMetadata& raw);
nlohmann::json toJson(const ClipTimecode& timecode);
nlohmann::json toJson(const ResolvedTimecodeMetadata& timecode);
nlohmann::json toJson(const ResolvedCameraMetadata& camera);
nlohmann::json toJson(const RawMetadataBundle& bundle);

// ---- Interpreted clip metadata ----------------------------------------------------------------

// What one interpreter makes of a clip, and the sum of all of them after merge().
struct InterpretedClipMetadata {
    CameraMetadata camera;
    LensMetadata lens;
    RecordingMetadata recording;
    RawClipMetadata raw;
    std::vector<ClipTimecode> timecodeCandidates;
    std::vector<MetadataCandidate> gammaCandidates;
    std::vector<MetadataCandidate> gamutCandidates;
    std::vector<MetadataCandidate> colorSpaceCandidates;
    std::vector<MetadataCandidate> candidates;
    ResolvedColorMetadata resolvedColor;
    std::vector<MetadataConflict> conflicts;
    std::vector<std::string> warnings;
    std::vector<MetadataSource> sources;

    // The receiver keeps every text it has; `other` fills only absent ones. Candidate, timecode and
    // conflict lists are appended; new warnings and sources are appended without duplicates.
    // Of resolvedColor only the three selected texts take part.
    void merge(const InterpretedClipMetadata& other);

    static std::optional<InterpretedClipMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const InterpretedClipMetadata&, const InterpretedClipMetadata&) = default;
};

nlohmann::json toJson(const InterpretedClipMetadata& metadata);

} // namespace kb
