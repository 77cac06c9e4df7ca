// Production credits prefilled from a scan.
#include "Stores/ProductionPrefill.h"

#include "Services/Tools/MetadataText.h"

#include <filesystem>
#include <set>

namespace kb::ProductionPrefill {

namespace mt = metatext;

namespace {

// Derives a production name and a camera list from a finished scan, to stand in for blank credit
// fields. Each clip gives at most one camera name, the first candidate that is neither blank nor
// "Unknown" after trimming; those names are then reduced to distinct ones and joined.
std::string cameraName(const ClipMetadata& clip) {
    const std::optional<std::string> candidates[] = {clip.camera.displayName(), clip.colorInfo.detectedCamera,
                                                     clip.camera.deviceModelName, clip.camera.model};
    for (const auto& candidate : candidates) {
        if (!candidate)
            continue;
        std::string name = mt::trim(*candidate);
        if (!name.empty() && !mt::equalsIgnoringCase(name, "Unknown"))
            return name;
    }
    return {};
}

// "/a/b/" names b, like "/a/b".
std::string lastComponent(const std::string& folder) {
    std::filesystem::path path(folder);
    // The has_relative_path test ends the loop at a root: "/" is its own parent, so without it the
    // loop would never finish; a root gives an empty name.
    while (path.has_relative_path() && path.filename().empty())
        path = path.parent_path();
    return path.filename().string();
}

} // namespace

std::vector<std::string> uniqueCameraNames(const std::vector<ClipMetadata>& clips) {
    std::set<std::string> seen;
    std::vector<std::string> names;
    for (const ClipMetadata& clip : clips) {
        std::string name = cameraName(clip);
        // The lower-cased name serves only as the key, so "FX3" followed by "fx3" yields just
        // "FX3", the spelling met first.
        if (!name.empty() && seen.insert(mt::lower(name)).second)
            names.push_back(std::move(name));
    }
    return names;
}

ProductionInfo prefilled(ProductionInfo production, const std::string& sourceFolder,
                         const std::vector<ClipMetadata>& clips) {
    if (mt::trim(production.production).empty())
        production.production = lastComponent(sourceFolder);
    if (mt::trim(production.camera).empty())
        production.camera = mt::join(uniqueCameraNames(clips), ", ");
    return production;
}

} // namespace kb::ProductionPrefill
