// Stills of Sony MXF clips (X-OCN, XAVC): ffmpeg on the chosen stream with a ladder of up to four
// attempts per still, and Sony posters when nothing decodes.
#pragma once

#include "Services/Stills/StillEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb::SonyMXFStills {

inline constexpr const char* kNoStreamReason = "No decodable MXF preview stream found";
inline constexpr const char* kUndecodableReason = "Sony MXF stream could not be decoded by ffmpeg";

// Whether the file name and ffprobe's report name a Sony recording.
bool isSonyMXFProbe(const std::string& json, const std::filesystem::path& clip);
// "hevc" when MediaInfo describes the clip as Sony HEVC; nothing otherwise or on any failure.
std::optional<std::string> forcedInputCodec(const StillEnvironment& env, const std::filesystem::path& clip);
// The arguments of one attempt (14, or 16 with a forced decoder).
std::vector<std::string> arguments(const std::filesystem::path& clip, double seconds,
                                   std::int64_t streamIndex, const std::optional<std::string>& codec,
                                   const std::filesystem::path& destination);

// Sony stills base + "-sony-xocn-" + n + ".jpg" (numbers keep their still time, so they may have
// gaps), or Sony posters. Empty for a clip that is not ".mxf" or not Sony. Throws StillError
// executableNotLoadable without ffprobe or ffmpeg, and the probe's, folder's and posters' errors.
std::vector<std::filesystem::path> generate(const StillEnvironment& env, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count,
                                            double outerOffsetSeconds);

// `count` (clamped to 1 ... 6) posters base + "-sony-metadata-" + n + ".jpg" with `reason`.
std::vector<std::filesystem::path> generatePosters(const std::filesystem::path& clip,
                                                   const std::filesystem::path& into, std::int64_t count,
                                                   const std::string& reason);

} // namespace kb::SonyMXFStills
