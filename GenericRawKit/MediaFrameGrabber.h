// Grabs one picture from a movie file with FFmpeg's libraries, in process: the first frame at or
// after a time, turned upright by the stream's display matrix and fitted into a box.
#pragma once

#include <QImage>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kb {

// The file is no movie FFmpeg can read, has no decodable video, or holds no frame at or after
// the requested time. The message names the file and the failed step.
class FrameGrabError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace MediaFrameGrabber {

// The picture at `seconds` (from the start of the presentation), rotated as the display matrix
// asks, scaled down to fit `maxWidth` x `maxHeight` keeping its aspect (never enlarged; a side
// of 0 or less does not limit). The image is in QImage::Format_RGB888. Throws FrameGrabError.
// `pastEnd`: whether a time after the last frame's start fails (the default) or gives the last frame,
// as a frame grab at the clip's full duration expects.
enum class PastEnd { fail, lastFrame };
QImage grabFrame(const std::filesystem::path& file, double seconds, int maxWidth, int maxHeight,
                 PastEnd pastEnd = PastEnd::fail);

// The container's duration in seconds (NaN when it holds none). Throws FrameGrabError.
double durationSeconds(const std::filesystem::path& file);

// The size `width` x `height` fitted into the box without enlarging, each side at least 1.
QSize fittedSize(int width, int height, int maxWidth, int maxHeight);

} // namespace MediaFrameGrabber
} // namespace kb
