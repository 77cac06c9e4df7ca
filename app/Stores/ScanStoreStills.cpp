// Stills of the scan session: per-clip still tasks with generation tokens, the background queue,
// regenerating, cancelling, and the still pass before an export.
#include "Services/Pipeline/FileScanner.h"
#include "Stores/ScanStore.h"
#include "Stores/ScanStoreTasks.h"
#include "Stores/SettingsStore.h"
#include "Stores/StillsCache.h"

#include <algorithm>
#include <system_error>

namespace kb {

namespace fs = std::filesystem;

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The list wins over the single path, which matters only when the list is empty. A clip with four
// listed stills and a single path counts 4, not 5.
std::int64_t stillCount(const ClipMetadata& clip) {
    if (!clip.thumbnailPaths.empty())
        return std::int64_t(clip.thumbnailPaths.size());
    return clip.thumbnailPath ? 1 : 0;
}

// Both still fields must be empty, and an unreadable file never qualifies, since no task would be
// started for it.
bool needsStills(const ClipMetadata& clip) {
    return clip.status != ClipStatus::unreadableFile && !clip.thumbnailPath && clip.thumbnailPaths.empty();
}

bool hasNevExtension(const std::string& path) {
    return QString::fromStdString(fs::path(path).extension().string()).compare(".nev", Qt::CaseInsensitive) ==
           0;
}

// A still task renders into a hidden folder of its own beside the key folder. Only an answer that
// is still current moves it into place, so a key folder is always complete: a cancelled, killed or
// outdated generation never leaves part of its stills where a later look-up would reuse them.
fs::path scratchFolder(const fs::path& keyFolder, const Uuid& token) {
    // The scratch folder shares the key folder's parent, so the later rename stays within one
    // directory. A key folder "ab" gives ".ab.partial-" followed by the token, and since each task
    // has its own token, two generations of one clip never write into the same folder.
    return keyFolder.parent_path() / ("." + keyFolder.filename().string() + ".partial-" + token.toString());
}

// Errors are dropped on purpose of the error_code overload: a folder that does not exist counts as
// removed, and a failed removal must not throw out of a worker's catch block.
void removeQuietly(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

// ---- Options and small questions -----------------------------------------------------------------

ThumbnailGenerationOptions ScanStore::thumbnailOptions(const SettingsStore& settings) {
    // These options also select the cache folder in ensureThumbnails(), so one set of settings has
    // to lead to one set of options wherever stills are requested.
    ThumbnailGenerationOptions options;
    options.stillsPerClip = settings.stillsPerClip();
    options.outerStillOffsetSeconds = settings.outerStillOffsetSeconds();
    options.scanDepth = settings.scanDepth();
    return options;
}

// Says how many still tasks a queue or pass lets run at once. With 12 processors it gives 2 for
// fast, 3 for balanced and 2 for deep; with 8 it gives 1, 2 and 1. The result is at least 1, which
// the stepping loops need in order to make progress.
int ScanStore::previewQueueBatchSize(const ThumbnailGenerationOptions& options, int processors) {
    switch (options.scanDepth) {
    case ScanDepth::fast:
        return processors > 9 ? 2 : 1;
    case ScanDepth::balanced:
        return processors > 11 ? 3 : processors > 5 ? 2 : 1;
    case ScanDepth::deep:
        return processors > 11 ? 2 : 1;
    }
    return 1;
}

// Every started task gets a fresh token, and the map holds the newest one per clip, so an answer
// counts only while its token is still there. A missing token argument means the stills came
// without a task, for example from the cache, and always passes.
bool ScanStore::shouldApplyThumbnailResult(const Uuid& id, const std::optional<Uuid>& generationToken) const {
    if (!generationToken)
        return true;
    const auto found = thumbnailGenerationTokens_.find(id);
    return found != thumbnailGenerationTokens_.end() && found->second == *generationToken;
}

bool ScanStore::containsRunningThumbnailTask(const std::vector<Uuid>& ids) const {
    return std::any_of(ids.begin(), ids.end(), [&](const Uuid& id) { return thumbnailTasks_.contains(id); });
}

std::int64_t ScanStore::runningThumbnailTaskCount(const std::vector<Uuid>& ids) const {
    return std::count_if(ids.begin(), ids.end(),
                         [&](const Uuid& id) { return thumbnailTasks_.contains(id); });
}

// One readable clip is enough, as regenerateThumbnailsForSelection() filters out the unreadable
// ones itself.
bool ScanStore::canRegeneratePreviewSelection() const {
    return std::any_of(selectedClipIDs_.begin(), selectedClipIDs_.end(), [&](const Uuid& id) {
        const ClipMetadata* clip = clipModel_->clip(id);
        return clip && clip->status != ClipStatus::unreadableFile;
    });
}

// ---- Task bookkeeping ----------------------------------------------------------------------------

void ScanStore::forEachWaiter(const std::function<void(StillWaiter&)>& visit) {
    // Visits the current queue and every export pass, which can be waiting at the same time for
    // the same clip. The visitor must not add or remove passes, because the loop runs over the
    // live list.
    if (thumbnailQueueTask_)
        visit(*thumbnailQueueTask_);
    for (auto& pass : exportStillPasses_)
        visit(*pass);
}

// Raises the running count of each waiter that has this clip, whoever asked for the task. The id
// must not be in the map yet: replacing an entry would count one clip twice, which is why
// ensureThumbnails() returns early for a clip with a task.
void ScanStore::taskStarted(const Uuid& id, std::stop_source task) {
    thumbnailTasks_[id] = std::move(task);
    forEachWaiter([&](StillWaiter& waiter) {
        if (waiter.members.contains(id))
            ++waiter.running;
    });
}

void ScanStore::taskEnded(const Uuid& id) {
    // Only the call that really removes the task lowers the counts. A task can be ended twice,
    // first by a regeneration and then by its own late answer, and a second decrement would let a
    // waiter start too many tasks or finish early.
    if (thumbnailTasks_.erase(id) == 0)
        return;
    forEachWaiter([&](StillWaiter& waiter) {
        if (waiter.members.contains(id))
            --waiter.running;
    });
}

// The token check keeps a late answer from clearing its successor: if a clip was regenerated, the
// old task's token no longer matches and the new task and token stay untouched.
void ScanStore::clearThumbnailTask(const Uuid& id, const std::optional<Uuid>& generationToken) {
    if (!shouldApplyThumbnailResult(id, generationToken))
        return;
    taskEnded(id);
    thumbnailGenerationTokens_.erase(id);
}

// The queue and the export's pass wait for running tasks; an answer wakes them at once, and the
// poll interval only covers tasks that end without one.
void ScanStore::wakeStillWaiters() {
    forEachWaiter([](StillWaiter& waiter) { waiter.timer->start(0); });
}

void ScanStore::initWaiter(StillWaiter& waiter, std::vector<Uuid> ids,
                           const ThumbnailGenerationOptions& options) {
    waiter.ids = std::move(ids);
    waiter.members = std::unordered_set<Uuid>(waiter.ids.begin(), waiter.ids.end());
    waiter.options = options;
    // Tasks already running for these clips are counted from the start, since taskEnded() will
    // subtract them later; without this, the count would fall below zero. The loop runs over the
    // set, so an id listed twice is counted once, just as taskStarted() counts it.
    for (const auto& id : waiter.members)
        if (thumbnailTasks_.contains(id))
            ++waiter.running;
    waiter.timer = std::make_unique<QTimer>();
    // Single shot, so that every step decides anew whether the waiter needs another wake-up.
    waiter.timer->setSingleShot(true);
}

// Clips whose stills failed before are left out; otherwise each new queue or export would try the
// same broken clips again. regenerateThumbnails() makes such a clip eligible once more.
std::vector<Uuid> ScanStore::clipsNeedingStills() const {
    std::vector<Uuid> ids;
    for (const auto& clip : clipModel_->clips())
        if (needsStills(clip) && !failedStillClips_.contains(clip.id))
            ids.push_back(clip.id);
    return ids;
}

// ---- One clip ------------------------------------------------------------------------------------

void ScanStore::ensureThumbnails(const Uuid& id, const SettingsStore& settings) {
    ensureThumbnails(id, thumbnailOptions(settings), QStringLiteral("Generating preview"));
}

void ScanStore::ensureThumbnailsForSelection(const SettingsStore& settings) {
    const ThumbnailGenerationOptions options = thumbnailOptions(settings);
    // Works on a copy, so a selection change triggered by the progress or model updates below
    // cannot disturb the loop.
    const std::set<Uuid> selection = selectedClipIDs_;
    for (const auto& id : selection)
        ensureThumbnails(id, options, QStringLiteral("Generating preview"));
}

// Takes the first way that applies: leave the clip alone, reuse cached stills, or start a task.
// Only the last one adds to the running counts. A queue whose clips are all cached therefore runs
// through them in a single step without waiting.
void ScanStore::ensureThumbnails(const Uuid& id, const ThumbnailGenerationOptions& options,
                                 const QString& progressPrefix) {
    if (thumbnailTasks_.contains(id) || failedStillClips_.contains(id))
        return;
    const ClipMetadata* clip = clipModel_->clip(id);
    if (!clip || clip->status == ClipStatus::unreadableFile)
        return;
    if (stillCount(*clip) > 0) {
        // Existing stills are normally kept, even if more are requested now. Only a ".nev" clip
        // with too few is redone: with five requested, "a.nev" holding one still loses it and goes
        // on, while "a.mov" holding one stays as it is.
        if (stillCount(*clip) >= options.stillsPerClip || !hasNevExtension(clip->path))
            return;
        clipModel_->update(id, [](ClipMetadata& c) {
            c.thumbnailPath.reset();
            c.thumbnailPaths.clear();
        });
        // Looked up again after the update, so the code below does not read through the pointer
        // obtained before it.
        clip = clipModel_->clip(id);
    }
    const fs::path file(clip->path);
    const fs::path folder = StillsCache::previewCacheFolder(file, options);
    // An empty cached list is treated like no cache, so the clip gets a real attempt instead of
    // being marked as having no preview.
    if (const auto cached = StillsCache::cachedThumbnailURLs(folder); cached && !cached->empty()) {
        // No token is passed because no task produced these stills; the result applies
        // unconditionally and clears any token left for the clip.
        applyThumbnailURLs(*cached, id, std::nullopt);
        return;
    }
    setProgressText(progressPrefix + QStringLiteral(": ") + qtext(clip->fileName));
    const Uuid token = Uuid::random();
    // The token is stored before the task starts, so that even an immediate answer finds it. It
    // also replaces the token of an earlier task, whose answer is ignored from then on.
    thumbnailGenerationTokens_[id] = token;
    startStillTask(id, token, file, folder, options);
}

// Renders in the background and brings the outcome back through the mailbox. The worker itself
// handles only its captured copies and the scratch folder; model, tokens and counts are touched in
// the posted functions. Each of the three outcomes, rendered, cancelled or failed, disposes of the
// scratch folder, releases the task and wakes the waiters.
void ScanStore::startStillTask(const Uuid& id, const Uuid& token, const fs::path& clip,
                               const fs::path& folder, const ThumbnailGenerationOptions& options) {
    std::stop_source task;
    const std::stop_token stop = task.get_token();
    taskStarted(id, std::move(task));
    const fs::path scratch = scratchFolder(folder, token);
    runInBackground([this, mailbox = mailbox_, generate = environment_.generateStills, id, token, clip,
                     folder, scratch, options, stop] {
        try {
            auto stills =
                generate(clip, scratch, options.stillsPerClip, options.outerStillOffsetSeconds, stop);
            mailbox->post([this, id, token, folder, scratch, stop, stills = std::move(stills)] {
                // A stop may be requested after rendering has finished but before this function
                // runs. The finished stills are then discarded, so a cancelled clip does not
                // suddenly show a preview.
                if (stop.stop_requested()) {
                    removeQuietly(scratch);
                    clearThumbnailTask(id, token);
                } else {
                    applyRenderedStills(stills, id, token, scratch, folder);
                }
                wakeStillWaiters();
            });
        } catch (const OperationCancelledError&) {
            // Cancellation is not a failure: the clip gets no warning and stays out of the failed
            // set, so a later queue can pick it up again.
            removeQuietly(scratch);
            mailbox->post([this, id, token] {
                clearThumbnailTask(id, token);
                wakeStillWaiters();
            });
        } catch (const std::exception& e) {
            removeQuietly(scratch);
            mailbox->post([this, id, token, stop, message = QString::fromStdString(e.what())] {
                // An error raised while stopping is treated as cancellation, since the stop itself
                // may have caused it.
                if (stop.stop_requested())
                    clearThumbnailTask(id, token);
                else
                    applyThumbnailFailure(message, id, token);
                wakeStillWaiters();
            });
        }
    });
}

void ScanStore::applyRenderedStills(const std::vector<fs::path>& stills, const Uuid& id, const Uuid& token,
                                    const fs::path& scratch, const fs::path& folder) {
    // An outdated answer must delete its own scratch folder here, as nobody else knows the
    // folder's token.
    if (!shouldApplyThumbnailResult(id, token)) {
        removeQuietly(scratch);
        return;
    }
    std::vector<fs::path> placed = stills;
    std::error_code error;
    if (stills.empty()) {
        removeQuietly(scratch);
    } else if (fs::exists(scratch, error)) {
        // The old key folder has to go first, because renaming a directory onto one that still has
        // contents fails.
        removeQuietly(folder);
        fs::rename(scratch, folder, error);
        // Paths are rewritten only after a successful rename: "still1.jpg" in the scratch folder
        // becomes "still1.jpg" in the key folder. If the rename fails, the stills keep their
        // scratch paths, where the files still are. Stills the generator placed elsewhere are not
        // changed.
        if (!error)
            for (auto& still : placed)
                if (still.parent_path() == scratch)
                    still = folder / still.filename();
    }
    applyThumbnailURLs(placed, id, token);
}

// Common end of cached and rendered stills. An empty list is a valid result: it clears the clip's
// stills and counts as skipped, not as failed, so the clip carries no warning.
void ScanStore::applyThumbnailURLs(const std::vector<fs::path>& stills, const Uuid& id,
                                   const std::optional<Uuid>& generationToken) {
    if (!shouldApplyThumbnailResult(id, generationToken))
        return;
    const ClipMetadata* clip = clipModel_->clip(id);
    // The clip may have left the model while its task ran. The task must still be released, or the
    // waiters would count it as running forever.
    if (!clip) {
        clearThumbnailTask(id, generationToken);
        return;
    }
    const QString fileName = qtext(clip->fileName);
    clipModel_->update(id, [&](ClipMetadata& c) {
        c.thumbnailPaths.clear();
        for (const auto& still : stills)
            c.thumbnailPaths.push_back(still.string());
        // The single path mirrors the first entry of the list, so code that reads only one still
        // shows the same image.
        c.thumbnailPath = stills.empty() ? std::nullopt : std::optional<std::string>(stills.front().string());
    });
    QString message;
    if (!stills.empty()) {
        ++scanPreviewedFiles_;
        message = QStringLiteral("Preview ready: ") + fileName;
    } else {
        ++scanSkippedFiles_;
        message = QStringLiteral("No preview available for ") + fileName;
    }
    countersTouched();
    clearThumbnailTask(id, generationToken);
    setProgressText(message);
}

void ScanStore::applyThumbnailFailure(const QString& description, const Uuid& id,
                                      const std::optional<Uuid>& generationToken) {
    if (!shouldApplyThumbnailResult(id, generationToken))
        return;
    const ClipMetadata* clip = clipModel_->clip(id);
    if (!clip) {
        clearThumbnailTask(id, generationToken);
        return;
    }
    const QString fileName = qtext(clip->fileName);
    // Marks the clip so that neither ensureThumbnails() nor clipsNeedingStills() tries it again
    // until regenerateThumbnails() takes the mark away.
    failedStillClips_.insert(id);
    // regenerateThumbnails() finds these warnings by the prefix "Thumbnail failed:", so both texts
    // have to change together.
    const std::string warning = "Thumbnail failed: " + description.toStdString();
    clipModel_->update(id, [&](ClipMetadata& c) {
        if (std::find(c.warnings.begin(), c.warnings.end(), warning) == c.warnings.end())
            c.warnings.push_back(warning);
        // Only a fully readable clip is downgraded; any other status already says something worse
        // or different and is kept.
        if (c.status == ClipStatus::readable)
            c.status = ClipStatus::partiallyReadable;
    });
    clearThumbnailTask(id, generationToken);
    setProgressText(QStringLiteral("Preview failed: ") + fileName);
}

// ---- Regenerating --------------------------------------------------------------------------------

void ScanStore::regenerateThumbnails(const Uuid& id, const ThumbnailGenerationOptions& options) {
    if (const auto running = thumbnailTasks_.find(id); running != thumbnailTasks_.end()) {
        // The token stays until the new task replaces it, so the old task's answer is dropped.
        running->second.request_stop();
        taskEnded(id);
    }
    failedStillClips_.erase(id);
    const ClipMetadata* clip = clipModel_->clip(id);
    if (!clip || clip->status == ClipStatus::unreadableFile)
        return;
    removeQuietly(StillsCache::previewCacheFolder(fs::path(clip->path), options));
    clipModel_->update(id, [](ClipMetadata& c) {
        c.thumbnailPath.reset();
        c.thumbnailPaths.clear();
        std::erase_if(c.warnings, [](const std::string& w) { return w.rfind("Thumbnail failed:", 0) == 0; });
    });
    ensureThumbnails(id, options, QStringLiteral("Regenerating preview"));
}

void ScanStore::regenerateThumbnailsForSelection(const SettingsStore& settings) {
    const ThumbnailGenerationOptions options = thumbnailOptions(settings);
    // The ids are collected first, so the regeneration loop does not run over the live selection
    // while it changes clips and progress text.
    std::vector<Uuid> kept;
    for (const auto& id : selectedClipIDs_) {
        const ClipMetadata* clip = clipModel_->clip(id);
        if (clip && clip->status != ClipStatus::unreadableFile)
            kept.push_back(id);
    }
    if (kept.empty())
        return;
    for (const auto& id : kept)
        regenerateThumbnails(id, options);
    const bool one = kept.size() == 1;
    // Set after the loop because each started clip writes its own progress text, which this
    // summary replaces.
    setProgressText(QStringLiteral("Regenerating preview%1 for %2 clip%3")
                        .arg(one ? "" : "s")
                        .arg(kept.size())
                        .arg(one ? "" : "s"));
}

// ---- Background queue ----------------------------------------------------------------------------

void ScanStore::startBackgroundThumbnailGeneration(const ThumbnailGenerationOptions& options) {
    if (thumbnailQueueTask_) {
        // Its still tasks go on; the cancelled queue only ends.
        auto previous = thumbnailQueueTask_;
        previous->cancelled = true;
        previous->timer->start(0);
    }
    // The list is fixed here; clips added later wait for the next queue.
    std::vector<Uuid> ids = clipsNeedingStills();
    if (ids.empty()) {
        thumbnailQueueTask_.reset();
        setScanFlags(isScanning_, false, isCancellingScan_);
        setProgressText(QStringLiteral("Scan complete"));
        return;
    }
    auto queue = std::make_shared<StillQueue>();
    initWaiter(*queue, std::move(ids), options);
    // The timer belongs to the queue, so a strong pointer in its own handler would keep the queue
    // alive for good.
    std::weak_ptr<StillQueue> weak = queue;
    connect(queue->timer.get(), &QTimer::timeout, this, [this, weak] {
        if (auto queue = weak.lock())
            stepStillQueue(queue);
    });
    setScanFlags(isScanning_, true, isCancellingScan_);
    thumbnailQueueTask_ = queue;
    stepStillQueue(queue);
}

// Fills the free places, then either waits for the next wake-up or finishes. With three clips and
// a batch of 2, the first step starts two, the answer to one of them lets the next step start the
// third, and the queue ends when the running count is back at 0.
void ScanStore::stepStillQueue(const std::shared_ptr<StillQueue>& queue) {
    const auto count = queue->ids.size();
    const auto batch = previewQueueBatchSize(queue->options, processorCount());
    if (!queue->cancelled) {
        // The running count rises inside ensureThumbnails() through taskStarted(). Clips that need
        // no task leave it unchanged, so the loop moves straight on to the next clip.
        while (queue->next < count && queue->running < batch) {
            const Uuid id = queue->ids[queue->next++];
            setProgressText(QStringLiteral("Generating previews %1 of %2...").arg(queue->next).arg(count));
            ensureThumbnails(id, queue->options, QStringLiteral("Generating preview"));
        }
        if (queue->next < count || queue->running > 0) {
            queue->timer->start(environment_.stillPollMilliseconds);
            return;
        }
        setProgressText(QStringLiteral("Scan complete: %1 enriched, %2 previewed, %3 failed")
                            .arg(scanEnrichedFiles_)
                            .arg(scanPreviewedFiles_)
                            .arg(scanFailedFiles_));
    }
    queue->timer->stop();
    // A queue that a newer one replaced leaves the newer one's state alone.
    if (thumbnailQueueTask_ == queue) {
        thumbnailQueueTask_.reset();
        setScanFlags(isScanning_, false, isCancellingScan_);
    }
}

// Drops the queue, asks every still task to stop and forgets them all at once without waiting.
// With the tokens gone, answers still on their way no longer match and are discarded together with
// their scratch folders.
void ScanStore::cancelThumbnailGeneration() {
    if (thumbnailQueueTask_) {
        thumbnailQueueTask_->cancelled = true;
        thumbnailQueueTask_->timer->stop();
        thumbnailQueueTask_.reset();
    }
    setScanFlags(isScanning_, false, isCancellingScan_);
    for (auto& [id, task] : thumbnailTasks_)
        task.request_stop();
    thumbnailTasks_.clear();
    thumbnailGenerationTokens_.clear();
    // The task map was cleared directly and not through taskEnded(), so the counts of the export
    // passes have to be reset by hand; otherwise they would wait for tasks nobody tracks.
    forEachWaiter([](StillWaiter& waiter) { waiter.running = 0; });
    wakeStillWaiters();
}

// ---- Before an export ----------------------------------------------------------------------------

void ScanStore::generateMissingThumbnailsForExport(const SettingsStore& settings, std::stop_token stop,
                                                   std::function<void(bool finished)> done) {
    auto pass = std::make_shared<ExportStillPass>();
    initWaiter(*pass, clipsNeedingStills(), thumbnailOptions(settings));
    pass->stop = stop;
    pass->done = std::move(done);
    // Timer and stop callback are both owned by the pass and therefore hold it only weakly; the
    // list of passes keeps it alive until it finishes.
    std::weak_ptr<ExportStillPass> weak = pass;
    connect(pass->timer.get(), &QTimer::timeout, this, [this, weak] {
        if (auto pass = weak.lock())
            stepExportStillPass(pass);
    });
    // A stop callback runs on the thread that requests the stop, or right here if the stop was
    // requested earlier. It therefore only posts to the mailbox, and the timer is started from the
    // posted function.
    pass->wakeOnStop = std::make_unique<std::stop_callback<std::function<void()>>>(
        stop, std::function<void()>([mailbox = mailbox_, this, weak] {
            mailbox->post([this, weak] {
                if (auto pass = weak.lock(); pass && !pass->ended)
                    pass->timer->start(0);
            });
        }));
    exportStillPasses_.push_back(pass);
    // The caller always hears back from the event loop, also when nothing is missing.
    pass->timer->start(0);
}

// Like the queue's step, but it reports its end through done: true when every clip has been
// handled, false when stopped first. True does not mean that each clip has stills, since failed
// and skipped clips count as handled.
void ScanStore::stepExportStillPass(const std::shared_ptr<ExportStillPass>& pass) {
    if (pass->ended)
        return;
    const auto count = pass->ids.size();
    const auto batch = previewQueueBatchSize(pass->options, processorCount());
    auto finish = [&](bool finished) {
        // The pass is marked ended and leaves the list before done is called, so a new pass
        // started from done does not meet this one among the waiters. The flag also turns later
        // wake-ups into no-ops.
        pass->ended = true;
        pass->timer->stop();
        std::erase(exportStillPasses_, pass);
        if (pass->done)
            pass->done(finished);
    };
    if (pass->next < count) {
        if (pass->stop.stop_requested())
            return finish(false);
        while (pass->next < count && pass->running < batch) {
            const Uuid id = pass->ids[pass->next++];
            setProgressText(
                QStringLiteral("Preparing previews %1 of %2 for export...").arg(pass->next).arg(count));
            ensureThumbnails(id, pass->options, QStringLiteral("Preparing preview"));
            if (!thumbnailTasks_.contains(id))
                ++pass->reported;
        }
    }
    if (pass->next >= count) {
        // Checked before the stop request, so a pass whose last task has already answered still
        // counts as finished when the stop comes at the same moment.
        if (pass->running == 0)
            return finish(true);
        if (pass->stop.stop_requested())
            return finish(false);
    }
    const std::int64_t idle = std::int64_t(count) - pass->running;
    if (idle > pass->reported) {
        pass->reported = idle;
        setProgressText(
            QStringLiteral("Preparing previews %1 of %2 for export...").arg(pass->reported).arg(count));
    }
    if (pass->running > 0)
        pass->timer->start(environment_.stillPollMilliseconds);
}

} // namespace kb
