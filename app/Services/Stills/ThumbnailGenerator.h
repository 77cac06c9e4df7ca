// The still generator: the stills of one clip, by the strategy for its kind, with a fixed order
// of fallbacks when a strategy fails.
#pragma once

#include "Services/Stills/StillStrategies.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace kb {

class ThumbnailGenerator {
public:
    // The real strategies with the application's tools and caches.
    ThumbnailGenerator();
    explicit ThumbnailGenerator(std::shared_ptr<const StillStrategies> strategies);

    // The stills written, in still order (possibly none). A failure is the error of the strategy
    // that failed last, unchanged. `count` is passed on as given; the strategies clamp it to 1 ... 6.
    std::vector<std::filesystem::path> generateThumbnails(const std::filesystem::path& clip,
                                                          const std::filesystem::path& into,
                                                          std::int64_t count,
                                                          double outerOffsetSeconds) const;
    // One still (count 1, offset 0): the first file, or nothing.
    std::optional<std::filesystem::path> generateThumbnail(const std::filesystem::path& clip,
                                                           const std::filesystem::path& into) const;

    // The still times in seconds for a duration, a count (not clamped here) and an outer offset.
    static std::vector<double> stillTimes(double durationSeconds, std::int64_t count,
                                          double outerOffsetSeconds);

    // The reason drawn on the camera maker's MXF posters when neither ffmpeg nor qor-cmd gave a still.
    static constexpr const char* kZorvUndecodableReason = "ZORV MXF stream could not be decoded by ffmpeg";

private:
    std::vector<std::filesystem::path> withKit(const RawFormatLibrary& kit, const std::filesystem::path& clip,
                                               const std::filesystem::path& into, std::int64_t count,
                                               double offset) const;
    std::vector<std::filesystem::path> withoutKit(const std::filesystem::path& clip,
                                                  const std::filesystem::path& into, std::int64_t count,
                                                  double offset) const;
    std::vector<std::filesystem::path> mediaChain(const std::filesystem::path& clip,
                                                  const std::filesystem::path& into, std::int64_t count,
                                                  double offset) const;

    std::shared_ptr<const StillStrategies> strategies_;
};

} // namespace kb
