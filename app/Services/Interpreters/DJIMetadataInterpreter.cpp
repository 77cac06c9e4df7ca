// DJI interpretation. An inferred D-Log or D-Gamut is never silent: it carries medium
// confidence and a warning saying why it was inferred.
#include "Services/Interpreters/DJIMetadataInterpreter.h"

#include "Services/Interpreters/FujifilmMetadataInterpreter.h"
#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/MetadataText.h"

#include <array>

namespace kb {

namespace {
using T = MetadataSemanticType;
// Derives DJI camera, colour and RAW details from one lower-cased text, built from the path and
// the metadata, and from named tags. extractCandidates lists the findings as proposals, while
// interpret runs the same static helpers again and lays their results over the generic
// interpretation. CinemaDNG is tested first and settles gamma, gamut and profile; otherwise gamma
// comes first, and the other two lean on it. The helpers keep no state, and the mapping table
// feeds only extractCandidates. Text building and model lookup belong to the Fujifilm interpreter,
// so a change there reaches this brand too.
constexpr auto kSource = MetadataSource::djiMetadata;
// Equal to the generic interpreter's priority, so this number alone does not rank a DJI row above
// a generic one.
constexpr std::int64_t kPriority = 600;

// Lower-case needle, then display name. Longer needles stand before the shorter ones they contain:
// "mavic 3 pro" also holds "mavic 3", and "air 3s" holds "air 3", so a first-match search would
// name the wrong model if the order were reversed. Spellings with and without spaces each need a
// row.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kCameras{{
    {"inspire 3", "Inspire 3"},
    {"inspire3", "Inspire 3"},
    {"mavic 4 pro", "Mavic 4 Pro"},
    {"mavic4pro", "Mavic 4 Pro"},
    {"mavic 3 pro", "Mavic 3 Pro"},
    {"mavic3pro", "Mavic 3 Pro"},
    {"mavic 3 cine", "Mavic 3 Cine"},
    {"mavic3cine", "Mavic 3 Cine"},
    {"mavic 3", "Mavic 3"},
    {"mavic3", "Mavic 3"},
    {"air 3s", "Air 3S"},
    {"air3s", "Air 3S"},
    {"air 3", "Air 3"},
    {"air3", "Air 3"},
    {"osmo pocket 3", "Osmo Pocket 3"},
    {"pocket 3", "Osmo Pocket 3"},
    {"osmo action 5", "Osmo Action 5 Pro"},
    {"action 5 pro", "Osmo Action 5 Pro"},
    {"ronin 4d", "Ronin 4D"},
}};

constexpr const char* kInspireWarning =
    "DJI Inspire 3 ProRes color profile inferred as D-Log / D-Gamut because the "
    "container exposes only Rec.709 transfer tags.";
constexpr const char* kSampleWarning =
    "DJI ProRes sample color profile inferred as D-Log / D-Gamut because the "
    "container exposes only Rec.709 transfer tags.";

// An absent tag counts as no match, so callers can pass the result of a lookup straight in.
bool valueContainsIgnoringCase(const std::optional<std::string>& v, std::string_view needle) {
    return v && metatext::containsIgnoringCase(*v, needle);
}
} // namespace

std::optional<std::string> DJIMetadataInterpreter::knownDJICamera(const std::string& text) {
    return interp::firstCameraIn(text, kCameras);
}

std::optional<std::string> DJIMetadataInterpreter::djiCameraModel(const NormalizedMetadata& m,
                                                                  const std::string& text) {
    // A Model tag that reads just "DJI" names no model, so the table is asked instead: with
    // "inspire3" in the path the result is "Inspire 3". Other non-blank tags are returned as
    // written, apart from trimming.
    return FujifilmMetadataInterpreter::cameraModel(m, text, {"Model", "Device Model Name", "Camera Model"},
                                                    "DJI", knownDJICamera);
}

