// A card whose file names and tool reports are what real cards hold: a Latin-1 name, a name near
// NAME_MAX, a line feed in a name, an AVI whose stream has no duration, an ExifTool report with a
// number beyond a double's range and a clip no still can be made of. One scan session with the
// real tools, stills, every report format and the contact sheet, each file read back by a
// standard reader; a second export makes no still again.
#include "Services/Stills/ThumbnailGenerator.h"
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Support/SettingsBackend.h"

#include "Fixtures.h"
#include "GuiTestEnvironment.h"
#include "HtmlChecks.h"
#include "PdfChecks.h"
#include "ScanSessionFixtures.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

using namespace kb;
namespace fs = std::filesystem;
using kbtest::FixedFolderPanel;
using kbtest::waitFor;

namespace {

const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

// An AVI whose stream header and main header count no frames: ffprobe reports a stream duration
// of 0 and no container duration.
void makeAviWithoutStreamDuration(const fs::path& file) {
    kbtest::makeClip(file, {"-c:v", "mjpeg"}, 2.0, "320x240", 25, false);
    std::fstream avi(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(avi)), std::istreambuf_iterator<char>());
    const auto zeroAt = [&](std::size_t offset) {
        avi.seekp(std::streamoff(offset));
        avi.write("\0\0\0\0", 4);
    };
    const std::size_t strh = bytes.find("strh");
    const std::size_t avih = bytes.find("avih");
    ASSERT_NE(strh, std::string::npos);
    ASSERT_NE(avih, std::string::npos);
    zeroAt(strh + 8 + 32); // dwLength
    zeroAt(avih + 8 + 16); // dwTotalFrames
}

std::string pythonCheck(const std::string& script, const fs::path& file) {
    std::string out;
    EXPECT_EQ(kbtest::runProgram({"python3", "-c", script, file.string()}, &out), 0) << file;
    return out;
}

} // namespace

