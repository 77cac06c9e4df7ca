// The contact sheet: grid rows per page, still sizes, the audio mark, credits, fitted texts and the
// real file read back.
#include "Services/Reports/ContactSheetPDFRenderer.h"
#include "Services/Reports/PDFPainter.h"
#include "Services/Reports/ReportValueLines.h"
#include "Support/Formatters.h"

#include "PdfChecks.h"
#include "ReportFixtures.h"
#include "TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kb;

namespace {

// Lays out contact sheets in memory and inspects the collected pages, and in the last test renders
// a real PDF that poppler's tools read back. laidOut() runs the renderer into a collector, and the
// other helpers search the resulting items by their text. The default assets folder is one that
// should not exist, so each cell draws its "No still" placeholder and cells can be counted by it.
// Tests that need a still must therefore save one and pass its folder.
PDFLayout laidOut(const CameraReport& report, const std::filesystem::path& assets = "/nonexistent") {
    PDFLayoutCollector collector;
    ContactSheetPDFRenderer().layout(report, assets, collector.sink());
    return collector.layout;
}

// Cells per page: the "No still" placeholders, one per clip without a still copy.
std::vector<int> cellsPerPage(const PDFLayout& layout) {
    std::vector<int> cells;
    for (const auto& page : layout.pages) {
        const auto texts = kbtest::pageTexts(page);
        // A page without clips adds a 0 instead of being left out, so the vector also records the
        // number of pages.
        cells.push_back(int(std::count(texts.begin(), texts.end(), "No still")));
    }
    return cells;
}

// The names C0.mov, C1.mov and so on are distinct, which lets a test find one cell by its name.
std::vector<ClipMetadata> clips(int n) {
    std::vector<ClipMetadata> out;
    for (int i = 0; i < n; ++i)
        out.push_back(kbtest::videoClip("C" + std::to_string(i) + ".mov"));
    return out;
}

// Returns the first match in page order, or null. The pointer points into the given layout, so
// that layout must outlive it; a temporary is fine only for a null check within the same
// expression.
const PDFItem* textItem(const PDFLayout& layout, const std::string& text) {
    for (const auto& page : layout.pages)
        for (const auto& item : page.items)
            if (item.kind == PDFItem::Kind::text && item.text == text)
                return &item;
    return nullptr;
}

} // namespace

