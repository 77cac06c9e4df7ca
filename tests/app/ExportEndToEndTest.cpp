// A small shoot exported in every format with stills grabbed by ffmpeg, checked with poppler,
// Python's HTML and CSV readers, a JSON parser and ffprobe.
#include "Services/Reports/ExportService.h"
#include "Services/Reports/ReportValueLines.h"

#include "Fixtures.h"
#include "GuiTestEnvironment.h"
#include "HtmlChecks.h"
#include "PdfChecks.h"
#include "ReportFixtures.h"
#include "TempDir.h"

#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Fonts for the PDFs need a GUI application (the offscreen platform is enough). It is made and destroyed
// inside main: one never destroyed keeps the font configuration it loaded, which LeakSanitizer reports.
const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

class ExportEndToEndTest : public ::testing::Test {};

// Three stills in one ffmpeg run, named like the still cache names them (base-1.jpg ...).
std::vector<std::string> grabStills(const fs::path& clip, const fs::path& folder, const std::string& base) {
    fs::create_directories(folder);
    EXPECT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip.string(),
                                  "-vf", "fps=2", "-frames:v", "3", (folder / (base + "-%d.jpg")).string()}),
              0);
    std::vector<std::string> stills;
    for (int i = 1; i <= 3; ++i)
        stills.push_back((folder / (base + "-" + std::to_string(i) + ".jpg")).string());
    return stills;
}

} // namespace

TEST_F(ExportEndToEndTest, EveryFormatWithRealStills) {
    for (const char* tool : {"ffmpeg", "ffprobe", "pdfinfo", "pdftotext", "pdfimages", "python3"})
        if (!kbtest::haveTool(tool))
            GTEST_SKIP() << tool << " missing";
    kbtest::TempDir dir;
    const fs::path media =
        kbtest::makeClip(dir / "media" / "A001C001.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 1.5,
                         "640x360", 24, false);

    // The same clip name on two cards, with stills of the same names in two cache folders.
    ClipMetadata a = kbtest::videoClip("A001C001.mov", "CARD_A");
    a.thumbnailPaths = grabStills(media, dir / "cache" / "a", "A001C001");
    ClipMetadata b = kbtest::videoClip("A001C001.mov", "CARD_B");
    fs::create_directories(dir / "cache" / "b");
    for (const auto& still : a.thumbnailPaths) {
        b.thumbnailPaths.push_back((dir / "cache" / "b" / fs::path(still).filename()).string());
        fs::copy_file(still, b.thumbnailPaths.back());
    }
    b.colorInfo.signalType = VideoSignalType::log;
    b.desqueezeFactor = 2.0;
    ClipMetadata sound = kbtest::videoClip("Sound <1>.wav", "CARD_A");
    sound.width.reset();
    sound.height.reset();
    sound.audioChannels = 2;

    ProductionInfo production;
    production.reportName = "Day 2 / Unit \"B\"";
    production.project = "Kestrel & Co";
    production.logoPath = (dir / "logo.png").string();
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "color=c=orange:s=64x64", "-frames:v", "1", *production.logoPath}),
              0);
    CameraReport report = kbtest::makeReport({a, b, sound}, production,
                                             {ScanErrorItem{Uuid::random(), "/media/x.mov", "unreadable"}});

    const ExportService service;
    const auto files = service.exportReport(
        report, {ExportFormat::html, ExportFormat::pdf, ExportFormat::csv, ExportFormat::json}, dir / "out");
    const fs::path sheet = service.exportContactSheet(report, dir / "out");
    const fs::path folder = dir / "out" / "Day 2 - Unit -B";
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], folder / "Day 2 - Unit -B.html");
    EXPECT_EQ(sheet, folder / "Day 2 - Unit -B Contact Sheet.pdf");

    // Six still copies, none shared between the cards, each a fitted JPEG.
    std::vector<fs::path> copies(fs::directory_iterator(folder / "stills"), fs::directory_iterator());
    EXPECT_EQ(copies.size(), 6u);
    std::string probe;
    ASSERT_EQ(kbtest::runProgram(
                  {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                   "stream=codec_name,width,height", "-of", "csv=p=0",
                   (folder / "stills" / ReportLines::reportStillName(b, b.thumbnailPaths[0])).string()},
                  &probe),
              0);
    EXPECT_EQ(probe, "mjpeg,640,180\n"); // desqueezed 2x, then fitted

    // HTML: balanced tags, escaped texts, and every image it names exists beside it.
    const auto html = kbtest::parseHtml(files[0]);
    ASSERT_TRUE(html);
    EXPECT_TRUE((*html)["balanced"].get<bool>());
    int images = 0;
    for (const auto& attr : (*html)["attrs"])
        if (attr[0] == "img" && attr[1] == "src") {
            ++images;
            const QString path =
                QUrl::fromPercentEncoding(QByteArray::fromStdString(attr[2].get<std::string>()));
            EXPECT_TRUE(fs::exists(folder / path.toStdString())) << path.toStdString();
        }
    EXPECT_EQ(images, 1 + 3 + 3);
    bool titleSeen = false;
    for (const auto& text : (*html)["texts"])
        titleSeen = titleSeen || text == "Day 2 / Unit \"B\"";
    EXPECT_TRUE(titleSeen);

    // PDF camera report and contact sheet.
    const auto info = kbtest::pdfInfo(files[1]);
    EXPECT_GE(info.pages, 1);
    EXPECT_EQ(info.pageSize.substr(0, 13), "595 x 842 pts");
    const std::string text = kbtest::pdfText(files[1]);
    for (const char* expected :
         {"Day 2 / Unit \"B\"", "A001C001", "Sound <1>", "/media/x.mov: unreadable", "CARD_B - 1 clips"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    std::string list;
    kbtest::runProgram({"pdfimages", "-list", files[1].string()}, &list);
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2 + 6 + 1); // six stills and the logo, once each
    EXPECT_EQ(kbtest::pdfInfo(sheet).pages, 1);
    EXPECT_NE(kbtest::pdfText(sheet).find("Project: Kestrel & Co"), std::string::npos);

    // CSV read back by Python, JSON by a parser.
    std::string rows;
    ASSERT_EQ(
        kbtest::runProgram({"python3", "-c",
                            "import csv,sys\nprint(len(list(csv.reader(open(sys.argv[1], newline='')))))",
                            files[2].string()},
                           &rows),
        0);
    EXPECT_EQ(rows, "4\n");
    const auto json = nlohmann::json::parse(kbtest::readFile(files[3]));
    EXPECT_EQ(json["clips"].size(), 3u);
    EXPECT_EQ(json["production"]["reportName"], production.reportName);
}