bool DJIMetadataInterpreter::isDJICinemaDNG(const NormalizedMetadata& m, const std::string& text) {
    const auto t = metatext::lower(text);
    // Three independent findings must all hold: a DNG file, DJI as the maker, and raw sensor data.
    // Each may come from the text or from a tag. A path ending in "dji_0001.dng" meets the first
    // two only; a ColorMatrix1 tag would then complete the set, whatever its value.
    bool dng = metatext::containsAny(t, {".dng", "image/dng", "filetype dng"}) ||
               valueContainsIgnoringCase(
                   m.value({"File Type", "FileType", "File Type Extension", "FileTypeExtension"}), "dng") ||
               m.value({"DNG Version", "DNGVersion"}).has_value();
    if (!dng)
        return false;
    bool dji =
        metatext::contains(t, "dji") ||
        valueContainsIgnoringCase(m.value({"Make", "Manufacturer", "Encoded Hardware Company Name"}), "dji");
    if (!dji)
        return false;
    // A colour filter array or a camera colour matrix is taken as the sign of sensor data that has
    // not been turned into a finished picture.
    return metatext::containsAny(t, {"color filter array", "cfa"}) ||
           valueContainsIgnoringCase(m.value({"Photometric Interpretation", "PhotometricInterpretation"}),
                                     "Color Filter Array") ||
           m.value({"ColorMatrix1", "Color Matrix 1", "ColorMatrix2", "Color Matrix 2"}).has_value();
}

bool DJIMetadataInterpreter::isDJIProResLogInferenceContext(const std::string& text) {
    const auto t = metatext::lower(text);
    auto cam = knownDJICamera(t);
    // An Inspire 3 name is enough by itself, while other clips must also mention "dji".
    if (cam != std::optional<std::string>("Inspire 3")) {
        if (!metatext::contains(t, "dji"))
            return false;
        // Text that names DaVinci Resolve but no known camera is turned down. "dji davinci resolve
        // apch" gives false, while "dji mavic 3 pro davinci resolve apch" gives true because the
        // model is known.
        if (!cam && metatext::contains(t, "davinci resolve"))
            return false;
    }
    // The camera alone is not enough: the text must also show ProRes, by name or by one of these
    // codec codes.
    return metatext::containsAny(t, {"prores", "apch", "ap4h", "ap4x"});
}

bool DJIMetadataInterpreter::shouldInferDJILog(const NormalizedMetadata& m, const std::string& text) {
    // Joins the metadata values to the text, so that a caller passing a short text still has the
    // codec and camera tags searched.
    return isDJIProResLogInferenceContext(metatext::lower(text + " " + m.joinedValues()));
}

std::optional<std::string> DJIMetadataInterpreter::djiGamma(const NormalizedMetadata& m,
                                                            const std::string& text) {
    if (isDJICinemaDNG(m, text))
        return "Linear RAW";
    // A tag, when present, replaces the whole text as the subject. A word in the path then no
    // longer counts in the tests below, though the inference at the end still reads the full text.
    auto subject = metatext::lower(
        m.value({"Color Mode", "Picture Profile", "Gamma", "Transfer Function", "Video Color Space"})
            .value_or(text));
    // Must come before the D-Log test, because "d-log m" contains "d-log" and would otherwise be
    // reported as the plain curve.
    if (metatext::containsAny(subject, {"d-log m", "dlogm", "d log m"}))
        return "D-Log M";
    if (metatext::containsAny(subject, {"d-log", "dlog", "d log"}))
        return "D-Log";
    if (metatext::contains(subject, "hlg"))
        return "HLG";
    // "pq" is short enough to occur inside other words, so it has to stand alone; 2084 is the
    // number of the SMPTE standard that defines PQ.
    if (metatext::containsWord(subject, "pq") || metatext::contains(subject, "2084"))
        return "PQ";
    if (metatext::contains(subject, "normal"))
        return "Rec.709";
    // Last, so that a recognised curve name wins over the inference. A Transfer Function of
    // "BT.709" matches nothing above, so an Inspire 3 clip with "apch" in its metadata ends here
    // as "D-Log".
    if (shouldInferDJILog(m, text))
        return "D-Log";
    return std::nullopt;
}

