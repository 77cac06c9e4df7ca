// The still generator's entry points, dispatch and still times.
#include "Services/Stills/ThumbnailGenerator.h"

#include "GenericRawKit/MediaExtensions.h"
#include "Services/Stills/StillFiles.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kb {

namespace {

// Chooses where a clip's stills come from and computes the times at which they are taken. The
// first kit that claims the clip leads to withKit; otherwise withoutKit decides by extension and
// sends movies through mediaChain. Both withKit and mediaChain keep the first error while they try
// other sources, and raise it when those bring nothing. stillTimes stands apart from this and is
// also called by strategies, so that they can spread their stills by the same rule.
bool isOneOf(const std::string& x, std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return x == e; });
}

} // namespace

ThumbnailGenerator::ThumbnailGenerator() : strategies_(std::make_shared<DefaultStillStrategies>()) {}

// The pointer must not be null: the methods use it without a test.
ThumbnailGenerator::ThumbnailGenerator(std::shared_ptr<const StillStrategies> strategies)
    : strategies_(std::move(strategies)) {}

// Spreads n times evenly from the outer offset to the same distance before the end. For d = 60, n
// = 6 and o = 5 that gives 5, 15, 25, 35, 45 and 55.
std::vector<double> ThumbnailGenerator::stillTimes(double d, std::int64_t n, double o) {
    // Also catches 0 and negative counts, so the result has at least one time and the division by
    // n - 1 below is never by zero. A single still ignores the offset and sits at a tenth of the
    // duration, 6 s for 60 s, but not before 0.1 s.
    if (n < 2) {
        const double t = std::max(std::min(0.5 * d, 0.1 * d), 0.1);
        return {std::isnan(t) ? 0.1 : t};
    }
    double start = 0.1;
    double end = 0.1;
    if (d >= 0 && o >= 0) {
        // The cap keeps the two ends from crossing in a short clip: 6 s with an offset of 5 uses
        // 2, so the stills lie between 2 and 4 s.
        const double capped = std::min(o, d / 3);
        start = std::max(capped, 0.1);
        // For a clip of 0.05 s the start is already past the end; all times then become 0.1 and
        // none runs backwards.
        end = std::max(d - capped, start);
    } else {
        // Taken for a negative or NaN duration or offset. The offset is dropped, and the NaN test
        // is needed because std::max would hand NaN on.
        end = std::isnan(d) ? 0.1 : std::max(d, 0.1);
    }
    std::vector<double> times;
    times.reserve(size_t(n));
    for (std::int64_t i = 0; i < n; ++i)
        times.push_back(start + (end - start) * double(i) / double(n - 1));
    return times;
}

std::vector<std::filesystem::path> ThumbnailGenerator::generateThumbnails(const std::filesystem::path& clip,
                                                                          const std::filesystem::path& into,
                                                                          std::int64_t count,
                                                                          double offset) const {
    // Kept in a local variable so that the list outlives the call that uses one of its kits.
    const auto registry = strategies_->kitRegistry();
    // Stills ignore the user's disabled kits: every kit in the list is asked.
    for (const auto& kit : registry.libraries)
        if (kit && kit->canHandle(clip))
            return withKit(*kit, clip, into, count, offset);
    return withoutKit(clip, into, count, offset);
}

std::optional<std::filesystem::path>
ThumbnailGenerator::generateThumbnail(const std::filesystem::path& clip,
                                      const std::filesystem::path& into) const {
    // With a count of 1, stillTimes picks its single time and does not read the offset.
    const auto stills = generateThumbnails(clip, into, 1, 0);
    if (stills.empty())
        return std::nullopt;
    return stills.front();
}

