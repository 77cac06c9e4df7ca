// Kinefinity interpretation. There is no Kinefinity source, so everything is labelled heuristic.
#include "Services/Interpreters/KinefinityMetadataInterpreter.h"

#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/MetadataText.h"

namespace kb {

namespace {
using T = MetadataSemanticType;
// Recognises a clip by brand words in its joined lower-case text, turns its metadata into
// candidates and completes the generic result with them. The order of the candidate list carries
// meaning: interpret fills an empty field from the first candidate of its type, so rows from the
// mapping database come before those read from keys. Colour and timecode candidates are added
// beside the generic ones instead of filling a gap, and the choice between them is left to later
// steps.
constexpr auto kSource = MetadataSource::heuristic;
const std::string kLogRawKey = "Kinefinity log context";

// List order alone decides; priority and confidence are not consulted.
std::optional<std::string> firstValueOf(const std::vector<MetadataCandidate>& list, T type) {
    for (const auto& c : list)
        if (c.semanticType == type)
            return c.normalizedValue;
    return std::nullopt;
}
} // namespace

std::string KinefinityMetadataInterpreter::kinefinityContextText(const MetadataContext& c) {
    // The path is part of the text, so a folder named "kinefinity" is enough for canHandle. Of the
    // stored metadata only the values are searched, not the keys.
    return interp::lowerJoined({c.filePath, c.codec, c.detectedMake, c.detectedModel}, c.normalizedMetadata);
}

bool KinefinityMetadataInterpreter::hasLogHint(const std::string& text) {
    // The separators around the bare "log" forms keep words such as "catalog" from counting as a
    // hint.
    return metatext::containsAny(text, {"kinelog", "kine log", "kine-log", "/log", " log_", " log "});
}

bool KinefinityMetadataInterpreter::canHandle(const MetadataContext& context) const {
    return metatext::containsAny(kinefinityContextText(context),
                                 {"kinefinity", "kineraw", "kinelog", "kinecolor"});
}

std::vector<MetadataCandidate>
KinefinityMetadataInterpreter::extractCandidates(const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    const auto text = kinefinityContextText(context);
    // Has to come first: the gamma checks below must see a curve the mappings found.
    auto out = mappings_.candidates(CameraBrand::kinefinity, text, kSource);
    auto row = [&](T type, const char* rawKey, const std::optional<std::string>& v, MetadataConfidence conf) {
        interp::appendIfUsable(out, type, rawKey, v, kSource, conf, 100);
    };
    const auto high = MetadataConfidence::high;
    // The lookup key is also recorded as the candidate's raw key, so the two cannot drift apart.
    auto own = [&](T type, const char* key, MetadataConfidence conf = MetadataConfidence::high) {
        row(type, key, m.value({key}), conf);
    };
    row(T::cameraManufacturer, "Kinefinity context", "Kinefinity", MetadataConfidence::medium);
    row(T::cameraModel, "Kinefinity model",
        m.value({"Kinefinity Camera Model", "Apple Proapps Modelname", "Camera Model", "Model"}), high);
    own(T::captureFPS, "Apple Proapps Shooting Rate");
    own(T::formatFPS, "Kinefinity Camera Project FPS");
    row(T::startTimecode, "Kinefinity timecode", m.value({"Timecode", "Kinefinity Camera SMPTE First TC"}),
        high);
    own(T::iso, "Kinefinity Camera Exposure Index Asa");
    own(T::whiteBalance, "Kinefinity Camera White Balance Kelvin");
    own(T::tint, "Kinefinity Camera White Balance Tint Cc");
    own(T::shutter, "Apple Proapps Angle");
    own(T::nd, "Kinefinity Camera Nd Filter");
    own(T::lut, "Kinefinity Camera LUT Name");
    own(T::recordingMode, "Kinefinity Camera Codec");
    own(T::colorScience, "Kinefinity Camera Image Format", MetadataConfidence::medium);
    // Stands behind the model row above, so interpret uses it for the model only when no earlier
    // model candidate exists.
    auto unique = m.value({"Unique Camera Model", "Camera Model", "Model"});
    if (unique && metatext::containsIgnoringCase(*unique, "kine"))
        row(T::cameraModel, "Unique Camera Model", unique, high);

    // Added even if the mappings already gave a gamma, and it must precede the plain test:
    // "kinelog3" also contains "kinelog", and only the gamma added here stops a second candidate
    // "KineLOG".
    if (metatext::containsAny(text, {"kinelog3", "kine log3", "kine-log3"}))
        out.push_back(interp::candidate(T::gamma, kLogRawKey, "KineLOG3", kSource, high, 650));
    if (hasLogHint(text) && !interp::hasType(out, T::gamma))
        out.push_back(interp::candidate(T::gamma, kLogRawKey, "KineLOG", kSource, high, 650));
    // The gamut is inferred from the presence of a gamma, whether that came from the mappings or
    // from the two tests above.
    if (interp::hasType(out, T::gamma))
        out.push_back(interp::candidate(T::gamut, kLogRawKey, "KineCOLOR", kSource, high, 650));
    return out;
}

InterpretedClipMetadata KinefinityMetadataInterpreter::interpret(const std::vector<MetadataCandidate>& c,
                                                                 const MetadataContext& context) const {
    // Runs the generic interpreter on the same context first, so its values take precedence in
    // every fill below.
    auto base = GenericMetadataInterpreter::baseResult(context);
    if (!base.camera.manufacturer)
        base.camera.manufacturer = "Kinefinity";
    auto fill = [&](std::optional<std::string>& field, T type) {
        if (!field)
            field = firstValueOf(c, type);
    };
    fill(base.camera.model, T::cameraModel);
    auto& rec = base.recording;
    fill(rec.recordingMode, T::recordingMode);
    fill(rec.captureFPS, T::captureFPS);
    fill(rec.formatFPS, T::formatFPS);
    fill(rec.iso, T::iso);
    fill(rec.whiteBalance, T::whiteBalance);
    fill(rec.tint, T::tint);
    fill(rec.shutter, T::shutter);
    fill(rec.ndFilter, T::nd);
    fill(base.raw.embeddedLUT, T::lut);
    fill(base.raw.colorScience, T::colorScience);
    interp::appendColorCandidates(base, c);
    // Appended after the generic timecodes. When the result is applied, the sort by confidence is
    // stable, so this one wins over less confident entries but not over an earlier one that is
    // equally confident.
    if (auto tcText = firstValueOf(c, T::startTimecode)) {
        ClipTimecode tc;
        tc.startTimecode = tcText;
        tc.source = kSource;
        tc.rawFields["Kinefinity timecode"] = *tcText;
        tc.confidence = MetadataConfidence::high;
        base.timecodeCandidates.push_back(tc);
    }
    interp::append(base.candidates, c);
    base.sources.push_back(kSource);
    return base;
}

} // namespace kb
