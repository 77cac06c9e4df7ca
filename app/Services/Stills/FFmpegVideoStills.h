// Video stills made by the ffmpeg program, one run per still, and the cached ffprobe report that
// the MXF strategies read.
#pragma once

#include "Services/Stills/StillEnvironment.h"
#include "Services/Tools/FFprobeTechnicalMetadata.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb::FFmpegVideoStills {

// The tool-result cache signature of the preview probe.
inline constexpr const char* kProbeSignature =
    "v1|preview|-v quiet|-read_intervals %+#1|-show_format|-show_streams|-print_format json";

// The 14 arguments of one still at `seconds` into `destination`.
std::vector<std::string> arguments(const std::filesystem::path& clip, double seconds,
                                   const std::filesystem::path& destination);

// Up to six stills named base + "-ffmpeg-" + n + ".jpg". No ffmpeg: an empty list and no folder.
// A still that fails is retried once at 0 s; missing stills are filled up with copies of the first.
// Throws the folder's or a copy's error.
std::vector<std::filesystem::path> generate(const StillEnvironment& env, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count,
                                            double outerOffsetSeconds);

// True when the run succeeded and left a file at `destination`; never throws.
bool extractPreview(const std::string& ffmpeg, const std::filesystem::path& clip, double seconds,
                    const std::filesystem::path& destination);

// The clip's duration from an uncached quick ffprobe run; nothing on any failure.
std::optional<double> durationSeconds(const StillEnvironment& env, const std::filesystem::path& clip);
// The same run's duration and frame rate.
std::optional<FFprobeTechnicalMetadata> technicalMetadata(const StillEnvironment& env,
                                                          const std::filesystem::path& clip);

// ffprobe's quick report of the clip through the tool-result cache; throws the cache's and the
// run's failures.
std::string cachedPreviewFFprobeJSON(const StillEnvironment& env, const std::string& ffprobe,
                                     const std::filesystem::path& clip);

} // namespace kb::FFmpegVideoStills