std::optional<std::string> DJIMetadataInterpreter::djiGamut(const NormalizedMetadata& m,
                                                            const std::string& text) {
    if (isDJICinemaDNG(m, text))
        return "DJI Camera Native";
    auto subject = metatext::lower(
        m.value({"Gamut", "Color Space", "Color Primaries", "Colour Primaries", "Video Color Space"})
            .value_or(text));
    // The curve decides before the gamut tags are read. A ProRes clip inferred as D-Log therefore
    // gets "D-Gamut" even when its Color Primaries tag says 709, which keeps the pair consistent.
    auto gamma = djiGamma(m, text);
    if (gamma == std::optional<std::string>("D-Log M") || gamma == std::optional<std::string>("D-Log"))
        return "D-Gamut";
    if (metatext::containsAny(subject, {"d-gamut", "dgamut", "d gamut"}))
        return "D-Gamut";
    if (metatext::containsWord(subject, "2020"))
        return "Rec.2020";
    if (metatext::containsWord(subject, "709"))
        return "Rec.709";
    return std::nullopt;
}

std::optional<std::string> DJIMetadataInterpreter::djiPictureProfile(const NormalizedMetadata& m,
                                                                     const std::string& text) {
    if (isDJICinemaDNG(m, text))
        return "CinemaDNG RAW";
    // A recognised curve doubles as the profile name, so a tag "dlog" is reported as "D-Log". The
    // tag's own wording survives only when no curve was found.
    if (auto g = djiGamma(m, text))
        return g;
    return interp::trimmedNonEmpty(m.value({"Color Mode", "Picture Profile", "Video Color Space"}));
}

void DJIMetadataInterpreter::appendDJIColorCandidate(MetadataSemanticType type,
                                                     const std::optional<std::string>& v,
                                                     const std::string& rawKey, const std::string& text,
                                                     std::vector<MetadataCandidate>& list) {
    // An undecided helper result adds no row, so callers need not check before calling.
    if (!v || metatext::isBlank(*v))
        return;
    // Works out afterwards whether the value was inferred, since the helpers return only a name.
    // It counts as inferred when the ProRes conditions hold and the text spells neither "d-log"
    // nor "d-gamut". The comparison is exact, so "D-Log M" is not affected.
    const bool inferred = isDJIProResLogInferenceContext(text) && (*v == "D-Log" || *v == "D-Gamut") &&
                          !metatext::containsIgnoringCase(text, "d-log") &&
                          !metatext::containsIgnoringCase(text, "d-gamut");
    const auto warning = knownDJICamera(metatext::lower(text)) == std::optional<std::string>("Inspire 3")
                             ? kInspireWarning
                             : kSampleWarning;
    // An inferred value gets medium confidence for either type. Otherwise gamma gets high and
    // gamut stays at medium, as the gamut may itself follow from the curve.
    MetadataConfidence conf = inferred           ? MetadataConfidence::medium
                              : type == T::gamma ? MetadataConfidence::high
                                                 : MetadataConfidence::medium;
    std::vector<std::string> warnings;
    if (inferred)
        warnings.push_back(warning);
    list.push_back(interp::candidate(type, rawKey, *v, kSource, conf, kPriority, std::move(warnings)));
}

bool DJIMetadataInterpreter::canHandle(const MetadataContext& context) const {
    auto text = FujifilmMetadataInterpreter::fujifilmMetadataText(context);
    // A curve or gamut name is enough without the maker's name, and so is a camera from the table,
    // such as "ronin 4d".
    return metatext::containsAny(text, {"dji", "d-log", "dlog", "d-gamut", "dgamut"}) ||
           knownDJICamera(text).has_value();
}

