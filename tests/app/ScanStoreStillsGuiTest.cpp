// Stills of the scan session: the background queue and its batches, the stills cache, answers
// dropped by generation tokens, regenerating, cancelling and the still pass before an export.
#include "ScanStoreHarness.h"

#include "Stores/StillsCache.h"

#include <gtest/gtest.h>

namespace {

using namespace kb;
using kbtest::ScanStoreFixture;
namespace fs = std::filesystem;

// Entries of the stills cache whose names start with a dot: unfinished renders.
std::vector<std::string> hiddenCacheEntries(const ScanStoreFixture& f) {
    std::vector<std::string> hidden;
    const fs::path previews = f.dir / "cache" / "Kestrelbay" / "Previews";
    if (fs::exists(previews))
        for (const auto& entry : fs::directory_iterator(previews))
            if (entry.path().filename().string().front() == '.')
                hidden.push_back(entry.path().filename().string());
    return hidden;
}

TEST(ScanStoreStills, QueueRendersInBatchesIntoTheCache) {
    ScanStoreFixture f;
    f.processors = 6; // balanced: two stills tasks at once
    std::vector<QString> texts;
    QObject::connect(f.store.get(), &ScanStore::progressTextChanged,
                     [&] { texts.push_back(f.store->progressText()); });
    f.scanToCompletion(f.card({"A.mov", "B.mov", "C.mov"}));
    EXPECT_TRUE(f.store->isGeneratingPreviews());
    EXPECT_EQ(f.pool.pending(), 2u);
    EXPECT_EQ(f.store->progressText(), "Generating preview: B.mov");

    f.pool.run(1); // B answers first, C starts
    EXPECT_EQ(f.clipNamed("B.mov").thumbnailPaths.size(), 2u);
    EXPECT_EQ(f.pool.pending(), 2u);
    f.pool.runAll();

    EXPECT_FALSE(f.store->isGeneratingPreviews());
    EXPECT_EQ(f.store->scanPreviewedFiles(), 3);
    EXPECT_EQ(f.store->progressText(), "Scan complete: 3 enriched, 3 previewed, 0 failed");
    const ClipMetadata& a = f.clipNamed("A.mov");
    const fs::path key = StillsCache::previewCacheFolder(a.path, ScanStore::thumbnailOptions(*f.settings));
    ASSERT_EQ(a.thumbnailPaths.size(), 2u);
    EXPECT_EQ(fs::path(a.thumbnailPaths[0]), key / "still-1.jpg");
    EXPECT_EQ(a.thumbnailPath, a.thumbnailPaths[0]);
    EXPECT_TRUE(fs::exists(key / "still-2.jpg"));
    EXPECT_TRUE(hiddenCacheEntries(f).empty());
    for (const char* text : {"Generating previews 1 of 3...", "Generating preview: A.mov",
                             "Preview ready: B.mov", "Generating previews 3 of 3..."})
        EXPECT_TRUE(std::find(texts.begin(), texts.end(), QString(text)) != texts.end()) << text;

    // The next scan of the same files finds every still in the cache, in one pass.
    f.store->startScan(*f.settings);
    f.pool.run();
    while (f.store->isScanning())
        f.pool.run();
    EXPECT_EQ(f.pool.pending(), 0u);
    EXPECT_EQ(f.stills.requested.size(), 3u);
    EXPECT_EQ(f.store->scanPreviewedFiles(), 3);
    EXPECT_FALSE(f.store->isGeneratingPreviews());
    EXPECT_EQ(f.store->progressText(), "Scan complete: 3 enriched, 3 previewed, 0 failed");
}

TEST(ScanStoreStills, FailedAndEmptyAnswers) {
    ScanStoreFixture f;
    f.stills.failures["A.mov"] = "decoder gave up";
    f.scanToCompletion(f.card({"A.mov"}));
    f.pool.runAll();
    const ClipMetadata& a = f.clipNamed("A.mov");
    EXPECT_EQ(a.status, ClipStatus::partiallyReadable);
    EXPECT_EQ(a.warnings, std::vector<std::string>{"Thumbnail failed: decoder gave up"});
    EXPECT_FALSE(a.thumbnailPath);
    EXPECT_EQ(f.store->scanPreviewedFiles() + f.store->scanSkippedFiles(), 0);
    // The queue's closing text follows the clip's own one.
    EXPECT_EQ(f.store->progressText(), "Scan complete: 1 enriched, 0 previewed, 0 failed");
    // The broken-off render left nothing behind that a later look-up could take for stills.
    EXPECT_TRUE(hiddenCacheEntries(f).empty());
    EXPECT_FALSE(
        fs::exists(StillsCache::previewCacheFolder(a.path, ScanStore::thumbnailOptions(*f.settings))));

    // The failure is remembered: neither an export's still pass nor a look at the clip tries again,
    // and the warning stays single.
    const Uuid id = a.id;
    const std::size_t tried = f.stills.requested.size();
    std::vector<bool> answers;
    for (int i = 0; i < 2; ++i)
        f.store->generateMissingThumbnailsForExport(*f.settings, {},
                                                    [&](bool finished) { answers.push_back(finished); });
    f.store->ensureThumbnails(id, *f.settings);
    f.pool.settle();
    f.pool.runAll();
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    EXPECT_EQ(f.stills.requested.size(), tried);
    EXPECT_EQ(f.clipNamed("A.mov").warnings.size(), 1u);

    // A second failure keeps the status; an empty answer counts as skipped.
    f.store->setSelectedClipIDs({a.id});
    f.store->regenerateThumbnailsForSelection(*f.settings);
    EXPECT_EQ(f.store->progressText(), "Regenerating preview for 1 clip");
    EXPECT_TRUE(f.clipNamed("A.mov").warnings.empty());
    f.pool.runAll();
    EXPECT_EQ(f.clipNamed("A.mov").status, ClipStatus::partiallyReadable);
    EXPECT_EQ(f.store->progressText(), "Preview failed: A.mov");
    EXPECT_EQ(f.clipNamed("A.mov").warnings, std::vector<std::string>{"Thumbnail failed: decoder gave up"});
    EXPECT_EQ(f.stills.requested.size(), tried + 1);

    f.stills.failures.clear();
    f.stills.stills = 0;
    f.store->regenerateThumbnailsForSelection(*f.settings);
    f.pool.runAll();
    EXPECT_EQ(f.store->scanSkippedFiles(), 1);
    EXPECT_FALSE(f.clipNamed("A.mov").thumbnailPath);
    EXPECT_EQ(f.store->progressText(), "No preview available for A.mov");
}

TEST(ScanStoreStills, StaleAnswersAreDropped) {
    ScanStoreFixture f;
    f.processors = 1;
    f.scanToCompletion(f.card({"A.mov", "B.mov"}));
    ASSERT_EQ(f.pool.pending(), 1u);
    const Uuid a = f.clipNamed("A.mov").id;

    // Regenerating while A's task runs: the old answer never reaches the clip, the new one does.
    f.store->regenerateThumbnails(a, ScanStore::thumbnailOptions(*f.settings));
    EXPECT_EQ(f.pool.pending(), 2u);
    f.stills.stills = 1;
    f.pool.run(1); // the new task answers with one still
    EXPECT_EQ(f.clipNamed("A.mov").thumbnailPaths.size(), 1u);
    f.stills.stills = 2;
    f.pool.run(0); // the old task was stopped before it rendered
    EXPECT_EQ(f.clipNamed("A.mov").thumbnailPaths.size(), 1u);
    EXPECT_EQ(f.store->scanPreviewedFiles(), 1);

    // After a cancel, no answer of a cancelled task changes the clip, the counters or the text.
    f.pool.runAll();
    f.store->setSelectedClipIDs({a, f.clipNamed("B.mov").id});
    f.store->regenerateThumbnailsForSelection(*f.settings);
    EXPECT_EQ(f.store->progressText(), "Regenerating previews for 2 clips");
    f.store->cancelThumbnailGeneration();
    const std::int64_t previewed = f.store->scanPreviewedFiles();
    f.pool.runAll();
    EXPECT_FALSE(f.clipNamed("A.mov").thumbnailPath);
    EXPECT_EQ(f.store->scanPreviewedFiles(), previewed);
    EXPECT_EQ(f.store->progressText(), "Regenerating previews for 2 clips");
    EXPECT_TRUE(hiddenCacheEntries(f).empty());
}

TEST(ScanStoreStills, WhichClipsAreEnsured) {
    ScanStoreFixture f;
    f.extractor->failures["BAD.mov"] = "unreadable";
    f.scanToCompletion(f.card({"A.mov", "BAD.mov", "X.NEV"}));
    f.pool.runAll();
    const ClipMetadata bad = f.clipNamed("BAD.mov");
    const auto options = ScanStore::thumbnailOptions(*f.settings); // three stills per clip
    ASSERT_EQ(options.stillsPerClip, 3);
    EXPECT_EQ(f.stills.requested, (std::vector<std::string>{"A.mov", "X.NEV"}));

    // An unreadable clip is never ensured nor regenerated, and cannot be selected for it.
    f.store->setSelectedClipIDs({bad.id});
    EXPECT_FALSE(f.store->canRegeneratePreviewSelection());
    f.store->regenerateThumbnailsForSelection(*f.settings);
    f.store->ensureThumbnailsForSelection(*f.settings);
    EXPECT_EQ(f.pool.pending(), 0u);
    f.store->setSelectedClipIDs({bad.id, f.clipNamed("A.mov").id});
    EXPECT_TRUE(f.store->canRegeneratePreviewSelection());
    f.store->setSelectedClipIDs({Uuid::random()});
    EXPECT_FALSE(f.store->canRegeneratePreviewSelection());

    // Fewer stills than wanted: kept, except for .nev clips, which are cleared and made again
    // (from the cache first).
    for (const char* name : {"A.mov", "X.NEV"}) {
        const Uuid id = f.clipNamed(name).id;
        f.store->updateClip(id, [](ClipMetadata& c) {
            c.thumbnailPaths.resize(1);
            c.thumbnailPath = c.thumbnailPaths[0];
        });
        f.store->ensureThumbnails(id, options, "Generating preview");
    }
    EXPECT_EQ(f.clipNamed("A.mov").thumbnailPaths.size(), 1u);
    EXPECT_EQ(f.clipNamed("X.NEV").thumbnailPaths.size(), 2u);
    EXPECT_EQ(f.pool.pending(), 0u);

    // Ensuring twice while a task runs starts one task.
    const Uuid a = f.clipNamed("A.mov").id;
    f.store->regenerateThumbnails(a, options);
    f.store->ensureThumbnails(a, *f.settings);
    f.store->ensureThumbnails(a, options, "Generating preview");
    EXPECT_EQ(f.pool.pending(), 1u);
    EXPECT_TRUE(f.store->containsRunningThumbnailTask({bad.id, a}));
    EXPECT_EQ(f.store->runningThumbnailTaskCount({a, a, bad.id}), 2);
}

TEST(ScanStoreStills, StillPassBeforeAnExport) {
    ScanStoreFixture f;
    f.processors = 4; // balanced: one at a time
    f.scanToCompletion(f.card({"A.mov", "B.mov"}));
    f.store->cancelThumbnailGeneration();
    f.pool.runAll();
    ASSERT_FALSE(f.clipNamed("A.mov").thumbnailPath);

    std::vector<bool> answers;
    f.store->generateMissingThumbnailsForExport(*f.settings, {},
                                                [&](bool finished) { answers.push_back(finished); });
    EXPECT_TRUE(answers.empty()); // never answered inline
    f.pool.settle();
    // A's task runs; B is not taken yet and counts as done for the text.
    EXPECT_EQ(f.store->progressText(), "Preparing previews 1 of 2 for export...");
    EXPECT_EQ(f.pool.pending(), 1u);
    f.pool.run();
    EXPECT_EQ(f.pool.pending(), 1u);
    f.pool.run();
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(f.clipNamed("B.mov").thumbnailPaths.size(), 2u);
    EXPECT_EQ(f.store->progressText(), "Preview ready: B.mov");

    // Nothing missing: finishes at once and leaves the text.
    f.store->generateMissingThumbnailsForExport(*f.settings, {},
                                                [&](bool finished) { answers.push_back(finished); });
    f.pool.settle();
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    EXPECT_EQ(f.store->progressText(), "Preview ready: B.mov");

    // Cancelled while it waits: fails, and the task it started still lands.
    const Uuid a = f.clipNamed("A.mov").id;
    f.store->updateClip(a, [](ClipMetadata& c) {
        c.thumbnailPath.reset();
        c.thumbnailPaths.clear();
    });
    fs::remove_all(
        StillsCache::previewCacheFolder(f.clipNamed("A.mov").path, ScanStore::thumbnailOptions(*f.settings)));
    std::stop_source cancel;
    f.store->generateMissingThumbnailsForExport(*f.settings, cancel.get_token(),
                                                [&](bool finished) { answers.push_back(finished); });
    f.pool.settle();
    ASSERT_EQ(f.pool.pending(), 1u);
    cancel.request_stop();
    f.pool.settle();
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
    f.pool.runAll();
    EXPECT_EQ(f.clipNamed("A.mov").thumbnailPaths.size(), 2u);
}

TEST(ScanStoreStills, RegenerateSelectionTexts) {
    ScanStoreFixture f;
    f.scanToCompletion(f.card({"A.mov", "B.mov"}));
    f.pool.runAll();
    const QString before = f.store->progressText();
    f.store->regenerateThumbnailsForSelection(*f.settings); // nothing selected
    EXPECT_EQ(f.store->progressText(), before);
    f.store->setSelectedClipIDs({f.clipNamed("B.mov").id});
    f.store->regenerateThumbnailsForSelection(*f.settings);
    EXPECT_EQ(f.store->progressText(), "Regenerating preview for 1 clip");
    EXPECT_FALSE(f.clipNamed("B.mov").thumbnailPath);
    f.pool.runAll();
    EXPECT_EQ(f.stills.requested.size(), 3u); // the key folder was deleted, so it rendered again
}

} // namespace
