// PDF camera report layout.
#include "Services/Reports/PDFReportRenderer.h"

#include "Services/Reports/PDFPainter.h"
#include "Services/Reports/ReportValueLines.h"
#include "Support/Formatters.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kb {

namespace {

using namespace ReportLines;

// Lays a camera report out from the top down: header, source path, each reel group with its clips,
// then the errors. The drawing functions make room first, read cursorY after that because a page
// may have begun, draw at fixed offsets from it and move it past what they drew. A clip's height
// is worked out before it is drawn, from the same detail groups and column widths, so the two
// calculations have to change together. Finished pages go to a sink, which in render() is the PDF
// painter.
constexpr int wrapCharacters = 46;

// Splits at grapheme boundaries, so that wrapping counts characters as a reader sees them and does
// not part a letter from its combining accent. Empty text gives an empty list.
std::vector<QString> graphemes(const std::string& text) {
    const QString s = QString::fromStdString(text);
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        out.push_back(s.mid(start, end - start));
        start = end;
    }
    return out;
}

// Joins the half-open range from..to and trims it, so a line cut beside a space neither starts nor
// ends with one.
std::string joinedTrimmed(const std::vector<QString>& g, size_t from, size_t to) {
    QString s;
    for (size_t i = from; i < to; ++i)
        s += g[i];
    return s.trimmed().toStdString();
}

bool hidden(const MetadataVisibilitySettings& visibility, MetadataDisplayField field) {
    return !visibility.isVisible(field, MetadataDisplayTarget::visualReports);
}

// "None" counts as no value, but "Unknown" does not: a field that reads "Unknown" still gets its
// line.
bool shown(const std::string& value) {
    return !value.empty() && value != "None";
}

// Collects lines between start() and end(). A group that got no lines is dropped at end(), so it
// has no heading and takes no height. Lines added after end() and before the next start() would be
// lost, since start() replaces the current group.
struct GroupBuilder {
    std::vector<PDFMetaGroup> groups;
    PDFMetaGroup current;

    void start(std::string title) { current = PDFMetaGroup{std::move(title), {}}; }
    void add(const std::string& line) { current.lines.push_back(line); }
    void addWrapped(const std::string& line) {
        for (auto& part : PDFReportRenderer::wrappedPDFLine(line, wrapCharacters))
            current.lines.push_back(part);
    }
    void end() {
        if (!current.lines.empty())
            groups.push_back(std::move(current));
    }
};

std::string byteText(std::int64_t bytes) {
    return ReportFormatters::fileSize(bytes);
}

void drawHeader(const CameraReport& report, PDFPageState& page, const PDFReportPalette& palette) {
    page.ensureRoom(104);
    const double y = page.cursorY;
    const double w = page.pageWidth();
    page.band(104, palette.header);
    const QRectF logo(16, y + 16, 64, 64);
    const auto& logoPath = report.production.logoPath;
    // Without a logo path, or when the file does not load, the first letter of the title on a dark
    // square takes the logo's place.
    if (!logoPath || !page.image(*logoPath, logo)) {
        page.fill(logo, palette.logoBackground);
        const std::string letter =
            QString::fromStdString(firstCharacter(report.displayTitle())).toUpper().toStdString();
        page.text(letter, QRectF(34, y + 29, 28, 38), {PDFFontWeight::bold, 26}, Qt::white);
    }
    // The 112 is the 96 points to the left of the title plus a right margin of 16.
    page.text(report.displayTitle(), QRectF(96, y + 24, w - 112, 26), {PDFFontWeight::bold, 22},
              palette.text);
    page.text(summaryText(report, report.colorConversion), QRectF(16, y + 84, w - 32, 14),
              {PDFFontWeight::regular, 8.5}, palette.muted);
    page.cursorY += 104;
}

