// Main-thread time per applied enrichment result and per applied still result of the scan session
// store, at 1,000 and 10,000 clips, with instant fake services: the jobs run outside the clock, only
// the event loop that applies their answers is timed. The 1,000-clip figure is the peer: the cost
// of one result should not grow with the clip count. Fails when a clip is lost, duplicated or left
// without its result.
// Usage: bench_scan_results [small count] [large count]
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Support/SettingsBackend.h"

#include "support/BenchReport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <unordered_set>

namespace fs = std::filesystem;
using kbbench::Clock;

namespace {

class InstantExtractor : public kb::MetadataExtracting {
public:
    kb::MetadataExtractionResult metadata(const fs::path& file, const fs::path&,
                                          std::stop_token) const override {
        kb::ClipMetadata clip;
        clip.fileName = file.filename().string();
        clip.path = file.string();
        clip.status = kb::ClipStatus::readable;
        clip.width = 1920;
        clip.height = 1080;
        return clip;
    }
};

struct Figures {
    double perEnrichment = 0;
    double perStill = 0;
    bool correct = false;
};

Figures measure(const fs::path& root, int count) {
    const fs::path card = root / ("card-" + std::to_string(count));
    fs::create_directories(card);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(card / ("C" + std::to_string(100000 + i) + ".mov"));
        std::FILE* f = std::fopen(files.back().c_str(), "w");
        std::fclose(f);
    }

    std::deque<std::function<void()>> jobs;
    kb::ScanStoreEnvironment env;
    env.scanInventory = [&](const fs::path&, std::stop_token) {
        kb::FileScanner::ScanInventory inventory;
        inventory.videoFiles = files;
        return inventory;
    };
    auto extractor = std::make_shared<const InstantExtractor>();
    env.makeExtractor = [&](const std::vector<fs::path>&, kb::ScanDepth) { return extractor; };
    // One still per clip, named but not written: the answer's cost on the main thread is measured,
    // not the disk.
    env.generateStills = [](const fs::path& clip, const fs::path& into, std::int64_t, double,
                            std::stop_token) {
        return std::vector<fs::path>{into / (clip.stem().string() + "-1.jpg")};
    };
    env.processorCount = [] { return 12; };
    env.runInBackground = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
    env.stillPollMilliseconds = 1000;

    kb::SettingsStoreEnvironment settingsEnvironment;
    settingsEnvironment.defaults = std::make_shared<kb::MemorySettingsBackend>();
    settingsEnvironment.pruneCaches = [](std::int64_t) {};
    kb::SettingsStore settings(std::move(settingsEnvironment));
    settings.setScanDepth(kb::ScanDepth::balanced);
    kb::ScanStore store(env);

    auto runJobs = [&] {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    };
    double enrichment = 0;
    double stills = 0;
    store.useSourceFolder(card, settings);
    runJobs();
    QCoreApplication::processEvents(); // the walk's answers: the placeholders appear
    while (store.isScanning()) {
        runJobs();
        const auto start = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        (store.isScanning() ? enrichment : stills) += kbbench::secondsSince(start);
    }
    while (store.isGeneratingPreviews()) {
        runJobs();
        const auto start = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        stills += kbbench::secondsSince(start);
    }

    Figures figures;
    figures.perEnrichment = enrichment / count;
    figures.perStill = stills / count;
    std::unordered_set<kb::Uuid> ids;
    bool everyClip = store.clips().size() == std::size_t(count);
    for (const auto& clip : store.clips())
        everyClip = everyClip && ids.insert(clip.id).second && clip.status == kb::ClipStatus::readable &&
                    clip.thumbnailPaths.size() == 1;
    figures.correct = everyClip && store.scanEnrichedFiles() == count && store.scanPreviewedFiles() == count;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int small = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int large = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    std::string pattern = (fs::temp_directory_path() / "kb-bench-scan-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path root = pattern;
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);

    const Figures atSmall = measure(root, small);
    const Figures atLarge = measure(root, large);
    fs::remove_all(root);
    const std::string ours = "at " + std::to_string(large) + " clips";
    const std::string peer = "at " + std::to_string(small) + " clips";
    kbbench::reportTime("main-thread time per applied enrichment result", ours, atLarge.perEnrichment, peer,
                        atSmall.perEnrichment, "us");
    kbbench::reportTime("main-thread time per applied still result", ours, atLarge.perStill, peer,
                        atSmall.perStill, "us");
    if (!atSmall.correct || !atLarge.correct) {
        std::fprintf(stderr, "a clip was lost, duplicated or left without its result\n");
        return 1;
    }
    return 0;
}
