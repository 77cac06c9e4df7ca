// Provenance lookups, candidate construction, the records' JSON forms and the interpreter merge.
#include "Models/MetadataPipelineModels.h"

#include "Models/ClipModels.h"

#include <algorithm>

namespace kb {

// ---- Provenance vocabulary --------------------------------------------------------------------

namespace {

struct SourceInfo {
    std::string_view displayName;
    std::int64_t priority;
};

// Indexed by case, in declaration order.
constexpr std::array<SourceInfo, 24> sourceInfo{{
    {"AVFoundation", 200},
    {"ffprobe", 300},
    {"MediaInfo", 250},
    {"ExifTool", 600},
    {"Sony RTMD/KLV", 600},
    {"Sony X-OCN", 700},
    {"Blackmagic BRAW", 700},
    {"ZORV metadata", 700},
    {"RED R3D", 700},
    {"Canon Cinema RAW", 700},
    {"Nikon N-RAW", 700},
    {"Panasonic RAW", 700},
    {"ProRes RAW", 700},
    {"Canon metadata", 600},
    {"Panasonic metadata", 600},
    {"Nikon metadata", 600},
    {"Fujifilm metadata", 600},
    {"DJI metadata", 600},
    {"GoPro metadata", 600},
    {"Heuristic", 100},
    {"Sidecar", 500},
    {"Camera/source heuristic", 100},
    {"RAW SDK", 700},
    {"User override", 900},
}};

const SourceInfo& infoFor(MetadataSource source) {
    return sourceInfo.at(static_cast<std::size_t>(source));
}

} // namespace

std::string_view displayName(MetadataSource source) {
    return infoFor(source).displayName;
}

std::int64_t MetadataSourcePriority::priority(MetadataSource source) {
    return infoFor(source).priority;
}

std::string_view displayName(MetadataConfidence confidence) {
    switch (confidence) {
    case MetadataConfidence::exact:
        return "Exact";
    case MetadataConfidence::high:
        return "High";
    case MetadataConfidence::medium:
        return "Medium";
    case MetadataConfidence::low:
        return "Low";
    case MetadataConfidence::unknown:
        return "Unknown";
    }
    return "Unknown";
}

int rank(MetadataConfidence confidence) {
    switch (confidence) {
    case MetadataConfidence::exact:
        return 4;
    case MetadataConfidence::high:
        return 3;
    case MetadataConfidence::medium:
        return 2;
    case MetadataConfidence::low:
        return 1;
    case MetadataConfidence::unknown:
        return 0;
    }
    return 0;
}

DetectionConfidence legacyDetectionConfidence(MetadataConfidence confidence) {
    switch (confidence) {
    case MetadataConfidence::exact:
    case MetadataConfidence::high:
        return DetectionConfidence::high;
    case MetadataConfidence::medium:
        return DetectionConfidence::medium;
    case MetadataConfidence::low:
        return DetectionConfidence::low;
    case MetadataConfidence::unknown:
        return DetectionConfidence::unknown;
    }
    return DetectionConfidence::unknown;
}

// ---- Candidates and conflicts -----------------------------------------------------------------

MetadataCandidate MetadataCandidate::make(MetadataCandidateArgs args) {
    MetadataCandidate candidate;
    candidate.semanticType = args.semanticType;
    candidate.rawKey = std::move(args.rawKey);
    candidate.normalizedValue = args.normalizedValue ? std::move(*args.normalizedValue) : args.value;
    candidate.rawValue = args.rawValue ? std::move(*args.rawValue) : args.value;
    candidate.value = std::move(args.value);
    candidate.source = args.source;
    candidate.confidence = args.confidence;
    candidate.priority = args.priority ? *args.priority : MetadataSourcePriority::priority(args.source);
    candidate.warnings = std::move(args.warnings);
    candidate.rawPayloadReference = std::move(args.rawPayloadReference);
    return candidate;
}

nlohmann::json toJson(const MetadataCandidate& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "semanticType", c.semanticType);
    putJsonField(j, "rawKey", c.rawKey);
    putJsonField(j, "value", c.value);
    putJsonField(j, "normalizedValue", c.normalizedValue);
    putJsonField(j, "rawValue", c.rawValue);
    putJsonField(j, "source", c.source);
    putJsonField(j, "confidence", c.confidence);
    putJsonField(j, "priority", c.priority);
    putJsonField(j, "warnings", c.warnings);
    putJsonField(j, "rawPayloadReference", c.rawPayloadReference);
    return j;
}

