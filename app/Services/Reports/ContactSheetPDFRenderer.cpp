// Contact sheet layout.
#include "Services/Reports/ContactSheetPDFRenderer.h"

#include "Services/Reports/PDFPainter.h"
#include "Services/Reports/ReportValueLines.h"
#include "Support/Formatters.h"

#include <algorithm>

namespace kb {

namespace {

using namespace ReportLines;

// Width over height as displayed, widened by the desqueeze factor: 1920x1080 with a factor of 2
// gives 3.56 instead of 1.78. Without both dimensions the result is 16:9, and the factor is not
// applied.
double aspectRatio(const ClipMetadata& clip) {
    // The height test keeps zero out of the division. The floor of 0.1 keeps the still area's
    // width positive even when the clip's width is 0.
    if (clip.width && clip.height && *clip.height >= 1)
        return std::max(double(*clip.width) / double(*clip.height) * clip.desqueezeFactor.value_or(1.0), 0.1);
    return 16.0 / 9.0;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

void drawHeader(const CameraReport& report, PDFPageState& page, const PDFReportPalette& palette,
                const ContactSheetPDFRenderer::Grid& grid) {
    // Both header heights must hold the credits line, which ends 38 below the top; the lower one,
    // landscape, is 46.
    const double h = grid.headerHeight;
    page.ensureRoom(h);
    const double y = page.cursorY;
    page.band(h, palette.header);
    const QRectF logo(10, y + 9, h - 18, h - 18);
    const auto& logoPath = report.production.logoPath;
    // The logo is read from its own path, not from the asset folder. No path, or an image that
    // fails to draw, leads to the letter on a filled square.
    if (!logoPath || !page.image(*logoPath, logo)) {
        page.fill(logo, palette.logoBackground);
        page.text("K", logo.adjusted(7, 4, -7, -4), {PDFFontWeight::bold, grid.logoLetterSize}, Qt::white);
    }
    // Text starts 10 to the right of the logo square, so at 10 + 36 + 10 = 56 in portrait.
    const double x = 10 + (h - 18) + 10;
    const double u = page.pageWidth() - x - 12;
    page.fittedText(report.displayTitle(), QRectF(x, y + 8, u, 15), PDFFontWeight::semibold, 12.5, 8.2,
                    palette.text);
    const auto& p = report.production;
    std::vector<std::string> credits;
    if (!p.project.empty())
        credits.push_back("Project: " + p.project);
    if (!p.camera.empty())
        credits.push_back("Camera: " + p.camera);
    if (!p.operatorName.empty())
        credits.push_back("Operator/DP: " + p.operatorName);
    // Added unconditionally, so the credits line is never empty even when project, camera and
    // operator are.
    credits.push_back(countText(report.summary.clipCount, "clip", "clips") + " - " +
                      ReportFormatters::duration(report.summary.totalDurationSeconds) + " - " +
                      ReportFormatters::fileSize(report.summary.totalSizeBytes));
    page.fittedText(joined(credits, "   "), QRectF(x, y + 27, u, 11), PDFFontWeight::regular, 7.8, 5.8,
                    palette.muted);
    page.cursorY += h;
}

// Lays out up to three values in fixed columns, so rows drawn with the same textX and textWidth
// line up. Values past the third are dropped.
void drawMetadataRow(const std::vector<std::string>& values, double rowY, double textX, double textWidth,
                     PDFPageState& page, const PDFReportPalette& palette) {
    const double widths[3] = {0.34 * textWidth, 0.34 * textWidth, 0.32 * textWidth};
    double x = textX;
    for (size_t i = 0; i < std::min<size_t>(values.size(), 3); ++i) {
        // The 6 taken off the width is the gap to the next column.
        page.fittedText(values[i], QRectF(x, rowY, widths[i] - 6, 10), PDFFontWeight::regular, 8.4, 5.8,
                        palette.muted);
        x += widths[i];
    }
}

void drawCell(const ClipMetadata& clip, const QRectF& cell, PDFPageState& page,
              const std::filesystem::path& assetFolder, const PDFReportPalette& palette) {
    const double X = cell.x(), Y = cell.y(), CW = cell.width(), CH = cell.height();
    page.fill(cell, palette.row);
    // Thin strips in the page colour along the top and left edges separate neighbouring cells.
    page.fill(QRectF(X, Y, CW, 0.6), palette.background);
    page.fill(QRectF(X, Y, 0.6, CH), palette.background);
    // 7 is left free above and below the still. stillWidth subtracts the same 14, and both must
    // change together or the still area loses the clip's proportions.
    const double SH = CH - 14;
    const double SW = ContactSheetPDFRenderer::stillWidth(clip, CW, CH);
    const QRectF area(X + 7, Y + 7, SW, SH);
    const auto stills = stillList(clip);
    // The name comes from reportStillName, as it does when the export writes the copies, so the
    // two must agree. The empty test comes first because front() needs an element.
    if (stills.empty() || !page.image(assetFolder / "stills" / reportStillName(clip, stills.front()), area)) {
        page.fill(area, palette.bar);
        // The insets leave a box 10 high around the middle of the area, whatever its height.
        page.text("No still", area.adjusted(12, SH / 2 - 5, -12, -(SH / 2 - 5)),
                  {PDFFontWeight::regular, 7.2}, palette.dim);
    }
    // Audio counts as present with either a listed track or a positive channel count. The note
    // sits in the still's lower left corner and is drawn after the still, so it stays visible.
    if (!clip.audioTracks.empty() || (clip.audioChannels && *clip.audioChannels > 0))
        page.text("\u266A", QRectF(X + 12, Y + 7 + SH - 17, 12, 12), {PDFFontWeight::bold, 11}, Qt::white);
    // Text takes what the still leaves: in a portrait cell a 16:9 still is 167 wide, so TX is X +
    // 182 and TW about 403.
    const double TX = X + 7 + SW + 8;
    const double TW = X + CW - TX - 10;
    page.fittedText(clip.fileName, QRectF(TX, Y + 6, TW, 15), PDFFontWeight::medium, 12.4, 7.4, palette.text);
    // The start timecode in timecodeInfo wins over the plain timecode field; dashes stand in when
    // both are missing.
    std::string timecode = "---";
    if (clip.timecodeInfo && clip.timecodeInfo->startTimecode)
        timecode = *clip.timecodeInfo->startTimecode;
    else if (clip.timecode)
        timecode = *clip.timecode;
    drawMetadataRow(
        {timecode, clipDateText(clip).value_or("---"), ReportFormatters::duration(clip.durationSeconds)},
        Y + 26, TX, TW, page, palette);
    page.fill(QRectF(TX, Y + 41, TW, 0.5), palette.bar);
    drawMetadataRow({ReportFormatters::resolution(clip.width, clip.height),
                     clip.frameRate ? ReportFormatters::cleanNumber(*clip.frameRate) + " fps" : "Unknown fps",
                     clip.codec.value_or("Unknown codec")},
                    Y + 48, TX, TW, page, palette);
    page.fill(QRectF(TX, Y + 63, TW, 0.5), palette.bar);
    page.fittedText("Color: " + colorLine(clip), QRectF(TX, Y + 70, TW, 10), PDFFontWeight::regular, 8.1, 5.8,
                    palette.muted);
    // The lowest line ends at Y + 94, which just fits the landscape cell height of 98; a shorter
    // cell would need new offsets.
    page.fittedText(clip.fileName, QRectF(TX, Y + 84, TW, 10), PDFFontWeight::regular, 7.5, 5.6, palette.dim);
}

} // namespace

// Values follow the order of Grid's members. The logo sides, 36 and 28, equal headerHeight - 18,
// which drawHeader works out itself.
ContactSheetPDFRenderer::Grid ContactSheetPDFRenderer::grid(ReportOrientation orientation) {
    if (orientation == ReportOrientation::portrait)
        return {54, 1, 595, 108, 36, 22};
    return {46, 2, 421, 98, 28, 18};
}

// The cap keeps wide clips from squeezing out the text. At an aspect ratio of 3.56 a portrait
// still would be 334 wide and is held to 210; in landscape the cap is 0.44 * 421, about 185.
double ContactSheetPDFRenderer::stillWidth(const ClipMetadata& clip, double cellWidth, double cellHeight) {
    const double cap = std::min(0.44 * cellWidth, 210.0);
    return std::min((cellHeight - 14) * aspectRatio(clip), cap);
}

void ContactSheetPDFRenderer::layout(const CameraReport& report, const std::filesystem::path& assetFolder,
                                     const PDFPageState::PageSink& sink) const {
    const PDFReportPalette palette(report.theme);
    const Grid g = grid(report.orientation);
    PDFPageState page(pdfPageSize(report.orientation), palette.background, sink);
    drawHeader(report, page, palette, g);
    // Rows are placed by this local y, not by page.cursorY, which drawCell leaves alone.
    double y = g.headerHeight;
    for (const ClipMetadata& clip : report.clips) {
        // Checked only at the start of a row, so a row is never split across pages. A row ending
        // exactly at the page bottom still fits.
        if (page.column == 0 && page.pageHeight() < y + g.cellHeight) {
            page.begin();
            // Later pages carry no header, so their rows start at the top.
            y = 0;
        }
        drawCell(clip, QRectF(double(page.column) * g.cellWidth, y, g.cellWidth, g.cellHeight), page,
                 assetFolder, palette);
        if (page.column < g.columns - 1) {
            ++page.column;
        } else {
            // y moves on only after the last column, so cells of one row share it.
            page.column = 0;
            y += g.cellHeight;
        }
    }
    // Also reached without clips, when the sheet is just the header.
    page.finish();
}

void ContactSheetPDFRenderer::render(const CameraReport& report, const std::filesystem::path& assetFolder,
                                     const std::filesystem::path& destination) const {
    PDFPainter painter(destination, pdfPageSize(report.orientation),
                       report.displayTitle() + " Contact Sheet");
    // Pages are painted as layout hands them over. If layout throws, painter.finish() is not
    // reached.
    layout(report, assetFolder, [&](const PDFPage& page) { painter.drawPage(page); });
    painter.finish();
}

} // namespace kb
