// Test harness of the scan session store: a worker pool that runs jobs only when the test says
// so (in any order), a scripted extractor, a still generator writing tiny files, and settings kept
// in memory.
#pragma once

#include "GenericRawKit/RawProcessError.h"
#include "ScopedEnvironment.h"
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Support/SettingsBackend.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kb {

// Puts the store's counters and flags where a test of derived values needs them.
struct ScanStoreTestAccess {
    static void setCounters(ScanStore& store, std::int64_t total, std::int64_t completed,
                            std::int64_t previewed, std::int64_t skipped, bool scanning, bool generating) {
        store.scanTotalFiles_ = total;
        store.scanCompletedFiles_ = completed;
        store.scanPreviewedFiles_ = previewed;
        store.scanSkippedFiles_ = skipped;
        store.isScanning_ = scanning;
        store.isGeneratingPreviews_ = generating;
    }
};

} // namespace kb

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace kbtest {

// Jobs wait in start order until the test runs them; their answers reach the store through the
// event loop, which settle() turns.
class ManualPool {
public:
    kb::ScanStoreEnvironment::BackgroundRunner runner() {
        return [this](std::function<void()> job) { jobs_.push_back(std::move(job)); };
    }
    std::size_t pending() const { return jobs_.size(); }
    // Runs the job at `position` among the waiting ones, then lets its answer arrive.
    void run(std::size_t position = 0) {
        auto job = std::move(jobs_.at(position));
        jobs_.erase(jobs_.begin() + std::ptrdiff_t(position));
        job();
        settle();
    }
    void runAll() {
        while (!jobs_.empty())
            run();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

private:
    std::deque<std::function<void()>> jobs_;
};

// Answers by file name: a scripted issue, or a readable clip named after the file.
class ScriptedExtractor : public kb::MetadataExtracting {
public:
    std::map<std::string, std::string> failures;   // file name -> message
    std::map<std::string, kb::ClipMetadata> clips; // file name -> record
    std::set<std::string> throwing;                // file names whose answer throws
    mutable std::vector<std::string> asked;

    kb::MetadataExtractionResult metadata(const std::filesystem::path& file, const std::filesystem::path&,
                                          std::stop_token) const override {
        const std::string name = file.filename().string();
        asked.push_back(name);
        if (throwing.contains(name))
            throw std::runtime_error("broken record");
        if (const auto failure = failures.find(name); failure != failures.end())
            return kb::ScanErrorItem{kb::Uuid::random(), file.string(), failure->second};
        kb::ClipMetadata clip;
        if (const auto scripted = clips.find(name); scripted != clips.end())
            clip = scripted->second;
        clip.id = kb::Uuid::random();
        clip.fileName = name;
        clip.path = file.string();
        clip.status = kb::ClipStatus::readable;
        return clip;
    }
};

// Writes `stills` tiny JPEG-named files per request, or fails as scripted.
struct FakeStills {
    int stills = 2;
    std::map<std::string, std::string> failures; // clip file name -> message
    std::vector<std::string> requested;
    std::vector<std::int64_t> counts;

    kb::ScanStoreEnvironment::StillGenerator generator() {
        return [this](const std::filesystem::path& clip, const std::filesystem::path& into,
                      std::int64_t count, double, std::stop_token stop) {
            if (stop.stop_requested())
                throw kb::OperationCancelledError();
            requested.push_back(clip.filename().string());
            counts.push_back(count);
            std::filesystem::create_directories(into);
            if (const auto failure = failures.find(clip.filename().string()); failure != failures.end()) {
                writeFile(into / "still-1.jpg", "half a je"); // a render that broke off
                throw std::runtime_error(failure->second);
            }
            std::vector<std::filesystem::path> written;
            for (int i = 1; i <= stills; ++i)
                written.push_back(writeFile(into / ("still-" + std::to_string(i) + ".jpg"), "jpeg"));
            return written;
        };
    }
};

// A store over fakes, with its own cache folder and a settings store in memory.
struct ScanStoreFixture {
    TempDir dir;
    const EnvironmentVariable cacheHome{"XDG_CACHE_HOME", (dir / "cache").string()};
    ManualPool pool;
    std::shared_ptr<ScriptedExtractor> extractor = std::make_shared<ScriptedExtractor>();
    FakeStills stills;
    int processors = 8;
    std::unique_ptr<kb::SettingsStore> settings;
    std::unique_ptr<kb::ScanStore> store;

    ScanStoreFixture() {
        kb::SettingsStoreEnvironment settingsEnvironment;
        settingsEnvironment.defaults = std::make_shared<kb::MemorySettingsBackend>();
        settingsEnvironment.pruneCaches = [](std::int64_t) {};
        settings = std::make_unique<kb::SettingsStore>(std::move(settingsEnvironment));
        store = std::make_unique<kb::ScanStore>(environment());
    }

    kb::ScanStoreEnvironment environment() {
        kb::ScanStoreEnvironment env;
        env.makeExtractor = [this](const std::vector<std::filesystem::path>&, kb::ScanDepth) {
            return std::shared_ptr<const kb::MetadataExtracting>(extractor);
        };
        env.generateStills = stills.generator();
        env.processorCount = [this] { return processors; };
        env.runInBackground = pool.runner();
        env.stillPollMilliseconds = 5;
        return env;
    }

    // A card folder with the named (tiny) clip files.
    std::filesystem::path card(const std::vector<std::string>& names) {
        const auto folder = dir / "card";
        std::filesystem::create_directories(folder);
        for (const auto& name : names)
            writeFile(folder / name, "clip");
        return folder;
    }

    // Chooses the folder and runs the walk: the placeholders are published, no file enriched yet.
    void scanUntilPublished(const std::filesystem::path& folder) {
        store->useSourceFolder(folder, *settings);
        pool.run();
    }

    // Scans the folder to its end; the still jobs that the background queue started still wait.
    void scanToCompletion(const std::filesystem::path& folder) {
        scanUntilPublished(folder);
        while (store->isScanning() && pool.pending() > 0)
            pool.run();
    }

    const kb::ClipMetadata& clipNamed(const std::string& name) const {
        for (const auto& clip : store->clips())
            if (clip.fileName == name)
                return clip;
        throw std::out_of_range(name);
    }
};

} // namespace kbtest
