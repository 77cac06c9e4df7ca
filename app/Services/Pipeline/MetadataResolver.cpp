// Candidate ordering, colour resolution and the conflict rules.
#include "Services/Pipeline/MetadataResolver.h"

#include "Services/Tools/MetadataText.h"

#include <algorithm>

namespace kb {

namespace {
using T = MetadataSemanticType;
using S = MetadataSource;

// Selects what resolveColor keeps as candidates. Colour science passes too, though no selected
// field is filled from it.
bool isColourType(T t) {
    return t == T::gamma || t == T::gamut || t == T::colorPrimaries || t == T::transferFunction ||
           t == T::matrix || t == T::look || t == T::colorScience;
}

// Sorts the better candidate first: higher priority, then higher confidence, then the longer value
// as the more detailed one. At equal priority and confidence "S-Log3" with 6 characters beats
// "S-Log" with 5. Full ties count as equal and are left to the stable sort.
bool before(const MetadataCandidate& a, const MetadataCandidate& b) {
    if (a.priority != b.priority)
        return a.priority > b.priority;
    if (rank(a.confidence) != rank(b.confidence))
        return rank(a.confidence) > rank(b.confidence);
    return metatext::graphemeCount(a.normalizedValue) > metatext::graphemeCount(b.normalizedValue);
}

std::optional<std::string> valueOf(const std::optional<MetadataCandidate>& c) {
    return c ? std::optional<std::string>(c->normalizedValue) : std::nullopt;
}
} // namespace

bool MetadataResolver::isContainerSource(S s) {
    return s == S::avFoundation || s == S::ffprobe || s == S::mediaInfo;
}

// A source that is not listed counts as no capture source. A new camera source must be added here,
// or its gamma and gamut never fill the capture fields or raise a container conflict. Some sources
// belong to neither this group nor the container group.
bool MetadataResolver::isCaptureSource(S s) {
    switch (s) {
    case S::sonyRTMD:
    case S::sonyXOCN:
    case S::blackmagicBRAW:
    case S::zorvMetadata:
    case S::redR3D:
    case S::canonRAW:
    case S::nikonNRAW:
    case S::panasonicRAW:
    case S::proResRAW:
    case S::canonMetadata:
    case S::panasonicMetadata:
    case S::nikonMetadata:
    case S::fujifilmMetadata:
    case S::djiMetadata:
    case S::goproMetadata:
    case S::rawSDK:
        return true;
    default:
        return false;
    }
}

// Returns a copy of the winner, or nothing when no candidate of the type has a value. Empty values
// are dropped first, so a high-priority source without a value cannot hide a lower one that has
// it.
std::optional<MetadataCandidate>
MetadataResolver::bestCandidate(T type, const std::vector<MetadataCandidate>& candidates) const {
    std::vector<const MetadataCandidate*> kept;
    for (const auto& c : candidates)
        if (c.semanticType == type && !c.normalizedValue.empty())
            kept.push_back(&c);
    if (kept.empty())
        return std::nullopt;
    // The sort must be stable so that among equal candidates the one listed first wins and the
    // result does not vary.
    std::stable_sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) { return before(*a, *b); });
    return *kept.front();
}

// Values that differ only in case agree: with "S-Log3" selected, "s-log3" raises nothing, while an
// added "Rec.709" gives a conflict with one rejected candidate. The rejected ones keep their input
// order.
std::optional<MetadataConflict>
MetadataResolver::conflict(T type, const std::optional<MetadataCandidate>& selected,
                           const std::vector<MetadataCandidate>& candidates) const {
    if (!selected)
        return std::nullopt;
    std::vector<MetadataCandidate> rejected;
    for (const auto& c : candidates)
        if (c.semanticType == type &&
            !metatext::equalsIgnoringCase(c.normalizedValue, selected->normalizedValue))
            rejected.push_back(c);
    if (rejected.empty())
        return std::nullopt;
    MetadataConflict out;
    out.semanticType = type;
    out.selected = selected;
    out.rejected = std::move(rejected);
    out.warning = std::string(rawValue(type)) + " metadata has conflicting candidates";
    out.reason = std::string(displayName(selected->source)) + " selected by source priority/confidence";
    return out;
}

// Reports a camera's log or wide-gamut value beside a container tagged 709, such as "S-Log3"
// against "bt709". Both sides must be the selected candidates of their types, so a container tag
// that lost to another source is not reported.
std::optional<MetadataConflict>
MetadataResolver::captureContainerConflict(const std::optional<MetadataCandidate>& selected,
                                           const std::optional<MetadataCandidate>& container) const {
    if (!selected || !isCaptureSource(selected->source) || !container ||
        !isContainerSource(container->source))
        return std::nullopt;
    // Lowered because the search words below are in lower case.
    auto s = metatext::lower(selected->normalizedValue);
    auto c = metatext::lower(container->normalizedValue);
    if (!metatext::containsAny(s, {"log", "kurv", "film", "gamut"}))
        return std::nullopt;
    // Whole-word test: "bt709" and "rec.709" count, an identifier such as "a709f" does not.
    if (!metatext::containsWord(c, "709"))
        return std::nullopt;
    MetadataConflict out;
    out.semanticType = selected->semanticType;
    out.selected = selected;
    out.rejected = {*container};
    out.warning = "Container color metadata conflicts with camera capture metadata";
    out.reason = "Capture/RAW metadata has higher priority than container tags";
    return out;
}

