// The PDF frame and the PDF camera report: line wrapping, the room rule, list and clip blocks as laid
// out, and real files read back with pdfinfo and pdftotext.
#include "Services/Reports/ContactSheetPDFRenderer.h"
#include "Services/Reports/HTMLReportRenderer.h"
#include "Services/Reports/PDFReportRenderer.h"
#include "Services/Reports/ReportValueLines.h"

#include "PdfChecks.h"
#include "ReportFixtures.h"
#include "Support/ReportFileError.h"
#include "TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace kb;

namespace {

// Runs the layout step alone, with the pages gathered in memory and no PDF written. The default
// assets folder is meant not to exist, so tests using it see the clip blocks as drawn without
// still copies.
PDFLayout laidOut(const CameraReport& report, const std::filesystem::path& assets = "/nonexistent") {
    PDFLayoutCollector collector;
    PDFReportRenderer().layout(report, assets, collector.sink());
    return collector.layout;
}

// Compares whole text items, so a text that was wrapped over several items is not found by its
// full wording. `asEnding` is for those: it accepts an item that merely ends with the text, such
// as the last line of a wrapped value.
bool hasText(const PDFLayout& layout, const std::string& text, bool asEnding = false) {
    for (const auto& page : layout.pages)
        for (const auto& t : kbtest::pageTexts(page))
            if (t == text || (asEnding && t.ends_with(text)))
                return true;
    return false;
}

// Every drawn text lies on its page.
void expectInsidePages(const PDFLayout& layout, double pageHeight) {
    // Only the bottom edge of text items is checked, and touching the page edge is allowed. Fills
    // and pictures may reach further.
    for (const auto& page : layout.pages)
        for (const auto& item : page.items)
            if (item.kind == PDFItem::Kind::text)
                EXPECT_LE(item.rect.bottom(), pageHeight) << item.text;
}

} // namespace

TEST(PDFReportRendererTest, WrappedLines) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        int max;
        V lines;
    };
    // Lines are not filled greedily: "abcde abcd" would fit the ten characters exactly, yet the
    // break falls at the earlier space and leaves "abcd abcde" for the second line. The space or
    // slash at a break is dropped. `max` is no hard limit either: a hundred x's give three lines
    // of 10, and the fourth takes the remaining 70, so 3 x 10 + 70 = 100. An empty text still
    // gives one empty line.
    const Case cases[] = {
        {"abcde abcd abcde", 10, {"abcde", "abcd abcde"}},
        {"/abcdefg/abcd/abc", 10, {"/abcdefg", "abcd/abc"}},
        {" a b c d e", 10, {" a b c d e"}},
        {"", 10, {""}},
        {std::string(100, 'x'),
         10,
         {std::string(10, 'x'), std::string(10, 'x'), std::string(10, 'x'), std::string(70, 'x')}},
        // Combining accents count with their letter: eleven characters, one break.
        {"e\u0301e\u0301e\u0301e\u0301e\u0301 e\u0301e\u0301e\u0301e\u0301e\u0301",
         10,
         {"e\u0301e\u0301e\u0301e\u0301e\u0301", "e\u0301e\u0301e\u0301e\u0301e\u0301"}},
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
         10,
         {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PDFReportRenderer::wrappedPDFLine(c.text, c.max), c.lines) << c.text;
}

TEST(PDFReportRendererTest, RoomRuleAndNewPages) {
    PDFLayoutCollector collector;
    PDFPageState page(QSizeF(595, 842), Qt::red, collector.sink());
    page.cursorY = 800;
    page.ensureRoom(42); // ends exactly on the bottom edge
    EXPECT_EQ(page.cursorY, 800);
    // 800 + 43 = 843 passes the page height of 842 by one point, so a new page begins and the
    // cursor returns to 0. The call before it ended at 842 and changed nothing.
    page.ensureRoom(43);
    EXPECT_EQ(page.cursorY, 0);
    page.finish();
    ASSERT_EQ(collector.layout.pages.size(), 2u);
    // Each page, the one opened by ensureRoom() included, must begin with a fill of the full page
    // in the background colour, since items drawn later lie on top of earlier ones.
    for (const auto& p : collector.layout.pages) {
        ASSERT_FALSE(p.items.empty());
        EXPECT_EQ(p.items.front().rect, QRectF(0, 0, 595, 842));
        EXPECT_EQ(p.items.front().color, QColor(Qt::red));
    }
}

