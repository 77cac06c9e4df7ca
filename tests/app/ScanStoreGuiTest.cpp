// The scan session store: a fresh session, the scan run and its ends, bounded enrichment with
// results in completion order, the clip table's row updates and the progress values.
#include "ScanStoreHarness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace kb;
using kbtest::ScanStoreFixture;
namespace fs = std::filesystem;

TEST(ScanStore, FreshStoreIsIdle) {
    // Taken before the fixture builds the store, so that the default shoot day can be bounded from
    // both sides.
    const auto before = std::chrono::system_clock::now();
    ScanStoreFixture f;
    const ScanStore& s = *f.store;
    EXPECT_EQ(s.progressText(), "Idle");
    EXPECT_FALSE(s.sourceURL());
    EXPECT_TRUE(s.clips().empty());
    EXPECT_TRUE(s.errors().empty());
    // The loop deduces one type from the braced list, so the counters must all share the same
    // integer type for this to compile.
    for (auto counter :
         {s.proxyCount(), s.scanCompletedFiles(), s.scanTotalFiles(), s.scanDiscoveredFiles(),
          s.scanEnrichedFiles(), s.scanPreviewedFiles(), s.scanFailedFiles(), s.scanSkippedFiles()})
        EXPECT_EQ(counter, 0);
    for (bool flag : {s.isScanning(), s.isGeneratingPreviews(), s.isCancellingScan(), s.isExporting(),
                      s.hasCompletedScan(), s.isInspectorVisible()})
        EXPECT_FALSE(flag);
    EXPECT_FALSE(s.activeExportKind());
    EXPECT_GE(s.production().shootDay, before);
    EXPECT_LE(s.production().shootDay, std::chrono::system_clock::now());
}

// Checks the two sizing rules as pure functions of their arguments, so the result does not depend
// on the machine that runs the test.
TEST(ScanStore, EnrichmentLimitAndBatchSizeTables) {
    struct Case {
        ScanDepth depth;
        std::int64_t files;
        int processors;
        std::int64_t limit;
    };
    // The file count caps the limit: 3 files on 12 processors give 3, while 10 files give 4.
    // Neighbouring rows sit on both sides of a step, such as fast with 6 and 5 processors giving 3
    // and 2. Zero or negative file counts still give 1, so the limit never stops a run from
    // starting work.
    for (const auto& c : std::vector<Case>{{ScanDepth::fast, 3, 12, 3},
                                           {ScanDepth::fast, 10, 12, 4},
                                           {ScanDepth::fast, 10, 6, 3},
                                           {ScanDepth::fast, 10, 5, 2},
                                           {ScanDepth::balanced, 10, 8, 3},
                                           {ScanDepth::balanced, 10, 7, 2},
                                           {ScanDepth::deep, 10, 8, 1},
                                           {ScanDepth::deep, 10, 10, 2},
                                           {ScanDepth::fast, 0, 12, 1},
                                           {ScanDepth::deep, -3, 1, 1}})
        EXPECT_EQ(ScanStore::metadataEnrichmentLimit(c.depth, c.files, c.processors), c.limit)
            << rawValue(c.depth) << " " << c.files << " files, " << c.processors << " processors";

    // Batch sizes per processor count for fast, balanced and deep.
    const std::map<int, std::array<int, 3>> batches{
        {4, {1, 1, 1}}, {6, {1, 2, 1}}, {10, {2, 2, 1}}, {12, {2, 3, 2}}};
    for (const auto& [processors, sizes] : batches)
        for (std::size_t d = 0; d < 3; ++d) {
            ThumbnailGenerationOptions options;
            // The index also picks the column of the expected sizes, so this relies on the depths
            // being listed as fast, balanced, deep. With 6 processors, index 1 means balanced and
            // expects 2.
            options.scanDepth = allScanDepths[d];
            EXPECT_EQ(ScanStore::previewQueueBatchSize(options, processors), sizes[d])
                << processors << " processors, " << rawValue(options.scanDepth);
        }
}

