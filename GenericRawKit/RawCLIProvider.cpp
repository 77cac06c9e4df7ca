// Tool search order and the executable test.
#include "GenericRawKit/RawCLIProvider.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kb {

std::string_view RawCLIProvider::toolName(Tool tool) {
    switch (tool) {
    case Tool::ffmpeg:
        return "ffmpeg";
    case Tool::ffprobe:
        return "ffprobe";
    case Tool::mediainfo:
        return "mediainfo";
    case Tool::exiftool:
        return "exiftool";
    }
    return "";
}

std::optional<RawCLIProvider::Tool> RawCLIProvider::toolFromName(std::string_view name) {
    for (Tool tool : allTools)
        if (toolName(tool) == name)
            return tool;
    return std::nullopt;
}

namespace {
std::optional<std::string> environmentPath() {
    if (const char* value = std::getenv("PATH"))
        return std::string(value);
    return std::nullopt;
}
} // namespace

RawCLIProvider::RawCLIProvider() : RawCLIProvider(mainResourcesFolder(), environmentPath()) {}

RawCLIProvider::RawCLIProvider(std::optional<std::filesystem::path> resourcesFolder,
                               std::optional<std::string> pathVariable)
    : resourcesFolder_(std::move(resourcesFolder)), pathVariable_(std::move(pathVariable)) {}

std::optional<std::filesystem::path> RawCLIProvider::mainResourcesFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty())
        return std::nullopt;
    return (self.parent_path() / ".." / "share" / "kestrelbay").lexically_normal();
}

std::vector<std::filesystem::path> RawCLIProvider::executableCandidates(std::string_view name) const {
    const std::string file(name);
    std::vector<std::filesystem::path> candidates;
    if (resourcesFolder_) {
        candidates.push_back(*resourcesFolder_ / "Tools" / file);
        candidates.push_back(*resourcesFolder_ / file);
    }
    for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"})
        candidates.emplace_back(std::string(folder) + file);
    if (pathVariable_) {
        const std::string& path = *pathVariable_;
        size_t start = 0;
        while (start <= path.size()) {
            const size_t end = std::min(path.find(':', start), path.size());
            const std::string folder = path.substr(start, end - start);
            // Relative PATH entries ("." or empty-looking ones) would search the working folder.
            if (!folder.empty() && folder.front() == '/')
                candidates.push_back(std::filesystem::path(folder) / file);
            start = end + 1;
        }
    }
    std::vector<std::filesystem::path> unique;
    for (auto& c : candidates)
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const auto& u) { return u.native() == c.native(); }))
            unique.push_back(std::move(c));
    return unique;
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> RawCLIProvider::url(std::string_view name) const {
    for (const auto& candidate : executableCandidates(name))
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

std::map<RawCLIProvider::Tool, std::optional<std::filesystem::path>> RawCLIProvider::availability() const {
    std::map<Tool, std::optional<std::filesystem::path>> result;
    for (Tool tool : allTools)
        result[tool] = url(tool);
    return result;
}

namespace RawToolLocator {

std::optional<std::filesystem::path> url(RawCLIProvider::Tool tool,
                                         const std::optional<std::filesystem::path>& resourcesFolder) {
    return RawCLIProvider(resourcesFolder, environmentPath()).url(tool);
}

std::optional<std::string> executable(std::string_view name) {
    if (auto found = RawCLIProvider().url(name))
        return found->string();
    return std::nullopt;
}

} // namespace RawToolLocator
} // namespace kb
