// The colour description ffprobe can give of a clip (tags, camera log formats and gamuts,
// signal class, HDR side-data warnings) and its merge into a clip's existing description.
#pragma once

#include "Models/ClipModels.h"
#include "Services/Tools/ExternalToolLocator.h"
#include "Services/Tools/FFprobePayload.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// Absent when the payload has no video stream.
std::optional<ClipColorInfo> ffprobeColorInfo(const FFprobePayload& payload);

// ffprobe -> display name: "bt709" -> "Rec.709", "pc" -> "Full"...; others unchanged.
std::optional<std::string> ffprobeReadableColor(const std::optional<std::string>& text);

// The existing description E merged with an ffprobe description F. A trusted E (camera or
// SDK classification) keeps its signal, colour space and confidence.
ClipColorInfo mergedWithFFprobe(const ClipColorInfo& existing, const ClipColorInfo& ffprobe);

class FFprobeColorProfileAdapter {
public:
    FFprobeColorProfileAdapter() = default;
    explicit FFprobeColorProfileAdapter(ExternalToolLocator locator) : locator_(std::move(locator)) {}

    // Runs ffprobe (quick mode, 30 s). Absent without ffprobe or without a video stream; a
    // failed run or undecodable output gives a description whose warning says why.
    std::optional<ClipColorInfo> colorInfo(const std::filesystem::path& file) const;
    // Decodes ffprobe JSON text; decoding errors reach the caller (FFprobeDecodingError).
    static std::optional<ClipColorInfo> colorInfoFromJSON(std::string_view json);

private:
    ExternalToolLocator locator_;
};

} // namespace kb
