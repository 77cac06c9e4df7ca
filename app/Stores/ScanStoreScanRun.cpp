// The scan run: choosing a source, the folder walk and the placeholders, enrichment a bounded
// number of files at a time with results applied in the order they finish (issues listed in file
// order), and the run's ends.
#include "Models/ProductionPresetValidator.h"
#include "Services/Pipeline/ColorMetadataDetector.h"
#include "Services/Pipeline/FileScanner.h"
#include "Services/Tools/MetadataText.h"
#include "Stores/ScanStore.h"
#include "Stores/ScanStoreTasks.h"
#include "Stores/SettingsStore.h"
#include "Support/FileAttributes.h"

#include <algorithm>

namespace kb {

namespace fs = std::filesystem;

namespace {

// The folder's own name, also for a path written with a trailing separator.
std::string lastComponent(const fs::path& path) {
    // For "/Cards/A001/" filename() alone would be empty; with the separator stripped it gives
    // "A001". The size check keeps the root "/" from shrinking to an empty path.
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text).filename().string();
}

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// Stills made on request while the clip was pending belong to the same file and would be lost when
// the enriched record replaces the placeholder; they are carried over. (User overrides given to a
// pending clip are applied again to its enriched record by the override code.)
void keepPendingStills(const ClipMetadata& current, ClipMetadata& enriched) {
    // Stills that the enriched record brings itself win: the placeholder's are copied only when
    // the new record has neither a single path nor a list.
    if (current.status != ClipStatus::pending || enriched.thumbnailPath || !enriched.thumbnailPaths.empty())
        return;
    enriched.thumbnailPath = current.thumbnailPath;
    enriched.thumbnailPaths = current.thumbnailPaths;
}

} // namespace

// ---- Entry points --------------------------------------------------------------------------------

void ScanStore::chooseSource(SettingsStore& settings) {
    if (const auto folder = environment_.openPanel->chooseFolder(QStringLiteral("Choose Source")))
        useSourceFolder(fs::path(folder->toStdString()), settings);
}

void ScanStore::useSourceFolder(const fs::path& folder, SettingsStore& settings) {
    std::error_code error;
    // The error_code overload reports a missing or unreachable path instead of throwing. The check
    // comes before anything is changed, so a refused folder leaves the running scan and the
    // current source alone.
    if (!fs::is_directory(folder, error) || error) {
        setProgressText(QStringLiteral("Drop a folder to scan"));
        return;
    }
    // This only requests the stop; isScanning_ stays true until the old run has answered. It must
    // come before pendingStart_ is set below, because cancelScan clears it: choosing B and then C
    // while A is scanning leaves only C waiting.
    if (isScanning_)
        cancelScan();
    // The production data starts afresh before the run settings are captured, so camera and
    // production names entered for the previous source don't feed the new run's colour fallback.
    ProductionInfo fresh;
    fresh.shootDay = std::chrono::system_clock::now();
    setProduction(fresh);
    sourceURL_ = folder;
    // An export that is waiting for its stills listens to this signal and stops, since its clip
    // list is about to go.
    emit sourceChanged();
    settings.rememberSource(qtext(folder.string()));
    if (isScanning_) {
        // The cancelled run is still winding down. Starting nothing would leave the new folder as
        // the source over the old folder's clips; its scan starts once the old run has ended.
        pendingStart_ = captureRunSettings(settings, production_, folder);
        return;
    }
    startScan(settings);
}

void ScanStore::startScan(SettingsStore& settings) {
    if (!sourceURL_ || isScanning_)
        return;
    startScanWith(captureRunSettings(settings, production_, *sourceURL_));
}