TEST(ContactSheetPDFRendererTest, RowsPerPage) {
    struct Case {
        ReportOrientation orientation;
        int clips;
        std::vector<int> cells;
    };
    // Portrait holds 7 clips on each page. Landscape holds 10 on the first page and 12 on later
    // ones, so 23 clips split into 10, 12 and 1. No clips still makes one page.
    const Case cases[] = {
        {ReportOrientation::portrait, 0, {0}},           {ReportOrientation::portrait, 7, {7}},
        {ReportOrientation::portrait, 8, {7, 1}},        {ReportOrientation::portrait, 15, {7, 7, 1}},
        {ReportOrientation::landscape, 10, {10}},        {ReportOrientation::landscape, 11, {10, 1}},
        {ReportOrientation::landscape, 23, {10, 12, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellsPerPage(
                      laidOut(kbtest::makeReport(clips(c.clips), {}, {}, ReportTheme::dark, c.orientation))),
                  c.cells)
            << c.clips;
    // The odd last clip in landscape sits in the left column; later pages start at the top.
    const PDFLayout layout =
        laidOut(kbtest::makeReport(clips(11), {}, {}, ReportTheme::dark, ReportOrientation::landscape));
    // The name starts to the right of the still: 7 + 84 * 16 / 9 + 8 is about 164.33.
    EXPECT_NEAR(textItem(layout, "C10.mov")->rect.x(), 7 + 84 * 16.0 / 9 + 8, 1e-9);
    EXPECT_EQ(textItem(layout, "C10.mov")->rect.y(), 6);
}

TEST(ContactSheetPDFRendererTest, StillWidthsAndAudioMark) {
    ClipMetadata scope = kbtest::videoClip("Scope.mov");
    scope.width = 2390;
    scope.height = 1000;
    // The expected widths here imply a still 14 lower than its row. At ratio 2.39 a height of 94
    // would give 224.66, so the width is capped at 210. On the narrower page a height of 84 would
    // give 200.76, and 0.44 of 421 caps it at 185.24.
    EXPECT_DOUBLE_EQ(ContactSheetPDFRenderer::stillWidth(scope, 595, 108), 210);
    EXPECT_NEAR(ContactSheetPDFRenderer::stillWidth(scope, 421, 98), 0.44 * 421, 1e-9);
    // Without a usable height no ratio can be worked out, so 16:9 is assumed, giving about 167.1.
    scope.height = 0;
    EXPECT_NEAR(ContactSheetPDFRenderer::stillWidth(scope, 595, 108), 94 * 16.0 / 9, 1e-9);
    scope.height = 1'000'000;
    EXPECT_NEAR(ContactSheetPDFRenderer::stillWidth(scope, 595, 108), 9.4, 1e-9); // ratio raised to 0.1

    ClipMetadata silent = kbtest::videoClip("Silent.mov");
    ClipMetadata channels = kbtest::videoClip("Channels.mov");
    // The channel count alone is enough for the mark; the silent clip differs only in lacking it.
    channels.audioChannels = 2;
    const PDFLayout withAudio = laidOut(kbtest::makeReport({channels}));
    ASSERT_NE(textItem(withAudio, "\u266A"), nullptr);
    EXPECT_EQ(textItem(withAudio, "\u266A")->color, QColor(Qt::white));
    EXPECT_EQ(textItem(laidOut(kbtest::makeReport({silent})), "\u266A"), nullptr);
}

TEST(ContactSheetPDFRendererTest, HeaderCreditsAndFittedTexts) {
    ProductionInfo production;
    production.camera = "A cam";
    production.reportName = "Day 3";
    const CameraReport report = kbtest::makeReport(clips(1), production);
    // Built with the same formatters as the report, from the duration and size of the single
    // fixture clip. One clip also checks the singular "clip".
    const std::string credits = "Camera: A cam   1 clip - " + ReportFormatters::duration(10.0) + " - " +
                                ReportFormatters::fileSize(100'000'000);
    const PDFLayout layout = laidOut(report);
    ASSERT_NE(textItem(layout, credits), nullptr);
    EXPECT_NE(textItem(layout, "K"), nullptr);

    // Fits at the start size; never fits: the floor, then shortened with an ellipsis.
    EXPECT_DOUBLE_EQ(fittedFontSize("C0.mov", PDFFontWeight::medium, 12.4, 7.4, 300), 12.4);
    const std::string longName(400, 'n');
    EXPECT_DOUBLE_EQ(fittedFontSize(longName, PDFFontWeight::medium, 12.4, 7.4, 300), 7.4);
    // Thirty letters in 200 points fall between the two limits: the size has to shrink but need
    // not reach the floor, and the text measured at the returned size must really fit.
    const double shrunk = fittedFontSize(std::string(30, 'n'), PDFFontWeight::medium, 12.4, 7.4, 200);
    EXPECT_LT(shrunk, 12.4);
    EXPECT_GT(shrunk, 7.4);
    EXPECT_LE(PDFText::textWidth(std::string(30, 'n'), {PDFFontWeight::medium, shrunk}), 200);
    ClipMetadata clip = kbtest::videoClip(longName + ".mov");
    const PDFLayout shortened = laidOut(kbtest::makeReport({clip}));
    bool elided = false;
    // The exact comparison with 7.4 works because the floor itself is used as the size, not a
    // value computed near it.
    for (const auto& item : shortened.pages[0].items)
        if (item.kind == PDFItem::Kind::text && item.font.size == 7.4 && item.text.ends_with("\u2026"))
            elided = true;
    EXPECT_TRUE(elided);
}

TEST(ContactSheetPDFRendererTest, RenderedFile) {
    if (!kbtest::havePoppler())
        GTEST_SKIP() << "poppler-utils missing";
    kbtest::TempDir dir;
    // Nine clips in portrait make 7 + 2 cells, hence the two pages expected below.
    std::vector<ClipMetadata> list = clips(9);
    // Two thumbnails are listed but only the first gets a saved copy, and that one is what the
    // sheet has to draw.
    list[0].thumbnailPaths = {"/cache/first.jpg", "/cache/second.jpg"};
    QImage still(64, 36, QImage::Format_RGB888);
    still.fill(Qt::darkRed);
    std::filesystem::create_directories(dir / "stills");
    // The copy must lie in "stills" under the name derived from the clip and its cache path; under
    // another name the renderer would not find it.
    ASSERT_TRUE(still.save(QString::fromStdString(
        (dir / "stills" / ReportLines::reportStillName(list[0], "/cache/first.jpg")).string())));
    ProductionInfo production;
    production.reportName = "Sheet Title";
    production.project = "Kestrel";
    const auto file = dir / "sheet.pdf";
    ContactSheetPDFRenderer().render(kbtest::makeReport(list, production), dir.path(), file);
    const auto info = kbtest::pdfInfo(file);
    EXPECT_EQ(info.pages, 2);
    // Only the first 13 characters are compared, as pdfinfo may add a paper name such as "(A4)"
    // after the size.
    EXPECT_EQ(info.pageSize.substr(0, 13), "595 x 842 pts");
    EXPECT_EQ(kbtest::xrefProblems(file), "");
    const std::string text = kbtest::pdfText(file);
    for (const char* expected :
         {"Sheet Title", "Project: Kestrel", "C0.mov", "C8.mov", "No still", "1920 x 1080"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    std::string images;
    kbtest::runProgram({"pdfimages", "-list", file.string()}, &images);
    // The pdfimages list starts with two heading lines, followed by one line per image.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 1); // one still, drawn once
}