// The kit's id picks the route. Any list returned inside the first try is final, even an empty
// one; only an exception leads to the fallbacks by extension further down.
std::vector<std::filesystem::path> ThumbnailGenerator::withKit(const RawFormatLibrary& kit,
                                                               const std::filesystem::path& clip,
                                                               const std::filesystem::path& into,
                                                               std::int64_t count, double offset) const {
    const std::string id = kit.id();
    const std::string x = StillFiles::lowerExtension(clip);
    std::exception_ptr failure;
    try {
        if (id == "sonyrawkit")
            return strategies_->sonyMXF(clip, into, count, offset);
        if (id == "zorvrawkit" && x == "mxf") {
            auto stills = strategies_->zorvMXF(clip, into, count, offset);
            if (!stills.empty())
                return stills;
            return strategies_->zorvPosters(clip, into, count, kZorvUndecodableReason);
        }
        if (isOneOf(id, {"r3dkit", "canonrawkit", "nikonrawkit"}))
            return strategies_->kitFrames(kit, clip, into, StillFiles::clampedCount(count), offset);
        // The inner try keeps a failed platform picture away from the outer catch, which would
        // skip the kit's own preview.
        if (id == "proresrawkit") {
            try {
                if (auto still = strategies_->platformThumbnail(clip, into))
                    return {*still};
            } catch (const std::exception&) {
                // no platform picture: the kit's own preview follows
            }
        }
        return strategies_->kitSingle(kit, clip, into, offset);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (x == mediaext::braw)
        return strategies_->blackmagicRaw(clip, into, count, offset);
    // A failure here is swallowed, so that the caller learns the kit's error and not that of the
    // substitute.
    if (x == "mxf") {
        try {
            auto stills = strategies_->sonyMXF(clip, into, count, offset);
            if (!stills.empty())
                return stills;
        } catch (const std::exception&) {
        }
    }
    // `failure` is set whenever this line is reached, since every path through the try block
    // returns or throws.
    std::rethrow_exception(failure);
}

// Only the sequence and movie routes can throw. A poster that fails and an extension in none of
// the lists both give an empty list.
std::vector<std::filesystem::path> ThumbnailGenerator::withoutKit(const std::filesystem::path& clip,
                                                                  const std::filesystem::path& into,
                                                                  std::int64_t count, double offset) const {
    const std::string x = StillFiles::lowerExtension(clip);
    if (mediaext::holds(mediaext::kSequenceExtensions, x))
        return strategies_->imageSequence(clip, into, count);
    if (mediaext::holds(mediaext::kMovieExtensions, x))
        return mediaChain(clip, into, count, offset);
    if (mediaext::holds(mediaext::kUndecodedRawExtensions, x) ||
        mediaext::holds(mediaext::kAudioExtensions, x)) {
        try {
            return {strategies_->metadataPoster(clip, into)};
        } catch (const std::exception&) {
            return {};
        }
    }
    return {};
}

// The order after a failed media framework is Sony stills for MXF, the platform picture, a
// metadata poster for MXF, then ffmpeg. An MXF clip therefore reaches the ffmpeg step only when
// its poster could not be made.
std::vector<std::filesystem::path> ThumbnailGenerator::mediaChain(const std::filesystem::path& clip,
                                                                  const std::filesystem::path& into,
                                                                  std::int64_t count, double offset) const {
    std::exception_ptr failure;
    try {
        return strategies_->mediaFramework(clip, into, count, offset);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    const std::string x = StillFiles::lowerExtension(clip);
    // Turns an exception into an empty list, so each step below has just one sign of failure to
    // test.
    const auto attempt = [](auto&& step) -> std::vector<std::filesystem::path> {
        try {
            return step();
        } catch (const std::exception&) {
            return {};
        }
    };
    if (x == "mxf")
        if (auto stills = attempt([&] { return strategies_->sonyMXF(clip, into, count, offset); });
            !stills.empty())
            return stills;
    if (auto stills = attempt([&] {
            auto still = strategies_->platformThumbnail(clip, into);
            return still ? StillList{*still} : StillList{};
        });
        !stills.empty())
        return stills;
    if (x == "mxf")
        if (auto stills = attempt([&] { return StillList{strategies_->metadataPoster(clip, into)}; });
            !stills.empty())
            return stills;
    if (auto stills = attempt([&] { return strategies_->ffmpegVideo(clip, into, count, offset); });
        !stills.empty())
        return stills;
    // The media framework's error is raised, whatever the later steps ran into.
    std::rethrow_exception(failure);
}

} // namespace kb