void drawSourcePath(const std::string& path, PDFPageState& page, const PDFReportPalette& palette) {
    page.ensureRoom(20);
    const double y = page.cursorY;
    page.band(20, palette.bar);
    page.text(path, QRectF(16, y + 5, page.pageWidth() - 32, 10), {PDFFontWeight::regular, 8, true},
              palette.muted);
    page.cursorY += 20;
}

void drawGroupHeader(const ReelGroup& group, PDFPageState& page, const PDFReportPalette& palette) {
    page.ensureRoom(22);
    const double y = page.cursorY;
    page.band(22, palette.groupHeader);
    const std::string text =
        group.reelName() + " - " + countText(std::int64_t(group.clips().size()), "clip", "clips") + " - " +
        ReportFormatters::duration(group.totalDurationSeconds()) + " - " + byteText(group.totalSizeBytes());
    page.text(text, QRectF(16, y + 6, page.pageWidth() - 32, 11), {PDFFontWeight::bold, 8.5}, palette.text);
    page.cursorY += 22;
}

// Width over height as shown on screen: 2880 x 2160 with a desqueeze of 2 gives 2.67. Missing
// dimensions, or a height below 1, fall back to 16:9. Callers divide by the result, so the minimum
// of 0.1 prevents a division by zero and limits a still to ten times its width in height.
double aspectRatio(const ClipMetadata& clip) {
    if (clip.width && clip.height && *clip.height >= 1) {
        double a = double(*clip.width) / double(*clip.height) * clip.desqueezeFactor.value_or(1.0);
        return std::max(a, 0.1);
    }
    return 16.0 / 9.0;
}

// Either empty or exactly three paths, one for each slot, so the caller must test for empty before
// indexing. Fewer stills repeat in turn: two stills A and B fill the slots as A, B, A.
std::vector<std::filesystem::path> normalizedStillPaths(const ClipMetadata& clip,
                                                        const std::filesystem::path& assetFolder) {
    const auto stills = stillList(clip);
    if (stills.empty())
        return {};
    std::vector<std::filesystem::path> paths;
    for (size_t i = 0; i < 3; ++i)
        paths.push_back(assetFolder / "stills" / reportStillName(clip, stills[i % stills.size()]));
    return paths;
}

void drawClip(const ClipMetadata& clip, const CameraReport& report, PDFPageState& page,
              const std::filesystem::path& assetFolder, const PDFReportPalette& palette) {
    const double W = page.pageWidth();
    const double L = 0.34 * W;
    // Three stills share what is left after the text column, a gap of 8, two gaps of 8 between
    // them and a right margin of 16. On a page 595 wide, L is 202.3 and S is about 117.6.
    const double S = (W - (L + 8) - 16 - 16) / 3;
    const double SH = S / aspectRatio(clip);
    const auto groups = PDFReportRenderer::pdfDetailGroups(clip, report.metadataVisibility);
    const double H = PDFReportRenderer::clipBlockHeight(clip, W, report.metadataVisibility);

    // A block taller than a page starts on a fresh page and its detail lines continue on the next
    // pages, so nothing runs off the bottom edge.
    const bool continues = H > page.pageHeight();
    if (continues && page.cursorY > 0)
        page.begin();
    else
        page.ensureRoom(H);
    // Read only now, because either branch above may have begun a page and set cursorY back to 0.
    const double y = page.cursorY;
    // The band stops at the page's bottom edge; room() paints the pages that follow.
    page.band(std::min(H, page.pageHeight() - y), palette.row);
    page.text(clipBaseName(clip), QRectF(16, y + 13, L - 28, 12), {PDFFontWeight::bold, 8.2}, palette.text);
    page.text(clipDateText(clip).value_or("Unknown date"), QRectF(16, y + 27, L - 28, 10),
              {PDFFontWeight::regular, 7.4}, palette.muted);

    const auto stills = normalizedStillPaths(clip, assetFolder);
    for (size_t i = 0; i < 3; ++i) {
        const QRectF slot(L + 8 + double(i) * (S + 8), y + 22, S, SH);
        if (stills.empty() || !page.image(stills[i], slot))
            page.fill(slot, palette.bar);
    }

    double q = y + 45;
    // Moves the detail text to a new page when h points no longer fit below q. How much text will
    // follow is not known here, so the whole new page gets the row colour. A block that fits its
    // page does not break here, because clipBlockHeight() allows for at least the height these
    // lines take.
    auto room = [&](double h) {
        if (q + h > page.pageHeight()) {
            page.begin();
            page.band(page.pageHeight(), palette.row);
            q = 16;
        }
    };
    for (const PDFMetaGroup& group : groups) {
        // Asks for the heading and one line together, so that a heading is not left alone at the
        // bottom of a page.
        room(8 + 9);
        page.text(QString::fromStdString(group.title).toUpper().toStdString(), QRectF(16, q, L - 28, 8),
                  {PDFFontWeight::bold, 5.8}, palette.dim);
        q += 8;
        for (const std::string& line : group.lines) {
            room(9);
            // Shortened in the middle, so that both the label at the start and the end of a long
            // value stay readable.
            page.text(line, QRectF(16, q, L - 28, 9), {PDFFontWeight::regular, 6.25}, palette.text, true);
            q += 9;
        }
        q += 5;
    }
    // A block kept on one page ends at its computed height, which the stills or the minimum may
    // make larger than the text. A continued block ends 5 points below its last text, but not past
    // the page's bottom.
    page.cursorY = continues ? std::min(page.pageHeight(), q + 5) : y + H;
}

} // namespace

