// Finds command-line tools by name: the application's own resources first, then the usual
// install folders, then PATH. The current working folder is never searched, so a tool planted
// in a card or download folder cannot run in its place.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

class RawCLIProvider {
public:
    enum class Tool { ffmpeg, ffprobe, mediainfo, exiftool };
    static constexpr std::array<Tool, 4> allTools{Tool::ffmpeg, Tool::ffprobe, Tool::mediainfo,
                                                  Tool::exiftool};
    // The executable's file name.
    static std::string_view toolName(Tool tool);
    // Exactly the four names; anything else gives nothing.
    static std::optional<Tool> toolFromName(std::string_view name);

    // `resourcesFolder`: the application's resources (absent: none); `pathVariable`: the value of
    // PATH (absent: unset). The default constructor reads both from the running application.
    RawCLIProvider();
    RawCLIProvider(std::optional<std::filesystem::path> resourcesFolder,
                   std::optional<std::string> pathVariable);

    // The application's resources: `../share/kestrelbay` beside the executable's folder.
    static std::optional<std::filesystem::path> mainResourcesFolder();

    // Every place an executable named `name` is looked for, in order, without duplicates.
    std::vector<std::filesystem::path> executableCandidates(std::string_view name) const;
    // The first candidate that is an executable file.
    std::optional<std::filesystem::path> url(std::string_view name) const;
    std::optional<std::filesystem::path> url(Tool tool) const { return url(toolName(tool)); }
    // All four tools, each with what url(Tool) finds.
    std::map<Tool, std::optional<std::filesystem::path>> availability() const;

    const std::optional<std::filesystem::path>& resourcesFolder() const { return resourcesFolder_; }

private:
    std::optional<std::filesystem::path> resourcesFolder_;
    std::optional<std::string> pathVariable_;
};

// True when `path` names a regular file the current user may execute.
bool isExecutableFile(const std::filesystem::path& path);

namespace RawToolLocator {
// url(for:) on a provider with the given resources folder and the real PATH.
std::optional<std::filesystem::path> url(RawCLIProvider::Tool tool,
                                         const std::optional<std::filesystem::path>& resourcesFolder);
// The path text of the executable named `name`, searched with the application's own resources.
std::optional<std::string> executable(std::string_view name);
} // namespace RawToolLocator

} // namespace kb
