// Camera-group colour consistency for Sony clips.
#include "Stores/SonyColorConsistency.h"

#include "Services/Pipeline/ColorMetadataDetector.h"
#include "Services/Pipeline/MetadataResolver.h"
#include "Services/Tools/MetadataText.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace kb::SonyColorConsistency {

namespace mt = metatext;

namespace {

using OptText = std::optional<std::string>;

// Absent texts are skipped before joining, so they add no separators of their own.
// normalizedSonyCameraModel() relies on an empty result when no model text exists.
std::string joinPresent(std::initializer_list<const OptText*> parts) {
    std::vector<std::string> present;
    for (const OptText* part : parts)
        if (*part)
            present.push_back(**part);
    return mt::join(present, " ");
}

// The colour-info value when it is there (even empty), else the resolved one.
const OptText& gamutText(const ClipMetadata& clip) {
    // The returned reference points into the clip, so the clip must outlive it.
    return clip.colorInfo.cameraGamut ? clip.colorInfo.cameraGamut : clip.resolvedColor.selectedGamut;
}

// Falls back like gamutText() but separately, so a clip can take its gamut from the colour info
// and its gamma from the resolver.
const OptText& gammaText(const ClipMetadata& clip) {
    return clip.colorInfo.cameraGamma ? clip.colorInfo.cameraGamma : clip.resolvedColor.selectedGamma;
}

// The search keeps the existing order and stops repeated applications from piling up the same
// warning or source.
template <typename T> void appendOnce(std::vector<T>& list, const T& value) {
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// All three value fields hold the same borrowed text, because it comes from sibling clips and not
// from metadata read in this one; the raw key records that origin.
MetadataCandidate siblingCandidate(MetadataSemanticType type, const char* rawKey, const std::string& value) {
    return MetadataCandidate{.semanticType = type,
                             .rawKey = std::string(rawKey),
                             .value = value,
                             .normalizedValue = value,
                             .rawValue = value,
                             .source = MetadataSource::cameraHeuristic,
                             .confidence = MetadataConfidence::medium,
                             .priority = 100,
                             .warnings = {inferredWarning},
                             .rawPayloadReference = std::nullopt};
}

// Whether a member of a group with profile `group` should take it over.
bool receivesProfile(const ClipMetadata& clip, const SonyColorProfile& group) {
    if (!isSonyClip(clip))
        return false;
    const ClipColorInfo& info = clip.colorInfo;
    // An absent optional never equals a string, so a clip missing either value goes on to the
    // checks below.
    if (info.cameraGamut == group.gamut && info.cameraGamma == group.gamma)
        return false;
    // A value that names something other than Sony blocks the takeover, while an absent one does
    // not: a gamut of "Rec.709" refuses the profile, no gamut at all lets it through.
    if (const OptText& gamut = gamutText(clip); gamut && !mt::containsIgnoringCase(*gamut, "sony"))
        return false;
    if (const OptText& gamma = gammaText(clip); gamma && !mt::containsIgnoringCase(*gamma, "sony"))
        return false;
    // A clip with all four values is left alone unless its colour space is only a container label.
    // With "yuv422p10le" there, it still receives the profile.
    const bool complete = info.cameraGamut && info.cameraGamma && clip.resolvedColor.selectedGamut &&
                          clip.resolvedColor.selectedGamma;
    return !(complete && !isUnresolvedContainerColor(info.colorSpace));
}

} // namespace

bool isSonyClip(const ClipMetadata& clip) {
    // One match in any of these texts is enough, so a clip without maker or model still counts
    // when its codec text contains "xavc".
    const std::string text =
        mt::lower(joinPresent({&clip.camera.manufacturer, &clip.camera.model, &clip.camera.deviceModelName,
                               &clip.raw.format, &clip.codec, &clip.colorInfo.detectedCamera}));
    if (mt::containsAny(text, {"sony", "fx30", "ilme-fx30", "xavc"}))
        return true;
    // With no telling text, the kind of metadata found in the clip can still identify it.
    const auto& sources = clip.metadataSources;
    return std::find_if(sources.begin(), sources.end(), [](MetadataSource s) {
               return s == MetadataSource::sonyXOCN || s == MetadataSource::sonyRTMD;
           }) != sources.end();
}

std::string normalizedSonyCameraModel(const ClipMetadata& clip) {
    // The joined text varies with the fields that are filled, so FX30 is tested first: "FX30" and
    // "ILME-FX30 FX30" both become "sony-fx30" and can share a group. Other models keep the whole
    // joined text.
    const std::string model = mt::lower(
        joinPresent({&clip.camera.model, &clip.camera.deviceModelName, &clip.colorInfo.detectedCamera}));
    if (mt::contains(model, "fx30"))
        return "sony-fx30";
    if (!model.empty())
        return model;
    if (clip.camera.manufacturer && mt::containsIgnoringCase(*clip.camera.manufacturer, "sony"))
        return "sony";
    return "unknown";
}

bool isUnresolvedContainerColor(const std::string& colorSpace) {
    const std::string text = mt::lower(colorSpace);
    // The first two match anywhere in the text, "unknown" only as the whole of it.
    return mt::contains(text, "yuv") || mt::contains(text, "0e06040101010605") || text == "unknown";
}

std::optional<SonyColorProfile> profile(const ClipMetadata& clip) {
    if (!isSonyClip(clip))
        return std::nullopt;
    const OptText& gamutSource = gamutText(clip);
    const OptText& gammaSource = gammaText(clip);
    if (!gamutSource || !gammaSource)
        return std::nullopt;
    // Trimming comes before the checks and the later comparison, so "Sony S-Log3 " and "Sony
    // S-Log3" agree. Case is kept, and profiles differing in case count as different.
    SonyColorProfile p{mt::trim(*gamutSource), mt::trim(*gammaSource)};
    if (p.gamut.empty() || !mt::containsIgnoringCase(p.gamut, "sony"))
        return std::nullopt;
    // The gamma must also be a log curve: "Sony S-Log3" passes, "Sony Rec.709" gives no profile
    // and so no vote in the group.
    if (p.gamma.empty() || !mt::containsIgnoringCase(p.gamma, "sony") ||
        !mt::containsIgnoringCase(p.gamma, "log"))
        return std::nullopt;
    return p;
}

void applySiblingColorProfile(const SonyColorProfile& p, const std::string& colorConversion,
                              ClipMetadata& clip) {
    // The clip's existing candidates stay in the list, so the resolver weighs the borrowed pair
    // beside them. The colour info further down takes the profile whatever the resolver selects.
    auto candidates = clip.resolvedColor.candidates;
    candidates.push_back(
        siblingCandidate(MetadataSemanticType::gamut, "SiblingSonyColorProfile.gamut", p.gamut));
    candidates.push_back(
        siblingCandidate(MetadataSemanticType::gamma, "SiblingSonyColorProfile.gamma", p.gamma));
    clip.resolvedColor = MetadataResolver().resolveColor(candidates);

    ClipColorInfo& info = clip.colorInfo;
    info.signalType = VideoSignalType::log;
    info.cameraGamut = p.gamut;
    info.cameraGamma = p.gamma;
    info.logFormat = p.gamma;
    info.colorSpace = p.gamut + " / " + p.gamma;
    // Only low or unknown confidence is raised; any other level stays as it was.
    if (info.confidence == DetectionConfidence::low || info.confidence == DetectionConfidence::unknown)
        info.confidence = DetectionConfidence::medium;
    appendOnce(info.detectionSources, std::string(detectionSource));
    appendOnce(info.colorWarnings, std::string(inferredWarning));
    appendOnce(clip.metadataSources, MetadataSource::cameraHeuristic);
    // Comes last because the label is worked out from the colour info, which must already hold the
    // borrowed values.
    info.appliedConversion = ColorMetadataDetector::conversionLabel(info, colorConversion);
}

std::vector<std::pair<std::size_t, ClipMetadata>> consistentClips(const std::vector<ClipMetadata>& clips,
                                                                  const std::string& colorConversion) {
    // Indices are added in clip order, so each group lists its members ascending.
    std::map<SonyColorConsistencyKey, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < clips.size(); ++i)
        groups[SonyColorConsistencyKey::of(clips[i])].push_back(i);