// Gives at most four lines, breaking at the last separator within the limit, or at the limit when
// there is none. With a limit of 5, "ab cd ef" has its last usable space at index 2, giving "ab"
// and "cd ef".
std::vector<std::string> PDFReportRenderer::wrappedPDFLine(const std::string& text, int maxCharacters) {
    const auto g = graphemes(text);
    // At least 1, since a limit of 0 would leave the cut below standing still and a negative one
    // would turn into a huge size_t.
    const size_t max = size_t(std::max(maxCharacters, 1));
    // Text within the limit comes back untrimmed, and empty text as one empty line.
    if (g.size() <= max)
        return {text};
    std::vector<std::string> result;
    size_t from = 0;
    while (g.size() - from > max && result.size() < 3) {
        size_t cut = std::string::npos;
        // Searches backwards from from + max - 1 down to from. The test comes before the
        // decrement, so the unsigned index ends correctly even when from is 0.
        for (size_t i = from + max; i-- > from;)
            if (g[i] == " " || g[i] == "-" || g[i] == "/") {
                cut = i;
                break;
            }
        if (cut != std::string::npos) {
            result.push_back(joinedTrimmed(g, from, cut));
            from = cut + 1;
        } else {
            result.push_back(joinedTrimmed(g, from, from + max));
            from += max;
        }
    }
    // Whatever remains after three cuts goes on the last line, even beyond the limit: 200
    // characters without a separator at a limit of 46 give 46, 46, 46 and 62. Drawing shortens
    // such a line to the column.
    if (from < g.size())
        result.push_back(joinedTrimmed(g, from, g.size()));
    return result;
}

