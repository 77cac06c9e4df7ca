// Clip names that reports have shown wrongly: a 225-character name without a break and a name of emoji
// (a clapper board, a face and a family of three joined into one picture). A card of them is scanned
// with the real tools and exported in every format and as a contact sheet: pdftotext reads every
// character of the emoji name back from both PDFs and the long name shortened, the emoji drawn as
// pictures where the font's glyphs are pictures, the HTML keeps the long name whole and, in headless Chromium
// where it is installed, inside the window; and a CSV whose one column is empty keeps a row per clip.
#include "Services/Reports/ExportService.h"
#include "Services/Stills/ThumbnailGenerator.h"
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Support/SettingsBackend.h"

#include "Fixtures.h"
#include "GuiTestEnvironment.h"
#include "HtmlChecks.h"
#include "PdfChecks.h"
#include "ReportFixtures.h"
#include "ScanSessionFixtures.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>

using namespace kb;
namespace fs = std::filesystem;

namespace {

const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

const std::string kLongName = "A001C001_" + std::string(212, 'W') + ".mov";
const std::string kEmojiStem = "\U0001F3AC_clip_\U0001F600_\U0001F468\u200D\U0001F469\u200D\U0001F467";

// The images in a PDF no wider than `width` pixels (the glyphs drawn as pictures; the stills are wider).
int smallImages(const fs::path& pdf, int width) {
    std::string list;
    EXPECT_EQ(kbtest::runProgram({"pdfimages", "-list", pdf.string()}, &list), 0);
    std::istringstream lines(list);
    std::string line;
    int n = 0;
    for (int row = 0; std::getline(lines, line); ++row) {
        std::istringstream fields(line);
        std::string page, number, type;
        int imageWidth = 0;
        if (row >= 2 && fields >> page >> number >> type >> imageWidth && type == "image")
            n += imageWidth <= width;
    }
    return n;
}

} // namespace

