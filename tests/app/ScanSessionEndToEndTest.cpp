// One scan session over a generated card folder with the real tools (ffprobe, MediaInfo, ExifTool,
// ffmpeg) and the real worker pool: every clip enriched, stills in the stills cache, an override
// applied, and every report format and the contact sheet exported.
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Stores/StillsCache.h"
#include "Support/SettingsBackend.h"

#include "Fixtures.h"
#include "GuiTestEnvironment.h"
#include "ScanSessionFixtures.h"
#include "TempDir.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace kb;
namespace fs = std::filesystem;
using kbtest::FixedFolderPanel;
using kbtest::waitFor;

namespace {

const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

} // namespace

TEST(ScanSessionEndToEnd, GeneratedFolderWithTheRealTools) {
    if (const auto tool = kbtest::missingTool({"ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const fs::path card = dir / "Day 1";
    for (const char* folder : {"A001", "B001", "SOUND"})
        fs::create_directories(card / folder);
    const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    kbtest::makeClip(card / "A001" / "A001C001.mov", h264, 2.0, "640x360", 24, true);
    kbtest::makeClip(card / "A001" / "A001C002.mp4", h264, 2.0, "640x480", 25, false);
    kbtest::makeClip(card / "B001" / "B001C001.mxf", {"-c:v", "mpeg2video", "-f", "mxf"}, 2.0, "1920x1080",
                     25, false);
    ASSERT_EQ(
        kbtest::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=1", (card / "SOUND" / "Sound_01.wav").string()}),
        0);
    kbtest::writeFile(card / "A001" / "broken.mov", std::string(4096, '\x11'));
    kbtest::writeFile(card / "notes.txt", "camera notes");

    SettingsStoreEnvironment settingsEnvironment;
    settingsEnvironment.defaults = std::make_shared<MemorySettingsBackend>();
    settingsEnvironment.pruneCaches = [](std::int64_t) {};
    SettingsStore settings(std::move(settingsEnvironment));
    settings.setStillsPerClip(2);
    ScanStoreEnvironment environment;
    environment.openPanel = std::make_shared<FixedFolderPanel>(dir / "out");
    fs::create_directories(dir / "out");
    ScanStore store(environment);

    store.useSourceFolder(card, settings);
    ASSERT_TRUE(waitFor([&] { return !store.isScanning() && !store.isGeneratingPreviews(); }, 240'000));
    ASSERT_TRUE(store.hasCompletedScan()) << store.progressText().toStdString();

    EXPECT_EQ(store.scanTotalFiles(), 5);
    EXPECT_EQ(store.scanEnrichedFiles() + store.scanFailedFiles(), 5);
    EXPECT_EQ(store.scanFailedFiles(), 1);
    ASSERT_EQ(store.errors().size(), 1u);
    EXPECT_EQ(store.errors()[0].path, (card / "A001" / "broken.mov").string());
    EXPECT_EQ(
        store.progressText(),
        QStringLiteral("Scan complete: 4 enriched, %1 previewed, 1 failed").arg(store.scanPreviewedFiles()));
    EXPECT_EQ(store.scanPreviewedFiles(), 4);

    std::map<std::string, const ClipMetadata*> byName;
    for (const auto& clip : store.clips())
        byName[clip.fileName] = &clip;
    ASSERT_EQ(byName.size(), 5u);
    const ClipMetadata& mov = *byName.at("A001C001.mov");
    EXPECT_EQ(mov.reelName, "A001");
    EXPECT_EQ(mov.width, 640);
    EXPECT_EQ(mov.height, 360);
    EXPECT_NEAR(mov.frameRate.value_or(0), 24.0, 0.01);
    EXPECT_NEAR(mov.durationSeconds.value_or(0), 2.0, 0.1);
    EXPECT_EQ(byName.at("B001C001.mxf")->width, 1920);
    EXPECT_EQ(byName.at("broken.mov")->status, ClipStatus::unreadableFile);

    const ThumbnailGenerationOptions options = ScanStore::thumbnailOptions(settings);
    for (const char* name : {"A001C001.mov", "A001C002.mp4", "B001C001.mxf"}) {
        SCOPED_TRACE(name);
        const ClipMetadata& clip = *byName.at(name);
        ASSERT_EQ(clip.thumbnailPaths.size(), 2u);
        const fs::path key = StillsCache::previewCacheFolder(clip.path, options);
        for (const auto& still : clip.thumbnailPaths) {
            EXPECT_EQ(fs::path(still).parent_path(), key);
            EXPECT_TRUE(QImageReader(QString::fromStdString(still)).canRead());
        }
    }
    EXPECT_EQ(byName.at("Sound_01.wav")->thumbnailPaths.size(), 1u);
    EXPECT_EQ(byName.at("Sound_01.wav")->raw.format, "WAV audio");
    // No unfinished render is left in the cache.
    for (const auto& entry : fs::directory_iterator(dir / "cache" / "Kestrelbay" / "Previews"))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();

    // An override on one clip, then every report format and the contact sheet.
    const Uuid movID = mov.id;
    store.applyColorProfilePreset(ColorProfilePreset::sonySLog3SGamut3Cine, {movID}, settings);
    store.applyDesqueezeFactor(1.5, {movID});
    store.exportReport({ExportFormat::html, ExportFormat::pdf, ExportFormat::csv, ExportFormat::json},
                       settings);
    EXPECT_TRUE(store.isExporting());
    ASSERT_TRUE(waitFor([&] { return !store.isExporting(); }, 120'000));
    EXPECT_EQ(store.progressText(), "Exported 4 files");
    ASSERT_EQ(store.exportedURLs().size(), 4u);
    for (const auto& file : store.exportedURLs()) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(file.parent_path().parent_path(), dir / "out");
        EXPECT_GT(fs::file_size(file), 100u);
    }
    const auto json = nlohmann::json::parse(kbtest::readFile(store.exportedURLs()[3]));
    std::map<std::string, nlohmann::json> reported;
    for (const auto& clip : json.at("clips"))
        reported[clip.at("values").at("fileName").get<std::string>()] = clip.at("values");
    EXPECT_EQ(reported.size(), 5u);
    const nlohmann::json& overridden = reported["A001C001.mov"];
    EXPECT_EQ(overridden.value("videoDesqueeze", ""), "1.5x");
    EXPECT_EQ(overridden.value("colorProfile", ""), "Sony S-Gamut3.Cine / Sony S-Log3");
    EXPECT_EQ(overridden.value("warnings", ""), "Color profile manually set: Sony S-Gamut3.Cine / S-Log3");
    EXPECT_EQ(reported["A001C002.mp4"].value("videoDesqueeze", ""), "None");
    EXPECT_EQ(kbtest::readFile(store.exportedURLs()[1]).substr(0, 5), "%PDF-");
    EXPECT_NE(kbtest::readFile(store.exportedURLs()[2]).find("A001C002.mp4"), std::string::npos);
    EXPECT_NE(kbtest::readFile(store.exportedURLs()[0]).find("A001C001"), std::string::npos);
    EXPECT_NE(kbtest::readFile(store.exportedURLs()[0]).find("WAV audio"), std::string::npos);

    store.exportContactSheet(settings);
    ASSERT_TRUE(waitFor([&] { return !store.isExporting(); }, 120'000));
    EXPECT_EQ(store.progressText(), "Exported contact sheet");
    ASSERT_EQ(store.exportedURLs().size(), 1u);
    EXPECT_EQ(kbtest::readFile(store.exportedURLs()[0]).substr(0, 5), "%PDF-");
    EXPECT_TRUE(store.errors().size() == 1u);
}
