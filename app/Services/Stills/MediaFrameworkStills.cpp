// Stills grabbed in process with FFmpeg's libraries, and the JPEG encoder for in-memory pictures.
#include "Services/Stills/MediaFrameworkStills.h"

#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/MediaFrameGrabber.h"
#include "Services/Stills/PreviewImageNormalizer.h"
#include "Services/Stills/StillFiles.h"
#include "Services/Stills/ThumbnailGenerator.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace kb::MediaFrameworkStills {

namespace {

std::vector<std::filesystem::path> grabAll(const std::filesystem::path& clip,
                                           const std::filesystem::path& into, int count,
                                           double outerOffsetSeconds) {
    double duration = MediaFrameGrabber::durationSeconds(clip);
    if (!std::isfinite(duration))
        duration = 0.1;
    duration = std::max(duration, 0.1);
    const auto base = StillFiles::baseName(clip);
    std::vector<std::filesystem::path> stills;
    int n = 0;
    for (double t : ThumbnailGenerator::stillTimes(duration, count, outerOffsetSeconds)) {
        const auto destination = into / (base + "-" + std::to_string(++n) + ".jpg");
        // A still time at the very end (outer offset 0) takes the last frame rather than failing.
        const QImage image = MediaFrameGrabber::grabFrame(
            clip, t, StillFiles::kMaxWidth, StillFiles::kMaxHeight, MediaFrameGrabber::PastEnd::lastFrame);
        PreviewImageNormalizer::writeImage(image, destination, PreviewImageFileType::jpeg,
                                           StillFiles::kFrameGrabQuality);
        stills.push_back(destination);
    }
    return stills;
}

} // namespace

std::vector<std::filesystem::path> generate(const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count,
                                            double outerOffsetSeconds) {
    StillFiles::createFolder(into);
    const int clamped = StillFiles::clampedCount(count);
    // Decoding runs on its own thread; the caller waits for it to finish whatever happens to the caller.
    // A thread Qt starts itself: the JPEG writes load Qt's image-format plugins, which stay tied to the
    // thread that first used them. A thread Qt only adopts (std::async, std::thread) takes its Qt data
    // with it when it ends, and the process's exit then writes into freed memory and aborts.
    std::vector<std::filesystem::path> stills;
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            stills = grabAll(clip, into, clamped, outerOffsetSeconds);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->start();
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    return stills;
}

std::optional<std::vector<std::uint8_t>> jpegData(const QImage& image, int maxWidth, int maxHeight,
                                                  double quality) {
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const double scale = std::min({double(maxWidth) / w, double(maxHeight) / h, 1.0});
    const int tw = std::max(1, int(std::lround(w * scale)));
    const int th = std::max(1, int(std::lround(h * scale)));
    const QImage scaled =
        tw == w && th == h ? image : image.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    try {
        return KitPreview::encodeJPEG(scaled, quality);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace kb::MediaFrameworkStills