TEST(ReportNamesEndToEnd, LongAndEmojiNamesInEveryReport) {
    if (const auto tool = kbtest::missingTool(
            {"ffmpeg", "ffprobe", "mediainfo", "exiftool", "python3", "pdftotext", "pdfimages"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    const kbtest::EnvironmentVariable cacheHome("XDG_CACHE_HOME", (dir / "cache").string());
    const fs::path card = dir / "Card";
    fs::create_directories(card / "A001");
    const std::string emojiName = kEmojiStem + ".mp4";
    ASSERT_EQ(kLongName.size(), 225u);
    for (const auto& name : {kLongName, emojiName})
        kbtest::makeClip(card / "A001" / name, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 1.0, "320x240", 25,
                         false);

    SettingsStoreEnvironment settingsEnvironment;
    settingsEnvironment.defaults = std::make_shared<MemorySettingsBackend>();
    settingsEnvironment.pruneCaches = [](std::int64_t) {};
    SettingsStore settings(std::move(settingsEnvironment));
    settings.setStillsPerClip(1);
    settings.setReportName(QStringLiteral("Names"));
    ScanStoreEnvironment environment;
    environment.openPanel = std::make_shared<kbtest::FixedFolderPanel>(dir / "out");
    fs::create_directories(dir / "out");
    auto generator = std::make_shared<const ThumbnailGenerator>();
    environment.generateStills = [generator](const fs::path& clip, const fs::path& into, std::int64_t count,
                                             double offset, std::stop_token) {
        return generator->generateThumbnails(clip, into, count, offset);
    };
    ScanStore store(environment);
    store.useSourceFolder(card, settings);
    ASSERT_TRUE(
        kbtest::waitFor([&] { return !store.isScanning() && !store.isGeneratingPreviews(); }, 240'000));
    ASSERT_TRUE(store.hasCompletedScan()) << store.progressText().toStdString();
    ASSERT_EQ(store.clips().size(), 2u);

    store.exportReport({ExportFormat::html, ExportFormat::pdf, ExportFormat::csv, ExportFormat::json},
                       settings);
    ASSERT_TRUE(kbtest::waitFor([&] { return !store.isExporting(); }, 120'000));
    ASSERT_EQ(store.progressText(), "Exported 4 files");
    std::vector<fs::path> files = store.exportedURLs();
    ASSERT_EQ(files.size(), 4u);
    store.exportContactSheet(settings);
    ASSERT_TRUE(kbtest::waitFor([&] { return !store.isExporting(); }, 120'000));
    ASSERT_EQ(store.progressText(), "Exported contact sheet");
    files.push_back(store.exportedURLs().at(0));
    const fs::path html = files[0], report = files[1], sheet = files[4];

    // Both PDFs sound, the long name shortened with an ellipsis on its line, never run on whole, and
    // the emoji name's characters that a font of the machine's draws there (the face, in the
    // system's own font, where there is no emoji font).
    const std::string longStem = kLongName.substr(0, kLongName.size() - 4);
    for (const fs::path& pdf : {report, sheet}) {
        SCOPED_TRACE(pdf.filename().string());
        EXPECT_EQ(kbtest::xrefProblems(pdf), "");
        EXPECT_EQ(kbtest::pdfTextComplaints(pdf), "");
        const std::string text = kbtest::pdfText(pdf);
        EXPECT_EQ(text.find(longStem), std::string::npos);
        EXPECT_TRUE(std::regex_search(text, std::regex("A001C001_W+\u2026"))) << text;
        if (kbtest::fontsDraw({U'\U0001F600'})) {
            EXPECT_NE(text.find("_clip_\U0001F600_"), std::string::npos) << text;
        }
    }

    // HTML: the long name whole in its cell, and the page as wide as the window in Chromium.
    const auto page = kbtest::parseHtml(html);
    ASSERT_TRUE(page);
    const auto& texts = (*page)["texts"];
    EXPECT_NE(std::find(texts.begin(), texts.end(), longStem), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), kEmojiStem), texts.end());
    if (kbtest::haveTool("chromium")) {
        // The page measures itself once laid out (its width, where the long name's text ends and where
        // the stills begin), in a copy beside it, from which the stills load as they do.
        std::string measured = kbtest::readFile(html);
        measured.insert(
            measured.rfind("</body>"),
            "<script>const name = document.createRange();"
            "name.selectNodeContents([...document.querySelectorAll('.clip-name')].reduce("
            "(a, b) => a.textContent.length > b.textContent.length ? a : b));"
            "document.title = 'width ' + document.documentElement.scrollWidth + ' ' +"
            "Math.round(name.getBoundingClientRect().right) + ' ' +"
            "Math.round(document.querySelector('.stills').getBoundingClientRect().left);</script>");
        const fs::path copy = kbtest::writeFile(html.parent_path() / "measured.html", measured);
        std::string dom;
        // Its complaints about the missing desktop bus are no concern of the test's.
        EXPECT_EQ(kbtest::runProgram({"sh", "-c", "exec \"$@\" 2>/dev/null", "sh", "chromium", "--headless",
                                      "--no-sandbox", "--disable-gpu",
                                      "--user-data-dir=" + (dir / "chromium").string(),
                                      "--window-size=1385,900", "--dump-dom", "file://" + copy.string()},
                                     &dom),
                  0);
        std::smatch width;
        ASSERT_TRUE(std::regex_search(dom, width, std::regex("<title>width (\\d+) (\\d+) (\\d+)</title>")))
            << dom;
        EXPECT_LE(std::stoi(width[1]), 1385);
        EXPECT_LE(std::stoi(width[2]), std::stoi(width[3])); // the name's text ends left of the stills
        fs::remove(copy);
    }

    // A CSV of one column whose cells are all empty: a row per clip, each one empty cell.
    ClipMetadata blank = store.clips()[0];
    blank.reelName.clear();
    MetadataVisibilitySettings oneColumn;
    for (MetadataDisplayField field : allMetadataDisplayFields())
        if (field != MetadataDisplayField::fileReel)
            oneColumn.hiddenFieldIDsByTarget["dataReports"].insert(std::string(rawValue(field)));
    const auto csvFiles = ExportService().exportReport(
        kbtest::makeReport({blank, blank}, {}, {}, ReportTheme::dark, ReportOrientation::portrait, oneColumn),
        {ExportFormat::csv}, dir / "csv");
    ASSERT_EQ(csvFiles.size(), 1u);
    std::string rows;
    ASSERT_EQ(kbtest::runProgram({"python3", "-c",
                                  "import csv,json,sys\n"
                                  "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))",
                                  csvFiles[0].string()},
                                 &rows),
              0);
    EXPECT_EQ(nlohmann::json::parse(rows), nlohmann::json::parse(R"([["Reel"], [""], [""]])"));

    // The emoji name, every character of it, from both PDFs, the clapper board and the family drawn as
    // the colour font's pictures.
    if (!kbtest::fontsDraw({U'\U0001F3AC', U'\U0001F600', U'\U0001F468', U'\U0001F469', U'\U0001F467'}))
        GTEST_SKIP() << "no installed font draws the emoji (fonts-noto-color-emoji is missing): the whole "
                        "emoji name in the PDFs is not checked";
    for (const fs::path& pdf : {report, sheet}) {
        SCOPED_TRACE(pdf.filename().string());
        EXPECT_NE(kbtest::pdfText(pdf).find(kEmojiStem), std::string::npos) << kbtest::pdfText(pdf);
        EXPECT_GE(smallImages(pdf, 100), 2);
    }
}