TEST(PDFReportRendererTest, ListBlocks) {
    const PDFReportPalette palette(ReportTheme::light);
    {
        PDFLayoutCollector collector;
        PDFPageState page(QSizeF(595, 842), palette.background, collector.sink());
        page.cursorY = 100;
        PDFReportRenderer::drawList("Errors", {"a", "b", "c"}, page, palette);
        // Three items take 60 points: the first starts 24 below the top of the block, and each
        // item takes 12, so 24 + 3 x 12 = 60.
        EXPECT_EQ(page.cursorY, 160);
        page.finish();
        std::vector<double> tops;
        // One-character texts are the items "a", "b" and "c"; the filter leaves out the heading
        // "Errors".
        for (const auto& item : collector.layout.pages[0].items)
            if (item.kind == PDFItem::Kind::text && item.text.size() == 1)
                tops.push_back(item.rect.y() - 100);
        EXPECT_EQ(tops, (std::vector<double>{24, 36, 48}));
    }
    {
        // Fits a fresh page: moves there whole.
        PDFLayoutCollector collector;
        PDFPageState page(QSizeF(595, 842), palette.background, collector.sink());
        page.cursorY = 800;
        // The block needs 60 points and only 842 - 800 = 42 are left. The heading has to move
        // along with its items, so the second page holds all four texts.
        PDFReportRenderer::drawList("Errors", {"a", "b", "c"}, page, palette);
        page.finish();
        ASSERT_EQ(collector.layout.pages.size(), 2u);
        EXPECT_EQ(kbtest::pageTexts(collector.layout.pages[1]),
                  (std::vector<std::string>{"Errors", "a", "b", "c"}));
    }
    {
        // Taller than a page: continues, and every item is drawn on a page.
        std::vector<std::string> items;
        // At the spacing above, 150 items come to 24 + 150 x 12 = 1824 points. Three pages of 595
        // hold 1785, so at least four are needed wherever the list starts.
        for (int i = 0; i < 150; ++i)
            items.push_back("item " + std::to_string(i));
        PDFLayoutCollector collector;
        PDFPageState page(QSizeF(842, 595), palette.background, collector.sink());
        page.cursorY = 300;
        PDFReportRenderer::drawList("Errors", items, page, palette);
        page.finish();
        collector.layout.pageSize = QSizeF(842, 595);
        EXPECT_GE(collector.layout.pages.size(), 4u);
        expectInsidePages(collector.layout, 595);
        for (const auto& item : items)
            EXPECT_TRUE(hasText(collector.layout, item)) << item;
    }
}

