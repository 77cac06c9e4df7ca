// JPEG encoding and poster stills of the format kits.
#include "GenericRawKit/KitPreview.h"

#include "GenericRawKit/ImageFileError.h"
#include "GenericRawKit/MediaFrameGrabber.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace kb::KitPreview {

std::vector<std::uint8_t> encodeJPEG(const QImage& image, double quality) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        const double q = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
        writer.setQuality(int(std::lround(q * 100.0)));
        if (image.isNull() || !writer.write(image))
            throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    }
    if (bytes.isEmpty())
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

RawPreviewImage poster(const std::string& title, const std::string& subtitle, const std::string& detail,
                       RgbaColor accent, const RawPreviewOptions& options, const std::string& sourceLibrary,
                       std::vector<std::string> warnings) {
    RawPreviewImage image;
    image.imageData = RawPreviewPoster::makeJPEG(title, subtitle, detail, accent, int(options.maxWidth),
                                                 int(options.maxHeight), options.quality);
    image.imageFormat = RawPreviewImageFormat::jpeg;
    image.width = options.maxWidth;
    image.height = options.maxHeight;
    image.sourceLibrary = sourceLibrary;
    image.outputColorSpace = options.outputColorSpace;
    image.warnings = std::move(warnings);
    return image;
}

std::optional<RawPreviewImage> grabbedFrame(const std::filesystem::path& file,
                                            const RawPreviewOptions& options, double defaultSeconds,
                                            const std::string& sourceLibrary) {
    try {
        const QImage frame = MediaFrameGrabber::grabFrame(file, options.targetTime.value_or(defaultSeconds),
                                                          int(options.maxWidth), int(options.maxHeight));
        RawPreviewImage image;
        image.imageData = encodeJPEG(frame, options.quality);
        image.imageFormat = RawPreviewImageFormat::jpeg;
        image.width = frame.width();
        image.height = frame.height();
        image.frameTime = options.targetTime;
        image.sourceLibrary = sourceLibrary;
        image.outputColorSpace = options.outputColorSpace;
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace kb::KitPreview