std::optional<MetadataCandidate> MetadataCandidate::fromJson(const nlohmann::json& json) {
    MetadataCandidate c;
    JsonRecordReader r(json);
    r.required("semanticType", c.semanticType)
        .optional("rawKey", c.rawKey)
        .required("value", c.value)
        .required("normalizedValue", c.normalizedValue)
        .required("rawValue", c.rawValue)
        .required("source", c.source)
        .required("confidence", c.confidence)
        .required("priority", c.priority)
        .required("warnings", c.warnings)
        .optional("rawPayloadReference", c.rawPayloadReference);
    if (!r.ok())
        return std::nullopt;
    return c;
}

nlohmann::json toJson(const MetadataConflict& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "semanticType", c.semanticType);
    putJsonField(j, "selected", c.selected);
    putJsonField(j, "rejected", c.rejected);
    putJsonField(j, "warning", c.warning);
    putJsonField(j, "reason", c.reason);
    return j;
}

std::optional<MetadataConflict> MetadataConflict::fromJson(const nlohmann::json& json) {
    MetadataConflict c;
    JsonRecordReader r(json);
    r.required("semanticType", c.semanticType)
        .optional("selected", c.selected)
        .required("rejected", c.rejected)
        .required("warning", c.warning)
        .required("reason", c.reason);
    if (!r.ok())
        return std::nullopt;
    return c;
}

// ---- Resolved colour --------------------------------------------------------------------------

nlohmann::json toJson(const ResolvedColorMetadata& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "selectedGamma", c.selectedGamma);
    putJsonField(j, "selectedGamut", c.selectedGamut);
    putJsonField(j, "selectedColorSpace", c.selectedColorSpace);
    putJsonField(j, "selectedTransferFunction", c.selectedTransferFunction);
    putJsonField(j, "selectedPrimaries", c.selectedPrimaries);
    putJsonField(j, "selectedMatrix", c.selectedMatrix);
    putJsonField(j, "containerGamma", c.containerGamma);
    putJsonField(j, "containerGamut", c.containerGamut);
    putJsonField(j, "containerPrimaries", c.containerPrimaries);
    putJsonField(j, "containerTransferFunction", c.containerTransferFunction);
    putJsonField(j, "captureGamma", c.captureGamma);
    putJsonField(j, "captureGamut", c.captureGamut);
    putJsonField(j, "decodeGamma", c.decodeGamma);
    putJsonField(j, "decodeGamut", c.decodeGamut);
    putJsonField(j, "monitoringLook", c.monitoringLook);
    putJsonField(j, "candidates", c.candidates);
    putJsonField(j, "conflicts", c.conflicts);
    putJsonField(j, "confidence", c.confidence);
    return j;
}

std::optional<ResolvedColorMetadata> ResolvedColorMetadata::fromJson(const nlohmann::json& json) {
    ResolvedColorMetadata c;
    JsonRecordReader r(json);
    r.optional("selectedGamma", c.selectedGamma)
        .optional("selectedGamut", c.selectedGamut)
        .optional("selectedColorSpace", c.selectedColorSpace)
        .optional("selectedTransferFunction", c.selectedTransferFunction)
        .optional("selectedPrimaries", c.selectedPrimaries)
        .optional("selectedMatrix", c.selectedMatrix)
        .optional("containerGamma", c.containerGamma)
        .optional("containerGamut", c.containerGamut)
        .optional("containerPrimaries", c.containerPrimaries)
        .optional("containerTransferFunction", c.containerTransferFunction)
        .optional("captureGamma", c.captureGamma)
        .optional("captureGamut", c.captureGamut)
        .optional("decodeGamma", c.decodeGamma)
        .optional("decodeGamut", c.decodeGamut)
        .optional("monitoringLook", c.monitoringLook)
        .required("candidates", c.candidates)
        .required("conflicts", c.conflicts)
        .required("confidence", c.confidence);
    if (!r.ok())
        return std::nullopt;
    return c;
}

