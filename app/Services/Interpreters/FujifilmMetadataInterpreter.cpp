// Fujifilm interpretation. "709", "2020" and "pq" are tested as whole words so that
// identifiers and longer words holding those letters do not decide the colour.
#include "Services/Interpreters/FujifilmMetadataInterpreter.h"

#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/MetadataText.h"

#include <array>

namespace kb {

namespace {
using T = MetadataSemanticType;
// Reads Fujifilm camera and colour details from named tags, falling back on one lower-cased text
// of the path and metadata. extractCandidates reports them as proposals with a confidence, and
// interpret works them out again and lays them over the generic result. Gamma is the central step:
// the picture profile takes its name when there is one, and the gamut falls back on it when
// nothing else decides. The text builder and cameraModel also serve the DJI interpreter, so they
// must stay free of Fujifilm rules.
constexpr auto kSource = MetadataSource::fujifilmMetadata;
constexpr std::int64_t kPriority = 600;

// Lower-case needle, then display name. "x-h2s" must stay ahead of "x-h2", which it contains, or a
// first-match search would report an X-H2S as an X-H2.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kCameras{{
    {"gfx100 ii", "GFX100 II"},
    {"gfx100ii", "GFX100 II"},
    {"gfx100s ii", "GFX100S II"},
    {"gfx100sii", "GFX100S II"},
    {"x-h2s", "X-H2S"},
    {"xh2s", "X-H2S"},
    {"x-h2", "X-H2"},
    {"xh2", "X-H2"},
    {"x-t5", "X-T5"},
    {"xt5", "X-T5"},
    {"x-t4", "X-T4"},
    {"xt4", "X-T4"},
    {"x-s20", "X-S20"},
    {"xs20", "X-S20"},
}};
} // namespace

// The picture profile and video format already stored with the clip are part of the text, so an
// earlier "F-Log2" still counts when the file's own tags say nothing.
std::string FujifilmMetadataInterpreter::fujifilmMetadataText(const MetadataContext& c) {
    return interp::lowerJoined({c.filePath, c.detectedMake, c.detectedModel, c.codec,
                                c.existingClip.recording.pictureProfile,
                                c.existingClip.recording.videoFormat},
                               c.normalizedMetadata);
}

std::optional<std::string> FujifilmMetadataInterpreter::knownFujifilmCamera(const std::string& text) {
    return interp::firstCameraIn(text, kCameras);
}

std::optional<std::string> FujifilmMetadataInterpreter::cameraModel(
    const NormalizedMetadata& metadata, const std::string& text, std::initializer_list<std::string_view> keys,
    std::string_view brandWord, const std::function<std::optional<std::string>(const std::string&)>& table) {
    // A tag holding only the maker's name is treated like a missing one. With Model "FUJIFILM" and
    // "x-h2s" in the path, the comparison ignores case, the tag is dropped and the table gives
    // "X-H2S".
    if (auto v = metadata.value(keys)) {
        auto t = metatext::trim(*v);
        if (!t.empty() && !metatext::equalsIgnoringCase(t, brandWord))
            return t;
    }
    return table(text);
}

std::optional<std::string>
FujifilmMetadataInterpreter::fujifilmCameraModel(const NormalizedMetadata& metadata,
                                                 const std::string& text) {
    return cameraModel(metadata, text, {"Model", "Device Model Name", "Camera Model"}, "Fujifilm",
                       knownFujifilmCamera);
}

std::optional<std::string> FujifilmMetadataInterpreter::fujifilmGamma(const NormalizedMetadata& metadata,
                                                                      const std::string& text) {
    // Only when none of these tags exists is the whole text searched. A Film Mode of "Provia"
    // therefore gives no gamma even if the path contains "flog".
    auto subject = metatext::lower(
        metadata.value({"Film Mode", "Film Simulation", "Picture Profile", "Gamma", "Transfer Function"})
            .value_or(text));
    // Tested before F-Log because "f-log2" contains "f-log"; in the other order the newer curve
    // could never be returned.
    if (metatext::containsAny(subject, {"f-log2", "flog2"}))
        return "F-Log2";
    if (metatext::containsAny(subject, {"f-log", "flog"}))
        return "F-Log";
    if (metatext::contains(subject, "hlg"))
        return "HLG";
    if (metatext::containsWord(subject, "pq") || metatext::contains(subject, "2084"))
        return "PQ";
    if (metatext::contains(subject, "eterna"))
        return "ETERNA";
    return std::nullopt;
}

