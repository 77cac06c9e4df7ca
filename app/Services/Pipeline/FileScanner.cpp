// The source-folder walk: classification, proxy counting, sequence reduction, companion audio, reels.
#include "Services/Pipeline/FileScanner.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/MediaExtensions.h"
#include "GenericRawKit/RawProcessError.h"
#include "Services/Sidecars/DefaultSidecarMetadataProvider.h"
#include "Services/Sidecars/SidecarMatch.h"
#include "Support/NaturalOrder.h"

#include <QString>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kb {

namespace fs = std::filesystem;

namespace {

using mediaext::kAudioExtensions;
using mediaext::kSequenceExtensions;
constexpr const auto& kVideoExtensions = mediaext::kClipExtensions;
// Only files without an extension count here; ASSETMAP.xml is listed as an XML sidecar anyway.
constexpr std::array<std::string_view, 2> kManifestNames{"assetmap", "volindex"};
constexpr std::array<std::string_view, 5> kCompanionSuffixes{"-ch", "_ch", ".ch", "-audio", "_audio"};

template <size_t N> bool isOneOf(std::string_view text, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), text) != set.end();
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return !(static_cast<unsigned char>(c) & 0x80); });
}

// Lower-cased with white space and line breaks trimmed from both ends.
std::string trimmedLower(std::string_view text) {
    if (!isAscii(text))
        return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toLower().toStdString();
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return kittext::lower(text);
}

bool isProxyName(std::string_view name) {
    const std::string n = trimmedLower(name);
    return n == "proxy" || n == "proxies";
}

// Stem and lower-cased extension the way the file's URL splits them (".hidden" has no extension).
std::pair<std::string, std::string> splitName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, {}};
    return {name.substr(0, dot), kittext::lower(std::string_view(name).substr(dot + 1))};
}

enum class EntryKind { file, folder, other, vanished };

EntryKind kindOf(const std::string& folder, const dirent* entry) {
    switch (entry->d_type) {
    case DT_REG:
        return EntryKind::file;
    case DT_DIR:
        return EntryKind::folder;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::other; // links are not followed, so a link loop cannot trap the walk
    }
    struct stat st {};
    const std::string path = folder + "/" + entry->d_name;
    if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return EntryKind::vanished;
        throw fs::filesystem_error("Cannot read the properties of the file", path,
                                   std::error_code(errno, std::generic_category()));
    }
    return S_ISREG(st.st_mode) ? EntryKind::file : S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::other;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Visits the non-hidden entries below `root`, depth first. `visit` answers whether to descend into a
// folder. Folders that cannot be opened are passed over; only the root's failure is reported.
template <class Visit> bool walk(const std::string& root, Visit&& visit) {
    std::vector<std::string> pending{root};
    bool first = true;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
        if (!dir) {
            if (first)
                return false;
            continue;
        }
        first = false;
        std::vector<std::string> children;
        while (const dirent* entry = ::readdir(dir.get())) {
            if (entry->d_name[0] == '.')
                continue; // hidden, and "." and ".."
            const EntryKind kind = kindOf(folder, entry);
            if (kind == EntryKind::vanished || kind == EntryKind::other)
                continue;
            std::string path =
                folder == "/" ? "/" + std::string(entry->d_name) : folder + "/" + entry->d_name;
            if (visit(path, std::string_view(entry->d_name), kind) && kind == EntryKind::folder)
                children.push_back(std::move(path));
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(std::move(*it));
    }
    return true;
}

std::string rootText(const fs::path& folder) {
    return sidecarmatch::standardizedPath(folder);
}

// Sorted by the full path in file-browser order, through precomputed collation keys.
void sortByPath(std::vector<fs::path>& files) {
    const QCollator collator = naturalOrderCollator();
    std::vector<std::pair<QCollatorSortKey, size_t>> keys;
    keys.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        keys.emplace_back(collator.sortKey(QString::fromStdString(files[i].string())), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<fs::path> sorted;
    sorted.reserve(files.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(files[k.second]));
    files = std::move(sorted);
}

} // namespace

bool FileScanner::isSupportedVideoExtension(const std::string& lowerExtension) {
    return isOneOf(lowerExtension, kVideoExtensions);
}

FileScanner::ScanInventory FileScanner::scanInventory(const fs::path& source, std::stop_token stop) const {
    ScanInventory inventory;
    std::vector<fs::path> audio, frames, primary;
    const std::string root = rootText(source);
    const bool listed = walk(root, [&](const std::string& path, std::string_view name, EntryKind kind) {
        if (stop.stop_requested())
            throw OperationCancelledError();
        if (kind == EntryKind::folder) {
            if (!isProxyName(name))
                return true;
            inventory.proxyCount += countVideoFiles(path);
            return false;
        }
        const auto [stem, ext] = splitName(std::string(name));
        if (isProxyName(stem)) {
            if (isSupportedVideoExtension(ext))
                ++inventory.proxyCount;
            return false;
        }
        if (ext.empty() && name.find('.') == std::string_view::npos &&
            isOneOf(kittext::lower(name), kManifestNames)) {
            inventory.sidecarFiles.emplace_back(path);
            return false;
        }
        if (DefaultSidecarMetadataProvider::isSupportedExtension(ext))
            inventory.sidecarFiles.emplace_back(path);
        if (isOneOf(ext, kAudioExtensions))
            audio.emplace_back(path);
        else if (isOneOf(ext, kSequenceExtensions))
            frames.emplace_back(path);
        else if (isSupportedVideoExtension(ext))
            primary.emplace_back(path);
        return false;
    });
    if (!listed)
        throw fs::filesystem_error("Cannot list the source folder", source,
                                   std::error_code(errno ? errno : EIO, std::generic_category()));
    for (auto& f : representativeSequenceFiles(frames))
        primary.push_back(std::move(f));
    for (auto& f : standaloneAudioFiles(audio, primary))
        primary.push_back(std::move(f));
    sortByPath(primary);
    sortByPath(inventory.sidecarFiles);
    inventory.videoFiles = std::move(primary);
    return inventory;
}

