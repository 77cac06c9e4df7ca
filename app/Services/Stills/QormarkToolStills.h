// Stills of the camera maker's MXF clips rendered by qor-cmd: one run per still into a scratch
// folder, the TIFF it wrote turned into a JPEG, the scratch folder removed on every way out.
#pragma once

#include "Services/Stills/StillEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb::QormarkToolStills {

// The places qor-cmd is looked for, in order, without duplicates. The working folder is never
// among them: a tool planted in a media folder the program was started from must not run.
std::vector<std::filesystem::path> candidates(const StillEnvironment& env);
// The first candidate that is an executable file.
std::optional<std::string> toolPath(const StillEnvironment& env);

// floor(max(rate, 1 when rate <= 1) * seconds), at least 0.
std::int64_t frameNumber(double frameRate, double seconds);
// The 19 arguments of one render.
std::vector<std::string> arguments(const std::filesystem::path& clip, std::int64_t frame,
                                   const std::filesystem::path& outputPattern);
// The first TIFF (by name) of position `index` in the work folder.
std::optional<std::filesystem::path> firstRenderedTIFF(const std::filesystem::path& workFolder, size_t index);

// Stills base + "-zorv-qorcmd-" + n + ".jpg" at the given times; filled up with copies of the
// first. Throws the folders', the image writer's or a copy's error.
std::vector<std::filesystem::path> generate(const std::string& qorCmd, const std::filesystem::path& clip,
                                            const std::filesystem::path& into,
                                            const std::vector<double>& times, double frameRate);

} // namespace kb::QormarkToolStills