// Everything the run needs from the settings is copied here on the GUI thread. Pool jobs then
// never read the settings store, and a setting changed during the scan doesn't split one run
// between two values.
ScanStore::ScanRunSettings ScanStore::captureRunSettings(const SettingsStore& settings,
                                                         const ProductionInfo& production,
                                                         const fs::path& source) {
    ScanRunSettings run;
    run.colorConversion = settings.colorConversion();
    run.scanDepth = settings.scanDepth();
    run.productionPreset = settings.productionPreset();
    run.stillsPerClip = settings.stillsPerClip();
    // The text is searched for camera names later, so it is joined and lowercased once per run:
    // camera "FX30", production "Ad" and folder "/Cards/A001/" give "fx30 ad a001".
    run.outerStillOffsetSeconds = settings.outerStillOffsetSeconds();
    run.sourceFallbackContext =
        metatext::lower(production.camera + " " + production.production + " " + lastComponent(source));
    return run;
}

void ScanStore::resetSession() {
    clipModel_->setClips({});
    failedStillClips_.clear();
    // Issues and their file indexes are cleared together, because the indexes are keyed by issue
    // id and order the list for one run only.
    errors_.clear();
    scanIssueIndexes_.clear();
    emit errorsChanged();
    proxyCount_ = 0;
    setExportedURLs({});
    scanCompletedFiles_ = scanTotalFiles_ = scanDiscoveredFiles_ = scanEnrichedFiles_ = 0;
    scanPreviewedFiles_ = scanFailedFiles_ = scanSkippedFiles_ = 0;
    countersTouched();
    setSelectedClipIDs({});
    setInspectedClipID(std::nullopt);
    setInspectorVisible(false);
    setHasCompletedScan(false);
    // The flags stand for scanning, generating previews and cancelling, in that order. Scanning is
    // set before the walk is handed to the pool, so a second startScan returns at its guard.
    setScanFlags(true, false, false);
    setProgressText(QStringLiteral("Scanning folders..."));
}

// The settings are taken by value because callers pass *pendingStart_, which the first statement
// resets; a reference would be left pointing at a destroyed value.
void ScanStore::startScanWith(ScanRunSettings settings) {
    pendingStart_.reset();
    cancelThumbnailGeneration();
    resetSession();
    auto run = std::make_shared<ScanRun>();
    run->settings = std::move(settings);
    run->source = *sourceURL_;
    // scanTask_ names the one run whose answers count. Each posted step compares its own run with
    // it and drops out when they differ.
    scanTask_ = run;
    runInventory(run);
}

// Cancelling has two phases. Here the stop is requested and the cancelling flag shown; the
// scanning flag falls only in endScan, after the walk or the last enrichment job in flight has
// answered.
void ScanStore::cancelScan() {
    if (!isScanning_)
        return;
    // A cancel also stops a scan that was waiting for this run to end.
    pendingStart_.reset();
    setScanFlags(isScanning_, isGeneratingPreviews_, true);
    setProgressText(QStringLiteral("Cancelling..."));
    if (scanTask_)
        scanTask_->stop.request_stop();
    cancelThumbnailGeneration();
}

ClipMetadata ScanStore::makeDiscoveredClip(const fs::path& file, const fs::path& sourceURL) {
    const FileAttributes attributes = readFileAttributes(file);
    ClipMetadata clip;
    // The id given here stays with the clip for the whole session: the enriched record takes it
    // over, so selections, kept overrides and results all find the same row.
    clip.id = Uuid::random();
    clip.fileName = file.filename().string();
    clip.path = file.string();
    clip.reelName = FileScanner::reelName(file, sourceURL);
    clip.fileSizeBytes = attributes.size;
    clip.createdAt = attributes.created;
    clip.modifiedAt = attributes.modified;
    clip.status = ClipStatus::pending;
    return clip;
}

// ---- The run -------------------------------------------------------------------------------------