// The fallback may only fill in colour that the metadata left open. The three inputs are a blank
// record, one that has just a gamma and one that has just a signal type.
TEST(ScanStore, SourceFallbackColourDetection) {
    ClipColorInfo unknown;
    ClipColorInfo withGamma;
    withGamma.cameraGamma = "S-Log2";
    ClipColorInfo rec709;
    rec709.signalType = VideoSignalType::rec709;

    // The path says nothing about the camera here, so the match comes from the context text alone,
    // with its mixed letter case.
    const ClipColorInfo sony =
        ScanStore::applySourceFallbackColorDetection(unknown, "/card/a.mp4", "ilme-Fx30 day1");
    EXPECT_EQ(sony.signalType, VideoSignalType::log);
    EXPECT_EQ(sony.colorSpace, "Sony S-Gamut3.Cine / Sony S-Log3");
    EXPECT_EQ(sony.cameraGamut, "Sony S-Gamut3.Cine");
    EXPECT_EQ(sony.cameraGamma, "Sony S-Log3");
    EXPECT_EQ(sony.detectedCamera, "Sony FX30");
    EXPECT_EQ(sony.confidence, DetectionConfidence::high);
    EXPECT_EQ(sony.detectionSources, std::vector<std::string>{"Camera/source heuristic"});
    // The guess is reported with high confidence, so this warning is what tells the reader that it
    // rests on names and not on tags.
    ASSERT_EQ(sony.colorWarnings.size(), 1u);
    EXPECT_EQ(sony.colorWarnings[0],
              "Color profile inferred from camera/source naming because clip metadata did "
              "not expose Sony picture profile tags.");
    EXPECT_FALSE(sony.appliedConversion);

    // The path alone is enough, in any letter case; detected colour is kept.
    EXPECT_EQ(ScanStore::applySourceFallbackColorDetection(unknown, "/card/FX30/a.mp4", "").detectedCamera,
              "Sony FX30");
    // A shorter model name does not match, and the record comes back unchanged as a whole.
    EXPECT_EQ(ScanStore::applySourceFallbackColorDetection(unknown, "/card/a.mp4", "fx3 day"), unknown);
    // Path and context both name the camera, yet one detected field is enough to keep the fallback
    // away.
    EXPECT_EQ(ScanStore::applySourceFallbackColorDetection(withGamma, "/fx30/a.mp4", "fx30"), withGamma);
    EXPECT_EQ(ScanStore::applySourceFallbackColorDetection(rec709, "/fx30/a.mp4", "fx30"), rec709);
}

TEST(ScanStore, PlaceholderOfAFile) {
    kbtest::TempDir dir;
    // The file sits one folder below the root, and that folder's name becomes the reel name. Its
    // five characters give the expected size.
    const auto file = kbtest::writeFile(dir / "A001" / "C001.mov", "12345");
    const ClipMetadata clip = ScanStore::makeDiscoveredClip(file, dir.path());
    EXPECT_FALSE(clip.id.isNil());
    EXPECT_EQ(clip.fileName, "C001.mov");
    EXPECT_EQ(clip.path, file.string());
    EXPECT_EQ(clip.reelName, "A001");
    EXPECT_EQ(clip.fileSizeBytes, 5);
    EXPECT_TRUE(clip.modifiedAt);
    EXPECT_EQ(clip.status, ClipStatus::pending);
    EXPECT_EQ(clip.colorInfo, ClipColorInfo{});
    // Each call draws a new id, even for the same file. Later results must therefore carry the id
    // of the placeholder that was published.
    EXPECT_NE(ScanStore::makeDiscoveredClip(file, dir.path()).id, clip.id);
    // The error is passed on and not turned into a clip; the discovery failure test below depends
    // on this.
    EXPECT_THROW(ScanStore::makeDiscoveredClip(dir / "gone.mov", dir.path()), fs::filesystem_error);
}