TEST(PDFReportRendererTest, DetailGroups) {
    ClipMetadata wav = kbtest::videoClip("Sound.WAV");
    const auto titles = [](const std::vector<PDFMetaGroup>& groups) {
        std::vector<std::string> t;
        for (const auto& g : groups)
            t.push_back(g.title);
        return t;
    };
    // Image and Color are absent for this sound file, and there is no Warnings group while the
    // clip has no warnings. The upper-case extension must work like a lower-case one.
    EXPECT_EQ(titles(PDFReportRenderer::pdfDetailGroups(wav, {})),
              (std::vector<std::string>{"Format", "Camera", "Lens / Exposure", "Timecode", "Audio"}));

    ClipMetadata clip = kbtest::videoClip("A001.mov");
    clip.recording.recordingMode = "None";
    clip.warnings = {"late"};
    const auto groups = PDFReportRenderer::pdfDetailGroups(clip, {});
    EXPECT_EQ(titles(groups), (std::vector<std::string>{"Format", "Camera", "Lens / Exposure", "Image",
                                                        "Color", "Timecode", "Audio", "Warnings"}));
    // The indexes below follow the title order just checked: 0 is Format, 1 Camera and 5 Timecode.
    // A new group placed ahead of these shifts them.
    EXPECT_EQ(groups[1].lines, (std::vector<std::string>{"Unknown"})); // "None" recording gives no line
    EXPECT_EQ(groups[5].lines,
              (std::vector<std::string>{"Unknown", "Source: Unknown", "Confidence: Unknown"}));
    EXPECT_EQ(groups[0].lines[1], "(250 frames)");

    // Hides the given fields in the "visualReports" set and returns the lines of the Image group,
    // or no lines when the group itself is gone.
    const auto image = [&](std::set<std::string> hidden) {
        for (const auto& g : PDFReportRenderer::pdfDetailGroups(clip, {{{"visualReports", hidden}}}))
            if (g.title == "Image")
                return g.lines;
        return std::vector<std::string>{};
    };
    // Resolution and frame rate share one line, which stays complete while only the resolution is
    // hidden. It goes once both are hidden, and the aspect, 1920 / 1080 = 1.78, moves up to first
    // place.
    EXPECT_EQ(image({"videoResolution"}).front(), "1920 x 1080 - 25 fps");
    EXPECT_EQ(image({"videoResolution", "videoFrameRate"}).front(), "Aspect: 1.78");

    std::set<std::string> all;
    for (auto f : allMetadataDisplayFields())
        all.insert(std::string(rawValue(f)));
    // Format is the one group that hiding fields cannot remove; even the warning set above
    // disappears.
    EXPECT_EQ(titles(PDFReportRenderer::pdfDetailGroups(clip, {{{"visualReports", all}}})),
              (std::vector<std::string>{"Format"}));
}

TEST(PDFReportRendererTest, ClipBlockGeometry) {
    ClipMetadata clip = kbtest::videoClip("A001.mov");
    clip.thumbnailPath = "/cache/A001-1.jpg";
    const PDFLayout portrait = laidOut(kbtest::makeReport({clip}));
    std::vector<QRectF> stillSlots;
    // The slots are found by their exact top edge, 104 + 20 + 22 + 22 = 168. A change to the
    // heights of what is drawn above them makes this filter find nothing, and the count below then
    // fails.
    for (const auto& item : portrait.pages[0].items)
        if (item.kind == PDFItem::Kind::fill && item.rect.y() == 104 + 20 + 22 + 22)
            stillSlots.push_back(item.rect);
    ASSERT_EQ(stillSlots.size(), 3u); // missing copies give three bar rectangles
    EXPECT_NEAR(stillSlots[0].x(), 202.3 + 8, 0.01);
    EXPECT_NEAR(stillSlots[0].width(), 117.57, 0.01);
    // The slot takes its shape from the clip's 1920 x 1080 picture: 117.57 / 1.778 is about 66.1
    // points.
    EXPECT_NEAR(stillSlots[0].height(), 117.57 / (1920.0 / 1080.0), 0.01);
    double lines = 0;
    const auto groups = PDFReportRenderer::pdfDetailGroups(clip, {});
    for (const auto& g : groups)
        lines += double(g.lines.size());
    // Each group costs one 9-point row for its title, 9 for each line and 5 of spacing, on top of
    // a fixed 55. The block takes the taller of text and still. The still side is 171.91 x 1080 /
    // 1920 + 50, about 146.7; seven groups already need 55 + 7 x 14 = 153 before their lines, so
    // the text decides there.
    const double text = 55 + 9 * (lines + double(groups.size())) + 5 * double(groups.size());
    EXPECT_DOUBLE_EQ(PDFReportRenderer::clipBlockHeight(clip, 842, {}),
                     std::max(171.91 * 1080 / 1920 + 50, text));
    ClipMetadata few = kbtest::videoClip("Sound.wav");
    std::set<std::string> all;
    for (auto f : allMetadataDisplayFields())
        all.insert(std::string(rawValue(f)));
    // The 140 is a floor, not a result of the text formula: one group gives 55 + 14 + 9 for each
    // line, which equals 140 for no whole number of lines.
    EXPECT_EQ(PDFReportRenderer::clipBlockHeight(few, 595, {{{"visualReports", all}}}), 140);
}

