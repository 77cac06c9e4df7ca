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

#include <QColor>
#include <QImage>
#include <QUrl>

#include <map>
#include <sstream>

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

// What poppler's stderr says while reading or rendering a PDF; empty for a sound file.
std::string popplerComplaints(const std::vector<std::string>& command) {
    std::string script = "\"$@\" 2>&1 >/dev/null", complaints;
    std::vector<std::string> argv{"sh", "-c", script, "sh"};
    argv.insert(argv.end(), command.begin(), command.end());
    EXPECT_EQ(kbtest::runProgram(argv, &complaints), 0) << command.front();
    return complaints;
}

struct ListedImage {
    int width = 0, height = 0;
    std::string color, encoding;
};

// The images `pdfimages -list` names (type "image"), in its order.
std::vector<ListedImage> listedImages(const fs::path& pdf) {
    std::string list;
    EXPECT_EQ(kbtest::runProgram({"pdfimages", "-list", pdf.string()}, &list), 0);
    std::istringstream lines(list);
    std::vector<ListedImage> images;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string page, number, type, color, components, bits, encoding;
        ListedImage image;
        if (fields >> page >> number >> type >> image.width >> image.height >> image.color >> components >>
                bits >> image.encoding &&
            type == "image")
            images.push_back(image);
    }
    return images;
}

// How many pixels of the rendered pages are within 12 levels of each colour.
std::map<QRgb, int> renderedColorCounts(const fs::path& pdf, const fs::path& folder,
                                        const std::vector<QColor>& colors) {
    fs::create_directories(folder);
    EXPECT_EQ(popplerComplaints({"pdftoppm", "-r", "36", "-png", pdf.string(), (folder / "page").string()}),
              "");
    std::map<QRgb, int> counts;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const QImage page(QString::fromStdString(entry.path().string()));
        EXPECT_FALSE(page.isNull());
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor p = page.pixelColor(x, y);
                for (const QColor& c : colors)
                    if (std::abs(p.red() - c.red()) <= 12 && std::abs(p.green() - c.green()) <= 12 &&
                        std::abs(p.blue() - c.blue()) <= 12)
                        ++counts[c.rgb()];
            }
    }
    return counts;
}

} // namespace

// The stills' JPEG copies go into both PDFs byte for byte, and so does a grey JPEG logo; a JPEG logo
// the PDF cannot carry as it is (bytes after its end marker) is drawn decoded, as before.
TEST_F(ExportEndToEndTest, PDFsCarryTheStillCopiesAsTheyAre) {
    if (auto tool = kbtest::missingTool({"pdfinfo", "pdfimages", "pdftoppm"}))
        GTEST_SKIP() << *tool << " missing";
    kbtest::TempDir dir;
    fs::create_directories(dir / "cache");
    std::vector<ClipMetadata> clips;
    std::vector<QColor> colors;
    for (int i = 0; i < 2; ++i) {
        ClipMetadata clip = kbtest::videoClip("A001C00" + std::to_string(i + 1) + ".mov");
        for (int k = 0; k < 3; ++k) {
            QImage still(320, 180, QImage::Format_RGB32);
            colors.push_back(QColor::fromHsv((i * 3 + k) * 55, 220, 210));
            still.fill(colors.back());
            clip.thumbnailPaths.push_back(
                (dir / "cache" / (std::to_string(i) + "-" + std::to_string(k) + ".jpg")).string());
            ASSERT_TRUE(still.save(QString::fromStdString(clip.thumbnailPaths.back()), "jpeg", 90));
        }
        clips.push_back(clip);
    }
    colors.push_back({}); // the logo's

    struct Case {
        const char* name;
        QColor logo;
        std::string trailer; // appended to the logo's JPEG
        bool carried;
    };
    for (const Case& c : {Case{"grey logo", QColor(200, 200, 200), "", true},
                          Case{"logo with trailing bytes", QColor(20, 40, 230), "trailing bytes", false}}) {
        SCOPED_TRACE(c.name);
        ProductionInfo production;
        production.reportName = "Bytes";
        production.logoPath = (dir / "logo.jpg").string();
        QImage logo(64, 64, c.carried ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        logo.fill(c.logo);
        ASSERT_TRUE(logo.save(QString::fromStdString(*production.logoPath), "jpeg", 90));
        const std::string logoBytes = kbtest::readFile(*production.logoPath) + c.trailer;
        kbtest::writeFile(*production.logoPath, logoBytes);
        colors.back() = c.logo;
        const CameraReport report = kbtest::makeReport(clips, production);

        const ExportService service;
        fs::remove_all(dir / "out");
        const auto files = service.exportReport(report, {ExportFormat::pdf}, dir / "out");
        ASSERT_EQ(files.size(), 1u);
        const fs::path sheet = service.exportContactSheet(report, dir / "out");
        const fs::path stills = dir / "out" / "Bytes" / "stills";

        for (const fs::path& pdf : {files[0], sheet}) {
            SCOPED_TRACE(pdf.filename().string());
            EXPECT_EQ(popplerComplaints({"pdfinfo", pdf.string()}), "");
            EXPECT_EQ(kbtest::xrefProblems(pdf), "");
            // Every still and the logo in its colours: a wrong colour space or size would show here.
            // The sheet shows each clip's first still only.
            fs::remove_all(dir / "pages");
            auto counts = renderedColorCounts(pdf, dir / "pages", colors);
            for (size_t i = 0; i < colors.size(); ++i)
                if (pdf != sheet || i % 3 == 0 || i == colors.size() - 1)
                    EXPECT_GT(counts[colors[i].rgb()], 100) << i;
        }

        // The report: six stills as DCT streams of the copies' own sizes and bytes, and the logo.
        const auto images = listedImages(files[0]);
        ASSERT_EQ(images.size(), 7u);
        for (const ListedImage& image : images)
            EXPECT_EQ(image.encoding, "jpeg");
        EXPECT_EQ(images.front().color, c.carried ? "gray" : "rgb");
        std::vector<std::string> copies;
        for (const ClipMetadata& clip : clips)
            for (const std::string& still : clip.thumbnailPaths) {
                const fs::path copy = stills / ReportLines::reportStillName(clip, still);
                copies.push_back(kbtest::readFile(copy));
                const QImage decoded(QString::fromStdString(copy.string()));
                const bool listed = std::any_of(images.begin(), images.end(), [&](const ListedImage& image) {
                    return image.width == decoded.width() && image.height == decoded.height();
                });
                EXPECT_TRUE(listed) << copy;
            }
        copies.push_back(logoBytes);
        fs::remove_all(dir / "extracted");
        fs::create_directories(dir / "extracted");
        ASSERT_EQ(
            kbtest::runProgram({"pdfimages", "-j", files[0].string(), (dir / "extracted" / "im").string()}),
            0);
        std::vector<std::string> extracted;
        for (const auto& entry : fs::directory_iterator(dir / "extracted"))
            extracted.push_back(kbtest::readFile(entry.path()));
        for (size_t i = 0; i < copies.size(); ++i)
            EXPECT_EQ(std::find(extracted.begin(), extracted.end(), copies[i]) != extracted.end(),
                      i < 6 || c.carried)
                << "image " << i;
        EXPECT_EQ(listedImages(sheet).size(), 2u + 1u);
    }
}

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
