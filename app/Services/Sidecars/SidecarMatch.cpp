// Sidecar name rules: base names, the six-step match and the file browser's order.
#include "Services/Sidecars/SidecarMatch.h"

#include "GenericRawKit/KitText.h"
#include "Support/NaturalOrder.h"

#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

namespace kb::sidecarmatch {

namespace fs = std::filesystem;

namespace {

// Compares exactly; the sets are lower case, so the text must be too.
template <size_t N> bool isOneOf(const std::string& text, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), text) != set.end();
}

constexpr std::array<std::string_view, 9> kSupportedExtensions{"ale",  "xml", "rmd", "cdl", "ccc",
                                                               "cube", "txt", "wav", "bmp"};
// A DCP names its asset map ASSETMAP, an IMF package ASSETMAP.xml; both mark a package.
constexpr std::array<std::string_view, 4> kManifestNames{"assetmap", "volindex", "assetmap.xml",
                                                         "volindex.xml"};
// These belong to a folder rather than to one clip, so isSidecar accepts them whatever their name.
constexpr std::array<std::string_view, 4> kFolderWideExtensions{"ale", "cube", "cdl", "ccc"};

// A RED clip spans A001_C001_0101XX_001.R3D, _002 ... while its RMD is named after the clip alone.
std::string withoutSegmentSuffix(const std::string& base) {
    // At least five characters are required so that something remains before the suffix:
    // "a001_c001_001" gives "a001_c001", while "_001" gives an empty string, which means no
    // segment suffix.
    const auto n = base.size();
    if (n < 5 || base[n - 4] != '_')
        return {};
    for (size_t i = n - 3; i < n; ++i)
        if (base[i] < '0' || base[i] > '9')
            return {};
    return base.substr(0, n - 4);
}

} // namespace

std::string lowerName(const fs::path& file) {
    return kittext::lower(file.filename().string());
}

// Only the last extension goes: "A001.mov.xml" becomes "a001.mov", which still contains the clip's
// "a001".
std::string baseName(const fs::path& file) {
    return kittext::lower(file.filename().stem().string());
}

// Works on the text alone: the disk is not asked and symbolic links are not resolved.
// "/a/./b/../c/" becomes "/a/c", and the size test keeps "/" from becoming empty.
std::string standardizedPath(const fs::path& file) {
    std::string text = file.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string folderPath(const fs::path& file) {
    // The inner call drops a trailing slash first; without it the parent of "/a/b/" would be
    // "/a/b" instead of "/a". A bare file name gives an empty folder.
    return standardizedPath(fs::path(standardizedPath(file)).parent_path());
}

bool isSupportedExtension(const std::string& lowerExtension) {
    return isOneOf(lowerExtension, kSupportedExtensions);
}

bool isPackageManifestName(const std::string& lowerName) {
    return isOneOf(lowerName, kManifestNames);
}

bool isSidecar(const fs::path& candidate, const fs::path& clip, bool applyExtensionGate) {
    // The clip would otherwise match itself by base name.
    if (standardizedPath(candidate) == standardizedPath(clip))
        return false;
    const std::string ext = lowerExtension(candidate);
    const std::string name = lowerName(candidate);
    // Manifest names pass the gate on their own, as ASSETMAP has no extension to be judged by.
    if (applyExtensionGate && !isSupportedExtension(ext) && !isPackageManifestName(name))
        return false;
    const std::string base = baseName(candidate);
    const std::string clipBase = baseName(clip);
    // The clip's base name may stand anywhere in the candidate's: "a001_proxy.xml" matches
    // "a001.mov".
    if (base == clipBase || base.find(clipBase) != std::string::npos)
        return true;
    // The containment test above cannot find this RMD, whose name is shorter than the clip's:
    // "a001_c001_002.r3d" goes with "a001_c001.rmd" once its "_002" is cut off.
    if (ext == "rmd") {
        const std::string clipStem = withoutSegmentSuffix(clipBase);
        if (!clipStem.empty() && base == clipStem)
            return true;
    }
    if (isOneOf(ext, kFolderWideExtensions))
        return true;
    return isPackageManifestName(name);
}

void sortInSidecarOrder(std::vector<fs::path>& files) {
    const QCollator collator = naturalOrderCollator();
    std::vector<std::pair<QString, fs::path>> keyed;
    keyed.reserve(files.size());
    // The sort key is the whole path, converted once per file rather than at each comparison. The
    // key is made before the path is moved into the pair.
    for (auto& f : files)
        keyed.emplace_back(QString::fromStdString(f.string()), std::move(f));
    // Stable, so paths the collator ranks as equal keep the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i)
        files[i] = std::move(keyed[i].second);
}

} // namespace kb::sidecarmatch
