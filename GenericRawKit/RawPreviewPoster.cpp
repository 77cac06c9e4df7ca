// Draws the text poster with QPainter. The layout is given with the origin at the
// lower-left corner (y up), so every rectangle is flipped into Qt's top-left space.
#include "GenericRawKit/RawPreviewPoster.h"

#include "GenericRawKit/ImageFileError.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace kb::RawPreviewPoster {

namespace {

QColor toQColor(RgbaColor c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

QRectF flipped(double x, double y, double w, double h, int height) {
    return QRectF(x, height - y - h, w, h);
}

void drawText(QPainter& p, const QRectF& rect, const std::string& text, QFont font, const QColor& color) {
    if (text.empty())
        return;
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(text));
}

} // namespace

std::vector<std::uint8_t> makeJPEG(const std::string& title, const std::string& subtitle,
                                   const std::string& detail, RgbaColor accent, int width, int height,
                                   double quality) {
    // Fonts and text layout need the GUI application object; refuse cleanly without one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || width < 1 || height < 1)
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.fillRect(QRectF(0, 0, width, height), QColor::fromRgbF(0.07f, 0.075f, 0.085f, 1.0f));
        p.fillRect(flipped(0, 0, 12, height, height), toQColor(accent));

        QFont titleFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        titleFont.setPixelSize(34);
        titleFont.setWeight(QFont::Bold);
        QFont subtitleFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        subtitleFont.setPixelSize(18);
        subtitleFont.setWeight(QFont::Medium);
        QFont detailFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        detailFont.setPixelSize(14);
        detailFont.setWeight(QFont::Normal);

        drawText(p, flipped(42, 92, width - 84, 44, height), title, titleFont, Qt::white);
        drawText(p, flipped(42, 142, width - 84, 26, height), subtitle, subtitleFont,
                 QColor::fromRgbF(0.78f, 0.78f, 0.78f, 1.0f));
        drawText(p, flipped(42, 198, width - 84, 24, height), detail, detailFont,
                 QColor::fromRgbF(0.62f, 0.62f, 0.62f, 1.0f));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(int(std::lround(quality * 100)));
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)) || bytes.isEmpty())
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    return {bytes.begin(), bytes.end()};
}

} // namespace kb::RawPreviewPoster
