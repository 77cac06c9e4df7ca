// Stills of numbered image files (DPX, EXR, DNG): the other frames of the sequence beside the
// clip's file, a few chosen evenly, each turned into a JPEG.
#pragma once

#include "Services/Stills/StillEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb::ImageSequenceStills {

// folder|prefix|digit count|tail|extension (prefix, tail and extension lower-cased); nothing when
// the name holds no digit.
std::optional<std::string> sequencePattern(const std::filesystem::path& file);
// All files of the file's sequence in its folder, in the file browser's order; never empty.
std::vector<std::filesystem::path> members(const std::filesystem::path& file);
// `count` members spread evenly from the first to the last (repeats when there are fewer).
std::vector<std::filesystem::path> selectedMembers(const std::vector<std::filesystem::path>& members,
                                                   std::int64_t count);
// The 12 arguments of the ffmpeg fallback for a still image.
std::vector<std::string> stillImageArguments(const std::filesystem::path& source,
                                             const std::filesystem::path& destination);
// One still image as a JPEG: Qt's loader first, ffmpeg when Qt cannot read it. False when neither
// gave a picture; a failed write is thrown.
bool renderStillImage(const StillEnvironment& env, const std::filesystem::path& source,
                      const std::filesystem::path& destination);
// Up to six stills named base + "-sequence-" + n + ".jpg", filled up with copies of the first.
std::vector<std::filesystem::path> generate(const StillEnvironment& env, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count);

} // namespace kb::ImageSequenceStills