// Each page's part has a band of 24 points for the title, which is repeated, plus 12 for each
// item. On a landscape page, 100 items starting at cursorY 400 are split into 14, 47 and 39.
void PDFReportRenderer::drawList(const std::string& title, const std::vector<std::string>& items,
                                 PDFPageState& page, const PDFReportPalette& palette) {
    const double whole = 24 + 12 * double(items.size());
    // A list that fits on a fresh page moves there as a whole; a longer one fills the room left and
    // continues page by page.
    if (whole > page.pageHeight() - page.cursorY &&
        (whole <= page.pageHeight() || page.cursorY + 36 > page.pageHeight()))
        page.begin();
    size_t next = 0;
    do {
        // Held at 0 before the cast, as converting a negative double to size_t is undefined. The
        // cast rounds down, so an item that would only partly fit waits for the next page.
        const size_t fit = size_t(std::max(0.0, (page.pageHeight() - page.cursorY - 24) / 12));
        const size_t count = std::min(items.size() - next, fit);
        const double h = 24 + 12 * double(count);
        const double y = page.cursorY;
        page.band(h, palette.bar);
        page.text(title, QRectF(16, y + 8, page.pageWidth() - 32, 11), {PDFFontWeight::bold, 9},
                  palette.text);
        for (size_t i = 0; i < count; ++i)
            page.text(items[next + i], QRectF(16, y + 24 + 12 * double(i), page.pageWidth() - 32, 10),
                      {PDFFontWeight::regular, 8}, palette.muted);
        next += count;
        page.cursorY += h;
        // Begins a page only while items are left, so no empty page follows the list.
        if (next < items.size())
            page.begin();
    } while (next < items.size());
}

// Settles which lines a clip shows and in what order. Both the height calculation and the drawing
// call this, so a line added here is measured and drawn without further changes. The Format group
// does not depend on the visibility settings; the others may end up empty and are then left out.
// Lines passed to add() are not wrapped and are shortened if too wide.
std::vector<PDFMetaGroup> PDFReportRenderer::pdfDetailGroups(const ClipMetadata& clip,
                                                             const MetadataVisibilitySettings& vis) {
    using F = MetadataDisplayField;
    GroupBuilder b;
    b.start("Format");
    b.add(containerName(clip) + " - " + ReportFormatters::duration(clip.durationSeconds));
    if (auto frames = estimatedFrameCount(clip); !frames.empty())
        b.add(frames);
    b.add(byteText(clip.fileSizeBytes) + " - " + clip.codec.value_or("Unknown") + " " +
          estimatedDataRate(clip));
    b.end();

    b.start("Camera");
    if (!hidden(vis, F::cameraModel)) {
        const std::string name = clip.camera.displayName();
        b.addWrapped(name.empty() ? "Unknown" : name);
    }
    if (const std::string mode = clip.recording.recordingMode.value_or("Unknown");
        !hidden(vis, F::cameraRecordingMode) && shown(mode))
        b.addWrapped("Recording: " + mode);
    b.end();

    b.start("Lens / Exposure");
    // The order of this list is the order of the lines in the report.
    for (F field : {F::lensModel, F::lensAperture, F::exposureISO, F::exposureWhiteBalance, F::exposureTint,
                    F::exposureShutter, F::exposureND, F::exposureUMID})
        if (const std::string value = displayValue(field, clip); !hidden(vis, field) && shown(value))
            b.addWrapped(std::string(title(field)) + ": " + value);
    b.end();

    const bool audio = isAudioFile(clip);
    b.start("Image");
    // Audio files get no Image or Color group, whatever the visibility settings say.
    if (!audio) {
        if (!hidden(vis, F::videoResolution) || !hidden(vis, F::videoFrameRate))
            b.add(ReportFormatters::resolution(clip.width, clip.height) + " - " +
                  (clip.frameRate ? ReportFormatters::cleanNumber(*clip.frameRate) : "Unknown") + " fps");
        if (!hidden(vis, F::videoAspect))
            b.add("Aspect: " + aspectLine(clip));
        if (auto fps = captureFormatFPSLine(clip); fps && !hidden(vis, F::videoCaptureFPS))
            b.add(*fps);
        if (clip.desqueezeFactor && !hidden(vis, F::videoDesqueeze))
            b.add("Desqueeze: " + ReportFormatters::cleanNumber(*clip.desqueezeFactor) + "x");
    }
    b.end();

    b.start("Color");
    if (!audio) {
        if (!hidden(vis, F::colorProfile))
            b.addWrapped(colorLine(clip));
        if (clip.colorInfo.appliedConversion && !hidden(vis, F::colorConversion))
            b.addWrapped("Conversion: " + *clip.colorInfo.appliedConversion);
        if (const std::string value = displayValue(F::colorConfidence, clip);
            !hidden(vis, F::colorConfidence) && shown(value))
            b.addWrapped("Confidence: " + value);
        if (const std::string value = colorSourceText(clip); !hidden(vis, F::colorSource) && shown(value))
            b.addWrapped("Source: " + value);
    }
    b.end();

    b.start("Timecode");
    if (!hidden(vis, F::timecodeStart))
        b.addWrapped(timecodeLine(clip));
    if (const std::string value = timecodeSourceText(clip); !hidden(vis, F::timecodeSource) && shown(value))
        b.addWrapped("Source: " + value);
    if (!hidden(vis, F::timecodeConfidence))
        b.addWrapped("Confidence: " + timecodeConfidenceText(clip));
    b.end();

    b.start("Audio");
    if (!hidden(vis, F::audioTracks))
        b.addWrapped(audioLine(clip));
    b.end();

    b.start("Warnings");
    if (const std::string warnings = warningsText(clip); !hidden(vis, F::warnings) && !warnings.empty())
        b.addWrapped(warnings);
    b.end();
    return b.groups;
}

