// Main-thread time per clip of a simulated scan with the sidebar, the issue list, the clip inspector
// and the scan's status line shown (offscreen), at 1,000 and 10,000 clips. The scan runs through the real
// session store with instant fake services; only the event loop that applies the answers and redraws the
// views is timed. Every fifth clip brings a note, so the issue list grows with the scan. The
// 1,000-clip figure is the peer: with coalesced redraws the cost per clip must not grow with the
// clip count. Fails when the views do not show the finished session.
// Usage: bench_sidebar_issues [small count] [large count]
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Support/SettingsBackend.h"
#include "Views/ClipInspectorView.h"
#include "Views/IssueListModel.h"
#include "Views/IssueListView.h"
#include "Views/ScanStatusView.h"
#include "Views/SidebarNavigationRow.h"
#include "Views/SidebarView.h"
#include "Views/WindowState.h"

#include "support/BenchReport.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;
using kbbench::Clock;

namespace {

// Answers from the path alone and never opens the file, so a job costs almost nothing. Clips come
// back readable, with fixed dimensions, duration and size.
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
        clip.durationSeconds = 12.5;
        clip.fileSizeBytes = 1'000'000;
        // Relies on the names measure() gives: the stem C100005 loses its first letter, 100005 is
        // divisible by 5, and the clip gets a note. A stem without digits there would make stoi
        // throw.
        if (std::stoi(file.stem().string().substr(1)) % 5 == 0)
            clip.warnings = {"Timecode read from the file name"};
        return clip;
    }
};

struct Figures {
    double perClip = 0;
    bool correct = false;
};

// Builds a card of count files, a store with fake services and a window of views, then alternates
// untimed jobs with timed event loop passes until scan and previews are done. The count must be at
// least 1, since the total is divided by it.
Figures measure(const fs::path& root, int count) {
    const fs::path card = root / ("card-" + std::to_string(count));
    fs::create_directories(card);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        // Starting at 100000 keeps the digits equal in number, so name order matches creation
        // order up to 900,000 clips.
        files.push_back(card / ("C" + std::to_string(100000 + i) + ".mov"));
        std::FILE* f = std::fopen(files.back().c_str(), "w");
        std::fclose(f);
    }

    // The fakes below capture this queue, the file list and the extractor by reference, so these
    // must be declared before the store and outlive it.
    std::deque<std::function<void()>> jobs;
    kb::ScanStoreEnvironment env;
    env.scanInventory = [&](const fs::path&, std::stop_token) {
        kb::FileScanner::ScanInventory inventory;
        inventory.videoFiles = files;
        return inventory;
    };
    auto extractor = std::make_shared<const InstantExtractor>();
    env.makeExtractor = [&](const std::vector<fs::path>&, kb::ScanDepth) { return extractor; };
    // Returns one path per clip whatever number is asked for, and writes no image there.
    env.generateStills = [](const fs::path& clip, const fs::path& into, std::int64_t, double,
                            std::stop_token) {
        return std::vector<fs::path>{into / (clip.stem().string() + "-1.jpg")};
    };
    // A fixed count keeps limits derived from it the same on every machine.
    env.processorCount = [] { return 12; };
    // Jobs are queued instead of started on a thread, so runJobs decides when they run, outside
    // the clock.
    env.runInBackground = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
    env.stillPollMilliseconds = 1000;

    kb::SettingsStoreEnvironment settingsEnvironment;
    settingsEnvironment.defaults = std::make_shared<kb::MemorySettingsBackend>();
    settingsEnvironment.pruneCaches = [](std::int64_t) {};
    kb::SettingsStore settings(std::move(settingsEnvironment));
    kb::ScanStore store(env);

    // Two states let one sidebar stay on its default section while the other has the issues
    // section selected; the final check reads a row from each.
    kb::WindowState sidebarState, issuesState;
    issuesState.setSelectedSection(kb::AppSection::issues);
    // Declared after the store and settings, so the window and the views it owns are destroyed
    // before the objects they refer to.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* scanSidebar = new kb::SidebarView(store, sidebarState);
    auto* issueSidebar = new kb::SidebarView(store, issuesState);
    auto* issues = new kb::IssueListView(store);
    auto* inspector = new kb::ClipInspectorView(store, settings);
    // Told of the scan's progress after every file.
    auto* status = new kb::ScanStatusView(store, settings, nullptr);
    for (QWidget* view :
         {static_cast<QWidget*>(scanSidebar), static_cast<QWidget*>(issueSidebar),
          static_cast<QWidget*>(issues), static_cast<QWidget*>(inspector), static_cast<QWidget*>(status)})
        layout->addWidget(view);
    window.resize(1600, 900);
    window.show();

    auto runJobs = [&] {
        // Also drains jobs that a running job adds. Each is moved out and popped before it runs,
        // so the queue may change meanwhile.
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    };
    double seconds = 0;
    auto turn = [&] {
        const auto start = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        seconds += kbbench::secondsSince(start);
    };
    store.useSourceFolder(card, settings);
    runJobs();
    turn(); // the placeholders appear
    // Gives the inspector a clip to show during the scan; the final check needs that selection.
    if (!store.clips().empty())
        store.showDetails(store.clips().front().id);
    // AllEvents does not wait when nothing is pending, so the loop spins through both phases, and
    // empty passes count towards the time too.
    while (store.isScanning() || store.isGeneratingPreviews()) {
        runJobs();
        turn();
    }
    // The last coalesced redraw.
    const auto start = Clock::now();
    // Refreshes directly instead of waiting for a scheduled redraw, so the check below reads
    // current rows; the cost stays in the measured time.
    scanSidebar->refreshNow();
    issueSidebar->refreshNow();
    issues->refreshNow();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    seconds += kbbench::secondsSince(start);

    Figures figures;
    figures.perClip = seconds / count;
    // Rounds up, because the first clip already has a note: 7 clips give notes at indexes 0 and 5,
    // and (7 + 4) / 5 is 2.
    const int notes = (count + 4) / 5;
    // The expected texts use plain digits without grouping, and the issue model holds one row more
    // than there are notes.
    figures.correct = scanSidebar->row(kb::AppSection::scan)->detail() == QString::number(count) + " clips" &&
                      issueSidebar->row(kb::AppSection::issues)->detail() ==
                          "0 errors, " + QString::number(notes) + " notes" &&
                      issues->model()->rowCount() == notes + 1 && store.inspectedClipID().has_value();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable must be set before this constructor, which loads the platform plugin.
    QApplication app(argc, argv);
    // Text that is not a number becomes 0 in atoi and is raised to 1, which keeps the division by
    // the count valid.
    const int small = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int large = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    // mkdtemp replaces the X characters in place, so the path is taken from this string only after
    // the call.
    std::string pattern = (fs::temp_directory_path() / "kb-bench-sidebar-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path root = pattern;
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);

    const Figures atSmall = measure(root, small);
    const Figures atLarge = measure(root, large);
    fs::remove_all(root);
    // The large run stands as ours and the small one as the peer, so a ratio near 1 means the cost
    // per clip did not grow.
    kbbench::reportTime("main-thread time per scanned clip with sidebar, issue list, inspector and status "
                        "line shown",
                        "at " + std::to_string(large) + " clips", atLarge.perClip,
                        "at " + std::to_string(small) + " clips", atSmall.perClip, "us");
    // Checked after printing, so the figures appear even when the exit code reports a failure.
    if (!atSmall.correct || !atLarge.correct) {
        std::fprintf(stderr, "the views do not show the finished session\n");
        return 1;
    }
    return 0;
}