    std::vector<std::pair<std::size_t, ClipMetadata>> changed;
    for (const auto& [key, members] : groups) {
        if (members.size() < 2)
            continue;
        std::optional<SonyColorProfile> agreed;
        std::size_t withProfile = 0;
        bool disagree = false;
        // Each member with a complete profile votes. The first vote is kept in `agreed`, and one
        // differing vote settles the disagreement for the whole group.
        for (std::size_t i : members) {
            const auto p = profile(clips[i]);
            if (!p)
                continue;
            ++withProfile;
            if (agreed && *agreed != *p)
                disagree = true;
            agreed = agreed ? agreed : p;
        }
        // Two matching profiles are the minimum. In a group of five, three equal profiles can fill
        // the other two clips; a single profile, or two equal ones and a third that differs,
        // changes nothing. Past this line `agreed` is set.
        if (disagree || withProfile < 2)
            continue;
        for (std::size_t i : members) {
            if (!receivesProfile(clips[i], *agreed))
                continue;
            // Works on a copy, so the input records stay unchanged.
            ClipMetadata clip = clips[i];
            applySiblingColorProfile(*agreed, colorConversion, clip);
            changed.emplace_back(i, std::move(clip));
        }
    }
    // The map runs in key order, not clip order, so the indices need sorting. Each clip belongs to
    // one group, so no index appears twice.
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return changed;
}

} // namespace kb::SonyColorConsistency

namespace kb {

SonyColorConsistencyKey SonyColorConsistencyKey::of(const ClipMetadata& clip) {
    // Normalising is purely textual and does not touch the disk: "/Card/A/../B/C01.MXF" gives the
    // folder "/card/b" and the extension "mxf" once lower-cased.
    const std::filesystem::path file = std::filesystem::path(clip.path).lexically_normal();
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return {metatext::lower(clip.reelName), metatext::lower(file.parent_path().string()),
            metatext::lower(extension), SonyColorConsistency::normalizedSonyCameraModel(clip)};
}

} // namespace kb
