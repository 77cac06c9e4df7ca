// Chooses the video stream of a file that ffmpeg should decode for a still, from
// ffprobe's JSON stream list.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kb {

struct FFprobePreviewStream {
    std::int64_t index = 0;

    // ffmpeg's "-map" text: "0:<index>".
    std::string mapSpecifier() const { return "0:" + std::to_string(index); }
    bool operator==(const FFprobePreviewStream&) const = default;
};

// The report is not JSON, or a member that the selector reads has the wrong type.
class FFprobePreviewDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace FFprobePreviewStreamSelector {

// Throws FFprobePreviewDecodeError; nothing when no stream is usable.
std::optional<FFprobePreviewStream> selectPreviewStream(std::string_view ffprobeJson);

} // namespace FFprobePreviewStreamSelector
} // namespace kb
