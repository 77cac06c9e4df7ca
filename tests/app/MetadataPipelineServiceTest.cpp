// The enrichment order on real and fake tools: decisions per depth, sidecars, the cache, the embedded
// pass's time-out registry, the combined ExifTool JSON, the one deep re-run and the slow-step time.
#include "Services/Pipeline/MetadataPipelineService.h"

#include "Fixtures.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "GenericRawKit/WaitTime.h"
#include "Services/Pipeline/ToolStepTimer.h"
#include "Services/Sidecars/DefaultSidecarMetadataProvider.h"
#include "Services/Tools/ExifToolSession.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

using namespace kb;
namespace fs = std::filesystem;
using MPS = MetadataPipelineService;

namespace {

class ThrowingSidecars : public SidecarMetadataProvider {
public:
    std::vector<fs::path> discoverSidecars(const fs::path& clip) const override {
        return {clip.parent_path() / "broken.xml"};
    }
    SidecarMetadata parseSidecar(const fs::path&) const override { throw std::runtime_error("unreadable"); }
};

struct Harness {
    kbtest::TempDir dir;
    MetadataToolResultCache cache{dir / "cache"};

    // Real tools from the system folders; fakes put in the resources' Tools folder win over them.
    MPS::Services services(std::shared_ptr<const SidecarMetadataProvider> sidecars = {}) {
        MPS::Services s;
        s.locator = ExternalToolLocator(RawCLIProvider(dir / "resources", std::string()));
        s.rawProviders =
            RawMetadataProviderRegistry(RawMetadataProviderList{}, RawMetadataProviderSettings{});
        s.sidecarProvider = sidecars ? sidecars : std::make_shared<DefaultSidecarMetadataProvider>();
        s.toolResultCache = &cache;
        return s;
    }
    MPS pipeline(ScanDepth depth, std::shared_ptr<const SidecarMetadataProvider> sidecars = {}) {
        return MPS(services(std::move(sidecars)), depth);
    }
    void fakeTool(const std::string& name, const std::string& body) {
        kbtest::writeScript(dir / "resources" / "Tools" / name, body);
    }
};

// An ffprobe that reports complete technical metadata, so that no deep re-run follows.
const std::string kCompleteFFprobe =
    "echo '{\"streams\":[{\"codec_type\":\"video\",\"codec_name\":\"h264\",\"width\":64,"
    "\"height\":36,\"avg_frame_rate\":\"25/1\",\"r_frame_rate\":\"25/1\"}],"
    "\"format\":{\"duration\":\"1.0\"}}'\n";

ClipMetadata baseClip(const fs::path& file) {
    ClipMetadata clip;
    clip.fileName = file.filename().string();
    clip.path = file.string();
    clip.metadataSources = {MetadataSource::avFoundation};
    return clip;
}

bool hasWarning(const ClipMetadata& clip, const std::string& start) {
    return std::any_of(clip.warnings.begin(), clip.warnings.end(),
                       [&](const std::string& w) { return w.rfind(start, 0) == 0; });
}

} // namespace