// ---- Camera, lens, recording, RAW and timecode ------------------------------------------------

std::string CameraMetadata::displayName() const {
    const std::optional<std::string>& second = deviceModelName ? deviceModelName : model;
    std::string text;
    for (const auto* part : {&manufacturer, &second}) {
        if (!*part || (*part)->empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += **part;
    }
    return text;
}

nlohmann::json toJson(const CameraMetadata& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "manufacturer", c.manufacturer);
    putJsonField(j, "model", c.model);
    putJsonField(j, "deviceModelName", c.deviceModelName);
    putJsonField(j, "serialNumber", c.serialNumber);
    putJsonField(j, "recorderModel", c.recorderModel);
    return j;
}

std::optional<CameraMetadata> CameraMetadata::fromJson(const nlohmann::json& json) {
    CameraMetadata c;
    JsonRecordReader r(json);
    r.optional("manufacturer", c.manufacturer)
        .optional("model", c.model)
        .optional("deviceModelName", c.deviceModelName)
        .optional("serialNumber", c.serialNumber)
        .optional("recorderModel", c.recorderModel);
    if (!r.ok())
        return std::nullopt;
    return c;
}

nlohmann::json toJson(const LensMetadata& l) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "model", l.model);
    putJsonField(j, "aperture", l.aperture);
    return j;
}

std::optional<LensMetadata> LensMetadata::fromJson(const nlohmann::json& json) {
    LensMetadata l;
    JsonRecordReader r(json);
    r.optional("model", l.model).optional("aperture", l.aperture);
    if (!r.ok())
        return std::nullopt;
    return l;
}

nlohmann::json toJson(const RecordingMetadata& m) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "recordingMode", m.recordingMode);
    putJsonField(j, "captureFPS", m.captureFPS);
    putJsonField(j, "formatFPS", m.formatFPS);
    putJsonField(j, "videoFormat", m.videoFormat);
    putJsonField(j, "pictureProfile", m.pictureProfile);
    putJsonField(j, "iso", m.iso);
    putJsonField(j, "whiteBalance", m.whiteBalance);
    putJsonField(j, "tint", m.tint);
    putJsonField(j, "shutter", m.shutter);
    putJsonField(j, "ndFilter", m.ndFilter);
    putJsonField(j, "umid", m.umid);
    return j;
}

std::optional<RecordingMetadata> RecordingMetadata::fromJson(const nlohmann::json& json) {
    RecordingMetadata m;
    JsonRecordReader r(json);
    r.optional("recordingMode", m.recordingMode)
        .optional("captureFPS", m.captureFPS)
        .optional("formatFPS", m.formatFPS)
        .optional("videoFormat", m.videoFormat)
        .optional("pictureProfile", m.pictureProfile)
        .optional("iso", m.iso)
        .optional("whiteBalance", m.whiteBalance)
        .optional("tint", m.tint)
        .optional("shutter", m.shutter)
        .optional("ndFilter", m.ndFilter)
        .optional("umid", m.umid);
    if (!r.ok())
        return std::nullopt;
    return m;
}

nlohmann::json toJson(const RawClipMetadata& m) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "format", m.format);
    putJsonField(j, "colorScience", m.colorScience);
    putJsonField(j, "embeddedLUT", m.embeddedLUT);
    return j;
}

std::optional<RawClipMetadata> RawClipMetadata::fromJson(const nlohmann::json& json) {
    RawClipMetadata m;
    JsonRecordReader r(json);
    r.optional("format", m.format)
        .optional("colorScience", m.colorScience)
        .optional("embeddedLUT", m.embeddedLUT);
    if (!r.ok())
        return std::nullopt;
    return m;
}

