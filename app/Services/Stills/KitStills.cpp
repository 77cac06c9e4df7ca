// Stills that a camera format kit makes of its own clips.
#include "Services/Stills/KitStills.h"

#include "Services/Stills/PreviewImageNormalizer.h"
#include "Services/Stills/StillFiles.h"
#include "Services/Stills/ThumbnailGenerator.h"

#include <cmath>
#include <limits>

namespace kb::KitStills {

namespace {

// Asks a camera format kit for preview images and stores them as still files. frameIndices turns
// still times into frame numbers using the kit's metadata, generatePerFrame requests one image per
// number, and generateSingle requests one image, by time if an offset is given; both pass the
// result to writeRawPreview, which names, writes and normalises it. The requests share the options
// built here and differ only in their target. Failures are not caught, so they reach the caller.
RawPreviewOptions baseOptions() {
    RawPreviewOptions o;
    o.maxWidth = StillFiles::kMaxWidth;
    o.maxHeight = StillFiles::kMaxHeight;
    o.colorManaged = true;
    o.applyCameraMetadata = true;
    o.applySidecarOverrides = true;
    o.outputColorSpace = RawPreviewOutputColorSpace::sRGB;
    o.quality = StillFiles::kJpegQuality;
    o.allowProxy = true;
    return o;
}

} // namespace

RawPreviewOptions perFrameOptions(std::int64_t frame) {
    auto o = baseOptions();
    o.targetFrame = frame;
    return o;
}

RawPreviewOptions singleOptions(double outerOffsetSeconds) {
    auto o = baseOptions();
    // A zero or negative offset sets no target time at all.
    if (outerOffsetSeconds > 0)
        o.targetTime = outerOffsetSeconds;
    return o;
}

std::vector<std::int64_t> frameIndices(const RawFormatLibrary& kit, const std::filesystem::path& clip,
                                       std::int64_t count, double outerOffsetSeconds) {
    // Returns before the metadata is read, so a single still does not depend on the kit's rate or
    // duration.
    if (count < 2)
        return {0};
    const auto metadata = kit.extractMetadata(clip);
    const auto rate = metadata.recordingFPS  ? metadata.recordingFPS
                      : metadata.playbackFPS ? metadata.playbackFPS
                                             : metadata.timecodeFPS;
    const double duration = metadata.duration.value_or(0);
    // The negated comparisons also catch NaN, which a plain <= 0 test would let through.
    if (!rate || !(*rate > 0) || !(duration > 0))
        return {0};
    std::vector<std::int64_t> frames;
    for (double t : ThumbnailGenerator::stillTimes(duration, count, outerOffsetSeconds)) {
        // At 23.976 fps a still time of 10 s gives 239.76 and so frame 240. Still times closer
        // than one frame can yield the same number twice; repeats are kept.
        const double f = std::round(*rate * t);
        // Kits get the number unchanged, also one past the last frame; only a value no integer can
        // hold is pinned, so the conversion stays defined.
        frames.push_back(!(f > 0)      ? 0
                         : f >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                                       : std::int64_t(f));
    }
    return frames;
}

std::vector<std::filesystem::path> writeRawPreview(const RawPreviewImage& image,
                                                   const std::filesystem::path& clip,
                                                   const std::filesystem::path& into,
                                                   std::optional<int> index) {
    StillFiles::createFolder(into);
    // The kit names itself in the file name; keep that text within one file name.
    std::string library = image.sourceLibrary;
    for (auto& c : library)
        if (c == '/' || c == '\0')
            c = '_';
    // With base A001, library Kit/2 and index 3 a JPEG is named A001-Kit_2-3.jpg; without an index
    // it is A001-Kit_2.jpg.
    std::string name = StillFiles::baseName(clip) + "-" + library;
    if (index)
        name += "-" + std::to_string(*index);
    name += image.imageFormat == RawPreviewImageFormat::png ? ".png" : ".jpg";
    const auto destination = into / name;
    // The kit's bytes go to disk unchanged first, because the normaliser works on the file in
    // place.
    StillFiles::writeAtomically(destination, image.imageData);
    PreviewImageNormalizer::rewriteImage(destination, StillFiles::kJpegQuality);
    return {destination};
}

std::vector<std::filesystem::path> generatePerFrame(const RawFormatLibrary& kit,
                                                    const std::filesystem::path& clip,
                                                    const std::filesystem::path& into, std::int64_t count,
                                                    double outerOffsetSeconds) {
    StillFiles::createFolder(into);
    const auto frames = frameIndices(kit, clip, StillFiles::clampedCount(count), outerOffsetSeconds);
    std::vector<std::filesystem::path> stills;
    int index = 0;
    for (auto frame : frames) {
        // A failure here ends the loop with an exception; stills written for earlier frames stay
        // on disk.
        const auto image = kit.generatePreview(clip, perFrameOptions(frame));
        for (auto& url : writeRawPreview(image, clip, into, ++index))
            stills.push_back(url);
    }
    return stills;
}

std::vector<std::filesystem::path> generateSingle(const RawFormatLibrary& kit,
                                                  const std::filesystem::path& clip,
                                                  const std::filesystem::path& into,
                                                  double outerOffsetSeconds) {
    // The kit runs before writeRawPreview creates the folder, so a kit failure stops the call
    // before that step.
    return writeRawPreview(kit.generatePreview(clip, singleOptions(outerOffsetSeconds)), clip, into);
}

} // namespace kb::KitStills