std::vector<fs::path> FileScanner::scanVideoFiles(const fs::path& source, std::stop_token stop) const {
    return scanInventory(source, stop).videoFiles;
}

std::int64_t FileScanner::countVideoFiles(const fs::path& proxyFolder) {
    std::int64_t count = 0;
    walk(rootText(proxyFolder), [&](const std::string&, std::string_view name, EntryKind) {
        if (isSupportedVideoExtension(splitName(std::string(name)).second))
            ++count;
        return true;
    });
    return count;
}

std::string FileScanner::sequenceKey(const fs::path& file) {
    const std::string folder = sidecarmatch::folderPath(file);
    const auto [stem, ext] = splitName(file.filename().string());
    // The last run of digits splits the stem into prefix, number and a digit-free rest.
    size_t end = stem.size();
    while (end > 0 && !(stem[end - 1] >= '0' && stem[end - 1] <= '9'))
        --end;
    if (end == 0)
        return folder + "/" + kittext::lower(stem) + "." + ext;
    size_t begin = end;
    while (begin > 0 && stem[begin - 1] >= '0' && stem[begin - 1] <= '9')
        --begin;
    return folder + "/" + kittext::lower(std::string_view(stem).substr(0, begin)) + "#" +
           std::to_string(end - begin) + "#" + kittext::lower(std::string_view(stem).substr(end)) + "." + ext;
}

std::vector<fs::path> FileScanner::representativeSequenceFiles(const std::vector<fs::path>& frames) {
    const QCollator collator = naturalOrderCollator();
    std::unordered_map<std::string, std::pair<fs::path, QString>> firstByKey;
    for (const auto& frame : frames) {
        const QString name = QString::fromStdString(frame.filename().string());
        auto [it, inserted] = firstByKey.try_emplace(sequenceKey(frame), frame, name);
        if (!inserted && collator.compare(name, it->second.second) < 0)
            it->second = {frame, name};
    }
    std::vector<fs::path> out;
    out.reserve(firstByKey.size());
    for (auto& [key, first] : firstByKey)
        out.push_back(std::move(first.first));
    return out;
}

std::vector<fs::path> FileScanner::standaloneAudioFiles(const std::vector<fs::path>& audio,
                                                        const std::vector<fs::path>& primaryMedia) {
    std::unordered_map<std::string, std::vector<std::string>> stemsByFolder;
    for (const auto& m : primaryMedia)
        stemsByFolder[sidecarmatch::folderPath(m)].push_back(
            kittext::lower(splitName(m.filename().string()).first));
    std::vector<fs::path> kept;
    for (const auto& a : audio) {
        const std::string stem = kittext::lower(splitName(a.filename().string()).first);
        bool claimed = false;
        if (const auto it = stemsByFolder.find(sidecarmatch::folderPath(a)); it != stemsByFolder.end())
            for (const auto& media : it->second) {
                if (media.empty())
                    continue;
                if (stem == media)
                    claimed = true;
                else if (stem.starts_with(media))
                    for (const auto suffix : kCompanionSuffixes)
                        claimed = claimed || std::string_view(stem).substr(media.size()).starts_with(suffix);
                if (claimed)
                    break;
            }
        if (!claimed)
            kept.push_back(a);
    }
    return kept;
}

std::string FileScanner::reelName(const fs::path& clip, const fs::path& sourceURL) {
    const fs::path root = fs::path(rootText(sourceURL));
    const fs::path parent = fs::path(sidecarmatch::folderPath(clip));
    if (parent == root) {
        const std::string name = root.filename().string();
        return name.empty() ? "Source" : name;
    }
    // The source folder is stripped as a leading run of path components, so a root of "/" or a
    // folder name that repeats further down leaves the rest of the path intact.
    auto p = parent.begin();
    bool below = true;
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == parent.end() || *p != *r) {
            below = false;
            break;
        }
    std::string rest;
    if (below)
        for (; p != parent.end(); ++p)
            if (!p->empty() && *p != "/")
                rest += (rest.empty() ? "" : "/") + p->string();
    if (!below) {
        rest = parent.string();
        while (!rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
        while (!rest.empty() && rest.back() == '/')
            rest.pop_back();
    }
    return rest.empty() ? parent.filename().string() : rest;
}

} // namespace kb
