// The shared frame of the report PDFs: A4 page sizes, the theme palette, the page state with its
// room rule, and the drawing conventions (bands, single-line texts, fitted texts, images) that
// both the camera report and the contact sheet lay out top-down.
#pragma once

#include "Models/ReportAppearance.h"
#include "Services/Reports/PDFLayout.h"

#include <QSizeF>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kb {

struct PDFReportPalette {
    QColor background, header, row, bar, groupHeader, logoBackground, text, muted, dim;

    explicit PDFReportPalette(ReportTheme theme);
};

// 595 x 842 points portrait, 842 x 595 landscape.
QSizeF pdfPageSize(ReportOrientation orientation);

// Pages are handed to the sink as they are completed, so only the current page is held.
class PDFPageState {
public:
    using PageSink = std::function<void(const PDFPage&)>;

    PDFPageState(QSizeF pageSize, QColor background, PageSink sink); // begins the first page

    double pageWidth() const { return pageSize_.width(); }
    double pageHeight() const { return pageSize_.height(); }
    double cursorY = 0;
    long long column = 0;

    // A new page filled with the background; cursorY and column start at 0.
    void begin();
    // Begins a new page when a block of height h does not fit below cursorY (an exact fit stays).
    void ensureRoom(double h);

    void fill(const QRectF& rect, const QColor& color);
    void band(double height, const QColor& color) { fill(QRectF(0, cursorY, pageWidth(), height), color); }
    // A single line at the rectangle's top-left, shortened with an ellipsis when it does not fit.
    void text(const std::string& text, const QRectF& rect, const PDFFont& font, const QColor& color,
              bool elideMiddle = false);
    // Shrinks from `start` by 0.4 points until the text fits the width, at most down to `floor`.
    void fittedText(const std::string& text, const QRectF& rect, PDFFontWeight weight, double start,
                    double floor, const QColor& color);
    // Draws the image file stretched to the rectangle; false (nothing drawn) when it does not load.
    bool image(const std::filesystem::path& file, const QRectF& rect);

    // Hands the last page to the sink; nothing may be drawn afterwards.
    void finish();

    struct PageImage {
        QImage image;
        std::shared_ptr<const PDFJPEG> jpeg; // set for a JPEG placed as it is; `image` then stands in
    };

private:
    QSizeF pageSize_;
    PDFPage page_;
    bool hasPage_ = false;
    PageSink sink_;
    QColor background_;
    std::map<std::string, PageImage> images_;
};

// Collects the pages of a render in memory; for tests and small documents.
struct PDFLayoutCollector {
    PDFLayout layout;
    PDFPageState::PageSink sink() {
        return [this](const PDFPage& page) { layout.pages.push_back(page); };
    }
};

// The size fitted text is drawn at.
double fittedFontSize(const std::string& text, PDFFontWeight weight, double start, double floor,
                      double width);

} // namespace kb