// Steers the pool by position to check the concurrency limit, the counters, the messages and the
// model signals of one whole run.
TEST(ScanStore, ScanRunsThroughEnrichmentInCompletionOrder) {
    ScanStoreFixture f;
    f.processors = 8; // balanced: three at once
    // The two ways an extractor can fail: C returns an issue, D throws. Both must end as an
    // unreadable clip with one listed issue.
    f.extractor->failures["C.mov"] = "Cannot open";
    f.extractor->throwing.insert("D.mov");
    const auto card = f.card({"A.mov", "B.mov", "C.mov", "D.mov"});
    std::vector<QString> texts;
    QObject::connect(f.store.get(), &ScanStore::progressTextChanged,
                     [&] { texts.push_back(f.store->progressText()); });
    int resets = 0;
    int rowChanges = 0;
    // Connected before the scan starts, so that the resets caused by publishing the placeholders
    // are counted and can be set apart from later ones.
    QObject::connect(f.store->clipModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(f.store->clipModel(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) {
                         EXPECT_EQ(first.row(), last.row()); // one row per result
                         ++rowChanges;
                     });

    f.store->useSourceFolder(card, *f.settings);
    EXPECT_TRUE(f.store->isScanning());
    EXPECT_EQ(f.store->sourceURL(), card);
    f.pool.run(); // the walk
    EXPECT_EQ(f.store->scanTotalFiles(), 4);
    EXPECT_EQ(f.store->scanDiscoveredFiles(), 4);
    ASSERT_EQ(f.store->clips().size(), 4u);
    // The extractor gives its records random ids, so finding this id again after enrichment shows
    // that the placeholder's id was kept. Selections by id rely on that.
    const Uuid placeholderOfB = f.clipNamed("B.mov").id;
    EXPECT_EQ(f.pool.pending(), 3u); // the limit, not all four
    const int resetsAfterPublishing = resets;

    // The queue holds A, B, C, so position 1 is B. Once its answer is applied, D joins the end and
    // the queue reads A, C, D.
    f.pool.run(1); // B finishes first
    EXPECT_EQ(texts.back(), "Enriched 1 of 4: B.mov");
    EXPECT_EQ(f.clipNamed("B.mov").id, placeholderOfB);
    EXPECT_EQ(f.clipNamed("B.mov").status, ClipStatus::readable);
    EXPECT_EQ(f.store->scanCompletedFiles(), 1);
    EXPECT_EQ(f.pool.pending(), 3u); // D started after B's result was applied
    f.pool.run(1);                   // C
    // The number counts finished files of both kinds: B succeeded, C failed, so this is the second
    // of four.
    EXPECT_EQ(texts.back(), "Failed 2 of 4: C.mov");
    f.pool.runAll();

    EXPECT_FALSE(f.store->isScanning());
    EXPECT_TRUE(f.store->hasCompletedScan());
    EXPECT_EQ(f.store->scanEnrichedFiles(), 2);
    EXPECT_EQ(f.store->scanFailedFiles(), 2);
    // Completed is the sum of both outcomes: A and B enriched, C and D failed.
    EXPECT_EQ(f.store->scanCompletedFiles(), 4);
    // B and C finished before A, yet the rows keep the order in which the walk published them.
    EXPECT_EQ((std::vector<std::string>{f.store->clips()[0].fileName, f.store->clips()[1].fileName,
                                        f.store->clips()[2].fileName, f.store->clips()[3].fileName}),
              (std::vector<std::string>{"A.mov", "B.mov", "C.mov", "D.mov"}));
    const ClipMetadata& failed = f.clipNamed("C.mov");
    EXPECT_EQ(f.clipNamed("D.mov").status, ClipStatus::unreadableFile); // its answer threw
    EXPECT_EQ(failed.status, ClipStatus::unreadableFile);
    EXPECT_EQ(failed.warnings, std::vector<std::string>{"Cannot open"});
    ASSERT_EQ(f.store->errors().size(), 2u);
    EXPECT_EQ(f.store->errors()[0].path, (card / "C.mov").string());
    EXPECT_EQ(f.store->errors()[1].path, (card / "D.mov").string());
    EXPECT_EQ(f.store->errors()[1].message, "broken record");
    // Results must arrive as row changes. A model reset would make attached Qt views drop their
    // selection and current row with each finished file.
    EXPECT_EQ(resets, resetsAfterPublishing);
    // A lower bound only, because stills that arrive for a clip may change its row again.
    EXPECT_GE(rowChanges, 4);

    const std::vector<QString> expectedStart{"Scanning folders...", "Found 4 video files, excluded 0 proxies",
                                             "Discovered 4 clips; enriching metadata..."};
    EXPECT_EQ(std::vector<QString>(texts.begin(), texts.begin() + 3), expectedStart);
    // Searched for in the whole list, because messages from the preview stage may follow it.
    EXPECT_TRUE(std::find(texts.begin(), texts.end(),
                          "Scan complete: 2 enriched, 2 failed; generating previews...") != texts.end());
}

// Results come back in whatever order the machine finishes them; the issues list (which the report
// shows) stays in file order, and an entry that is no file's issue keeps its place.
TEST(ScanStore, IssuesListKeepsFileOrderWhateverOrderResultsFinish) {
    // Has to start sorted: the loop ends when the permutations wrap round to sorted order, so only
    // this start covers all six.
    std::vector<std::string> finishing{"A.mov", "B.mov", "C.mov"};
    do {
        SCOPED_TRACE(finishing[0] + " " + finishing[1] + " " + finishing[2]);
        ScanStoreFixture f;
        f.processors = 8; // balanced: all three at once
        for (const auto& name : finishing)
            f.extractor->failures[name] = "Cannot open " + name;
        const auto card = f.card({"A.mov", "B.mov", "C.mov"});
        f.scanUntilPublished(card);
        ASSERT_EQ(f.pool.pending(), 3u);
        // The pool knows positions, not names, so this list mirrors its queue. For the order B, A,
        // C the positions are 1, 0, 0, because each removal moves the later jobs forward.
        std::vector<std::string> waiting{"A.mov", "B.mov", "C.mov"}; // the jobs in start order
        for (const auto& name : finishing) {
            const auto at = std::find(waiting.begin(), waiting.end(), name);
            f.pool.run(std::size_t(at - waiting.begin()));
            waiting.erase(at);
            // Added between two results, so that the later ones have to find their place around an
            // entry that belongs to no file.
            if (name == finishing[0])
                f.store->appendError({Uuid::random(), "/exports", "Export failed"});
        }
        ASSERT_FALSE(f.store->isScanning());
        std::vector<std::string> listed;
        for (const auto& issue : f.store->errors())
            listed.push_back(issue.path == "/exports" ? "export" : fs::path(issue.path).filename().string());
        std::vector<std::string> expected{"A.mov", "B.mov", "C.mov"};
        // The export's entry came after the first finished file's issue and stays right after it.
        expected.insert(std::find(expected.begin(), expected.end(), finishing[0]) + 1, "export");
        // If B finishes first, the list reads A, B, export, C; if C does, it reads A, B, C,
        // export.
        EXPECT_EQ(listed, expected);
    } while (std::next_permutation(finishing.begin(), finishing.end()));
}

// With no video file there is no enrichment result to end the run, so the walk's own answer has to
// complete the scan and close the preview stage. The helper runs just that one job.
TEST(ScanStore, EmptyFolderCompletesAndEndsTheStillQueue) {
    ScanStoreFixture f;
    const auto card = f.card({"notes.txt"});
    f.scanUntilPublished(card);
    EXPECT_TRUE(f.store->hasCompletedScan());
    EXPECT_FALSE(f.store->isScanning());
    EXPECT_FALSE(f.store->isGeneratingPreviews());
    EXPECT_EQ(f.store->scanTotalFiles(), 0);
    // The short text, without the counts that a run with clips shows.
    EXPECT_EQ(f.store->progressText(), "Scan complete");
}

// Requests made in the wrong state or with an unusable path must leave the session as it was,
// apart from the hint for a bad path.
TEST(ScanStore, RequestsThatChangeNothing) {
    ScanStoreFixture f;
    // No source: nothing at all, not even the text.
    f.store->startScan(*f.settings);
    EXPECT_EQ(f.store->progressText(), "Idle");
    EXPECT_FALSE(f.store->isScanning());
    f.store->cancelScan();
    EXPECT_EQ(f.store->progressText(), "Idle");

    // A plain file is not a source, and leaves the clips of the last scan.
    const auto card = f.card({"A.mov"});
    f.scanUntilPublished(card);
    f.pool.runAll();
    ASSERT_EQ(f.store->clips().size(), 1u);
    // The path exists but is no directory. Only the message changes; source and clips stay those
    // of the finished scan.
    f.store->useSourceFolder(card / "A.mov", *f.settings);
    EXPECT_EQ(f.store->progressText(), "Drop a folder to scan");
    EXPECT_EQ(f.store->sourceURL(), card);
    EXPECT_EQ(f.store->clips().size(), 1u);
    f.store->useSourceFolder(f.dir / "missing", *f.settings);
    EXPECT_EQ(f.store->progressText(), "Drop a folder to scan");

    // A second start while scanning is ignored; cancel after completion leaves the stills alone.
    f.store->startScan(*f.settings);
    // A second start that got through would queue another walk, so an unchanged job count shows
    // that it was ignored.
    const auto pendingJobs = f.pool.pending();
    f.store->startScan(*f.settings);
    EXPECT_EQ(f.pool.pending(), pendingJobs);
    f.pool.runAll();
    f.store->cancelScan();
    EXPECT_NE(f.store->progressText(), "Cancelling...");
}

TEST(ScanStore, CancelDuringEnrichmentKeepsAppliedResults) {
    ScanStoreFixture f;
    f.processors = 4; // balanced: two at once
    const auto card = f.card({"A.mov", "B.mov", "C.mov"});
    f.scanUntilPublished(card);
    // The queue was A, B. A's answer frees a place for C, which leaves B and C running when the
    // cancel comes.
    f.pool.run(); // A applied, C starts
    f.store->cancelScan();
    // The run does not end at once: this flag stays up until the outstanding answers are in, and
    // the scanning flag falls with it.
    EXPECT_TRUE(f.store->isCancellingScan());
    EXPECT_EQ(f.store->progressText(), "Cancelling...");
    f.pool.runAll(); // B and C answer after the cancel

    EXPECT_EQ(f.store->progressText(), "Scan cancelled");
    EXPECT_FALSE(f.store->isScanning());
    EXPECT_FALSE(f.store->isCancellingScan());
    EXPECT_FALSE(f.store->hasCompletedScan());
    // Only A was applied before the cancel. The extractor still returns readable records for B and
    // C, but they are dropped and both clips remain pending.
    EXPECT_EQ(f.store->scanEnrichedFiles(), 1);
    EXPECT_EQ(f.clipNamed("A.mov").status, ClipStatus::readable);
    EXPECT_EQ(f.clipNamed("B.mov").status, ClipStatus::pending);
    EXPECT_EQ(f.clipNamed("C.mov").status, ClipStatus::pending);
    EXPECT_TRUE(f.stills.requested.empty());

    // A start after the cancelled run resets the session.
    f.store->startScan(*f.settings);
    // No job has run since the start, so the clips and counters are cleared by the call itself.
    // The source is kept, as the new run needs it.
    EXPECT_TRUE(f.store->clips().empty());
    EXPECT_EQ(f.store->scanEnrichedFiles(), 0);
    EXPECT_EQ(f.store->sourceURL(), card);
}

TEST(ScanStore, CancelDuringTheWalkEndsWithNoClips) {
    ScanStoreFixture f;
    const auto card = f.card({"A.mov"});
    f.store->useSourceFolder(card, *f.settings);
    // The walk is queued but has not run, so the cancel is already in place when it does. It ends
    // without an issue, because being cancelled is no failure.
    f.store->cancelScan();
    f.pool.runAll();
    EXPECT_EQ(f.store->progressText(), "Scan cancelled");
    EXPECT_TRUE(f.store->clips().empty());
    EXPECT_TRUE(f.store->errors().empty());
}

// A failure before the placeholders are published fails the whole run, and the one issue carries
// the source folder as its path.
TEST(ScanStore, DiscoveryFailureFailsTheRunWithTheFolder) {
    ScanStoreFixture f;
    const auto card = f.card({"A.mov"});
    ScanStoreEnvironment env = f.environment();
    env.scanInventory = [&](const fs::path&, std::stop_token) {
        FileScanner::ScanInventory inventory;
        // The second file was never created, so building its placeholder throws although the walk
        // itself succeeded.
        inventory.videoFiles = {card / "A.mov", card / "vanished.mov"};
        return inventory;
    };
    ScanStore store(env);
    store.useSourceFolder(card, *f.settings);
    f.pool.runAll();
    EXPECT_EQ(store.progressText(), "Scan failed");
    EXPECT_FALSE(store.isScanning());
    EXPECT_FALSE(store.hasCompletedScan());
    // A.mov does exist, but the placeholders are published together or not at all.
    EXPECT_TRUE(store.clips().empty());
    ASSERT_EQ(store.errors().size(), 1u);
    EXPECT_EQ(store.errors()[0].path, card.string());
    EXPECT_NE(store.errors()[0].message.find("vanished.mov"), std::string::npos);
    // The total was set from the walk's result before the placeholders were built, so it keeps
    // both files.
    EXPECT_EQ(store.scanTotalFiles(), 2);

    // A folder that cannot be walked fails the same way.
    fs::remove_all(card);
    // The folder must exist when it is chosen, or it would be refused at once with the drop hint.
    // It is removed again before the queued walk runs, which makes the walk itself fail.
    fs::create_directories(card);
    ScanStore walked(f.environment());
    walked.useSourceFolder(card, *f.settings);
    fs::remove_all(card);
    f.pool.runAll();
    EXPECT_EQ(walked.progressText(), "Scan failed");
    ASSERT_EQ(walked.errors().size(), 1u);
    EXPECT_EQ(walked.errors()[0].path, card.string());
}

// Choosing another folder while a scan runs: the old run is cancelled, and the new folder is
// scanned once it has ended, instead of standing as the source over the old folder's clips.
TEST(ScanStore, FolderChosenDuringAScanIsScannedAfterTheCancelledRun) {
    ScanStoreFixture f;
    const auto first = f.card({"A.mov", "B.mov"});
    const auto second = f.dir / "second";
    kbtest::writeFile(second / "X.mov", "clip");
    f.scanUntilPublished(first);
    // Production data is set as a whole, so a copy is changed and handed back. The changed field
    // shows below whether choosing a folder resets the form.
    f.store->setProduction([&] {
        ProductionInfo p = f.store->production();
        p.production = "Old";
        return p;
    }());

    f.store->useSourceFolder(second, *f.settings);
    // The source and the form switch at once, while the old run still has jobs out.
    EXPECT_EQ(f.store->sourceURL(), second);
    EXPECT_EQ(f.store->production().production, "");
    // One call covers both runs: the old jobs answer first, the new walk is queued when the old
    // run ends, and the loop goes on until nothing waits.
    f.pool.runAll();

    EXPECT_TRUE(f.store->hasCompletedScan());
    ASSERT_EQ(f.store->clips().size(), 1u);
    EXPECT_EQ(f.store->clips()[0].fileName, "X.mov");
    EXPECT_EQ(f.store->clips()[0].status, ClipStatus::readable);
}

// A folder chosen during a scan waits for the old run to end; a cancel given in that time must
// stop both and not let the waiting one start.
TEST(ScanStore, CancelAlsoDropsAWaitingScan) {
    ScanStoreFixture f;
    f.scanUntilPublished(f.card({"A.mov"}));
    const auto second = f.dir / "second";
    kbtest::writeFile(second / "X.mov", "clip");
    f.store->useSourceFolder(second, *f.settings);
    f.store->cancelScan();
    f.pool.runAll();
    EXPECT_EQ(f.store->progressText(), "Scan cancelled");
    EXPECT_FALSE(f.store->isScanning());
    // The source stays the folder chosen last, although the clips listed are still those of the
    // first.
    EXPECT_EQ(f.store->sourceURL(), second);
    ASSERT_EQ(f.store->clips().size(), 1u);
    EXPECT_EQ(f.store->clips()[0].fileName, "A.mov");
}

// Stills made and overrides given while a clip was pending survive its enrichment.
TEST(ScanStore, ChangesToAPendingClipSurviveItsEnrichment) {
    ScanStoreFixture f;
    f.processors = 1;
    const auto card = f.card({"A.mov", "B.mov"});
    f.scanUntilPublished(card);
    const Uuid a = f.clipNamed("A.mov").id;
    const Uuid b = f.clipNamed("B.mov").id;
    // A is still waiting for its metadata, so the later record must be merged with these two
    // overrides and not simply put in place of the clip.
    f.store->applyColorProfilePreset(ColorProfilePreset::rec709, {a}, *f.settings);
    f.store->applyDesqueezeFactor(1.5, {a});
    f.store->setSelectedClipIDs({b});
    f.store->ensureThumbnailsForSelection(*f.settings);
    // The pool keeps start order, so the job started last, here the still task, is at the last
    // position.
    f.pool.run(f.pool.pending() - 1); // B's still task answers before its enrichment
    ASSERT_EQ(f.clipNamed("B.mov").thumbnailPaths.size(), 2u);
    f.pool.runAll();

    const ClipMetadata& enrichedA = f.clipNamed("A.mov");
    EXPECT_EQ(enrichedA.colorInfo.signalType, VideoSignalType::rec709);
    EXPECT_EQ(enrichedA.desqueezeFactor, 1.5);
    EXPECT_EQ(enrichedA.warnings, std::vector<std::string>{"Color profile manually set: Rec.709"});
    // The extractor reported the clip as readable. The manual profile adds a warning, and a clip
    // with that warning counts as partially readable.
    EXPECT_EQ(enrichedA.status, ClipStatus::partiallyReadable);
    const ClipMetadata& enrichedB = f.clipNamed("B.mov");
    EXPECT_EQ(enrichedB.status, ClipStatus::readable);
    EXPECT_EQ(enrichedB.thumbnailPaths.size(), 2u);
    EXPECT_FALSE(enrichedB.desqueezeFactor);
    EXPECT_EQ(f.stills.requested,
              (std::vector<std::string>{"B.mov", "A.mov"})); // B's stills were not made twice
}

// A result is matched by the id it carries: a known id replaces its row, an unknown one adds a row
// if it brings a record.
TEST(ScanStore, ResultsNeverDuplicateAClip) {
    ScanStoreFixture f;
    const auto card = f.card({"A.mov"});
    f.scanUntilPublished(card);
    f.pool.runAll();
    const Uuid id = f.store->clips()[0].id;
    ClipMetadata again = f.store->clips()[0];
    again.fileName = "again";
    ScanStore::ScanEnrichmentResult twice{0, id, again};
    f.store->applyScanEnrichmentResult(twice, 1);
    ASSERT_EQ(f.store->clips().size(), 1u);
    EXPECT_EQ(f.store->clips()[0].fileName, "again");

    // A record for an id no longer listed is appended; a failure for it changes no clip.
    const Uuid gone = Uuid::random();
    // The record still holds the first clip's id, but the new row gets the id of the result, so no
    // two rows share one.
    f.store->applyScanEnrichmentResult({1, gone, again}, 1);
    ASSERT_EQ(f.store->clips().size(), 2u);
    EXPECT_EQ(f.store->clips()[1].id, gone);
    f.store->applyScanEnrichmentResult({2, Uuid::random(), ScanErrorItem{Uuid::random(), "/x/y.mov", "bad"}},
                                       1);
    EXPECT_EQ(f.store->clips().size(), 2u);
    EXPECT_EQ(f.store->errors().size(), 1u);
    // Four results have been applied by now, counting the scan's own, against a total of 1.
    EXPECT_EQ(f.store->scanCompletedFiles(), 1); // never above the total
}

TEST(ScanStore, SettingsAreCapturedAtScanStart) {
    ScanStoreFixture f;
    f.settings->setStillsPerClip(2);
    const auto card = f.card({"A.mov"});
    f.store->useSourceFolder(card, *f.settings);
    // Changed after the start but before any job has run. The run must go on with the value it
    // captured, which the still generator sees as 2.
    f.settings->setStillsPerClip(5);
    f.pool.runAll();
    EXPECT_EQ(f.stills.counts, std::vector<std::int64_t>{2});

    // The fallback context: camera, production and the folder's own name, lower-cased.
    EXPECT_EQ(ScanStore::captureRunSettings(*f.settings, ProductionInfo{}, card / "").sourceFallbackContext,
              "  card");
    ProductionInfo named;
    named.camera = "ILME-FX30";
    named.production = "Day One";
    EXPECT_EQ(ScanStore::captureRunSettings(*f.settings, named, card).sourceFallbackContext,
              "ilme-fx30 day one card");
}

TEST(ScanStore, ProgressValuesFollowTheCounters) {
    struct Case {
        bool scanning, generating;
        std::int64_t total, completed, previewed, skipped;
        double progress;
        QString help;
    };
    // Analysis fills the first three quarters: 4 of 10 gives 0.75 × 0.4 = 0.3. Previews fill the
    // rest, with skipped ones counted: 6 + 2 of 10 gives 0.75 + 0.25 × 0.8 = 0.95. The bar stops
    // at 1.0 even if 12 of 10 are counted, while the text shows the raw sum. With both flags set
    // the preview stage decides. A total of zero gives 0 while active and 1 when idle.
    const std::vector<Case> cases{
        {true, false, 10, 4, 0, 0, 0.3, "4 of 10 files analyzed. "},
        {true, false, 10, 10, 0, 0, 0.75, "10 of 10 files analyzed. "},
        {false, true, 10, 10, 6, 2, 0.95, "8 of 10 previews processed. "},
        {false, true, 10, 10, 9, 3, 1.0, "12 of 10 previews processed. "},
        {true, true, 10, 2, 0, 0, 0.75, "0 of 10 previews processed. "},
        {true, false, 0, 0, 0, 0, 0.0, "0 of 0 files analyzed. "},
        {false, true, 0, 0, 0, 0, 0.0, "0 of 0 previews processed. "},
        {false, false, 10, 3, 0, 0, 1.0, "3 of 10 files analyzed. "},
        {false, false, 0, 0, 0, 0, 1.0, "0 of 0 files analyzed. "},
    };
    for (const auto& c : cases) {
        ScanStoreFixture f;
        ScanStore& s = *f.store;
        // Sets the fields directly, since some of these combinations, such as more previews than
        // files, are hard to reach through a real scan.
        ScanStoreTestAccess::setCounters(s, c.total, c.completed, c.previewed, c.skipped, c.scanning,
                                         c.generating);
        // Compared with a tolerance because values such as 0.3 have no exact binary form.
        EXPECT_NEAR(s.scanProgress(), c.progress, 1e-9) << c.help.toStdString();
        EXPECT_EQ(s.isScanProgressVisible(), c.scanning || c.generating);
        EXPECT_EQ(s.scanProgressHelpText(), c.help + s.scanProgressSummary());
    }
}

TEST(ScanStore, ProgressSummaryText) {
    ScanStoreFixture f;
    f.extractor->failures["B.mov"] = "bad";
    // The generator succeeds but returns no files, and such a clip is counted as skipped, not as
    // previewed or failed.
    f.stills.stills = 0;
    f.scanUntilPublished(f.card({"A.mov", "B.mov", "C.mov"}));
    f.pool.runAll();
    // A and C are enriched and then skipped for lack of stills; B failed, so it is not counted
    // among the skipped.
    EXPECT_EQ(f.store->scanProgressSummary(), "Discovered 3, enriched 2, previewed 0, failed 1, skipped 2");
    EXPECT_EQ(f.store->progressText(), "Scan complete: 2 enriched, 0 previewed, 1 failed");
    EXPECT_FALSE(f.store->isScanProgressVisible());
}

} // namespace
