// RED interpretation: every handled clip is taken to be in the IPP2 pipeline.
#include "Services/Interpreters/REDMetadataInterpreter.h"

#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/MetadataText.h"

namespace kb {

namespace {
using T = MetadataSemanticType;
constexpr auto kSource = MetadataSource::redR3D;
// Given to each row that extractCandidates() adds.
constexpr std::int64_t kPriority = 700;
} // namespace

// The text is lowered before the search, so new words in this list must be lower case. They match
// anywhere in the text, without regard to word boundaries.
bool REDMetadataInterpreter::isREDCameraText(const std::string& text) {
    return metatext::containsAny(metatext::lower(text),
                                 {"redcode", "redwidegamut", "red digital", "red.com", "komodo", "v-raptor",
                                  "v raptor", "weapon", "monstro", "helium", "gemini", "scarlet", "epic-w",
                                  "epic w", "r3d"});
}

// The extension is tested first and settles the matter without joining the metadata. Other
// containers are still accepted by their words: a .mov file whose metadata mentions "komodo" is
// handled.
bool REDMetadataInterpreter::canHandle(const MetadataContext& context) const {
    if (metatext::endsWith(metatext::lower(context.filePath), ".r3d"))
        return true;
    return isREDCameraText(interp::lowerJoined({context.filePath}, context.normalizedMetadata));
}

std::optional<std::string> REDMetadataInterpreter::redModel(const NormalizedMetadata& metadata) {
    // "Camera Type" is a one-letter code ("A"), so it only stands in when no model is named.
    return metadata.value({"Brain", "Model", "Camera Type"});
}

// Always returns a usable text. A Quality of "HQ" gives "REDCODE RAW HQ", and without that key the
// plain "REDCODE RAW" remains.
std::string REDMetadataInterpreter::redRawFormat(const NormalizedMetadata& metadata) {
    if (auto q = metadata.value({"Quality"}))
        return "REDCODE RAW " + *q;
    return "REDCODE RAW";
}

std::vector<MetadataCandidate>
REDMetadataInterpreter::extractCandidates(const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    std::vector<MetadataCandidate> out;
    // Takes an optional, so rows can pass lookups straight on and leave absent or unusable values
    // to appendIfUsable().
    auto row = [&](T type, const char* rawKey, const std::optional<std::string>& v, MetadataConfidence conf) {
        interp::appendIfUsable(out, type, rawKey, v, kSource, conf, kPriority);
    };
    const auto exact = MetadataConfidence::exact;
    const auto high = MetadataConfidence::high;
    row(T::cameraManufacturer, "FileType", "RED", exact);
    // The key given here is a fixed label. It stays "Brain" even when redModel() took the value
    // from "Model" or "Camera Type".
    row(T::cameraModel, "Brain", redModel(m), exact);
    row(T::rawFormat, "Quality", redRawFormat(m), exact);
    // These three rows are constants and not read from the clip, hence the inference label and
    // high where values from RED's own keys get exact.
    row(T::gamma, "RED IPP2 inference", "Log3G10", high);
    row(T::gamut, "RED IPP2 inference", "REDWideGamutRGB", high);
    row(T::colorScience, "RED IPP2 inference", "IPP2", high);
    row(T::iso, "ISO", m.value({"ISO"}), exact);
    row(T::whiteBalance, "Color Temperature", m.value({"Color Temperature"}), exact);
    row(T::formatFPS, "Frame Rate", m.value({"Frame Rate"}), exact);
    row(T::captureFPS, "Original Frame Rate", m.value({"Original Frame Rate"}), exact);
    row(T::sensorMode, "Video Format", m.value({"Video Format"}), exact);
    row(T::reel, "Reel Number", m.value({"Reel Number"}), exact);
    row(T::clipName, "Original File Name", m.value({"Original File Name"}), exact);
    return out;
}

// Lays RED values over the generic result. The curve and gamut are not set directly here; they
// come in with the candidates the caller passes, since this method doesn't run extractCandidates()
// itself.
InterpretedClipMetadata REDMetadataInterpreter::interpret(const std::vector<MetadataCandidate>& candidates,
                                                          const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    auto base = GenericMetadataInterpreter::baseResult(context);
    interp::setCamera(base, "RED", redModel(m));
    // Assigned without orElse(), so a missing key leaves the serial number empty whatever the
    // generic result held.
    base.camera.serialNumber = m.value({"Serial Number"});
    auto& rec = base.recording;
    // For these recording fields RED's own key comes first and the generic value is the fallback.
    rec.videoFormat = interp::orElse(m.value({"Video Format"}), rec.videoFormat);
    rec.iso = interp::orElse(m.value({"ISO"}), rec.iso);
    rec.whiteBalance = interp::orElse(m.value({"Color Temperature"}), rec.whiteBalance);
    rec.captureFPS = interp::orElse(m.value({"Original Frame Rate"}), rec.captureFPS);
    rec.formatFPS = interp::orElse(m.value({"Frame Rate"}), rec.formatFPS);
    // Format and colour science replace the generic values unconditionally, and match what
    // extractCandidates() reports because both use redRawFormat() and the same "IPP2" text.
    base.raw.format = redRawFormat(m);
    base.raw.colorScience = "IPP2";
    interp::addCandidates(base, candidates, kSource);
    return base;
}

} // namespace kb