// The tallest of the stills, the text and a minimum of 140. On a page 595 wide, 16:9 stills need
// 66.1 + 50, about 116; 15 lines in 6 groups need 55 + 9 * 21 + 30 = 274, so the block is 274
// high.
double PDFReportRenderer::clipBlockHeight(const ClipMetadata& clip, double pageWidth,
                                          const MetadataVisibilitySettings& visibility) {
    // The same column formulas as in drawClip(); if they differed, the stills could outgrow the
    // height reserved for them.
    const double L = 0.34 * pageWidth;
    const double S = (pageWidth - (L + 8) - 16 - 16) / 3;
    const double SH = S / aspectRatio(clip);
    const auto groups = pdfDetailGroups(clip, visibility);
    double lines = 0;
    for (const auto& g : groups)
        lines += double(g.lines.size());
    const double G = double(groups.size());
    // Text starts 45 below the block's top, which leaves 10 of the 55 as space underneath.
    // Headings are counted at 9 although drawing moves on by 8, so the result is never too small
    // for the text.
    const double T = 55 + 9 * (lines + G) + 5 * G;
    return std::max({SH + 50, T, 140.0});
}

void PDFReportRenderer::layout(const CameraReport& report, const std::filesystem::path& assetFolder,
                               const PDFPageState::PageSink& sink) const {
    const PDFReportPalette palette(report.theme);
    PDFPageState page(pdfPageSize(report.orientation), palette.background, sink);
    drawHeader(report, page, palette);
    drawSourcePath(report.sourcePath, page, palette);
    for (const ReelGroup& group : report.reelGroups()) {
        drawGroupHeader(group, page, palette);
        for (const ClipMetadata& clip : group.clips())
            drawClip(clip, report, page, assetFolder, palette);
    }
    // drawList() would draw its title band even for an empty list.
    if (!report.errors.empty()) {
        std::vector<std::string> items;
        for (const auto& e : report.errors)
            items.push_back(e.path + ": " + e.message);
        drawList("Errors", items, page, palette);
    }
    // The last page reaches the sink only through this call.
    page.finish();
}

void PDFReportRenderer::render(const CameraReport& report, const std::filesystem::path& assetFolder,
                               const std::filesystem::path& destination, PreviewFileSync sync) const {
    // Takes the same page size as layout(), so the layout's coordinates apply unchanged. When
    // layout or drawing throws, painter.finish() is not reached and an earlier file at the
    // destination stays as it was.
    PDFPainter painter(destination, pdfPageSize(report.orientation), report.displayTitle(), sync);
    layout(report, assetFolder, [&](const PDFPage& page) { painter.drawPage(page); });
    painter.finish();
}

} // namespace kb