TEST(MetadataPipelineService, DecisionsPerDepth) {
    Harness h;
    ClipMetadata complete = baseClip("/m/A.mov");
    complete.durationSeconds = 1;
    complete.width = 1920;
    complete.height = 1080;
    complete.frameRate = 25;
    complete.codec = "avc1";
    struct Case {
        ScanDepth depth;
        const char* file;
        bool ffprobe, exiftool;
    };
    const std::vector<Case> cases{
        {ScanDepth::fast, "/m/A.mov", false, false},    {ScanDepth::fast, "/m/A.braw", true, true},
        {ScanDepth::balanced, "/m/A.mov", false, true}, {ScanDepth::balanced, "/m/A.mts", true, false},
        {ScanDepth::deep, "/m/A.mov", true, true},      {ScanDepth::deep, "/m/A.mts", true, false},
        {ScanDepth::deep, "/m/A.txt", false, false},
    };
    for (const auto& c : cases) {
        const MPS p = h.pipeline(c.depth);
        EXPECT_EQ(p.shouldRunFFprobe(complete, c.file), c.ffprobe) << c.file << int(c.depth);
        EXPECT_EQ(p.shouldRunExifTool(complete, c.file), c.exiftool) << c.file << int(c.depth);
    }
    ClipMetadata incomplete = complete;
    incomplete.codec.reset();
    EXPECT_TRUE(h.pipeline(ScanDepth::fast).shouldRunFFprobe(incomplete, "/m/A.mov"));

    ClipMetadata sony = baseClip("/m/C0001.MP4");
    sony.colorInfo.signalType = VideoSignalType::rec709;
    EXPECT_TRUE(
        h.pipeline(ScanDepth::fast).shouldRunEmbeddedExifTool(NormalizedMetadata{{"make", "SONY"}}, sony));
    EXPECT_FALSE(
        h.pipeline(ScanDepth::fast).shouldRunEmbeddedExifTool(NormalizedMetadata{{"make", "Canon"}}, sony));
    EXPECT_EQ(
        MPS::embeddedTimeoutKey(NormalizedMetadata{{"make", "SONY"}, {"model", "ILME-FX3"}}, "/m/A.MP4"),
        "sony|ilme-fx3|mp4");
    EXPECT_EQ(MPS::embeddedTimeoutKey({}, "/m/A"), "unknown|unknown|");
}

TEST(MetadataPipelineService, JsonTextsAndRetryReasons) {
    const auto n =
        MPS::normalizedExifToolMetadata(R"([{"QuickTime:Make":"Sony","Tags":[1,"a"],"Sub":{"ISO":800}}])");
    EXPECT_EQ(n.value("quicktimemake"), "Sony");
    EXPECT_EQ(n.value("tags"), "1, a");
    EXPECT_EQ(n.value("subiso"), "800");
    EXPECT_THROW(MPS::normalizedExifToolMetadata("[{"), std::exception);
    // ExifTool prints a Make of "1e400" as a bare number: it keeps its text, the rest is read.
    const auto huge =
        MPS::normalizedExifToolMetadata(R"([{"QuickTime:Make":1e400,"QuickTime:Model":"FX6"}])");
    EXPECT_EQ(huge.value("quicktimemake"), "1e400");
    EXPECT_EQ(huge.value("quicktimemodel"), "FX6");
    EXPECT_EQ(MPS::mergedNormalizedExifToolMetadata({R"({"A":"1","B":"2"})", R"({"A":"","B":"3"})"}).fields(),
              (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "3"}}));

    const std::string combined = MPS::combinedRawJSON({"[{\"a\":\"x\\\\y\n\"}]", "[\r]"});
    EXPECT_EQ(combined, R"({"quickAndEmbeddedExifToolJSON":["[{\"a\":\"x\\\\y\n\"}]","[\r]"]})");
    EXPECT_EQ(nlohmann::json::parse(combined)["quickAndEmbeddedExifToolJSON"][1], "[\r]");

    ClipMetadata braw = baseClip("/m/A.braw");
    braw.warnings = {"ExifTool failed: Tool timed out after 8 seconds"};
    EXPECT_EQ(MPS::deepRetryReasons(braw, "/m/A.braw"),
              (std::vector<std::string>{"core technical metadata missing", "RAW format unresolved",
                                        "color metadata unresolved", "prior tool timeout"}));
    ClipMetadata sound = baseClip("/m/A.wav");
    sound.durationSeconds = 1;
    sound.codec = "BWF/WAV";
    sound.audioTracks = {AudioTrackMetadata{}};
    sound.warnings = {"timed out"};
    EXPECT_TRUE(MPS::deepRetryReasons(sound, "/m/A.wav").empty());
}

