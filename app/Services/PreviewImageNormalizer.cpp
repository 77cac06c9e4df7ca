// Preview image writer.
#include "Services/PreviewImageNormalizer.h"

#include "GenericRawKit/ImageFileError.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kb::PreviewImageNormalizer {

namespace {

// Decodes the whole picture into memory and lets go of the reader on return. rewriteImage depends
// on that, because it writes back to the path it has just read.
QImage load(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    // The bytes decide the format, so a PNG stored under a .jpg name still decodes.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        throw ImageFileError(ImageFileError::Code::fileReadCorruptFile);
    return image;
}

} // namespace

QSize outputSize(int w, int h) {
    if (w < 1 || h < 1)
        return {640, 360};
    // The 1.0 keeps small pictures at their size. For 1920 x 800 the factors are 0.333 and 0.45,
    // so the smaller one gives 640 x 267. A 10000 x 5 strip would round to height 0, which the
    // lower bound of 1 prevents.
    double s = std::min({640.0 / w, 360.0 / h, 1.0});
    return {std::max(1, int(std::lround(s * w))), std::max(1, int(std::lround(s * h)))};
}

void writeImage(const QImage& image, const std::filesystem::path& destination, PreviewImageFileType type,
                double quality) {
    // A null image has size 0 x 0, so it becomes a blank 640 x 360 canvas instead of an error.
    const QSize size = outputSize(image.width(), image.height());
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    // A new QImage holds uninitialised pixels, so the fill must come before painting. JPEG has no
    // alpha channel, so see-through areas are blended onto white.
    canvas.fill(type == PreviewImageFileType::jpeg ? QColor(Qt::white) : QColor(Qt::transparent));
    if (!image.isNull()) {
        // The inner block ends the painter before the canvas is encoded.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), image);
    }
    // Encoding goes to memory first, so an encoder failure throws before the destination is
    // touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool ok;
    if (type == PreviewImageFileType::jpeg) {
        QImageWriter writer(&buffer, "jpeg");
        // A quality of 0.85 becomes 85; values outside 0 to 1 are clamped first.
        writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
        ok = writer.write(canvas.convertToFormat(QImage::Format_RGB888));
    } else {
        QImageWriter writer(&buffer, "png");
        ok = writer.write(canvas);
    }
    if (!ok || bytes.isEmpty())
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    QSaveFile out(QString::fromStdString(destination.string()));
    // QSaveFile writes a temporary file and puts it in place at commit. If an earlier step fails,
    // commit is not reached and the temporary file is dropped.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error("Could not write " + destination.string() + ": " +
                                 out.errorString().toStdString());
}

void writeJPEG(const std::filesystem::path& source, const std::filesystem::path& destination,
               double quality) {
    writeImage(load(source), destination, PreviewImageFileType::jpeg, quality);
}

// The load finishes before writeImage opens the same path for writing, so source and destination
// can be one file.
void rewriteImage(const std::filesystem::path& file, double quality) {
    auto ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto type = ext == ".png" ? PreviewImageFileType::png : PreviewImageFileType::jpeg;
    writeImage(load(file), file, type, quality);
}

} // namespace kb::PreviewImageNormalizer
