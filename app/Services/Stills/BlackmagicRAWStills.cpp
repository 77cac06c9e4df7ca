// Stills of Blackmagic RAW clips through ExtractFrame: the frame choice and the JPEG files.
#include "Services/Raw/BlackmagicRAWAdapter.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Stills/PreviewImageNormalizer.h"

#include <QDir>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace kb {

namespace fs = std::filesystem;

namespace {

// Frame numbers beyond this are no frame numbers of a real clip.
constexpr double largestFrameCount = 1e15;

// Removes the frame file however the still ends.
struct TemporaryFile {
    fs::path path;
    ~TemporaryFile() {
        // The error_code overload reports failure without throwing. That matters because this
        // destructor also runs while an exception is unwinding, and the frame file may never have
        // been written.
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

// A fresh UUID for each frame keeps stills that are made at the same time from writing to the same
// file.
fs::path temporaryFrame() {
    return fs::path(QDir::tempPath().toStdString()) /
           ("Kestrelbay-BRAW-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() +
            ".png");
}

} // namespace

// Spreads count frames evenly between two equal margins, both ends included. With 10 s at 24 fps,
// 4 stills and an offset of 1 s there are 240 frames, the last being 239. The margin is min(80,
// 24) = 24, so the range is 24 to 215 and the span 191, which gives frames 24, 88, 151 and 215.
std::vector<std::int64_t> BlackmagicRAWAdapter::frameIndices(double duration, double frameRate, int count,
                                                             double outerOffsetSeconds) {
    // The negated comparisons also catch NaN, which a plain "<= 0" would let through. A count of
    // at least 2 keeps the later division by count - 1 away from zero.
    if (count < 2 || !(duration > 0) || !(frameRate > 0))
        return {0};
    const double totalFrames = std::round(duration * frameRate);
    // A clip whose length is no finite frame count gets the first frame only.
    if (!std::isfinite(totalFrames) || totalFrames > largestFrameCount)
        return {0};
    // A clip that rounds to no frames counts as one, so last cannot become negative.
    const std::int64_t total = std::max<std::int64_t>(std::int64_t(totalFrames), 1);
    const std::int64_t last = total - 1;
    // The limits are tested while the offset is still a double, because converting a double
    // outside the integer's range is undefined. Negative and NaN offsets become no margin.
    const double offsetFrames = std::round(frameRate * outerOffsetSeconds);
    // A margin never exceeds a third of the clip, so an enormous offset is simply the third.
    const std::int64_t offset = std::isnan(offsetFrames) || offsetFrames <= 0 ? 0
                                : offsetFrames >= double(total)               ? total
                                                                              : std::int64_t(offsetFrames);
    const std::int64_t margin = std::min(total / 3, offset);
    const std::int64_t start = std::min(margin, last);
    const std::int64_t end = std::max(last - margin, start);
    const std::int64_t span = end - start;
    std::vector<std::int64_t> frames;
    frames.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // On a clip with fewer frames than stills, frames repeat: 2 frames and 4 stills give 0, 0,
        // 1, 1. The result still has count entries.
        const auto step = std::int64_t(std::round(double(i) / double(count - 1) * double(span)));
        frames.push_back(std::clamp(start + step, start, end));
    }
    return frames;
}

// When the probe gives no duration or frame rate, the list is the first frame alone and not count
// entries, so generatePreviews then makes at most one still.
std::vector<std::int64_t> BlackmagicRAWAdapter::brawFrameIndices(const fs::path& file, int count,
                                                                 double outerOffsetSeconds) const {
    if (count < 2)
        return {0};
    const auto probe = environment_.ffprobe.metadata(file);
    if (!probe || !probe->durationSeconds || !probe->frameRate)
        return {0};
    return frameIndices(*probe->durationSeconds, *probe->frameRate, count, outerOffsetSeconds);
}

std::vector<fs::path> BlackmagicRAWAdapter::generatePreviews(const fs::path& file, const fs::path& folder,
                                                             int count, double outerOffsetSeconds,
                                                             std::stop_token stop) const {
    const auto tool = sdkExtractFrameTool();
    if (!tool)
        return {};
    fs::create_directories(folder);
    const int stills = std::clamp(count, 1, 6);
    const auto frames = brawFrameIndices(file, stills, outerOffsetSeconds);
    const std::string stem = kittext::fileStem(file);
    std::vector<fs::path> written;
    for (std::size_t position = 0; position < frames.size(); ++position) {
        // A stop request ends the call with an exception, so the list of stills is lost to the
        // caller, but the JPEG files already written stay in the folder.
        if (stop.stop_requested())
            throw OperationCancelledError();
        // Declared inside the loop so that each PNG is deleted at the end of its own pass,
        // including the passes that end in continue.
        const TemporaryFile frame{temporaryFrame()};
        try {
            RawProcessRunner::runResult(*tool,
                                        {RawProcessRunner::absolutePathArgument(file),
                                         std::to_string(frames[position]), frame.path.string()},
                                        tool->parent_path(), 30, stop);
        } catch (const OperationCancelledError&) {
            // This handler has to stand before the general one, which would otherwise treat a
            // cancelled run as one missing still and go on with the next frame.
            throw;
        } catch (const std::exception&) {
            continue; // this still is missing; the others go on
        }
        std::error_code error;
        // A run that did not throw may still have left no picture, so the file itself decides.
        if (!fs::exists(frame.path, error))
            continue;
        // The number is the position in the frame list, not the count of stills written. If the
        // second of three fails, the names end in 1 and 3.
        const fs::path still = folder / (stem + "-braw-" + std::to_string(position + 1) + ".jpg");
        if (fs::exists(still, error))
            fs::remove(still);
        PreviewImageNormalizer::writeJPEG(frame.path, still, 0.84);
        written.push_back(still);
    }
    return written;
}

std::optional<fs::path> BlackmagicRAWAdapter::generatePreview(const fs::path& file, const fs::path& folder,
                                                              std::stop_token stop) const {
    // With a count of 1 the frame choice returns frame 0 without probing the clip, so the offset
    // passed here has no effect.
    const auto stills = generatePreviews(file, folder, 1, 0, std::move(stop));
    return stills.empty() ? std::nullopt : std::optional<fs::path>(stills.front());
}

} // namespace kb
