// Stills that a camera format kit makes of its own clips: frame numbers from the kit's metadata,
// the request options and the writing of the kit's image.
#pragma once

#include "GenericRawKit/RawFormatLibrary.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kb::KitStills {

RawPreviewOptions perFrameOptions(std::int64_t frame);
RawPreviewOptions singleOptions(double outerOffsetSeconds);

// The frame numbers of the stills from the kit's frame rate and duration; {0} when either is
// missing or the count is below 2. The kit's metadata failure is thrown.
std::vector<std::int64_t> frameIndices(const RawFormatLibrary& kit, const std::filesystem::path& clip,
                                       std::int64_t count, double outerOffsetSeconds);

// Writes the kit's image as base + "-" + source library [+ "-" + index] + ".jpg"/".png", then fits
// it into 640 x 360 in place. Throws.
std::vector<std::filesystem::path> writeRawPreview(const RawPreviewImage& image,
                                                   const std::filesystem::path& clip,
                                                   const std::filesystem::path& into,
                                                   std::optional<int> index = std::nullopt);

// One kit still per frame number (count clamped to 1 ... 6); the first failure is thrown.
std::vector<std::filesystem::path> generatePerFrame(const RawFormatLibrary& kit,
                                                    const std::filesystem::path& clip,
                                                    const std::filesystem::path& into, std::int64_t count,
                                                    double outerOffsetSeconds);
// One kit still.
std::vector<std::filesystem::path> generateSingle(const RawFormatLibrary& kit,
                                                  const std::filesystem::path& clip,
                                                  const std::filesystem::path& into,
                                                  double outerOffsetSeconds);

} // namespace kb::KitStills
