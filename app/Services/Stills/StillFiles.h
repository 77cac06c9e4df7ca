// Small file and naming helpers that every still strategy shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kb::StillFiles {

inline constexpr int kMaxStills = 6;
inline constexpr int kMaxWidth = 640;
inline constexpr int kMaxHeight = 360;
inline constexpr double kJpegQuality = 0.86;
inline constexpr double kFrameGrabQuality = 0.82;
inline constexpr double kFFmpegTimeoutSeconds = 30;
inline constexpr std::size_t kMaxBaseNameBytes = 120;

// The clip's last path component without its extension, as valid UTF-8 and at most
// kMaxBaseNameBytes long.
std::string baseName(const std::filesystem::path& clip);
// The clip's extension without the dot, lower-cased ("" when there is none).
std::string lowerExtension(const std::filesystem::path& clip);
// `count` limited to 1 ... 6.
int clampedCount(std::int64_t count);
// Seconds with three decimals, independent of the process locale; negative or NaN gives "0.000".
std::string secondsText(double seconds);
// Appends ffmpeg's output path. ffmpeg's image writer reads "%d"-style sequences in a file name as a
// frame-number pattern, so a name holding '%' is preceded by "-update 1", which makes it write the
// one picture under the name as given.
void appendFFmpegOutput(std::vector<std::string>& arguments, const std::filesystem::path& file);

// The seek time for ffmpeg: a still time in the last frame interval (the last still time is the full
// duration when the outer offset is 0) moves to the last frame's start, where ffmpeg still finds a
// frame; otherwise the run would write nothing and the retry at 0 s would show the first frame as
// the last still. Unchanged when the frame rate is unknown.
double lastFrameSeekTime(double seconds, double durationSeconds, std::optional<double> frameRate);

// Creates the folder and its parents; throws std::filesystem::filesystem_error.
void createFolder(const std::filesystem::path& folder);
// Removes a file, ignoring any failure.
void removeQuietly(const std::filesystem::path& file);
// Writes bytes to a temporary name beside `destination`, then renames it into place, so a reader
// never sees a half-written still. Throws std::runtime_error naming the file.
void writeAtomically(const std::filesystem::path& destination, const std::vector<std::uint8_t>& bytes);

// Completes `stills` (one per position that worked, in position order) to `wanted` entries with
// copies of the first still. A copy takes the name of a position that made no still, so no still
// of this call is replaced and each file is listed once. `made[i]` says whether position i + 1 made
// a still; `nameFor(p)` is the file of position p. Throws when a copy fails.
std::vector<std::filesystem::path> fillUp(std::vector<std::filesystem::path> stills,
                                          const std::vector<bool>& made,
                                          const std::function<std::filesystem::path(int)>& nameFor);

} // namespace kb::StillFiles
