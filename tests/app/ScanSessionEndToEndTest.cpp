// One scan session over a generated card folder with the real tools (ffprobe, MediaInfo, ExifTool,
// ffmpeg) and the real worker pool: every clip enriched, stills in the stills cache, an override
// applied, and every report format and the contact sheet exported. Repeated scans of one card with
// the tools slowed down, or running past their time-outs, give the same notes.
#include "GenericRawKit/RawCLIProvider.h"
#include "Services/Pipeline/MetadataPipelineService.h"
#include "Services/Raw/DefaultRawMetadataProviders.h"
#include "Services/Sidecars/IndexedSidecarMetadataProvider.h"
#include "Services/Tools/ExifToolSession.h"
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Stores/StillsCache.h"
#include "Support/SettingsBackend.h"

#include "Fixtures.h"
#include "GuiTestEnvironment.h"
#include "ScanSessionFixtures.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>

#include <gtest/gtest.h>

#include <map>

using namespace kb;
namespace fs = std::filesystem;
using kbtest::FixedFolderPanel;
using kbtest::waitFor;

namespace {

const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

// What a scan gave: per clip its main facts and then its notes (as the report shows them), and the
// issues in list order.
struct ScanOutcome {
    std::map<std::string, std::vector<std::string>> clips;
    std::vector<std::string> issues;
};

// A Tools folder of shims that the tool search finds: each sleeps, then runs the real program.
fs::path shimTools(const fs::path& resources, const std::map<std::string, std::string>& sleeps) {
    for (const char* tool : {"ffprobe", "mediainfo", "exiftool"}) {
        const auto sleep = sleeps.find(tool);
        kbtest::writeScript(resources / "Tools" / tool,
                            (sleep == sleeps.end() ? "" : "sleep " + sleep->second + "\n") +
                                "exec /usr/bin/" + tool + " \"$@\"\n");
    }
    return resources;
}

// One balanced scan (three files at once) of `card`, the pipeline's tools taken from `resources` and
// the kits' from `kitResources`, with a fresh tool-result cache and ExifTool session, so that every
// tool runs.
ScanOutcome scanWith(const fs::path& card, const fs::path& resources, const fs::path& kitResources,
                     const fs::path& cacheRoot,
                     const std::function<MetadataPipelineService::Timeouts(ScanDepth)>& timeouts) {
    SettingsStoreEnvironment settingsEnvironment;
    settingsEnvironment.defaults = std::make_shared<MemorySettingsBackend>();
    settingsEnvironment.pruneCaches = [](std::int64_t) {};
    SettingsStore settings(std::move(settingsEnvironment));
    settings.setScanDepth(ScanDepth::balanced);
    ExifToolSession session;
    MetadataToolResultCache cache(cacheRoot);
    RawKitEnvironment kits;
    kits.findTool = [tools = kitResources / "Tools"](std::string_view name) -> std::optional<fs::path> {
        const fs::path candidate = tools / std::string(name);
        return isExecutableFile(candidate) ? std::optional(candidate) : std::nullopt;
    };
    ScanStoreEnvironment environment;
    environment.processorCount = [] { return 8; };
    environment.makeExtractor = [&](const std::vector<fs::path>& sidecars, ScanDepth depth) {
        MetadataPipelineService::Services services;
        services.locator = ExternalToolLocator(RawCLIProvider(resources, std::string()));
        services.rawProviders = RawMetadataProviderRegistry(DefaultRawMetadataProviders::make(kits),
                                                            RawMetadataProviderSettings{});
        services.sidecarProvider = std::make_shared<IndexedSidecarMetadataProvider>(sidecars);
        services.toolResultCache = &cache;
        services.exifToolSession = &session;
        services.timeouts = timeouts;
        auto pipeline = std::make_shared<const MetadataPipelineService>(std::move(services), depth);
        return std::shared_ptr<const MetadataExtracting>(std::make_shared<AVFoundationMetadataExtractor>(
            [pipeline](ClipMetadata clip, const fs::path& file) { return pipeline->enrich(clip, file); }));
    };
    environment.generateStills = [](const fs::path&, const fs::path&, std::int64_t, double, std::stop_token) {
        return std::vector<fs::path>{};
    };
    ScanStore store(environment);
    store.useSourceFolder(card, settings);
    EXPECT_TRUE(waitFor([&] { return !store.isScanning() && !store.isGeneratingPreviews(); }, 240'000));
    EXPECT_TRUE(store.hasCompletedScan()) << store.progressText().toStdString();

    ScanOutcome outcome;
    for (const auto& clip : store.clips()) {
        std::string sources;
        for (const auto source : clip.metadataSources)
            sources += std::string(rawValue(source)) + " ";
        std::vector<std::string> lines{
            "status " + std::to_string(int(clip.status)), "camera " + clip.camera.displayName(),
            "codec " + clip.codec.value_or("-"),          "format " + clip.raw.format.value_or("-"),
            "colour " + clip.colorInfo.colorSpace,        "sources " + sources};
        lines.insert(lines.end(), clip.warnings.begin(), clip.warnings.end());
        lines.insert(lines.end(), clip.colorInfo.colorWarnings.begin(), clip.colorInfo.colorWarnings.end());
        outcome.clips[clip.fileName] = std::move(lines);
    }
    for (const auto& issue : store.errors())
        outcome.issues.push_back(fs::relative(issue.path, card).string() + ": " + issue.message);
    return outcome;
}

bool anyNote(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

TEST(ScanSessionEndToEnd, GeneratedFolderWithTheRealTools) {
    if (const auto tool = kbtest::missingTool({"ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    const kbtest::EnvironmentVariable cacheHome("XDG_CACHE_HOME", (dir / "cache").string());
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

// The same card, scanned with the real tools, with every tool slowed down, and twice with ffprobe and
// MediaInfo running past their (shortened) time-outs: slowed tools change nothing, and time-outs
// change the same things each time, with notes that say so.
TEST(ScanSessionEndToEnd, SlowedToolsGiveTheSameNotesAndTimedOutToolsSaySo) {
    if (const auto tool = kbtest::missingTool({"ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    const fs::path card = dir / "Card";
    const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    const std::vector<std::string> mxf{"-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-f", "mxf"};
    kbtest::makeClip(card / "A001" / "A001C001.mov", h264, 1.0, "320x180", 25, true);
    kbtest::writeFile(card / "A001" / "A001C001.txt",
                      "slate.txt\nCamera Model: MAVO Edge\nClip Name: A001C001\nISO: 800\n");
    auto sony = h264;
    sony.insert(sony.end(), {"-metadata", "make=Sony", "-metadata", "model=ILME-FX3"});
    kbtest::makeClip(card / "A001" / "A001C002.mp4", sony, 1.0, "320x180", 25, true);
    kbtest::writeFile(card / "A001" / "broken.mov", std::string(4096, '\x11'));
    kbtest::makeClip(card / "B001" / "B001C001.mxf", mxf, 1.0, "320x180", 25, true);
    kbtest::makeClip(card / "B001" / "B001C002_xocn.mxf", mxf, 1.0, "320x180", 25, true);
    auto panasonic = h264;
    panasonic.insert(panasonic.end(), {"-metadata", "make=Panasonic"});
    kbtest::makeClip(card / "C001" / "P1000123_vlog.mov", panasonic, 1.0, "320x180", 25, true);
    kbtest::writeFile(card / "C001" / "C001C001.zraw", std::string(65536, '\x5a'));
    fs::create_directories(card / "SOUND");
    ASSERT_EQ(
        kbtest::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=1", (card / "SOUND" / "Sound_01.wav").string()}),
        0);
    kbtest::writeFile(card / "Z001" / "zbroken.mov", std::string(4096, '\x11'));

    const auto realTimeouts = [](ScanDepth depth) {
        return MetadataPipelineService::Timeouts::forDepth(depth);
    };
    const auto shortTimeouts = [](ScanDepth) { return MetadataPipelineService::Timeouts{0.5, 0.5, 8, 8}; };
    const fs::path real = shimTools(dir / "real", {});
    const fs::path slowed =
        shimTools(dir / "slowed", {{"ffprobe", "0.3"}, {"mediainfo", "0.3"}, {"exiftool", "0.3"}});
    const fs::path pastTimeOut = shimTools(dir / "past", {{"ffprobe", "5"}, {"mediainfo", "5"}});

    const ScanOutcome base = scanWith(card, real, real, dir / "cache0", realTimeouts);
    ASSERT_EQ(base.clips.size(), 9u);
    EXPECT_EQ(
        base.issues,
        (std::vector<std::string>{
            "A001/broken.mov: Cannot open the media file broken.mov: Invalid data found when processing "
            "input",
            "Z001/zbroken.mov: Cannot open the media file zbroken.mov: Invalid data found when processing "
            "input"}));
    EXPECT_TRUE(anyNote(base.clips.at("A001C001.mov"), "sidecar")); // the slate was read
    for (const auto& [name, lines] : base.clips) {
        EXPECT_FALSE(anyNote(lines, "timed out")) << name;
        EXPECT_FALSE(anyNote(lines, " took ")) << name;
    }
    const ScanOutcome slow = scanWith(card, slowed, slowed, dir / "cache1", realTimeouts);
    EXPECT_EQ(slow.clips, base.clips);
    EXPECT_EQ(slow.issues, base.issues);

    // The kits keep their own (longer) time-outs and run the real tools here.
    const ScanOutcome first = scanWith(card, pastTimeOut, real, dir / "cache2", shortTimeouts);
    const ScanOutcome second = scanWith(card, pastTimeOut, real, dir / "cache3", shortTimeouts);
    EXPECT_EQ(second.clips, first.clips);
    EXPECT_EQ(first.issues, base.issues);
    EXPECT_EQ(second.issues, base.issues);
    for (const auto& [name, lines] : first.clips) {
        if (name.find("broken") != std::string::npos)
            continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(anyNote(lines, "MediaInfo failed: mediainfo: Tool timed out after 0 seconds"));
        // Whatever differs from the scan without time-outs is explained by a time-out note.
        if (lines != base.clips.at(name)) {
            EXPECT_TRUE(anyNote(lines, "timed out"));
        }
    }
    EXPECT_TRUE(
        anyNote(first.clips.at("B001C001.mxf"), "ffprobe failed: ffprobe: Tool timed out after 0 seconds"));
}
