// Which of the four standard tools (ffmpeg, ffprobe, MediaInfo, ExifTool) are present, and where.
#pragma once

#include "GenericRawKit/RawCLIProvider.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

enum class ExternalTool { ffmpeg, ffprobe, mediaInfo, exifTool };

inline constexpr std::array<ExternalTool, 4> kAllExternalTools{
    ExternalTool::ffmpeg, ExternalTool::ffprobe, ExternalTool::mediaInfo, ExternalTool::exifTool};

// The executable's file name: "ffmpeg", "ffprobe", "mediainfo", "exiftool". Also the tool's id.
std::string_view rawValue(ExternalTool tool);
// Exactly those four texts; anything else (including "mediaInfo") gives nothing.
std::optional<ExternalTool> externalToolFromRaw(std::string_view text);

struct ToolAvailability {
    ExternalTool tool = ExternalTool::ffmpeg;
    std::optional<std::string> path; // absent when the tool was not found

    ExternalTool id() const { return tool; }
    bool isAvailable() const { return path.has_value(); }
    bool operator==(const ToolAvailability&) const = default;
};

class ExternalToolLocator {
public:
    // Searches with the application's resources and PATH.
    ExternalToolLocator() = default;
    // Searches with the given provider (tests point it at their own folders).
    explicit ExternalToolLocator(RawCLIProvider provider) : provider_(std::move(provider)) {}

    // One entry per tool, in the order ffmpeg, ffprobe, MediaInfo, ExifTool. Searches the disk anew.
    std::vector<ToolAvailability> availability() const;
    // The path of one tool, or nothing.
    std::optional<std::string> path(ExternalTool tool) const;

private:
    std::optional<RawCLIProvider> provider_;
};

} // namespace kb