std::optional<std::string>
FujifilmMetadataInterpreter::fujifilmPictureProfile(const NormalizedMetadata& metadata,
                                                    const std::string& text) {
    if (auto g = fujifilmGamma(metadata, text))
        return g;
    // Reached when no curve was recognised, so a film simulation such as "Provia" is kept under
    // its own name.
    return interp::trimmedNonEmpty(metadata.value({"Film Mode", "Film Simulation", "Picture Profile"}));
}

std::optional<std::string> FujifilmMetadataInterpreter::fujifilmGamut(const NormalizedMetadata& metadata,
                                                                      const std::string& text) {
    auto subject = metatext::lower(
        metadata.value({"Gamut", "Color Space", "Color Primaries", "Colour Primaries"}).value_or(text));
    // Unlike the DJI rule, gamut words found in the tag or text win over the curve: a tag naming
    // 2020 stays "Rec.2020" even on an F-Log clip.
    if (metatext::containsAny(subject, {"f-gamut", "fgamut"}))
        return "F-Gamut";
    if (metatext::containsWord(subject, "2020"))
        return "Rec.2020";
    if (metatext::containsWord(subject, "709"))
        return "Rec.709";
    // Fallback when no gamut word was found. With no gamut tag and "clip_flog2.mov" as the only
    // hint, the tests above fail, gamma is "F-Log2" and the result is "F-Gamut".
    auto gamma = fujifilmGamma(metadata, text);
    if (gamma == std::optional<std::string>("F-Log2") || gamma == std::optional<std::string>("F-Log"))
        return "F-Gamut";
    return std::nullopt;
}

bool FujifilmMetadataInterpreter::canHandle(const MetadataContext& context) const {
    auto text = fujifilmMetadataText(context);
    // Camera names count as well as brand and curve words, so a clip whose text holds only "x-t5"
    // is accepted.
    return metatext::containsAny(text, {"fujifilm", "fuji", "f-log", "flog", "f-gamut", "fgamut"}) ||
           knownFujifilmCamera(text).has_value();
}

std::vector<MetadataCandidate>
FujifilmMetadataInterpreter::extractCandidates(const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    const auto text = fujifilmMetadataText(context);
    auto out = mappings_.candidates(CameraBrand::fujifilm, text, kSource);
    auto row = [&](T type, const char* rawKey, const std::optional<std::string>& v, MetadataConfidence conf) {
        interp::appendIfUsable(out, type, rawKey, v, kSource, conf, kPriority);
    };
    // Stated without a test, so the caller must have asked canHandle first.
    row(T::cameraManufacturer, "Fujifilm inference", "Fujifilm", MetadataConfidence::high);
    row(T::cameraModel, "Model", fujifilmCameraModel(m, text), MetadataConfidence::high);
    row(T::pictureProfile, "Picture Profile", fujifilmPictureProfile(m, text), MetadataConfidence::high);
    row(T::gamma, "Fujifilm gamma inference", fujifilmGamma(m, text), MetadataConfidence::high);
    // One step less confident than gamma, since the gamut may be concluded from the curve and not
    // read from a tag.
    row(T::gamut, "Fujifilm gamut inference", fujifilmGamut(m, text), MetadataConfidence::medium);
    row(T::recordingMode, "Recording Mode", m.value({"Recording Mode", "Movie Mode", "Video Mode"}),
        MetadataConfidence::medium);
    row(T::formatFPS, "Frame Rate", m.value({"Frame Rate", "Video Frame Rate", "VideoFrameRate"}),
        MetadataConfidence::medium);
    return out;
}

InterpretedClipMetadata
FujifilmMetadataInterpreter::interpret(const std::vector<MetadataCandidate>& candidates,
                                       const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    const auto text = fujifilmMetadataText(context);
    // Start from the neutral result, then replace a field only where a Fujifilm value exists.
    auto base = GenericMetadataInterpreter::baseResult(context);
    interp::setCamera(base, "Fujifilm", fujifilmCameraModel(m, text));
    auto& rec = base.recording;
    rec.pictureProfile = interp::orElse(fujifilmPictureProfile(m, text), rec.pictureProfile);
    rec.recordingMode =
        interp::orElse(m.value({"Recording Mode", "Movie Mode", "Video Mode"}), rec.recordingMode);
    // "Frame Rate" is not among the generic keys, so it is picked up here; a clip with only
    // "Format FPS" keeps the generic value.
    rec.formatFPS =
        interp::orElse(m.value({"Frame Rate", "Video Frame Rate", "VideoFrameRate"}), rec.formatFPS);
    if (rec.pictureProfile)
        base.raw.colorScience = "Fujifilm F-Log";
    interp::addCandidates(base, candidates, kSource);
    return base;
}

} // namespace kb