// Each type is decided on its own, so gamma and gamut may come from different sources. The
// container and capture fields are filled only when the winner belongs to that group; a container
// value that lost remains visible only in the candidates.
ResolvedColorMetadata MetadataResolver::resolveColor(const std::vector<MetadataCandidate>& candidates) const {
    std::vector<MetadataCandidate> colour;
    for (const auto& c : candidates)
        if (isColourType(c.semanticType))
            colour.push_back(c);
    auto gamma = bestCandidate(T::gamma, colour);
    auto gamut = bestCandidate(T::gamut, colour);
    auto primaries = bestCandidate(T::colorPrimaries, colour);
    auto transfer = bestCandidate(T::transferFunction, colour);
    auto matrix = bestCandidate(T::matrix, colour);
    auto look = bestCandidate(T::look, colour);

    ResolvedColorMetadata r;
    r.selectedGamma = valueOf(gamma);
    r.selectedGamut = valueOf(gamut);
    // Gamut comes first: "S-Gamut3" and "S-Log3" give "S-Gamut3 / S-Log3". With only one of them
    // known, its value stands without a separator.
    if (gamut && gamma)
        r.selectedColorSpace = gamut->normalizedValue + " / " + gamma->normalizedValue;
    else if (gamut || gamma)
        r.selectedColorSpace = gamut ? gamut->normalizedValue : gamma->normalizedValue;
    r.selectedTransferFunction = valueOf(transfer);
    r.selectedPrimaries = valueOf(primaries);
    r.selectedMatrix = valueOf(matrix);
    if (primaries && isContainerSource(primaries->source))
        r.containerPrimaries = primaries->normalizedValue;
    if (transfer && isContainerSource(transfer->source))
        r.containerTransferFunction = transfer->normalizedValue;
    if (gamma && isCaptureSource(gamma->source))
        r.captureGamma = gamma->normalizedValue;
    if (gamut && isCaptureSource(gamut->source))
        r.captureGamut = gamut->normalizedValue;
    r.monitoringLook = valueOf(look);
    r.candidates = colour;
    r.confidence = MetadataConfidence::unknown;
    // The overall confidence is the highest among gamma, gamut and transfer function. Primaries,
    // matrix and look do not raise it, and it stays unknown when none of the three was found.
    int best = -1;
    for (const auto* c : {&gamma, &gamut, &transfer})
        if (*c && rank((*c)->confidence) > best) {
            best = rank((*c)->confidence);
            r.confidence = (*c)->confidence;
        }
    // The container checks pair gamma with the transfer function and gamut with the primaries.
    // They compare across types, which conflict does not, so one gamma can appear in two entries.
    for (auto c : {conflict(T::gamma, gamma, colour), conflict(T::gamut, gamut, colour),
                   captureContainerConflict(gamma, transfer), captureContainerConflict(gamut, primaries)})
        if (c)
            r.conflicts.push_back(*c);
    return r;
}

// Confidence comes before source priority here, the reverse of the candidate order: a sure
// timecode from a low-priority source beats a doubtful one from a high-priority source. Ties keep
// the input order.
ResolvedTimecodeMetadata MetadataResolver::resolveTimecode(const std::vector<ClipTimecode>& timecodes) const {
    auto sorted = timecodes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ClipTimecode& a, const ClipTimecode& b) {
        if (rank(a.confidence) != rank(b.confidence))
            return rank(a.confidence) > rank(b.confidence);
        return MetadataSourcePriority::priority(a.source) > MetadataSourcePriority::priority(b.source);
    });
    ResolvedTimecodeMetadata r;
    if (!sorted.empty()) {
        r.selected = sorted.front();
        // Skipping the first element is valid only because the list is known not to be empty. The
        // rejected timecodes stay sorted, best first.
        r.rejected.assign(sorted.begin() + 1, sorted.end());
    }
    return r;
}

// Manufacturer and model are chosen independently and may come from different sources.
ResolvedCameraMetadata
MetadataResolver::resolveCamera(const std::vector<MetadataCandidate>& candidates) const {
    auto maker = bestCandidate(T::cameraManufacturer, candidates);
    auto model = bestCandidate(T::cameraModel, candidates);
    ResolvedCameraMetadata r;
    r.manufacturer = valueOf(maker);
    r.model = valueOf(model);
    for (const auto& c : candidates) {
        // Compares with the whole winning candidate and not just its value, so an exact duplicate
        // of the winner is not listed as rejected. When no model was selected, each model
        // candidate is.
        if (c.semanticType == T::cameraModel && !(model && c == *model))
            r.rejectedCandidates.push_back(c);
        else if (c.semanticType == T::cameraManufacturer && !(maker && c == *maker))
            r.rejectedCandidates.push_back(c);
    }
    return r;
}

} // namespace kb