// The walk and the attribute reads run on the pool, so a large or slow folder neither freezes the
// window nor hides a cancel click; everything they find is published on the GUI thread in the
// order the run would have produced it there.
void ScanStore::runInventory(const std::shared_ptr<ScanRun>& run) {
    // The mailbox, the run and the walk function are copied into the job, so the worker doesn't
    // read these members of the store while the GUI thread may change them.
    runInBackground([this, mailbox = mailbox_, run, walk = environment_.scanInventory] {
        const std::stop_token stop = run->stop.get_token();
        try {
            const FileScanner::ScanInventory inventory = walk(run->source, stop);
            // The totals are posted before the attribute reads begin, so the user sees what was
            // found even when reading the attributes takes long.
            mailbox->post([this, run, proxies = inventory.proxyCount, total = inventory.videoFiles.size()] {
                if (scanTask_ != run)
                    return;
                proxyCount_ = proxies;
                scanTotalFiles_ = std::int64_t(total);
                countersTouched();
                setProgressText(
                    QStringLiteral("Found %1 video files, excluded %2 proxies").arg(total).arg(proxies));
            });
            std::vector<DiscoveredClip> discovered;
            discovered.reserve(inventory.videoFiles.size());
            for (std::size_t i = 0; i < inventory.videoFiles.size(); ++i) {
                // The stop is checked before each file, so a cancel waits for one attribute read
                // at most. Throwing joins the same path as a walk that was cancelled.
                if (stop.stop_requested())
                    throw OperationCancelledError();
                const fs::path& file = inventory.videoFiles[i];
                ClipMetadata placeholder = makeDiscoveredClip(file, run->source);
                const Uuid id = placeholder.id;
                // The index is the file's position in the walk; applyScanEnrichmentResult uses it
                // to keep issues in file order.
                discovered.push_back({std::int64_t(i), file, id, std::move(placeholder)});
            }
            mailbox->post(
                [this, run, discovered = std::move(discovered), sidecars = inventory.sidecarFiles]() mutable {
                    publishDiscovered(run, std::move(discovered), sidecars);
                });
        } catch (const OperationCancelledError&) {
            // A cancel ends the run without a message and so adds no issue, while the handler
            // below passes its text on to be listed. The text is copied there because the
            // exception is gone when the post runs.
            mailbox->post([this, run] { endScan(run, std::nullopt); });
        } catch (const std::exception& e) {
            mailbox->post([this, run, message = std::string(e.what())] { endScan(run, message); });
        }
    });
}

void ScanStore::publishDiscovered(const std::shared_ptr<ScanRun>& run, std::vector<DiscoveredClip> discovered,
                                  const std::vector<fs::path>& sidecars) {
    if (scanTask_ != run)
        return;
    std::vector<ClipMetadata> placeholders;
    placeholders.reserve(discovered.size());
    for (const auto& clip : discovered)
        placeholders.push_back(clip.placeholder);
    // The placeholders enter the model before any job starts, so each result finds its row already
    // there.
    clipModel_->setClips(std::move(placeholders));
    scanDiscoveredFiles_ = std::int64_t(discovered.size());
    countersTouched();
    setProgressText(QStringLiteral("Discovered %1 clips; enriching metadata...").arg(discovered.size()));
    run->discovered = std::move(discovered);
    // A cancel may arrive after the walk's last check. No job is in flight yet that could end the
    // run later, so it has to end here.
    if (run->stop.stop_requested()) {
        endScan(run, std::nullopt);
        return;
    }
    const auto total = std::int64_t(run->discovered.size());
    // With no files no job would ever answer, and the run would stay open; an empty folder
    // therefore completes at once.
    if (total == 0) {
        completeScan(run);
        return;
    }
    run->extractor = environment_.makeExtractor(sidecars, run->settings.scanDepth);
    run->limit = metadataEnrichmentLimit(run->settings.scanDepth, total, processorCount());
    // This fills the window of running jobs; afterwards each answer starts one more, so no more
    // than the limit run together. With a limit of 2 and 100 files, the third starts when one of
    // the first two has answered.
    for (std::int64_t i = 0; i < run->limit && run->next < run->discovered.size(); ++i)
        startEnrichmentJob(run);
}