nlohmann::json toJson(const ClipTimecode& t) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "startTimecode", t.startTimecode);
    putJsonField(j, "fps", t.fps);
    putJsonField(j, "isDropFrame", t.isDropFrame);
    putJsonField(j, "source", t.source);
    putJsonField(j, "rawFields", t.rawFields);
    putJsonField(j, "confidence", t.confidence);
    return j;
}

std::optional<ClipTimecode> ClipTimecode::fromJson(const nlohmann::json& json) {
    ClipTimecode t;
    JsonRecordReader r(json);
    r.optional("startTimecode", t.startTimecode)
        .optional("fps", t.fps)
        .optional("isDropFrame", t.isDropFrame)
        .required("source", t.source)
        .required("rawFields", t.rawFields)
        .required("confidence", t.confidence);
    if (!r.ok())
        return std::nullopt;
    return t;
}

nlohmann::json toJson(const ResolvedTimecodeMetadata& t) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "selected", t.selected);
    putJsonField(j, "rejected", t.rejected);
    putJsonField(j, "warnings", t.warnings);
    return j;
}

std::optional<ResolvedTimecodeMetadata> ResolvedTimecodeMetadata::fromJson(const nlohmann::json& json) {
    ResolvedTimecodeMetadata t;
    JsonRecordReader r(json);
    r.optional("selected", t.selected).required("rejected", t.rejected).required("warnings", t.warnings);
    if (!r.ok())
        return std::nullopt;
    return t;
}

nlohmann::json toJson(const ResolvedCameraMetadata& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "manufacturer", c.manufacturer);
    putJsonField(j, "model", c.model);
    putJsonField(j, "rejectedCandidates", c.rejectedCandidates);
    putJsonField(j, "warnings", c.warnings);
    return j;
}

std::optional<ResolvedCameraMetadata> ResolvedCameraMetadata::fromJson(const nlohmann::json& json) {
    ResolvedCameraMetadata c;
    JsonRecordReader r(json);
    r.optional("manufacturer", c.manufacturer)
        .optional("model", c.model)
        .required("rejectedCandidates", c.rejectedCandidates)
        .required("warnings", c.warnings);
    if (!r.ok())
        return std::nullopt;
    return c;
}

nlohmann::json toJson(const RawMetadataBundle& b) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "avFoundation", b.avFoundation);
    putJsonField(j, "ffprobeJSON", b.ffprobeJSON);
    putJsonField(j, "mediaInfoJSON", b.mediaInfoJSON);
    putJsonField(j, "exifToolJSON", b.exifToolJSON);
    putJsonField(j, "rawSDK", b.rawSDK);
    putJsonField(j, "sidecars", b.sidecars);
    return j;
}

std::optional<RawMetadataBundle> RawMetadataBundle::fromJson(const nlohmann::json& json) {
    RawMetadataBundle b;
    JsonRecordReader r(json);
    r.required("avFoundation", b.avFoundation)
        .optional("ffprobeJSON", b.ffprobeJSON)
        .optional("mediaInfoJSON", b.mediaInfoJSON)
        .optional("exifToolJSON", b.exifToolJSON)
        .required("rawSDK", b.rawSDK)
        .required("sidecars", b.sidecars);
    if (!r.ok())
        return std::nullopt;
    return b;
}

// ---- Interpreted clip metadata ----------------------------------------------------------------

namespace {

void fillAbsent(std::optional<std::string>& mine, const std::optional<std::string>& theirs) {
    if (!mine)
        mine = theirs;
}

template <class T> void append(std::vector<T>& mine, const std::vector<T>& theirs) {
    mine.insert(mine.end(), theirs.begin(), theirs.end());
}

} // namespace

