// The drawn content of a report PDF as plain data: pages of filled rectangles, single-line texts
// and images in top-down page coordinates (points). Renderers build it; PDFPainter draws it.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

namespace kb {

enum class PDFFontWeight { regular, medium, semibold, bold };

struct PDFFont {
    PDFFontWeight weight = PDFFontWeight::regular;
    double size = 10;
    bool monospaced = false;
};

// A JPEG file's bytes, placed into the PDF as they are.
struct PDFJPEG {
    QByteArray bytes;
    int width = 0;
    int height = 0;
    bool gray = false;
};

struct PDFItem {
    enum class Kind { fill, text, image };
    Kind kind = Kind::fill;
    QRectF rect;
    QColor color;
    std::string text; // already fitted and elided
    PDFFont font;
    QImage image; // one loaded image per file, so the PDF embeds it once
    // When set, `image` is only a stand-in and the PDF gets these bytes in its place.
    std::shared_ptr<const PDFJPEG> jpeg;
};

struct PDFPage {
    std::vector<PDFItem> items;
};

struct PDFLayout {
    QSizeF pageSize;
    std::vector<PDFPage> pages;
};

} // namespace kb