void ScanStore::startEnrichmentJob(const std::shared_ptr<ScanRun>& run) {
    // next and inFlight are touched only on the GUI thread, here and in the posted answers, so
    // they need no lock. The job gets its own copy of the clip.
    const DiscoveredClip& clip = run->discovered[run->next++];
    ++run->inFlight;
    runInBackground([this, mailbox = mailbox_, run, clip] {
        // Left empty, the result means cancelled. It is posted even then, because the run can't
        // end before every started job has been counted back.
        std::optional<ScanEnrichmentResult> result;
        try {
            result = enrich(clip, run->source, *run->extractor, run->settings, run->stop.get_token());
        } catch (const OperationCancelledError&) {
        } catch (const std::exception& e) {
            // The extractor answers every file without throwing; anything that still escapes the
            // record's last steps becomes the file's issue instead of ending the process.
            result = ScanEnrichmentResult{clip.index, clip.clipID,
                                          ScanErrorItem{Uuid::random(), clip.fileURL.string(), e.what()}};
        }
        mailbox->post([this, run, result = std::move(result)] { onEnrichmentResult(run, result); });
    });
}

void ScanStore::onEnrichmentResult(const std::shared_ptr<ScanRun>& run,
                                   const std::optional<ScanEnrichmentResult>& result) {
    --run->inFlight;
    if (scanTask_ != run)
        return;
    // After a cancel with three jobs in flight, the first two answers bring the count to 2 and 1
    // and return; the third brings it to 0 and ends the run. Ending earlier would let a waiting
    // scan start beside jobs of the old one.
    if (!result || run->failing || run->stop.stop_requested()) {
        // Cancelled: nothing more is applied; the run ends when its last job has answered.
        run->failing = true;
        // Also needed when a job answered empty without a request on this run: the other jobs then
        // stop early instead of finishing work that would be dropped.
        run->stop.request_stop();
        if (run->inFlight == 0)
            endScan(run, std::nullopt);
        return;
    }
    applyScanEnrichmentResult(*result, std::int64_t(run->discovered.size()));
    // An empty queue isn't the end while jobs still run. With 5 files and a limit of 2, the third
    // answer starts the last file, the fourth leaves one in flight, and the fifth completes the
    // scan.
    if (run->next < run->discovered.size())
        startEnrichmentJob(run);
    else if (run->inFlight == 0)
        completeScan(run);
}

void ScanStore::completeScan(const std::shared_ptr<ScanRun>& run) {
    // This and the production prefill wait until every file has been answered, so they work on the
    // full clip list and not on placeholders.
    applySonyColorConsistency(run->settings.colorConversion);
    prefillProductionInfoFromScan(run->source);
    scanCompletedFiles_ = scanTotalFiles_;
    countersTouched();
    setProgressText(QStringLiteral("Scan complete: %1 enriched, %2 failed; generating previews...")
                        .arg(scanEnrichedFiles_)
                        .arg(scanFailedFiles_));
    // Set before the flags change, so a listener told that scanning has stopped already finds the
    // scan completed.
    hasCompletedScan_ = true;
    setScanFlags(false, isGeneratingPreviews_, false);
    emit scanStateChanged();
    // The finished run is let go before another may start; startScanWith puts the next one in its
    // place.
    scanTask_.reset();
    // A waiting folder goes before the previews, which would be made for clips the new run clears
    // away.
    if (pendingStart_) {
        startScanWith(*pendingStart_);
        return;
    }
    // The previews use the values captured at the start of the run, not what the settings hold
    // now.
    ThumbnailGenerationOptions options;
    options.stillsPerClip = run->settings.stillsPerClip;
    options.outerStillOffsetSeconds = run->settings.outerStillOffsetSeconds;
    options.scanDepth = run->settings.scanDepth;
    startBackgroundThumbnailGeneration(options);
}