TEST(PDFReportRendererTest, TallClipBlocksContinueOnTheNextPage) {
    ClipMetadata clip = kbtest::videoClip("Long.mov");
    const std::string longText(180, 'w');
    // Long values without a space or slash wrap into several lines each, which makes the block's
    // text tall.
    clip.lens.model = clip.lens.aperture = clip.recording.iso = clip.recording.whiteBalance =
        clip.recording.tint = clip.recording.shutter = clip.recording.ndFilter = clip.recording.umid =
            longText + " end";
    clip.recording.recordingMode = longText + " mode";
    clip.warnings = {longText + " last"};
    CameraReport report = kbtest::makeReport({clip}, {}, {}, ReportTheme::dark, ReportOrientation::landscape);
    // Precondition of the test: 842 is the landscape page's width and 595 its height, so a taller
    // block fits on no page and has to be split.
    ASSERT_GT(PDFReportRenderer::clipBlockHeight(clip, 842, {}), 595);
    const PDFLayout layout = laidOut(report);
    EXPECT_GE(layout.pages.size(), 2u);
    expectInsidePages(layout, 595);
    // Warnings are the last group, so finding the end of this one shows that the split block was
    // drawn through to its end.
    EXPECT_TRUE(hasText(layout, " last", true));
}

// A count of one reads in the singular in every visual report: the summary line of the HTML and the
// PDF, the reel bands of both, and the contact sheet's credits.
TEST(PDFReportRendererTest, CountsOfOneReadInTheSingular) {
    struct Case {
        int clips;
        std::int64_t proxies;
        std::string summary, band;
    };
    // In the zero row the proxy part drops out of the summary, and without clips there is no reel,
    // hence the empty band.
    const Case cases[] = {
        {1, 1, "1 clip - 1 proxy excluded - ", "A001 - 1 clip - "},
        {2, 2, "2 clips - 2 proxies excluded - ", "A001 - 2 clips - "},
        {0, 0, "0 clips (", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clips);
        std::vector<ClipMetadata> clips;
        for (int i = 0; i < c.clips; ++i)
            clips.push_back(kbtest::videoClip("A001C00" + std::to_string(i + 1) + ".mov"));
        CameraReport report = kbtest::makeReport(clips);
        report.summary.proxyCount = c.proxies;
        // Cuts the summary down to its clip count, "1 clip - 1 proxy..." becoming "1 clip - ". The
        // zero row has no " -" to cut at, so its contact sheet text is spelled out in the check
        // below.
        const std::string sheet = c.summary.substr(0, c.summary.find(" -")) + " - ";
        // A text may also stand inside a longer item after three spaces. Asking for the spaces
        // keeps the tail of a larger number, such as the "2 clips" in "12 clips", from matching.
        const auto startsWith = [](const PDFLayout& layout, const std::string& start) {
            for (const auto& page : layout.pages)
                for (const auto& text : kbtest::pageTexts(page))
                    if (text.starts_with(start) || text.find("   " + start) != std::string::npos)
                        return true;
            return false;
        };
        EXPECT_TRUE(ReportLines::summaryText(report, "Off").starts_with(c.summary));
        const std::string html = HTMLReportRenderer().render(report);
        EXPECT_NE(html.find("<div class=\"summary-line\">" + c.summary), std::string::npos);
        EXPECT_TRUE(startsWith(laidOut(report), c.summary));
        PDFLayoutCollector contactSheet;
        ContactSheetPDFRenderer().layout(report, "/nonexistent", contactSheet.sink());
        EXPECT_TRUE(startsWith(contactSheet.layout, c.clips == 0 ? "0 clips - " : sheet));
        if (c.band.empty())
            continue;
        EXPECT_NE(html.find("<h2 class=\"reel-title\">" + c.band), std::string::npos);
        EXPECT_TRUE(startsWith(laidOut(report), c.band));
    }
}

