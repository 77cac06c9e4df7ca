// Stills of the camera maker's MXF clips: ffmpeg on the first video stream (two argument lists,
// a second chance at 0 s), and qor-cmd when ffmpeg made none.
#pragma once

#include "Services/Stills/StillEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kb::ZORVMXFStills {

// The arguments of attempt 1 (no filter) or 2 (BT.709 tags, scaled to 640 wide).
std::vector<std::string> arguments(const std::filesystem::path& clip, double seconds,
                                   const std::filesystem::path& destination, bool colourFilter);

// True when one of the two attempts wrote a still that the image writer could fit; never throws.
bool extractPreview(const std::string& ffmpeg, const std::filesystem::path& clip, double seconds,
                    const std::filesystem::path& destination);

// Stills base + "-zorv-mxf-" + n + ".jpg", else qor-cmd's; empty without ffprobe or ffmpeg, for a
// clip that is not ".mxf", or when neither tool made a still. Throws the probe's, the folder's, a
// copy's and qor-cmd's errors.
std::vector<std::filesystem::path> generate(const StillEnvironment& env, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count,
                                            double outerOffsetSeconds);

} // namespace kb::ZORVMXFStills