// Ends a run that did not complete: an empty failure means cancelled, otherwise the message
// becomes an issue against the source folder. Clips already enriched stay in the list, and the
// completed flag stays false as resetSession left it.
void ScanStore::endScan(const std::shared_ptr<ScanRun>& run, const std::optional<std::string>& failure) {
    if (scanTask_ != run)
        return;
    if (failure) {
        appendError({Uuid::random(), run->source.string(), *failure});
        setProgressText(QStringLiteral("Scan failed"));
    } else {
        setProgressText(QStringLiteral("Scan cancelled"));
    }
    setScanFlags(false, false, false);
    scanTask_.reset();
    // Checked after the flags and scanTask_ are cleared, so the folder chosen during the wind-down
    // starts from an idle store.
    if (pendingStart_)
        startScanWith(*pendingStart_);
}

// ---- Enrichment ----------------------------------------------------------------------------------

std::int64_t ScanStore::metadataEnrichmentLimit(ScanDepth depth, std::int64_t totalCount, int processors) {
    // The limit is never below 1, so a caller that fills its window from it can always make
    // progress.
    if (totalCount <= 0)
        return 1;
    std::int64_t value = 1;
    // At the same processor count a deeper scan never gets more jobs than a shallower one: with 8
    // processors the values are 3 for fast, 3 for balanced and 1 for deep.
    switch (depth) {
    case ScanDepth::fast:
        value = processors >= 10 ? 4 : processors >= 6 ? 3 : 2;
        break;
    case ScanDepth::balanced:
        value = processors >= 8 ? 3 : 2;
        break;
    case ScanDepth::deep:
        value = processors >= 10 ? 2 : 1;
        break;
    }
    // No more jobs than files: fast on 12 processors gives 4, but a folder with 3 clips gets 3.
    return std::min(value, totalCount);
}

ClipColorInfo ScanStore::applySourceFallbackColorDetection(const ClipColorInfo& info, const fs::path& file,
                                                           const std::string& sourceFallbackContext) {
    // One known value, be it signal type, gamut or gamma, is enough to keep what the metadata
    // said; the guess from names is only for clips that told nothing.
    if (info.signalType != VideoSignalType::unknown || info.cameraGamut || info.cameraGamma)
        return info;
    // The file's full path is searched along with the run's context, so a clip at
    // "/Cards/FX30_A/C0001.MP4" matches through its folder even when no camera was entered.
    const std::string text = metatext::lower(sourceFallbackContext + " " + file.string());
    if (text.find("fx30") == std::string::npos)
        return info;
    // The preset's record replaces the old one as a whole. The source and the warning set below
    // mark it as inferred, so it can be told from a profile read out of the file.
    ClipColorInfo sony = colorInfo(ColorProfilePreset::sonySLog3SGamut3Cine);
    sony.detectedCamera = "Sony FX30";
    sony.detectionSources = {"Camera/source heuristic"};
    sony.colorWarnings = {
        "Color profile inferred from camera/source naming because clip metadata did not expose "
        "Sony picture profile tags."};
    return sony;
}