TEST(PDFReportRendererTest, RenderedFiles) {
    if (!kbtest::havePoppler())
        GTEST_SKIP() << "poppler-utils missing";
    kbtest::TempDir dir;
    std::filesystem::create_directories(dir / "stills");
    std::vector<ClipMetadata> clips;
    for (int i = 0; i < 12; ++i) {
        ClipMetadata c =
            kbtest::videoClip("A001C0" + std::to_string(10 + i) + ".mov", i < 6 ? "A001" : "B002");
        c.thumbnailPath = "/cache/still.jpg";
        QImage still(64, 36, QImage::Format_RGB888);
        still.fill(Qt::darkCyan);
        // The copy must carry the name that reportStillName() gives for this clip and thumbnail
        // path, in the "stills" folder of the assets, or the renderer would not find it.
        still.save(QString::fromStdString(
            (dir / "stills" / ReportLines::reportStillName(c, *c.thumbnailPath)).string()));
        clips.push_back(c);
    }
    ProductionInfo production;
    production.reportName = "Day 3 Report";
    struct Case {
        ReportOrientation orientation;
        const char* size;
    };
    for (const Case& c : {Case{ReportOrientation::portrait, "595 x 842 pts"},
                          Case{ReportOrientation::landscape, "842 x 595 pts"}}) {
        const CameraReport report = kbtest::makeReport(
            clips, production, {ScanErrorItem{Uuid::random(), "/media/bad.mov", "unreadable"}},
            ReportTheme::light, c.orientation);
        const auto file = dir / "r.pdf";
        PDFReportRenderer().render(report, dir.path(), file);
        const auto info = kbtest::pdfInfo(file);
        // The expected count comes from a layout with the same assets folder, so both runs see the
        // same stills.
        EXPECT_EQ(info.pages, int(laidOut(report, dir.path()).pages.size()));
        EXPECT_GE(info.pages, 2);
        // The first 13 characters hold the size, as in "595 x 842 pts"; pdfinfo may add a paper
        // name after it.
        EXPECT_EQ(info.pageSize.substr(0, 13), c.size);
        EXPECT_EQ(kbtest::xrefProblems(file), ""); // the same still thrice per clip, placed once a page
        const std::string text = kbtest::pdfText(file);
        for (const char* expected : {"Day 3 Report", "A001C010", "A001C021", "/media/bad.mov: unreadable",
                                     "Errors", "FORMAT", "/media/shoot", "B002 - 6 clips"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    // Still copies drawn into slots: three per clip, one embedded picture each.
    std::string images;
    kbtest::runProgram({"pdfimages", "-list", (dir / "r.pdf").string()}, &images);
    // The list begins with two header lines, followed by one line for each picture, so 12 clips
    // give at least 14. The file read is the landscape one, which replaced the portrait one under
    // the same name.
    EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 12 + 2);
}

TEST(PDFReportRendererTest, UnwritableDestinationsAreWriteErrors) {
    kbtest::TempDir dir;
    kbtest::writeFile(dir / "file", "x");
    try {
        // "file" is a regular file, so nothing can be created beneath it, not even by root.
        // ADD_FAILURE() is reached only when render() returns without throwing.
        PDFReportRenderer().render(kbtest::makeReport({}), dir.path(), dir / "file" / "r.pdf");
        ADD_FAILURE();
    } catch (const ReportFileError& e) {
        EXPECT_EQ(e.code(), ReportFileError::Code::fileWriteUnknown);
    }
}

TEST(PDFReportRendererTest, ReadOnlyFolderKeepsTheEarlierFile) {
    kbtest::TempDir dir;
    const auto earlier = kbtest::writeFile(dir / "ro" / "r.pdf", "earlier");
    // Only the folder loses its write permission, after the earlier file is in place; the file's
    // own permissions stay as they were. Entries can then be neither added nor replaced in the
    // folder.
    std::filesystem::permissions(dir / "ro",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    try {
        PDFReportRenderer().render(kbtest::makeReport({}), dir.path(), earlier);
        ADD_FAILURE();
    } catch (const ReportFileError& e) {
        EXPECT_EQ(e.code(), ReportFileError::Code::fileWriteUnknown);
    }
    EXPECT_EQ(kbtest::readFile(earlier), "earlier");
    // Gives the permission back so that the folder's content can be deleted. The checks above are
    // non-fatal, so a failed one still lets the test get here.
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all);
}
