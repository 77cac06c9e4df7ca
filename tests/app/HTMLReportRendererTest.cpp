// The HTML camera report: the document frame and clip articles written out by hand, escaping and
// tag balance read back by an HTML parser, still references and field visibility.
#include "Services/Reports/HTMLReportRenderer.h"

#include "HtmlChecks.h"
#include "ReportFixtures.h"
#include "Support/Formatters.h"

#include <gtest/gtest.h>

using namespace kb;

namespace {

std::set<std::string> lensFields() {
    return {"lensModel",    "lensAperture",    "exposureISO", "exposureWhiteBalance",
            "exposureTint", "exposureShutter", "exposureND",  "exposureUMID"};
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(HTMLReportRendererTest, EmptyReportDocument) {
    ProductionInfo production;
    production.reportName = "Night & <Day> \"1\" it's";
    const CameraReport report = kbtest::makeReport({}, production, {}, ReportTheme::light);
    const std::string html = HTMLReportRenderer().render(report);
    const std::string title = "Night &amp; &lt;Day&gt; &quot;1&quot; it's";
    const std::string head = "<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"
                             "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                             "  <title>" +
                             title +
                             "</title>\n  <style>\n"
                             "    :root { color-scheme:light; --bg:#ffffff; --row:#ffffff; --bar:#eeeeef; "
                             "--line:#d8d8dc; --text:#111111; --muted:#5f6066; --dim:#8a8c93; }\n"
                             "    * { box-sizing:border-box; }\n";
    EXPECT_EQ(html.substr(0, head.size()), head);
    const std::string body =
        "  </style>\n</head>\n<body>\n  <main class=\"report\">\n    <header>\n"
        "      <div class=\"brand\">\n        <div class=\"logo logo-fallback\">N</div>\n"
        "        <div>\n          <h1>" +
        title +
        "</h1>\n          \n        </div>\n      </div>\n"
        "      <div class=\"summary-line\">0 clips (" +
        ReportFormatters::duration(0.0) + ") - " + ReportFormatters::fileSize(0) +
        " - Color Conversion: Off</div>\n      \n    </header>\n"
        "    <div class=\"source-path\">/media/shoot</div>\n    \n    \n  </main>\n</body>\n"
        "</html>";
    ASSERT_GE(html.size(), body.size());
    EXPECT_EQ(html.substr(html.size() - body.size()), body);
    // 30 rules for all media, 5 for small screens, 17 for print, each on its own line.
    EXPECT_EQ(count(html, " }\n"), 1 + 30 + 5 + 17 + 2);
    EXPECT_NE(html.find("    @media print {\n      @page { size:A4 portrait; margin:0; }\n"),
              std::string::npos);
    EXPECT_NE(
        html.find("\n      .clip-row { grid-template-columns:25% 1fr; gap:11pt; padding:10pt 12pt 12pt; "
                  "page-break-inside:avoid; break-inside:avoid; }\n"),
        std::string::npos);
    EXPECT_NE(
        HTMLReportRenderer().render(kbtest::makeReport({})).find(":root { color-scheme:dark; --bg:#050505;"),
        std::string::npos);
}

TEST(HTMLReportRendererTest, AudioClipArticle) {
    ClipMetadata clip = kbtest::videoClip("Take 1.WAV");
    clip.createdAt.reset();
    clip.frameRate.reset();
    clip.codec = "PCM";
    clip.audioChannels = 2;
    const CameraReport report = kbtest::makeReport(
        {clip}, {}, {}, ReportTheme::dark, ReportOrientation::portrait, {{{"visualReports", lensFields()}}});
    const std::string expected =
        "<article class=\"clip-row\">\n"
        "  <section class=\"clip-meta\">\n"
        "    <div class=\"clip-name\">Take 1</div>\n"
        "    <div class=\"clip-date\">Unknown date</div>\n"
        "    <div class=\"clip-tech\">\n"
        "      <div class=\"meta-group\">\n"
        "        <div class=\"meta-title\">Format</div>\n"
        "        <div class=\"meta-line\">WAV audio - " +
        ReportFormatters::duration(10.0) +
        " </div>\n"
        "        <div class=\"meta-line muted\">" +
        ReportFormatters::fileSize(100'000'000) +
        " - PCM (10 MB/s)</div>\n"
        "      </div>\n"
        "      <div class=\"meta-group\">\n"
        "        <div class=\"meta-title\">Camera</div>\n"
        "        <div class=\"meta-line\">Unknown</div>\n"
        "        <div class=\"meta-line\">Recording: Unknown</div>\n"
        "      </div>\n"
        "      \n"
        "      \n"
        "      \n"
        "      <div class=\"meta-group\">\n"
        "        <div class=\"meta-title\">Timecode</div>\n"
        "        <div class=\"meta-line\">Unknown</div>\n"
        "        <div class=\"meta-line muted\">Source: Unknown</div>\n"
        "        <div class=\"meta-line muted\">Confidence: Unknown</div>\n"
        "      </div>\n"
        "      <div class=\"meta-group\">\n"
        "        <div class=\"meta-title\">Audio</div>\n"
        "        <div class=\"meta-line\">2 audio channels</div>\n"
        "      </div>\n"
        "      \n"
        "    </div>\n"
        "  </section>\n"
        "  <section class=\"stills\">\n"
        "    <div class=\"empty-thumb\">No still</div><div class=\"empty-thumb\">No still</div>"
        "<div class=\"empty-thumb\">No still</div>\n"
        "  </section>\n"
        "</article>";
    EXPECT_EQ(HTMLReportRenderer().renderClip(clip, report, AssetMode::relative()), expected);
}

TEST(HTMLReportRendererTest, VideoClipGroupsAndVisibility) {
    ClipMetadata clip = kbtest::videoClip("A001.mov");
    clip.desqueezeFactor = 1.5;
    clip.colorInfo.appliedConversion = "None";
    clip.warnings = {"dropped frame"};
    clip.colorInfo.colorWarnings = {"no gamma"};
    const HTMLReportRenderer renderer;
    const std::string shown = renderer.renderClip(clip, kbtest::makeReport({clip}), AssetMode::relative());
    EXPECT_NE(shown.find("\n            <div class=\"meta-group\">\n        <div class=\"meta-title\">Lens / "
                         "Exposure</div>"),
              std::string::npos);
    EXPECT_NE(shown.find("<div class=\"meta-line muted\">Desqueeze: 1.5x</div>"), std::string::npos);
    EXPECT_NE(shown.find("<div class=\"meta-line muted\">dropped frame; no gamma</div>"), std::string::npos);
    EXPECT_EQ(shown.find("Conversion: "), std::string::npos);
    EXPECT_NE(shown.find("<div class=\"meta-line\">1920 x 1080 - 25 fps</div>"), std::string::npos);

    // Only the visual-reports set counts; the Image title stays when its lines are hidden.
    const CameraReport hidden = kbtest::makeReport(
        {clip}, {}, {}, ReportTheme::dark, ReportOrientation::portrait,
        {{{"visualReports", {"videoResolution", "videoCaptureFPS", "videoAspect", "videoDesqueeze"}},
          {"dataReports", {"warnings"}}}});
    const std::string text = renderer.renderClip(clip, hidden, AssetMode::relative());
    EXPECT_EQ(text.find("1920 x 1080"), std::string::npos);
    EXPECT_NE(
        text.find(
            "<div class=\"meta-title\">Image</div>\n        \n        \n        \n        \n      </div>"),
        std::string::npos);
    EXPECT_NE(text.find("dropped frame; no gamma"), std::string::npos);
}

TEST(HTMLReportRendererTest, StillCells) {
    ClipMetadata clip = kbtest::videoClip("A#1?%.mov");
    clip.thumbnailPaths = {"/cache/A#1?%-1.jpg", "/cache/b-2.jpg"};
    clip.thumbnailPath = "/cache/ignored.jpg";
    const HTMLReportRenderer renderer;
    const std::string first = clip.id.toString() + "-A%231%3F%25-1.jpg";
    const std::string second = clip.id.toString() + "-b-2.jpg";
    const auto cell = [](const std::string& src, const std::string& ratio) {
        return "<img class=\"thumb\" src=\"" + src + "\" style=\"aspect-ratio:" + ratio + "\" alt=\"\">";
    };
    EXPECT_EQ(renderer.renderStills(clip, AssetMode::relative()), cell("stills/" + first, "1.78/1") +
                                                                      cell("stills/" + second, "1.78/1") +
                                                                      cell("stills/" + first, "1.78/1"));
    clip.thumbnailPaths.clear();
    clip.height.reset();
    const std::string one = cell("stills/" + clip.id.toString() + "-ignored.jpg", "16/9");
    EXPECT_EQ(renderer.renderStills(clip, AssetMode::relative()), one + one + one);
    EXPECT_NE(renderer.renderStills(clip, AssetMode::absolute("/out/My Report"))
                  .find("src=\"file:///out/My%20Report/stills/" + clip.id.toString() + "-ignored.jpg\""),
              std::string::npos);
}

TEST(HTMLReportRendererTest, OutsideTextsAreEscapedAndTagsBalance) {
    const std::string evil = "<script>alert(\"x\")</script>&<img src=x onerror=y>";
    ClipMetadata a = kbtest::videoClip(evil + ".mov", evil);
    a.codec = evil;
    a.warnings = {evil};
    a.camera.model = evil;
    a.thumbnailPath = "/cache/" + evil + ".jpg";
    ClipMetadata b = kbtest::videoClip("B002.mov", "B reel");
    ProductionInfo production;
    production.reportName = evil;
    production.description = evil;
    production.dit = evil;
    production.logoPath = "/logos/" + evil + ".png";
    CameraReport report = kbtest::makeReport({b, a}, production, {ScanErrorItem{Uuid::random(), evil, evil}});
    report.colorConversion = evil;
    report.sourcePath = evil;
    kbtest::TempDir dir;
    const auto file = kbtest::writeFile(dir / "r.html", HTMLReportRenderer().render(report));
    const auto parsed = kbtest::parseHtml(file);
    if (!parsed)
        GTEST_SKIP() << "python3 missing";
    EXPECT_TRUE((*parsed)["balanced"].get<bool>());
    for (const auto& tag : (*parsed)["tags"])
        EXPECT_NE(tag, "script");
    size_t evilTexts = 0;
    for (const auto& text : (*parsed)["texts"])
        evilTexts += text.get<std::string>().find(evil) != std::string::npos;
    EXPECT_GE(evilTexts, 8u); // title, h1, description, credits, path, reel, name, camera, errors ...
    // the logo and three cells; "onerror" never became an attribute
    EXPECT_EQ(kbtest::imageSources(*parsed).size(), 1u + 3u);
    // Reels in natural order, each section starting at column 0.
    const std::string html = kbtest::readFile(file);
    EXPECT_LT(html.find("<h2 class=\"reel-title\">&lt;script"), html.find("<h2 class=\"reel-title\">B reel"));
    EXPECT_NE(html.find("\n<section class=\"reel-section\">\n  <h2 class=\"reel-title\">B reel"),
              std::string::npos);
    EXPECT_NE(html.find("<section class=\"errors\"><h2>Errors</h2><ul><li><strong>&lt;script&gt;"),
              std::string::npos);
    EXPECT_NE(html.find("<div class=\"production-meta\"><span>DIT: &lt;script&gt;"), std::string::npos);
}