TEST(CardNamesEndToEnd, HostileNamesAndToolOutputThroughScanStillsAndEveryExport) {
    if (const auto tool = kbtest::missingTool(
            {"ffmpeg", "ffprobe", "mediainfo", "exiftool", "python3", "pdfinfo", "pdftotext"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    const kbtest::EnvironmentVariable cacheHome("XDG_CACHE_HOME", (dir / "cache").string());
    const fs::path card = dir / "Card";
    fs::create_directories(card / "A001");
    const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};

    const std::string latin1 = "caf\xE9_latin1.mov";
    const std::string longName = std::string(245, 'L') + ".mov"; // 249 bytes
    const std::string lineFeed = "line\nfeed.mov";
    const std::string noDuration = "no_duration.avi";
    const std::string hugeMake = "huge_make.mov";
    const std::string noStill = "undecodable.mov";
    ASSERT_EQ(longName.size(), 249u);
    for (const auto& name : {latin1, longName, lineFeed})
        kbtest::makeClip(card / "A001" / name, h264, 1.0, "320x240", 25, false);
    makeAviWithoutStreamDuration(card / "A001" / noDuration);
    kbtest::makeClip(card / "A001" / hugeMake, h264, 1.0, "320x240", 25, false);
    // ExifTool prints this Make as the bare number 1e400.
    ASSERT_EQ(kbtest::runProgram({"exiftool", "-q", "-overwrite_original", "-Keys:Make=1e400",
                                  (card / "A001" / hugeMake).string()}),
              0);
    // Every tool reads its header, no decoder its pictures.
    kbtest::makeClip(card / "A001" / noStill,
                     {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}, 1.0, "320x240",
                     25, false);
    {
        std::fstream mov(card / "A001" / noStill, std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(mov)), std::istreambuf_iterator<char>());
        const std::size_t mdat = bytes.find("mdat");
        ASSERT_NE(mdat, std::string::npos);
        mov.seekp(std::streamoff(mdat + 4));
        mov.write(std::string(bytes.size() - mdat - 4, '\0').data(),
                  std::streamsize(bytes.size() - mdat - 4));
    }

    SettingsStoreEnvironment settingsEnvironment;
    settingsEnvironment.defaults = std::make_shared<MemorySettingsBackend>();
    settingsEnvironment.pruneCaches = [](std::int64_t) {};
    SettingsStore settings(std::move(settingsEnvironment));
    settings.setStillsPerClip(2);
    settings.setReportName(QStringLiteral("Day 1"));

    ScanStoreEnvironment environment;
    environment.openPanel = std::make_shared<FixedFolderPanel>(dir / "out");
    fs::create_directories(dir / "out");
    // The real generator, counted per clip.
    std::mutex runsMutex;
    std::map<std::string, int> stillRuns;
    auto generator = std::make_shared<const ThumbnailGenerator>();
    environment.generateStills = [&, generator](const fs::path& clip, const fs::path& into,
                                                std::int64_t count, double offset, std::stop_token) {
        {
            std::lock_guard lock(runsMutex);
            ++stillRuns[clip.filename().string()];
        }
        return generator->generateThumbnails(clip, into, count, offset);
    };
    ScanStore store(environment);

    store.useSourceFolder(card, settings);
    ASSERT_TRUE(waitFor([&] { return !store.isScanning() && !store.isGeneratingPreviews(); }, 240'000));
    ASSERT_TRUE(store.hasCompletedScan()) << store.progressText().toStdString();

    std::map<std::string, const ClipMetadata*> byName;
    for (const auto& clip : store.clips())
        byName[clip.fileName] = &clip;
    ASSERT_EQ(byName.size(), 6u);
    for (const auto& name : {latin1, longName, lineFeed, noDuration, hugeMake}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(byName.contains(name));
        const ClipMetadata& clip = *byName.at(name);
        EXPECT_TRUE(fs::exists(fs::path(clip.path))); // the record names the file by its own bytes
        ASSERT_EQ(clip.thumbnailPaths.size(), 2u);
        for (const auto& still : clip.thumbnailPaths) {
            EXPECT_TRUE(fs::is_regular_file(still)) << still;
            EXPECT_LE(fs::path(still).filename().native().size(), 255u - 42u);
        }
        for (const auto& warning : clip.warnings)
            EXPECT_EQ(warning.rfind("Thumbnail failed", 0), std::string::npos) << warning;
    }

    // The number beyond a double's range costs only its own field.
    const ClipMetadata& make = *byName.at(hugeMake);
    EXPECT_NE(make.rawMetadata.exifToolJSON.value_or("").find("1e400"), std::string::npos);
    // A slow run on a busy machine may add a timing note ("ExifTool quick took 2.7s for …"); nothing else.
    for (const auto& warning : make.warnings)
        if (warning.find(" took ") == std::string::npos) {
            EXPECT_EQ(warning.find("ExifTool"), std::string::npos) << warning;
        }

    // No stream duration and none from ffprobe's container: unknown (or another tool's 2 s), never 0.
    const ClipMetadata& avi = *byName.at(noDuration);
    EXPECT_NE(avi.durationSeconds, 0.0);
    if (avi.durationSeconds) {
        EXPECT_NEAR(*avi.durationSeconds, 2.0, 0.1);
    }

    // The clip no still can be made of was tried once and says so once.
    const auto failedWarnings = [&] {
        const ClipMetadata* clip = nullptr;
        for (const auto& c : store.clips())
            if (c.fileName == noStill)
                clip = &c;
        return clip ? std::count_if(clip->warnings.begin(), clip->warnings.end(),
                                    [](const std::string& w) { return w.rfind("Thumbnail failed", 0) == 0; })
                    : -1;
    };
    EXPECT_EQ(failedWarnings(), 1);
    EXPECT_EQ(stillRuns[noStill], 1);
    const std::map<std::string, int> runsAfterScan = stillRuns;

    // Every report format and the contact sheet, twice.
    std::vector<fs::path> files;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        store.exportReport({ExportFormat::html, ExportFormat::pdf, ExportFormat::csv, ExportFormat::json},
                           settings);
        ASSERT_TRUE(waitFor([&] { return !store.isExporting(); }, 120'000));
        ASSERT_EQ(store.progressText(), "Exported 4 files");
        files = store.exportedURLs();
        ASSERT_EQ(files.size(), 4u);
        store.exportContactSheet(settings);
        ASSERT_TRUE(waitFor([&] { return !store.isExporting(); }, 120'000));
        ASSERT_EQ(store.progressText(), "Exported contact sheet");
        ASSERT_EQ(store.exportedURLs().size(), 1u);
        files.push_back(store.exportedURLs()[0]);
    }
    std::lock_guard lock(runsMutex);
    EXPECT_EQ(stillRuns, runsAfterScan); // no still made again, the failed one included
    EXPECT_EQ(failedWarnings(), 1);

    const fs::path folder = files[0].parent_path();
    // HTML: valid UTF-8 (read strictly), balanced, every image it names exists beside it.
    const auto html = kbtest::parseHtml(files[0]);
    ASSERT_TRUE(html);
    EXPECT_TRUE((*html)["balanced"].get<bool>());
    const auto sources = kbtest::imageSources(*html);
    for (const std::string& path : sources)
        EXPECT_TRUE(fs::exists(folder / path)) << path;
    EXPECT_EQ(sources.size(), 5u * 3u);
    // The stills folder holds exactly the stills the page names, after two exports.
    std::set<std::string> named(sources.begin(), sources.end()), present;
    for (const auto& entry : fs::directory_iterator(folder / "stills"))
        present.insert("stills/" + entry.path().filename().string());
    EXPECT_EQ(present, named);
    bool latin1Shown = false;
    for (const auto& text : (*html)["texts"])
        latin1Shown =
            latin1Shown || text.get<std::string>().find("caf\xEF\xBF\xBD_latin1") != std::string::npos;
    EXPECT_TRUE(latin1Shown);

    // PDF report and contact sheet.
    EXPECT_GE(kbtest::pdfInfo(files[1]).pages, 1);
    EXPECT_EQ(kbtest::pdfInfo(files[1]).title, "Day 1");
    EXPECT_EQ(kbtest::pdfInfo(files[4]).title, "Day 1 Contact Sheet");
    EXPECT_NE(kbtest::pdfText(files[1]).find("no_duration"), std::string::npos);
    EXPECT_EQ(kbtest::pdfInfo(files[4]).pages, 1);

    // CSV and JSON read strictly as UTF-8 by Python's readers; the names shown with U+FFFD.
    EXPECT_EQ(
        pythonCheck(
            "import csv,sys\n"
            "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8', errors='strict')))\n"
            "print(len(rows))",
            files[2]),
        "7\n");
    const std::string names =
        pythonCheck("import json,sys\n"
                    "d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))\n"
                    "print(json.dumps(sorted(c['values']['fileName'] for c in d['clips'])))",
                    files[3]);
    const auto listed = nlohmann::json::parse(names);
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "caf\xEF\xBF\xBD_latin1.mov"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), lineFeed), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), longName), listed.end());

    // Every name in the report folder fits NAME_MAX with room for a temporary suffix.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        EXPECT_LE(entry.path().filename().native().size(), 255u - 42u) << entry.path();
}
