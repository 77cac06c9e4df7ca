// PDF page state and drawing conventions.
#include "Services/Reports/PDFPageState.h"

#include "Services/Reports/PDFJPEGPassthrough.h"
#include "Services/Reports/PDFPainter.h"
#include "Support/NativeFiles.h"

#include <QImageReader>

#include <algorithm>

namespace kb {

namespace {

// Records what the report PDFs draw as items on one page held in memory, and hands that page to
// the sink when the next one begins or the document is finished. Drawing leaves cursorY alone: a
// caller makes room first, reads cursorY only then, since the page may have changed, draws, and
// moves cursorY on itself. Image files are read when they are first drawn and kept until the page
// changes.
QColor grey(double level) {
    return QColor::fromRgbF(float(level), float(level), float(level));
}

// A JPEG that a PDF carries as it is becomes a placeholder with the file's bytes; anything else is
// decoded as NativeFiles::readImage decodes it (no EXIF rotation, which a PDF reader does not apply
// to JPEG bytes either).
PDFPageState::PageImage load(const std::filesystem::path& file) {
    QByteArray bytes;
    try {
        bytes = NativeFiles::readAll(file);
    } catch (const std::system_error&) {
        return {};
    }
    if (auto jpeg = PDFJPEGPassthrough::probe(bytes))
        return {PDFJPEGPassthrough::placeholder(), std::make_shared<const PDFJPEG>(std::move(*jpeg))};
    return {NativeFiles::decodeImage(std::move(bytes), file), nullptr};
}

} // namespace

// The row colour equals the page's own background. logoBackground stays dark in both themes,
// because the report header draws a white letter on it.
PDFReportPalette::PDFReportPalette(ReportTheme theme) {
    const bool light = theme == ReportTheme::light;
    background = light ? QColor(Qt::white) : grey(0.02);
    header = light ? QColor(Qt::white) : QColor(Qt::black);
    row = background;
    bar = grey(light ? 0.94 : 0.10);
    groupHeader = grey(light ? 0.91 : 0.065);
    logoBackground = grey(light ? 0.08 : 0.12);
    text = light ? grey(0.08) : QColor(Qt::white);
    muted = grey(light ? 0.38 : 0.68);
    dim = grey(light ? 0.50 : 0.54);
}

QSizeF pdfPageSize(ReportOrientation orientation) {
    return orientation == ReportOrientation::portrait ? QSizeF(595, 842) : QSizeF(842, 595);
}

PDFPageState::PDFPageState(QSizeF pageSize, QColor background, PageSink sink)
    : pageSize_(pageSize), sink_(std::move(sink)), background_(background) {
    begin();
}

void PDFPageState::begin() {
    // Not yet set when the constructor calls this, so the sink gets no empty page ahead of the
    // first. The sink is given page_ itself, which the next line overwrites: it has to copy what
    // it keeps.
    if (hasPage_)
        sink_(page_);
    page_ = PDFPage{};
    hasPage_ = true;
    images_.clear();
    cursorY = 0;
    column = 0;
    fill(QRectF(0, 0, pageWidth(), pageHeight()), background_);
}

void PDFPageState::finish() {
    if (hasPage_)
        sink_(page_);
    // A second finish() then hands nothing over.
    hasPage_ = false;
}

void PDFPageState::ensureRoom(double h) {
    if (pageHeight() < cursorY + h)
        begin();
}

void PDFPageState::fill(const QRectF& rect, const QColor& color) {
    PDFItem item;
    item.kind = PDFItem::Kind::fill;
    item.rect = rect;
    item.color = color;
    page_.items.push_back(std::move(item));
}

void PDFPageState::text(const std::string& text, const QRectF& rect, const PDFFont& font, const QColor& color,
                        bool elideMiddle) {
    PDFItem item;
    item.kind = PDFItem::Kind::text;
    item.rect = rect;
    item.color = color;
    item.font = font;
    item.text = PDFText::elided(text, font, std::max(rect.width(), 1.0), elideMiddle);
    page_.items.push_back(std::move(item));
}

// Text still too wide at the floor size is shortened by text().
void PDFPageState::fittedText(const std::string& text, const QRectF& rect, PDFFontWeight weight, double start,
                              double floor, const QColor& color) {
    this->text(text, rect, PDFFont{weight, fittedFontSize(text, weight, start, floor, rect.width())}, color);
}

bool PDFPageState::image(const std::filesystem::path& file, const QRectF& rect) {
    auto it = images_.find(file.string());
    if (it == images_.end()) {
        // A file that fails to load is cached too, as a null image, so it is not read again on
        // this page.
        it = images_.emplace(file.string(), load(file)).first;
    }
    if (it->second.image.isNull())
        return false;
    PDFItem item;
    item.kind = PDFItem::Kind::image;
    item.rect = rect;
    item.image = it->second.image;
    item.jpeg = it->second.jpeg;
    page_.items.push_back(std::move(item));
    return true;
}

// With start 10 and floor 9 the sizes tried are 10, 9.6 and 9.2; the next, 8.8, is below the
// floor, so 9 is returned whether or not the text fits at it.
double fittedFontSize(const std::string& text, PDFFontWeight weight, double start, double floor,
                      double width) {
    double size = start;
    while (PDFText::textWidth(text, PDFFont{weight, size}) > std::max(width, 1.0)) {
        size -= 0.4;
        if (!(size > floor))
            return floor;
    }
    return size;
}

} // namespace kb
