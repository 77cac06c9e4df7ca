// The per-scan sidecar index: files by folder and the package roots with their XML.
#include "Services/Sidecars/IndexedSidecarMetadataProvider.h"

#include "Services/Sidecars/SidecarMatch.h"

#include <set>

namespace kb {

namespace fs = std::filesystem;
using namespace sidecarmatch;

// Files are grouped under their standardized folder path, the same form the lookups use for a
// clip, so differences such as "/a/./b" and "/a/b" do not matter. A folder holding at least one
// manifest becomes a package root.
IndexedSidecarMetadataProvider::IndexedSidecarMetadataProvider(const std::vector<fs::path>& sidecarFiles) {
    for (const auto& file : sidecarFiles)
        byFolder_[folderPath(file)].push_back(file);
    for (auto& [folder, files] : byFolder_) {
        sortInSidecarOrder(files);
        bool isRoot = false;
        for (const auto& f : files)
            isRoot = isRoot || isPackageManifestName(lowerName(f));
        if (!isRoot)
            continue;
        auto& package = packageManifestsByRoot_[folder];
        // The name test is needed besides the extension because a DCP's ASSETMAP has no extension.
        for (const auto& f : files)
            if (lowerExtension(f) == "xml" || isPackageManifestName(lowerName(f)))
                package.push_back(f);
    }
}

std::optional<std::string> IndexedSidecarMetadataProvider::nearestPackageRoot(const fs::path& clip) const {
    const std::string folder = folderPath(clip);
    std::optional<std::string> best;
    for (const auto& [root, files] : packageManifestsByRoot_) {
        // The character after the root must be a slash, so "/v/pkg" holds "/v/pkg/video" but not
        // "/v/pkg2". The root "/" already ends in one and is let through separately.
        const bool holds =
            folder == root || (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
                               (root == "/" || folder[root.size()] == '/'));
        // The roots that hold the clip are all prefixes of the same folder path, so the longest is
        // the deepest.
        if (holds && (!best || root.size() > best->size()))
            best = root;
    }
    return best;
}

std::vector<fs::path> IndexedSidecarMetadataProvider::discoverSidecars(const fs::path& clip) const {
    const auto it = byFolder_.find(folderPath(clip));
    std::vector<fs::path> list;
    if (it != byFolder_.end())
        for (const auto& f : it->second)
            if (isSidecar(f, clip, false))
                list.push_back(f);
    // Package files are added without the name match, since a playlist or packing list need not
    // share a name with the clip.
    if (lowerExtension(clip) == "mxf")
        if (const auto root = nearestPackageRoot(clip)) {
            const auto& package = packageManifestsByRoot_.at(*root);
            list.insert(list.end(), package.begin(), package.end());
        }
    // A clip lying in the package root itself can get the same file from both lists; the first
    // occurrence is kept.
    std::set<std::string> seen;
    std::vector<fs::path> unique;
    for (auto& f : list)
        if (seen.insert(standardizedPath(f)).second)
            unique.push_back(std::move(f));
    // Sorted again because the package files were appended behind the folder's own.
    sortInSidecarOrder(unique);
    return unique;
}

SidecarMetadata IndexedSidecarMetadataProvider::parseSidecar(const fs::path& file) const {
    return fallback_.parseSidecar(file);
}

} // namespace kb