TEST(MetadataPipelineService, RealToolsEnrichAMovieAndTheCacheAnswersTheRescan) {
    for (const char* tool : {"ffmpeg", "ffprobe", "mediainfo", "exiftool"})
        if (!kbtest::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    Harness h;
    const auto mov = kbtest::makeClip(h.dir / "card" / "A001C003.mov", {"-c:v", "libx264", "-c:a", "aac"},
                                      1.0, "64x36", 25);
    kbtest::writeFile(h.dir / "card" / "A001C003.txt",
                      "slate.txt\nCamera Model: MAVO Edge\nClip Name: A001C003\nISO: 800\n");
    // Wrappers log each run of the real programs, so a rescan shows which answers came from the cache.
    for (const char* tool : {"ffprobe", "mediainfo"})
        h.fakeTool(tool,
                   "echo run >> '" + (h.dir / tool).string() + ".log'\nexec /usr/bin/" + tool + " \"$@\"\n");
    const MPS p = h.pipeline(ScanDepth::balanced);
    const ClipMetadata clip = p.enrich(baseClip(mov), mov);
    EXPECT_EQ(clip.sidecars, std::vector<std::string>{(h.dir / "card" / "A001C003.txt").string()});
    EXPECT_EQ(clip.camera.manufacturer, "Kinefinity");
    EXPECT_EQ(clip.recording.iso, "800");
    EXPECT_EQ(clip.width, 64);
    EXPECT_TRUE(clip.rawMetadata.ffprobeJSON);
    EXPECT_TRUE(clip.rawMetadata.mediaInfoJSON);
    EXPECT_TRUE(clip.rawMetadata.exifToolJSON);
    EXPECT_TRUE(clip.rawMetadata.sidecars.contains((h.dir / "card" / "A001C003.txt").string()));
    for (const auto source : {MetadataSource::avFoundation, MetadataSource::sidecar, MetadataSource::ffprobe,
                              MetadataSource::mediaInfo, MetadataSource::exifTool})
        EXPECT_NE(std::find(clip.metadataSources.begin(), clip.metadataSources.end(), source),
                  clip.metadataSources.end())
            << rawValue(source);

    // A second scan of the unchanged file is served from the cache: neither program runs again.
    const ClipMetadata again = h.pipeline(ScanDepth::balanced).enrich(baseClip(mov), mov);
    EXPECT_EQ(again.rawMetadata.ffprobeJSON, clip.rawMetadata.ffprobeJSON);
    EXPECT_EQ(again.rawMetadata.exifToolJSON, clip.rawMetadata.exifToolJSON);
    for (const char* tool : {"ffprobe", "mediainfo"})
        EXPECT_EQ(kbtest::readFile(h.dir / (std::string(tool) + ".log")), "run\n") << tool;
}

TEST(MetadataPipelineService, FailuresBecomeWarningsAndAnEmbeddedTimeOutIsRemembered) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    Harness h;
    h.fakeTool("mediainfo", "echo 'not json'\n");
    // Quick pass answers at once; the embedded pass (-ee) hangs past its time-out.
    h.fakeTool("exiftool", "for a in \"$@\"; do [ \"$a\" = -ee ] && exec sleep 30; done\n"
                           "echo '[{\"Make\":\"SONY\",\"Model\":\"ILME-FX3\"}]'\n");
    const auto clipFile = kbtest::makeClip(h.dir / "C0001.MP4", {"-c:v", "libx264"}, 0.5, "64x36");
    const auto second = h.dir / "C0002.MP4";
    fs::copy_file(clipFile, second);

    MPS::Services services = h.services(std::make_shared<ThrowingSidecars>());
    services.oneShotExifTool = true; // the fake knows no stay-open mode
    const MPS balanced(services, ScanDepth::balanced);

    const ClipMetadata first = balanced.enrich(baseClip(clipFile), clipFile);
    EXPECT_TRUE(hasWarning(first, "Sidecar broken.xml could not be parsed: unreadable"));
    EXPECT_EQ(first.sidecars, std::vector<std::string>{(h.dir / "broken.xml").string()});
    EXPECT_TRUE(hasWarning(first, "MediaInfo JSON could not be parsed."));
    EXPECT_TRUE(hasWarning(
        first, "ExifTool embedded scan timed out after 8 seconds; quick ExifTool metadata was kept."))
        << ::testing::PrintToString(first.warnings);
    EXPECT_FALSE(hasWarning(first, "Deep metadata retry triggered"));

    const ClipMetadata next = balanced.enrich(baseClip(second), second);
    EXPECT_TRUE(hasWarning(next, "ExifTool embedded scan skipped after a prior timeout"));
}