// Runs on the pool and reports in two ways: a file's own problem is returned as an issue, while a
// cancel is thrown and ends up as an empty answer.
ScanStore::ScanEnrichmentResult ScanStore::enrich(const DiscoveredClip& discovered, const fs::path& source,
                                                  const MetadataExtracting& extractor,
                                                  const ScanRunSettings& run, std::stop_token stop) {
    if (stop.stop_requested())
        throw OperationCancelledError();
    MetadataExtractionResult answer = extractor.metadata(discovered.fileURL, source, stop);
    if (auto* issue = std::get_if<ScanErrorItem>(&answer)) {
        // An issue that the cancellation itself caused never reaches the issues list.
        if (stop.stop_requested())
            throw OperationCancelledError();
        return {discovered.index, discovered.clipID, std::move(*issue)};
    }
    ClipMetadata clip = std::get<ClipMetadata>(std::move(answer));
    // The extractor's id is replaced by the placeholder's; otherwise the record would not match
    // the row it belongs to.
    clip.id = discovered.clipID;
    clip.colorInfo =
        applySourceFallbackColorDetection(clip.colorInfo, discovered.fileURL, run.sourceFallbackContext);
    // The label is worked out from the colour info, so it must follow the fallback; computed
    // earlier it would describe a clip with unknown colour. The preset check comes last and sees
    // the finished record.
    clip.colorInfo.appliedConversion =
        ColorMetadataDetector::conversionLabel(clip.colorInfo, run.colorConversion.toStdString());
    clip = ProductionPresetValidator{}.applying(run.productionPreset, clip);
    // A record finished after the cancel is dropped here, before it is handed over.
    if (stop.stop_requested())
        throw OperationCancelledError();
    return {discovered.index, discovered.clipID, std::move(clip)};
}

void ScanStore::applyScanEnrichmentResult(const ScanEnrichmentResult& result, std::int64_t totalCount) {
    const auto total = totalCount;
    if (const auto* issue = std::get_if<ScanErrorItem>(&result.outcome)) {
        // Results arrive in completion order, which follows the machine's load; the issues list keeps
        // the files' discovery order so that the same card lists its issues the same way. Entries that
        // are no file's issue (a failed export, a player that would not open) keep their places.
        const auto later = std::find_if(errors_.begin(), errors_.end(), [&](const ScanErrorItem& listed) {
            const auto found = scanIssueIndexes_.find(listed.id);
            return found != scanIssueIndexes_.end() && found->second > result.index;
        });
        scanIssueIndexes_[issue->id] = result.index;
        errors_.insert(later, *issue);
        emit errorsChanged();
        markDiscoveredClipFailed(result.clipID, *issue);
        ++scanFailedFiles_;
        // Enriched and failed files both count as done, so the progress reaches the total even
        // when some files can't be read.
        const std::int64_t done = scanEnrichedFiles_ + scanFailedFiles_;
        setProgressText(QStringLiteral("Failed %1 of %2: %3")
                            .arg(done)
                            .arg(total)
                            .arg(qtext(fs::path(issue->path).filename().string())));
        scanCompletedFiles_ = std::min(total, done);
        countersTouched();
        return;
    }
    ClipMetadata clip = std::get<ClipMetadata>(result.outcome);
    // The placeholder is looked up before the replacement below, since its stills go with it.
    if (const ClipMetadata* current = clipModel_->clip(result.clipID))
        keepPendingStills(*current, clip);
    // The name is copied first because the record is moved into the model before the progress text
    // is built.
    const std::string fileName = clip.fileName;
    replaceDiscoveredClip(result.clipID, std::move(clip));
    ++scanEnrichedFiles_;
    const std::int64_t done = scanEnrichedFiles_ + scanFailedFiles_;
    setProgressText(QStringLiteral("Enriched %1 of %2: %3").arg(done).arg(total).arg(qtext(fileName)));
    scanCompletedFiles_ = std::min(total, done);
    countersTouched();
}

void ScanStore::replaceDiscoveredClip(const Uuid& id, ClipMetadata clip) {
    clip.id = id;
    clipModel_->replaceOrAppend(id, std::move(clip));
}

void ScanStore::markDiscoveredClipFailed(const Uuid& id, const ScanErrorItem& error) {
    // The row stays with what the placeholder knew, such as name and size. Leaving the pending
    // status also lets overrides kept for this clip be applied and removed, as
    // reapplyPendingOverrides only waits for pending clips.
    clipModel_->update(id, [&](ClipMetadata& clip) {
        clip.status = ClipStatus::unreadableFile;
        clip.warnings.push_back(error.message);
    });
}

} // namespace kb
