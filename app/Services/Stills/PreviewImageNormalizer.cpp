// Preview image writer.
#include "Services/Stills/PreviewImageNormalizer.h"

#include "GenericRawKit/ImageFileError.h"
#include "GenericRawKit/KitText.h"
#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace kb::PreviewImageNormalizer {

namespace {

// Scales pictures into preview files, encoding them in memory before the destination is touched.
// The path-based writers first load the source and then share writeImage, which picks the size,
// paints a canvas where needed, encodes it and hands the bytes to the atomic replacement. Loading
// and encoding failures surface as ImageFileError, while system errors from the replacement become
// a runtime_error naming the destination.
QImage load(const std::filesystem::path& file) {
    QImage image = NativeFiles::readImage(file);
    if (image.isNull())
        throw ImageFileError(ImageFileError::Code::fileReadCorruptFile);
    return image;
}

[[noreturn]] void cannotWrite(const std::filesystem::path& destination, const QString& reason) {
    throw std::runtime_error(cannotWriteMessage(destination, reason.toStdString()));
}

void replaceFile(const std::filesystem::path& destination, const QByteArray& bytes, PreviewFileSync sync) {
    try {
        NativeFiles::replaceFile(destination, std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                 sync == PreviewFileSync::waitForDisk);
    } catch (const std::system_error& error) {
        cannotWrite(destination, QString::fromStdString(error.code().message()));
    }
}

} // namespace

QSize outputSize(int w, int h) {
    if (w < 1 || h < 1)
        return {640, 360};
    // The smallest of the three factors keeps the proportions, and the 1.0 prevents enlarging:
    // 1920 x 1080 gives 1/3 and 640 x 360, while 320 x 180 stays as it is.
    double s = std::min({640.0 / w, 360.0 / h, 1.0});
    // A very flat source can round to nothing: 100000 x 10 has factor 0.0064 and height 0.064,
    // which becomes 0 and is raised to 1.
    return {std::max(1, int(std::lround(s * w))), std::max(1, int(std::lround(s * h)))};
}

void writeImage(const QImage& image, const std::filesystem::path& destination, PreviewImageFileType type,
                double quality, PreviewFileSync sync) {
    const QSize size = outputSize(image.width(), image.height());
    // An opaque picture already at its output size goes to the JPEG encoder as it is: painting it
    // onto the white canvas changes no pixel, it only converts every pixel to 32 bits and back.
    const bool asItIs = type == PreviewImageFileType::jpeg && image.size() == size &&
                        !image.hasAlphaChannel() &&
                        (image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_RGB32);
    QImage canvas;
    if (asItIs) {
        // QImage shares its pixels on copying, so this costs no pixel copy.
        canvas = image;
    } else {
        canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull())
            throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
        // The fill is what shows through transparent parts. For a null image nothing is painted
        // over it, so the result is a blank 640 x 360 picture rather than an error.
        canvas.fill(type == PreviewImageFileType::jpeg ? QColor(Qt::white) : QColor(Qt::transparent));
        if (!image.isNull()) {
            // The painter lives only in this block and must be gone before the canvas is encoded.
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(0, 0), size), image);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool ok;
    if (type == PreviewImageFileType::jpeg) {
        QImageWriter writer(&buffer, "jpeg");
        // Quality outside 0 to 1 is clamped first: 1.5 encodes as 100. The PNG branch doesn't use
        // the value.
        writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
        ok = writer.write(canvas.convertToFormat(QImage::Format_RGB888));
    } else {
        QImageWriter writer(&buffer, "png");
        ok = writer.write(canvas);
    }
    // Checked before replaceFile, so a failed encoding never reaches the existing file.
    if (!ok || bytes.isEmpty())
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    replaceFile(destination, bytes, sync);
}

void writeJPEG(const std::filesystem::path& source, const std::filesystem::path& destination,
               double quality) {
    writeImage(load(source), destination, PreviewImageFileType::jpeg, quality);
}

void rewriteImage(const std::filesystem::path& file, double quality) {
    auto ext = file.extension().string();
    ext = kittext::asciiLower(ext);
    const auto type = ext == ".png" ? PreviewImageFileType::png : PreviewImageFileType::jpeg;
    // The picture is fully in memory before writing starts, which is what allows source and
    // destination to be the same file.
    writeImage(load(file), file, type, quality);
}

} // namespace kb::PreviewImageNormalizer
