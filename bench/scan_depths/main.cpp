// A real scan of N ffmpeg-made clips (100 by default) at each scan depth, through the scan session
// store on the worker pool with ffprobe, MediaInfo and ExifTool, until every clip is enriched. The
// peer is what the enrichment limit allows: the limit times the rate of enriching a few other copies
// one after another. Prints files per minute for both and the ratio; fails when a clip is not
// enriched. For reference it also prints the extractor alone on that many plain threads.
// Usage: bench_scan_depths [clip count]
#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Pipeline/MetadataPipelineService.h"
#include "Services/Sidecars/IndexedSidecarMetadataProvider.h"
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Support/SettingsBackend.h"

#include "support/BenchReport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using kbbench::Clock;

namespace {

std::vector<fs::path> copies(const fs::path& source, const fs::path& folder, int count) {
    fs::create_directories(folder);
    std::vector<fs::path> clips;
    for (int i = 0; i < count; ++i) {
        clips.push_back(folder / ("A001C" + std::to_string(1000 + i) + ".mov"));
        fs::copy_file(source, clips.back());
    }
    return clips;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int serialCount = std::max(1, std::min(10, count / 5));
    const auto ffmpeg = kb::RawToolLocator::executable("ffmpeg");
    if (!ffmpeg || !kb::RawToolLocator::executable("ffprobe") ||
        !kb::RawToolLocator::executable("mediainfo") || !kb::RawToolLocator::executable("exiftool")) {
        std::fprintf(stderr, "needs ffmpeg, ffprobe, mediainfo and exiftool\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "kb-bench-depths-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path root = pattern;
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    const fs::path source = root / "source.mov";
    kb::RawProcessRunner::run(*ffmpeg,
                              {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=640x360:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt",
                               "yuv420p", source.string()},
                              std::nullopt, 60);

    kb::SettingsStoreEnvironment settingsEnvironment;
    settingsEnvironment.defaults = std::make_shared<kb::MemorySettingsBackend>();
    settingsEnvironment.pruneCaches = [](std::int64_t) {};
    kb::SettingsStore settings(std::move(settingsEnvironment));
    settings.setStillsPerClip(1);

    bool correct = true;
    for (const kb::ScanDepth depth : kb::allScanDepths) {
        const std::string name(kb::rawValue(depth));
        // The serial rate: the same pipeline the scan builds, one copy after another. Every copy
        // is its own file, so the tool-result cache never answers.
        const auto serial = copies(source, root / name / "serial", serialCount);
        kb::MetadataPipelineService::Services services;
        services.sidecarProvider =
            std::make_shared<kb::IndexedSidecarMetadataProvider>(std::vector<fs::path>{});
        const kb::MetadataPipelineService pipeline(services, depth);
        const kb::AVFoundationMetadataExtractor extractor(
            [&](kb::ClipMetadata clip, const fs::path& file) { return pipeline.enrich(clip, file); });
        auto start = Clock::now();
        for (const auto& clip : serial)
            correct =
                correct && std::holds_alternative<kb::ClipMetadata>(extractor.metadata(clip, serial[0]));
        const double perFile = kbbench::secondsSince(start) / serialCount;

        // The same extractor on `limit` plain threads over other copies: what the tools allow at this
        // concurrency, without the store.
        const auto threaded = copies(source, root / name / "threads", count);
        const auto limitForThreads =
            kb::ScanStore::metadataEnrichmentLimit(depth, count, kb::ScanStore().processorCount());
        start = Clock::now();
        {
            std::atomic<std::size_t> next{0};
            std::vector<std::thread> workers;
            for (std::int64_t t = 0; t < limitForThreads; ++t)
                workers.emplace_back([&] {
                    for (std::size_t i; (i = next++) < threaded.size();)
                        extractor.metadata(threaded[i], threaded[0].parent_path());
                });
            for (auto& worker : workers)
                worker.join();
        }
        const double onThreads = kbbench::secondsSince(start);

        const fs::path card = root / name / "card";
        copies(source, card, count);
        settings.setScanDepth(depth);
        kb::ScanStore store;
        const auto limit =
            kb::ScanStore::metadataEnrichmentLimit(depth, count, store.environment().processorCount());
        start = Clock::now();
        store.useSourceFolder(card, settings);
        while (store.isScanning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double scan = kbbench::secondsSince(start);
        correct = correct && store.scanEnrichedFiles() == count;
        while (store.isGeneratingPreviews())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        const double ours = 60.0 * count / scan;
        const double peer = 60.0 * double(limit) / perFile;
        std::printf("scan of %d clips at %s (limit %lld): ours %.0f files/min (%.2f s)   limit x serial %.0f "
                    "files/min (%.3f s per file)   %s   [extractor alone on %lld threads: %.0f files/min]\n",
                    count, name.c_str(), static_cast<long long>(limit), ours, scan, peer, perFile,
                    kbbench::ratioText(scan, 60.0 * count / peer).c_str(),
                    static_cast<long long>(limitForThreads), 60.0 * count / onThreads);
    }
    fs::remove_all(root);
    if (!correct) {
        std::fprintf(stderr, "a clip was not enriched\n");
        return 1;
    }
    return 0;
}
