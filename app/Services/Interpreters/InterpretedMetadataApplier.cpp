// Interpreted metadata merged into the clip record, colour description first.
#include "Services/Interpreters/InterpretedMetadataApplier.h"

#include "Models/MetadataConfidence.h"
#include "Services/Pipeline/MetadataPipelineRules.h"
#include "Services/Pipeline/MetadataResolver.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace kb::InterpretedMetadataApplier {

namespace {

using T = MetadataSemanticType;

// Merges one interpreted result under two policies: camera, lens, recording and raw fields are
// filled only where the clip has no value, while the chosen gamma, gamut and colour space
// overwrite the clip's earlier colour description. apply does the fills, then the timecode, then
// the colour step, and then resolves the colour again from the clip's old candidates and the new
// ones together. Conflicts and their warnings are copied last because they come from that fresh
// resolution.
template <class V> void fill(std::optional<V>& field, const std::optional<V>& value) {
    if (!field)
        field = value;
}

template <class V> bool holds(const std::vector<V>& list, const V& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Appends each new text that `list` did not hold before; equal new texts are all appended.
void appendNew(std::vector<std::string>& list, const std::vector<std::string>& texts) {
    // Compares against the list as it was on entry: {a} with the texts {a, b, b} becomes {a, b,
    // b}.
    const std::vector<std::string> before = list;
    for (const auto& t : texts)
        if (!holds(before, t))
            list.push_back(t);
}

bool containsCi(const std::string& text, const char* needle) {
    return QString::fromStdString(text).contains(QLatin1String(needle), Qt::CaseInsensitive);
}

} // namespace

bool isHdrGamma(const std::string& gamma) {
    // HLG and PQ must stand as whole words, so letters that merely contain "pq" do not match,
    // while 2084 is found anywhere, as in "SMPTE2084". The expression is static, so it is built on
    // the first call only.
    static const QRegularExpression words(QStringLiteral("\\b(hlg|pq)\\b|2084"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words.match(QString::fromStdString(gamma)).hasMatch();
}

void applyColorCandidates(const InterpretedClipMetadata& in, ClipMetadata& clip) {
    const MetadataResolver resolver;
    auto& color = clip.colorInfo;
    const auto gamma = resolver.bestCandidate(T::gamma, in.gammaCandidates);
    const auto gamut = resolver.bestCandidate(T::gamut, in.gamutCandidates);
    std::optional<MetadataCandidate> space;
    if (!in.colorSpaceCandidates.empty()) {
        auto sorted = in.colorSpaceCandidates;
        // Priority decides first, so 650 beats 100 whatever the confidence; then the higher
        // confidence rank, then the longer text. On a full tie the stable sort leaves the earlier
        // candidate in front.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            if (a.priority != b.priority)
                return a.priority > b.priority;
            if (rank(a.confidence) != rank(b.confidence))
                return rank(a.confidence) > rank(b.confidence);
            return QString::fromStdString(a.normalizedValue).size() >
                   QString::fromStdString(b.normalizedValue).size();
        });
        space = sorted.front();
    }
    if (gamma) {
        const std::string& g = gamma->normalizedValue;
        // The tests are ranked: linear raw beats 709, 709 beats HDR, and whatever matches none of
        // them counts as log. "KineLOG3" therefore gives the log signal type and also becomes the
        // log format, while "Rec.709 HLG" is treated as 709.
        const bool isLinear = containsCi(g, "linear raw");
        const bool is709 = containsCi(g, "rec.709") || containsCi(g, "bt.709") || containsCi(g, "709");
        // HLG and PQ are HDR display curves: calling them log would misname the clip's signal.
        const bool isHdr = !isLinear && !is709 && isHdrGamma(g);
        // Read before the next statement overwrites it: the conflict warning below needs the
        // earlier type. A clip that was rec709 and now gets a log or HDR gamma is warned about;
        // one that gets linear raw is not.
        const auto before = color.signalType;
        color.signalType = isLinear ? VideoSignalType::raw
                           : is709  ? VideoSignalType::rec709
                           : isHdr  ? VideoSignalType::hdr
                                    : VideoSignalType::log;
        color.cameraGamma = g;
        // Cleared for raw, 709 and HDR, so that a log name set earlier cannot survive beside a
        // signal type that is not log.
        color.logFormat = isLinear || is709 || isHdr ? std::nullopt : std::optional<std::string>(g);
        color.confidence = legacyDetectionConfidence(gamma->confidence);
        MetadataPipelineRules::appendSource(gamma->source, color);
        if (before == VideoSignalType::rec709 && !isLinear && !is709)
            color.colorWarnings.push_back("container color metadata conflicts with camera capture metadata");
    }
    if (gamut) {
        color.cameraGamut = gamut->normalizedValue;
        MetadataPipelineRules::appendSource(gamut->source, color);
    }
    // Without a colour space candidate the text is joined from the clip's own fields, for example
    // "KineCOLOR / KineLOG3". Either half may have been on the clip before this call; if one is
    // absent, the earlier colour space stays.
    if (space) {
        color.colorSpace = space->normalizedValue;
        MetadataPipelineRules::appendSource(space->source, color);
    } else if (color.cameraGamut && color.cameraGamma) {
        color.colorSpace = *color.cameraGamut + " / " + *color.cameraGamma;
    }
    // The gamut's warnings are taken only when there is no gamma.
    if (gamma)
        appendNew(color.colorWarnings, gamma->warnings);
    else if (gamut)
        appendNew(color.colorWarnings, gamut->warnings);
}

void apply(const InterpretedClipMetadata& in, ClipMetadata& clip) {
    auto& cam = clip.camera;
    fill(cam.manufacturer, in.camera.manufacturer);
    fill(cam.model, in.camera.model);
    fill(cam.deviceModelName, in.camera.deviceModelName);
    fill(cam.serialNumber, in.camera.serialNumber);
    fill(cam.recorderModel, in.camera.recorderModel);
    fill(clip.lens.model, in.lens.model);
    fill(clip.lens.aperture, in.lens.aperture);
    auto& rec = clip.recording;
    const auto& r = in.recording;
    fill(rec.recordingMode, r.recordingMode);
    fill(rec.captureFPS, r.captureFPS);
    fill(rec.formatFPS, r.formatFPS);
    fill(rec.videoFormat, r.videoFormat);
    fill(rec.pictureProfile, r.pictureProfile);
    fill(rec.iso, r.iso);
    fill(rec.whiteBalance, r.whiteBalance);
    fill(rec.tint, r.tint);
    fill(rec.shutter, r.shutter);
    fill(rec.ndFilter, r.ndFilter);
    fill(rec.umid, r.umid);
    fill(clip.raw.format, in.raw.format);
    fill(clip.raw.colorScience, in.raw.colorScience);
    fill(clip.raw.embeddedLUT, in.raw.embeddedLUT);

    // Only the most confident timecode is offered, the earlier one on a tie. If it has no start or
    // the pipeline rule refuses it, the clip keeps its own timecode and the remaining candidates
    // are not tried.
    if (!in.timecodeCandidates.empty()) {
        auto sorted = in.timecodeCandidates;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return rank(a.confidence) > rank(b.confidence);
        });
        const auto& best = sorted.front();
        if (best.startTimecode && MetadataPipelineRules::shouldReplaceTimecode(
                                      clip.timecodeInfo, clip.timecode, *best.startTimecode, best.source)) {
            // Both fields change together, so that the detailed record and the plain start
            // timecode describe the same source.
            clip.timecodeInfo = best;
            clip.timecode = best.startTimecode;
        }
    }

    applyColorCandidates(in, clip);

    // Starts from the candidates the clip already resolved, so that earlier findings compete with
    // the new ones. A gamma held both in the full list and in the gamma list goes in twice.
    std::vector<MetadataCandidate> all = clip.resolvedColor.candidates;
    for (const auto* list :
         {&in.candidates, &in.gammaCandidates, &in.gamutCandidates, &in.colorSpaceCandidates})
        all.insert(all.end(), list->begin(), list->end());
    clip.resolvedColor = MetadataResolver{}.resolveColor(all);

    // The test looks at the growing list, so equal conflicts within one result are added once,
    // unlike the texts in appendNew.
    for (const auto& conflict : clip.resolvedColor.conflicts)
        if (!holds(clip.conflicts, conflict))
            clip.conflicts.push_back(conflict);
    std::vector<std::string> conflictWarnings;
    for (const auto& conflict : clip.resolvedColor.conflicts)
        conflictWarnings.push_back(conflict.warning);
    appendNew(clip.colorInfo.colorWarnings, conflictWarnings);
    appendNew(clip.warnings, in.warnings);
    for (const auto source : in.sources)
        if (!holds(clip.metadataSources, source))
            clip.metadataSources.push_back(source);
    // The exifTool source is recorded on every merge, even when the interpreters did not list it.
    if (!holds(clip.metadataSources, MetadataSource::exifTool))
        clip.metadataSources.push_back(MetadataSource::exifTool);
}

// Takes the clip by value and changes that copy, so the caller's record stays as it was.
ClipMetadata merged(ClipMetadata clip, const InterpretedClipMetadata& interpreted) {
    apply(interpreted, clip);
    return clip;
}

} // namespace kb::InterpretedMetadataApplier
