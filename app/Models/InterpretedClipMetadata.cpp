// The interpreter merge and the JSON form of interpreted clip metadata.
#include "Models/InterpretedClipMetadata.h"

#include <algorithm>

namespace kb {

namespace {

// Combines the findings of several interpreters into one record and converts that record to JSON
// and back. The merge follows three rules: single texts keep the first value found, candidate and
// conflict lists grow by appending, and warnings and sources are filtered against what the
// receiver holds. Because the first text wins, the order in which records are merged decides the
// result. Reading builds a new record and gives it out only if the reader accepted it.
void fillAbsent(std::optional<std::string>& mine, const std::optional<std::string>& theirs) {
    if (!mine)
        mine = theirs;
}

// Keeps the order and the duplicates of both lists. The two arguments must be different vectors,
// since inserting a vector's own range into itself is not allowed; merge() passes copies for that
// reason.
template <class T> void append(std::vector<T>& mine, const std::vector<T>& theirs) {
    mine.insert(mine.end(), theirs.begin(), theirs.end());
}

} // namespace

// Presence is what counts for the texts, so an empty string in the receiver also blocks the
// other's value. Merging A, then B, then C leaves the first present text in that order.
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

    // The other members of resolvedColor, such as its confidence and the capture and decode texts,
    // stay as the receiver has them.
    fillAbsent(resolvedColor.selectedGamma, other.resolvedColor.selectedGamma);
    fillAbsent(resolvedColor.selectedGamut, other.resolvedColor.selectedGamut);
    fillAbsent(resolvedColor.selectedColorSpace, other.resolvedColor.selectedColorSpace);

    // New warnings are tested against the receiver's list as it stood before this step, so a
    // warning the other lists twice is appended twice.
    const std::vector<std::string> earlierWarnings = warnings;
    // Looping over a copy keeps the iteration valid when other is the receiver itself. With "a"
    // here and "b", "b" in the other, the result is "a", "b", "b".
    for (const auto& warning : std::vector<std::string>(other.warnings))
        if (std::find(earlierWarnings.begin(), earlierWarnings.end(), warning) == earlierWarnings.end())
            warnings.push_back(warning);

    // Sources are tested against the growing list, so one that the other names twice is added
    // once. The copy again guards a merge with itself.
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

// All thirteen keys are read as required, the lens and camera objects included, even where the
// fields inside them are optional.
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