// One file's embedded pass times out: later files of that camera and type skip theirs for the rest of
// the scan, but an answer already in the cache is still used, and the next scan tries again.
TEST(MetadataPipelineService, AnEmbeddedTimeOutSkipsOnlyUncachedAnswersAndOnlyForItsScan) {
    Harness h;
    h.fakeTool("ffprobe", kCompleteFFprobe);
    h.fakeTool("mediainfo", "echo '{}'\n");
    // The embedded pass (-ee) of B hangs past its time-out; every other pass answers at once.
    h.fakeTool("exiftool", "for a; do [ \"$a\" = -ee ] && ee=1; last=$a; done\n"
                           "case \"$ee$last\" in 1*B.MP4) exec sleep 30;; esac\n"
                           "echo '[{\"Make\":\"SONY\",\"Model\":\"ILME-FX3\"}]'\n");
    std::map<std::string, fs::path> files;
    for (const char* name : {"A.MP4", "B.MP4", "C.MP4"})
        files[name] = kbtest::writeFile(h.dir / "card" / name, name);
    MPS::Services services = h.services();
    services.oneShotExifTool = true; // the fake knows no stay-open mode
    services.timeouts = [](ScanDepth depth) {
        auto t = MPS::Timeouts::forDepth(depth);
        t.embedded = 0.5;
        return t;
    };
    const std::string skipped = "ExifTool embedded scan skipped after a prior timeout";
    const std::string timedOut = "ExifTool embedded scan timed out after 0 seconds";
    const auto passes = [](const ClipMetadata& clip) {
        const auto json =
            nlohmann::json::parse(clip.rawMetadata.exifToolJSON.value_or("null"), nullptr, false);
        return json.is_object() ? json["quickAndEmbeddedExifToolJSON"].size() : std::size_t(1);
    };

    const MPS scan(services, ScanDepth::balanced);
    const ClipMetadata a = scan.enrich(baseClip(files["A.MP4"]), files["A.MP4"]);
    EXPECT_EQ(passes(a), 2u);
    EXPECT_TRUE(hasWarning(scan.enrich(baseClip(files["B.MP4"]), files["B.MP4"]), timedOut));
    const ClipMetadata c = scan.enrich(baseClip(files["C.MP4"]), files["C.MP4"]);
    EXPECT_TRUE(hasWarning(c, skipped));
    EXPECT_EQ(passes(c), 1u);
    const ClipMetadata aAgain = scan.enrich(baseClip(files["A.MP4"]), files["A.MP4"]);
    EXPECT_EQ(aAgain.warnings, a.warnings);
    EXPECT_EQ(aAgain.rawMetadata.exifToolJSON, a.rawMetadata.exifToolJSON);

    // The next scan has its own record: C's embedded pass runs again.
    services.embeddedTimeouts = std::make_shared<ExifToolEmbeddedTimeoutRegistry>();
    const ClipMetadata cNext =
        MPS(services, ScanDepth::balanced).enrich(baseClip(files["C.MP4"]), files["C.MP4"]);
    EXPECT_FALSE(hasWarning(cNext, skipped)) << ::testing::PrintToString(cNext.warnings);
    EXPECT_EQ(passes(cNext), 2u);
}

