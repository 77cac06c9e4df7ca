// Brand-neutral interpretation. Everything it proposes is labelled exifTool, whichever
// tool wrote the value.
#include "Services/Interpreters/GenericMetadataInterpreter.h"

#include "Services/Interpreters/InterpreterSupport.h"

namespace kb {

namespace {
using T = MetadataSemanticType;
// Maps well-known tag names to clip fields without any brand knowledge. extractCandidates turns
// tags into proposals of equal confidence and priority, while interpret fills a fresh result from
// the same metadata and stores the candidates it was given. baseResult runs the two in that order,
// and the brand interpreters use its result as the floor they build on. Each call depends only on
// its context, with no state kept between calls.
constexpr auto kSource = MetadataSource::exifTool;
constexpr std::int64_t kPriority = 600;

// Gives the gamma and gamut candidates in interpret the same source, confidence and priority as
// the rows from extractCandidates, so both lists agree on the same tag.
MetadataCandidate common(T type, const char* rawKey, const std::string& value) {
    return interp::candidate(type, rawKey, value, kSource, MetadataConfidence::medium, kPriority);
}
} // namespace

std::vector<MetadataCandidate>
GenericMetadataInterpreter::extractCandidates(const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    std::vector<MetadataCandidate> out;
    auto row = [&](T type, const char* rawKey, const std::optional<std::string>& v) {
        interp::appendIfUsable(out, type, rawKey, v, kSource, MetadataConfidence::medium, kPriority);
    };
    row(T::cameraManufacturer, "Make", m.value({"Device Manufacturer", "Camera Manufacturer", "Make"}));
    // One candidate covers both model tags here, while interpret keeps "Model" and "Device Model
    // Name" in separate fields.
    row(T::cameraModel, "Model", m.value({"Device Model Name", "Model"}));
    row(T::lensModel, "Lens Model", m.value({"Lens Model"}));
    row(T::recordingMode, "Recording Mode", m.value({"Recording Mode", "Recording Mode Type"}));
    row(T::captureFPS, "Capture FPS", m.value({"Capture FPS", "Video Format Video Frame Capture Fps"}));
    row(T::formatFPS, "Format FPS", m.value({"Format FPS", "Video Format Video Frame Format Fps"}));
    row(T::gamma, "Gamma", m.value({"Gamma", "Capture Gamma Equation"}));
    row(T::gamut, "Gamut", m.value({"Gamut", "Capture Color Primaries", "Color Primaries"}));
    return out;
}

InterpretedClipMetadata
GenericMetadataInterpreter::interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    InterpretedClipMetadata r;
    r.camera.manufacturer = m.value({"Device Manufacturer", "Camera Manufacturer", "Make"});
    r.camera.model = m.value({"Model"});
    r.camera.deviceModelName = m.value({"Device Model Name"});
    r.camera.serialNumber = m.value({"Serial Number"});
    r.camera.recorderModel = m.value({"Recorder Model"});
    r.lens.model = m.value({"Lens Model"});
    r.lens.aperture = m.value({"Aperture", "F Number"});
    auto& rec = r.recording;
    rec.recordingMode = m.value({"Recording Mode", "Recording Mode Type"});
    rec.captureFPS = m.value({"Capture FPS", "Video Format Video Frame Capture Fps"});
    rec.formatFPS = m.value({"Format FPS", "Video Format Video Frame Format Fps"});
    rec.videoFormat = m.value({"Video Format"});
    rec.pictureProfile = m.value({"Picture Profile", "Color Mode"});
    rec.iso = m.value({"ISO", "Exposure Index", "EI"});
    rec.whiteBalance = m.value({"White Balance"});
    rec.tint = m.value({"Tint"});
    rec.shutter = m.value({"Shutter", "Shutter Speed"});
    rec.ndFilter = m.value({"ND Filter"});
    rec.umid = m.value({"UMID", "Material ID"});
    // Uses the same keys as the gamma row in extractCandidates; change both together, or the two
    // lists will disagree. The same goes for gamut.
    if (auto g = m.value({"Gamma", "Capture Gamma Equation"}))
        r.gammaCandidates.push_back(common(T::gamma, "Gamma", *g));
    if (auto g = m.value({"Gamut", "Capture Color Primaries", "Color Primaries"}))
        r.gamutCandidates.push_back(common(T::gamut, "Gamut", *g));
    // Added only when a valid start time was found, so an empty list means there is no usable
    // timecode.
    if (auto tc = firstTimecode(m))
        r.timecodeCandidates.push_back(*tc);
    r.candidates = candidates;
    r.sources = {kSource};
    return r;
}

InterpretedClipMetadata GenericMetadataInterpreter::baseResult(const MetadataContext& context) {
    GenericMetadataInterpreter generic;
    // The candidates must exist before interpret runs, as it only stores the list it receives. The
    // interpreter object is a throwaway, which lets brand code call this without holding one.
    return generic.interpret(generic.extractCandidates(context), context);
}

std::optional<ClipTimecode> GenericMetadataInterpreter::firstTimecode(const NormalizedMetadata& metadata) {
    std::map<std::string, std::string> raw;
    // Collects related fields for reference only; they do not influence the start time. The search
    // is case-sensitive and the map keeps them sorted by key. If no valid start is found, the
    // collection is dropped.
    for (const auto& [k, v] : metadata.fields())
        if (k.find("timecode") != std::string::npos || k.find("ltc") != std::string::npos ||
            k.find("tc") != std::string::npos)
            raw[k] = v;
    auto start = metadata.value({"Timecode", "Start Timecode"});
    // A tag that exists but does not read as a timecode is treated like a missing one, so start
    // holds valid text from here on.
    if (!start || !interp::isTimecodeText(*start))
        return std::nullopt;
    ClipTimecode tc;
    tc.startTimecode = start;
    // The rate has its own tags and is not taken from the clip's frame rate.
    tc.fps = interp::frameRate(metadata.value({"Timecode FPS", "Ltc Change Table Tc Fps"}));
    tc.source = kSource;
    tc.rawFields = std::move(raw);
    tc.confidence = MetadataConfidence::high;
    return tc;
}

} // namespace kb