std::vector<MetadataCandidate>
DJIMetadataInterpreter::extractCandidates(const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    const auto text = FujifilmMetadataInterpreter::fujifilmMetadataText(context);
    // Mapping table rows come first in the list, and the rows derived here follow them.
    auto out = mappings_.candidates(CameraBrand::dji, text, kSource);
    auto row = [&](T type, const char* rawKey, const std::optional<std::string>& v, MetadataConfidence conf) {
        interp::appendIfUsable(out, type, rawKey, v, kSource, conf, kPriority);
    };
    const bool dng = isDJICinemaDNG(m, text);
    // Added without any test, so this method should run only for a context that canHandle has
    // accepted.
    row(T::cameraManufacturer, "DJI inference", "DJI", MetadataConfidence::high);
    row(T::cameraModel, "Model", djiCameraModel(m, text), MetadataConfidence::high);
    if (dng)
        row(T::rawFormat, "DJI RAW inference", "CinemaDNG", MetadataConfidence::high);
    row(T::pictureProfile, "Picture Profile", djiPictureProfile(m, text), MetadataConfidence::high);
    // Gamma and gamut bypass the row helper because only this function lowers the confidence and
    // attaches the warning for an inferred value.
    appendDJIColorCandidate(T::gamma, djiGamma(m, text), "DJI gamma inference", text, out);
    appendDJIColorCandidate(T::gamut, djiGamut(m, text), "DJI gamut inference", text, out);
    row(T::recordingMode, "Recording Mode", m.value({"Recording Mode", "Movie Mode", "Video Mode"}),
        MetadataConfidence::medium);
    row(T::formatFPS, "Frame Rate", m.value({"Frame Rate", "Video Frame Rate", "VideoFrameRate"}),
        MetadataConfidence::medium);
    row(T::iso, "ISO", m.value({"ISO", "Sensitivity"}), MetadataConfidence::medium);
    row(T::whiteBalance, "White Balance", m.value({"White Balance", "Color Temperature"}),
        MetadataConfidence::medium);
    return out;
}

InterpretedClipMetadata DJIMetadataInterpreter::interpret(const std::vector<MetadataCandidate>& candidates,
                                                          const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    const auto text = FujifilmMetadataInterpreter::fujifilmMetadataText(context);
    // The generic result is the floor: fields that DJI has no value for keep what the neutral
    // interpretation found.
    auto base = GenericMetadataInterpreter::baseResult(context);
    const bool dng = isDJICinemaDNG(m, text);
    interp::setCamera(base, "DJI", djiCameraModel(m, text));
    if (dng)
        base.raw.format = "CinemaDNG";
    auto& rec = base.recording;
    rec.pictureProfile = interp::orElse(djiPictureProfile(m, text), rec.pictureProfile);
    rec.recordingMode =
        interp::orElse(m.value({"Recording Mode", "Movie Mode", "Video Mode"}), rec.recordingMode);
    // The DJI keys differ from the generic ones, so both can matter: a clip with only "Format FPS"
    // has no match here and keeps the generic value.
    rec.formatFPS =
        interp::orElse(m.value({"Frame Rate", "Video Frame Rate", "VideoFrameRate"}), rec.formatFPS);
    rec.iso = interp::orElse(m.value({"ISO", "Sensitivity"}), rec.iso);
    rec.whiteBalance = interp::orElse(m.value({"White Balance", "Color Temperature"}), rec.whiteBalance);
    if (dng)
        base.raw.colorScience = "DJI CinemaDNG";
    else if (rec.pictureProfile)
        base.raw.colorScience = "DJI D-Log";
    // Comes after the fields are set; base already carries the generic candidates, and the DJI
    // ones join them.
    interp::addCandidates(base, candidates, kSource);
    return base;
}

} // namespace kb
