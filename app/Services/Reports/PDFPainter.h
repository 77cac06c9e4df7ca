// Draws laid-out pages into a PDF file with Qt's PDF writer (1 unit = 1 point), page by page, so a
// long report never holds more than one page of decoded images. Images that come with their JPEG
// bytes go into the file as those bytes (PDFJPEGPassthrough.h).
#pragma once

#include "Services/Reports/PDFLayout.h"
#include "Services/Stills/PreviewImageNormalizer.h"

#include <QFont>

#include <filesystem>
#include <memory>
#include <string>

namespace kb {

class PDFPainter {
public:
    // Opens a temporary file beside the destination; throws ReportFileError fileWriteUnknown when it
    // cannot be created. `title` is the document's Title in its information dictionary; `sync` says
    // whether finish() waits for the disk or leaves that to a caller writing many files.
    PDFPainter(const std::filesystem::path& destination, QSizeF pageSize, const std::string& title = {},
               PreviewFileSync sync = PreviewFileSync::waitForDisk);
    ~PDFPainter(); // without finish(), the temporary file is dropped and nothing is replaced
    PDFPainter(const PDFPainter&) = delete;
    PDFPainter& operator=(const PDFPainter&) = delete;

    void drawPage(const PDFPage& page);
    // Completes the document and renames it over any earlier file; a failing write throws
    // ReportFileError fileWriteUnknown.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace PDFText {

// The system font (or the monospaced one) at a weight and point size.
QFont font(const PDFFont& spec);
// Single-line width of a text at 72 dpi, as the PDF draws it.
double textWidth(const std::string& text, const PDFFont& spec);
// The text shortened with an ellipsis at the tail or in the middle to fit the width.
std::string elided(const std::string& text, const PDFFont& spec, double width, bool middle);

} // namespace PDFText
} // namespace kb