// A slow-step note charges a step only with its own time: waits for a turn at a shared tool and for a
// processor, recorded on the step's thread, are taken off.
TEST(MetadataPipelineService, StepTimeLeavesOutWaitsOnOthers) {
    auto now = std::chrono::steady_clock::time_point{};
    const ToolStepTimer::Clock clock = [&] { return now; };
    const ToolStepTimer step(clock);
    now += std::chrono::seconds(3);
    EXPECT_NEAR(step.seconds(), 3.0, 0.1);
    WaitTime::add(std::chrono::milliseconds(2500));
    EXPECT_NEAR(step.seconds(), 0.5, 0.1);
    WaitTime::add(std::chrono::seconds(5));
    EXPECT_EQ(step.seconds(), 0.0);
}

// A processor wait that cannot be read at either end of a step is not known: the step keeps its whole
// span, neither the wait before it added (a failed end read) nor all of the thread's past waits taken
// off (a failed start read).
TEST(MetadataPipelineService, StepTimeWithAnUnreadableProcessorWait) {
    using std::chrono::seconds;
    using Reading = std::optional<std::chrono::nanoseconds>;
    struct Case {
        const char* name;
        Reading start, end;
        double expected;
    };
    const Case cases[] = {
        {"both read", seconds(1), seconds(2), 2.0},
        {"end unreadable", seconds(5), std::nullopt, 3.0},
        {"start unreadable", std::nullopt, seconds(5), 3.0},
        {"counter went back", seconds(5), seconds(4), 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto now = std::chrono::steady_clock::time_point{};
        const ToolStepTimer::Clock clock = [&] { return now; };
        int reads = 0;
        const ToolStepTimer step(clock, [&] { return reads++ == 0 ? c.start : c.end; });
        now += seconds(3);
        EXPECT_NEAR(step.seconds(), c.expected, 0.1);
    }
}

// Below its threshold a step needs no processor wait: taking one off only shortens it further.
TEST(MetadataPipelineService, StepBelowItsThresholdSkipsTheEndRead) {
    auto now = std::chrono::steady_clock::time_point{};
    const ToolStepTimer::Clock clock = [&] { return now; };
    int reads = 0;
    const ToolStepTimer step(clock, [&] {
        ++reads;
        return std::optional(std::chrono::nanoseconds(reads == 1 ? 0 : 500'000'000));
    });
    now += std::chrono::seconds(2);
    EXPECT_EQ(step.secondsIfAtLeast(2.5), std::nullopt);
    EXPECT_EQ(reads, 1);
    now += std::chrono::seconds(1);
    EXPECT_EQ(step.secondsIfAtLeast(2.5), 2.5);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(step.secondsIfAtLeast(2.6), std::nullopt);
}

// Other clips' tools hold every metadata-tool permit for three seconds: this file's ffprobe waits its
// turn, then answers at once, and no note charges the wait to the file.
TEST(MetadataPipelineService, ASlowStepNoteLeavesOutTheWaitForATurn) {
    Harness h;
    h.fakeTool("ffprobe", kCompleteFFprobe);
    h.fakeTool("mediainfo", "echo '{}'\n");
    const fs::path file = kbtest::writeFile(h.dir / "card" / "A.mxf", "mxf");
    auto& metadata = RawProcessRunner::limiter(RawProcessLimiterClass::metadata);
    for (int i = 0; i < metadata.maxConcurrentProcesses(); ++i)
        metadata.acquire();
    std::thread others([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        for (int i = 0; i < metadata.maxConcurrentProcesses(); ++i)
            metadata.release();
    });
    const auto start = std::chrono::steady_clock::now();
    const ClipMetadata clip = h.pipeline(ScanDepth::balanced).enrich(baseClip(file), file);
    others.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)); // it did wait
    EXPECT_EQ(clip.width, 64);
    for (const auto& warning : clip.warnings)
        EXPECT_EQ(warning.find(" took "), std::string::npos) << warning;
}
