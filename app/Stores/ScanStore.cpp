// The scan session store: published state and its writers, the services it owns, and the one
// road by which work done on the worker pool reaches the GUI thread.
#include "Stores/ScanStore.h"

#include "Services/Pipeline/FileScanner.h"
#include "Services/Pipeline/MetadataPipelineService.h"
#include "Services/Sidecars/IndexedSidecarMetadataProvider.h"
#include "Services/Stills/ThumbnailGenerator.h"
#include "Stores/ScanStoreTasks.h"
#include "Stores/SettingsStore.h"
#include "Support/FFmpegLog.h"
#include "Support/WorkerPool.h"

#include <QMetaObject>
#include <QThread>

#include <unistd.h>

namespace kb {

namespace fs = std::filesystem;

namespace {

// Holds the scan session's state and carries the results of background jobs back to it. Services
// come from an environment whose empty slots are filled with working defaults here, so later calls
// need no null checks for those slots. Jobs run through the environment's background runner and
// answer through a mailbox, which queues each answer onto the store's thread until the destructor
// closes it. The setters write a field and then emit its signal, most of them only on a real
// change, and the progress methods compute their values from the shared counters and flags on
// request.
ScanStoreEnvironment withDefaults(ScanStoreEnvironment environment) {
    if (!environment.scanInventory)
        environment.scanInventory = [](const fs::path& source, std::stop_token stop) {
            return FileScanner{}.scanInventory(source, stop);
        };
    if (!environment.makeExtractor)
        environment.makeExtractor = [](const std::vector<fs::path>& sidecars, ScanDepth depth) {
            MetadataPipelineService::Services services;
            // The sidecar list belongs to one scan, so a new pipeline is built on each call; the
            // closure below shares ownership of it and keeps it alive as long as the extractor.
            services.sidecarProvider = std::make_shared<IndexedSidecarMetadataProvider>(sidecars);
            auto pipeline = std::make_shared<const MetadataPipelineService>(std::move(services), depth);
            return std::shared_ptr<const MetadataExtracting>(std::make_shared<AVFoundationMetadataExtractor>(
                [pipeline](ClipMetadata clip, const fs::path& file) {
                    return pipeline->enrich(clip, file);
                }));
        };
    if (!environment.generateStills) {
        auto generator = std::make_shared<const ThumbnailGenerator>();
        environment.generateStills = [generator](const fs::path& clip, const fs::path& into,
                                                 std::int64_t count, double offset, std::stop_token stop) {
            // The stop token is looked at only here, before work begins: the generator is not
            // given it, so a rendering already started runs to its end.
            if (stop.stop_requested())
                throw OperationCancelledError();
            return generator->generateThumbnails(clip, into, count, offset);
        };
    }
    // One missing export function is enough to create the service and the copies. When both are
    // missing, both closures hold the same StillCopies, which is what lets the second export reuse
    // the first one's files.
    if (!environment.exportReport || !environment.exportContactSheet) {
        auto service = std::make_shared<const ExportService>();
        // The report's still copies serve a contact sheet exported after it.
        auto copies = std::make_shared<ExportService::StillCopies>();
        if (!environment.exportReport)
            environment.exportReport = [service, copies](const CameraReport& report,
                                                         const std::set<ExportFormat>& formats,
                                                         const fs::path& destination) {
                return service->exportReport(report, formats, destination, copies.get());
            };
        if (!environment.exportContactSheet)
            environment.exportContactSheet = [service, copies](const CameraReport& report,
                                                               const fs::path& destination) {
                return service->exportContactSheet(report, destination, copies.get());
            };
    }
    if (!environment.openPanel)
        environment.openPanel = std::make_shared<CancellingOpenPanel>();
    if (!environment.processorCount)
        environment.processorCount = [] {
            const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
            // sysconf answers -1 when the count cannot be determined, which becomes one processor.
            return online > 0 ? static_cast<int>(online) : 1;
        };
    if (!environment.runInBackground)
        environment.runInBackground = runOnWorkerPool;
    return environment;
}

} // namespace

// The environment is completed before anything else is built from it. The mailbox gets a plain
// pointer to this store but is itself shared, so a job can hold it longer than the store lives.
ScanStore::ScanStore(ScanStoreEnvironment environment, QObject* parent)
    : QObject(parent), environment_(withDefaults(std::move(environment))),
      clipModel_(new ClipTableModel(this)), mailbox_(std::make_shared<Mailbox>(this)) {
    // The session reads every movie the program opens in process: from now on FFmpeg's messages about
    // them go to the program's log rather than onto the terminal it was started from.
    FFmpegLog::install();
    production_.shootDay = std::chrono::system_clock::now();
}

// Closing comes first, so that no job can post to a store whose members are being destroyed. The
// stop requests after it only ask the jobs to end early; nothing here waits for them.
ScanStore::~ScanStore() {
    // Jobs still running on the pool find the mailbox closed and drop their answers.
    mailbox_->close();
    if (scanTask_)
        scanTask_->stop.request_stop();
    for (auto& [id, task] : thumbnailTasks_)
        task.request_stop();
}

void ScanStore::runInBackground(std::function<void()> job) {
    environment_.runInBackground(std::move(job));
}

// The lock is held across the null check and the queuing, so close() cannot slip between them and
// let the store die in the middle. The queued connection runs the job's answer from the event
// loop, never inline, even when posted from the GUI thread; Qt discards answers still queued when
// the store is destroyed.
void ScanStore::Mailbox::post(std::function<void()> apply) {
    std::lock_guard lock(mutex_);
    if (store_)
        QMetaObject::invokeMethod(store_, std::move(apply), Qt::QueuedConnection);
}

void ScanStore::Mailbox::close() {
    std::lock_guard lock(mutex_);
    store_ = nullptr;
}

// ---- Published state -----------------------------------------------------------------------------

void ScanStore::setProduction(ProductionInfo production) {
    if (production == production_)
        return;
    production_ = std::move(production);
    emit productionChanged();
}

void ScanStore::setProgressText(const QString& text, const QString& hint) {
    // Both values are compared, so the same text with a new or cleared hint is still announced.
    if (text == progressText_ && hint == progressHint_)
        return;
    progressText_ = text;
    progressHint_ = hint;
    emit progressTextChanged();
}

void ScanStore::appendError(ScanErrorItem error) {
    errors_.push_back(std::move(error));
    emit errorsChanged();
}

void ScanStore::setExporting(bool exporting, std::optional<ExportKind> kind) {
    if (exporting == isExporting_ && kind == activeExportKind_)
        return;
    isExporting_ = exporting;
    activeExportKind_ = kind;
    emit exportStateChanged();
}

// Unlike the other setters this one does not compare, so exporting again to the same paths is
// announced too.
void ScanStore::setExportedURLs(std::vector<fs::path> urls) {
    exportedURLs_ = std::move(urls);
    emit exportStateChanged();
}

void ScanStore::setSelectedClipIDs(std::set<Uuid> ids) {
    if (ids == selectedClipIDs_)
        return;
    selectedClipIDs_ = std::move(ids);
    emit selectionChanged();
}

void ScanStore::setInspectedClipID(std::optional<Uuid> id) {
    if (id == inspectedClipID_)
        return;
    inspectedClipID_ = id;
    emit inspectionChanged();
}

void ScanStore::setInspectorVisible(bool visible) {
    if (visible == isInspectorVisible_)
        return;
    isInspectorVisible_ = visible;
    emit inspectionChanged();
}

// Emits no signal of the store itself; the change goes through the clip model, whose answer is
// passed on.
bool ScanStore::updateClip(const Uuid& id, const std::function<void(ClipMetadata&)>& change) {
    return clipModel_->update(id, change);
}

int ScanStore::processorCount() const {
    // An injected count of zero or less is raised to 1, so callers can divide by it or use it as a
    // job limit.
    return std::max(1, environment_.processorCount());
}

// All three flags are stored before the single signal, so a listener never sees a half-made
// change, such as scanning ended but previews not yet begun.
void ScanStore::setScanFlags(bool scanning, bool generating, bool cancelling) {
    if (scanning == isScanning_ && generating == isGeneratingPreviews_ && cancelling == isCancellingScan_)
        return;
    isScanning_ = scanning;
    isGeneratingPreviews_ = generating;
    isCancellingScan_ = cancelling;
    emit scanStateChanged();
}

void ScanStore::setHasCompletedScan(bool completed) {
    if (completed == hasCompletedScan_)
        return;
    hasCompletedScan_ = completed;
    emit scanStateChanged();
}

void ScanStore::countersTouched() {
    emit countersChanged();
}

// ---- Progress ------------------------------------------------------------------------------------

double ScanStore::scanProgress() const {
    const std::int64_t total = scanTotalFiles_;
    if (total >= 1) {
        // Previews are tested first and win if both flags are set. Analysis fills the first three
        // quarters of the bar and stills the last: with 40 files, 20 completed give 20/40 * 0.75 =
        // 0.375, and 28 previewed plus 2 skipped give 30/40 * 0.25 + 0.75 = 0.9375.
        if (isGeneratingPreviews_) {
            const std::int64_t done = std::min(scanPreviewedFiles_ + scanSkippedFiles_, total);
            return std::clamp(double(done) / double(total) * 0.25 + 0.75, 0.0, 1.0);
        }
        if (isScanning_)
            return std::clamp(double(scanCompletedFiles_) / double(total) * 0.75, 0.0, 0.75);
        return 1.0;
    }
    // With no files counted yet there is nothing to divide by: a running session shows an empty
    // bar, an idle one a full bar.
    return isScanning_ || isGeneratingPreviews_ ? 0.0 : 1.0;
}

QString ScanStore::scanProgressSummary() const {
    return QStringLiteral("Discovered %1, enriched %2, previewed %3, failed %4, skipped %5")
        .arg(scanDiscoveredFiles_)
        .arg(scanEnrichedFiles_)
        .arg(scanPreviewedFiles_)
        .arg(scanFailedFiles_)
        .arg(scanSkippedFiles_);
}

QString ScanStore::scanProgressHelpText() const {
    // Skipped clips count as processed, as in scanProgress, but the sum is not capped at the total
    // here.
    if (isGeneratingPreviews_)
        return QStringLiteral("%1 of %2 previews processed. ")
                   .arg(scanPreviewedFiles_ + scanSkippedFiles_)
                   .arg(scanTotalFiles_) +
               scanProgressSummary();
    return QStringLiteral("%1 of %2 files analyzed. ").arg(scanCompletedFiles_).arg(scanTotalFiles_) +
           scanProgressSummary();
}

} // namespace kb
