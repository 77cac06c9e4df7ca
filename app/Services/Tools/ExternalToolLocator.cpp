// The application's view of the tool search.
#include "Services/Tools/ExternalToolLocator.h"

namespace kb {

// Ties each tool to its file name and asks a command-line provider where that file is. The name
// text is the only link: rawValue supplies it for reading a tool back from text and for both kinds
// of search, so changing one text changes all of these together.
std::string_view rawValue(ExternalTool tool) {
    switch (tool) {
    case ExternalTool::ffmpeg:
        return "ffmpeg";
    case ExternalTool::ffprobe:
        return "ffprobe";
    case ExternalTool::mediaInfo:
        return "mediainfo";
    case ExternalTool::exifTool:
        return "exiftool";
    }
    return "";
}

std::optional<ExternalTool> externalToolFromRaw(std::string_view text) {
    for (ExternalTool tool : kAllExternalTools)
        if (rawValue(tool) == text)
            return tool;
    return std::nullopt;
}

std::optional<std::string> ExternalToolLocator::path(ExternalTool tool) const {
    // Without a provider from the constructor a default one is built on each call, so this class
    // keeps no search result between calls.
    const RawCLIProvider provider = provider_ ? *provider_ : RawCLIProvider();
    if (auto found = provider.url(rawValue(tool)))
        return found->string();
    return std::nullopt;
}

std::vector<ToolAvailability> ExternalToolLocator::availability() const {
    const RawCLIProvider provider = provider_ ? *provider_ : RawCLIProvider();
    std::vector<ToolAvailability> result;
    for (ExternalTool tool : kAllExternalTools) {
        ToolAvailability entry{tool, std::nullopt};
        if (auto found = provider.url(rawValue(tool)))
            entry.path = found->string();
        result.push_back(std::move(entry));
    }
    return result;
}

} // namespace kb