void InterpretedClipMetadata::merge(const InterpretedClipMetadata& other) {
    fillAbsent(camera.manufacturer, other.camera.manufacturer);
    fillAbsent(camera.model, other.camera.model);
    fillAbsent(camera.deviceModelName, other.camera.deviceModelName);
    fillAbsent(camera.serialNumber, other.camera.serialNumber);
    fillAbsent(camera.recorderModel, other.camera.recorderModel);

    fillAbsent(lens.model, other.lens.model);
    fillAbsent(lens.aperture, other.lens.aperture);

    fillAbsent(recording.recordingMode, other.recording.recordingMode);
    fillAbsent(recording.captureFPS, other.recording.captureFPS);
    fillAbsent(recording.formatFPS, other.recording.formatFPS);
    fillAbsent(recording.videoFormat, other.recording.videoFormat);
    fillAbsent(recording.pictureProfile, other.recording.pictureProfile);
    fillAbsent(recording.iso, other.recording.iso);
    fillAbsent(recording.whiteBalance, other.recording.whiteBalance);
    fillAbsent(recording.tint, other.recording.tint);
    fillAbsent(recording.shutter, other.recording.shutter);
    fillAbsent(recording.ndFilter, other.recording.ndFilter);
    fillAbsent(recording.umid, other.recording.umid);

    fillAbsent(raw.format, other.raw.format);
    fillAbsent(raw.colorScience, other.raw.colorScience);
    fillAbsent(raw.embeddedLUT, other.raw.embeddedLUT);

    // Copy first: merging a record with itself must append its lists once, not grow them while reading.
    const auto theirTimecodes = other.timecodeCandidates;
    const auto theirGammas = other.gammaCandidates;
    const auto theirGamuts = other.gamutCandidates;
    const auto theirColorSpaces = other.colorSpaceCandidates;
    const auto theirCandidates = other.candidates;
    const auto theirConflicts = other.conflicts;
    append(timecodeCandidates, theirTimecodes);
    append(gammaCandidates, theirGammas);
    append(gamutCandidates, theirGamuts);
    append(colorSpaceCandidates, theirColorSpaces);
    append(candidates, theirCandidates);
    append(conflicts, theirConflicts);

    fillAbsent(resolvedColor.selectedGamma, other.resolvedColor.selectedGamma);
    fillAbsent(resolvedColor.selectedGamut, other.resolvedColor.selectedGamut);
    fillAbsent(resolvedColor.selectedColorSpace, other.resolvedColor.selectedColorSpace);

    // New warnings are tested against the receiver's list as it stood before this step, so a
    // warning the other lists twice is appended twice.
    const std::vector<std::string> earlierWarnings = warnings;
    for (const auto& warning : std::vector<std::string>(other.warnings))
        if (std::find(earlierWarnings.begin(), earlierWarnings.end(), warning) == earlierWarnings.end())
            warnings.push_back(warning);

    for (const auto source : std::vector<MetadataSource>(other.sources))
        if (std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(source);
}

nlohmann::json toJson(const InterpretedClipMetadata& m) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "camera", m.camera);
    putJsonField(j, "lens", m.lens);
    putJsonField(j, "recording", m.recording);
    putJsonField(j, "raw", m.raw);
    putJsonField(j, "timecodeCandidates", m.timecodeCandidates);
    putJsonField(j, "gammaCandidates", m.gammaCandidates);
    putJsonField(j, "gamutCandidates", m.gamutCandidates);
    putJsonField(j, "colorSpaceCandidates", m.colorSpaceCandidates);
    putJsonField(j, "candidates", m.candidates);
    putJsonField(j, "resolvedColor", m.resolvedColor);
    putJsonField(j, "conflicts", m.conflicts);
    putJsonField(j, "warnings", m.warnings);
    putJsonField(j, "sources", m.sources);
    return j;
}

std::optional<InterpretedClipMetadata> InterpretedClipMetadata::fromJson(const nlohmann::json& json) {
    InterpretedClipMetadata m;
    JsonRecordReader r(json);
    r.required("camera", m.camera)
        .required("lens", m.lens)
        .required("recording", m.recording)
        .required("raw", m.raw)
        .required("timecodeCandidates", m.timecodeCandidates)
        .required("gammaCandidates", m.gammaCandidates)
        .required("gamutCandidates", m.gamutCandidates)
        .required("colorSpaceCandidates", m.colorSpaceCandidates)
        .required("candidates", m.candidates)
        .required("resolvedColor", m.resolvedColor)
        .required("conflicts", m.conflicts)
        .required("warnings", m.warnings)
        .required("sources", m.sources);
    if (!r.ok())
        return std::nullopt;
    return m;
}

} // namespace kb
