// The scan session: one source folder scanned into a clip list, enriched a bounded number of files
// at a time, with stills following in the background; the issues list, the production credits,
// the progress counters, the selection and the inspector state that the main window shows.
// Lives on the GUI thread; every field is read and written there only.
#pragma once

#include <QObject>
#include <QString>

// moc cannot parse the standard library's concepts, which <stop_token> pulls in; it needs none
// of these declarations.
#ifndef Q_MOC_RUN
#include "Models/CameraReport.h"
#include "Models/ClipModels.h"
#include "Models/ProductionPreset.h"
#include "Models/ScanDepth.h"
#include "Models/ThumbnailGenerationOptions.h"
#include "Stores/ClipTableModel.h"
#include "Stores/ScanStoreEnvironment.h"
#include "Support/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>
#endif

namespace kb {

class SettingsStore;
class QuickLookPreviewer;
struct LUTMenuItem;

class ScanStore : public QObject {
    Q_OBJECT
public:
    enum class ExportKind { report, contactSheet };

    // The answer of one enrichment job: the finished record, or the issue for the file.
    struct ScanEnrichmentResult {
        std::int64_t index = 0;
        Uuid clipID;
        std::variant<ClipMetadata, ScanErrorItem> outcome;
    };

    // The settings a scan run works with, read once when it starts.
    struct ScanRunSettings {
        QString colorConversion;
        ScanDepth scanDepth = ScanDepth::balanced;
        ProductionPreset productionPreset;
        std::int64_t stillsPerClip = 3;
        double outerStillOffsetSeconds = 0.0;
        std::string sourceFallbackContext; // lower-cased "<camera> <production> <folder name>"
    };

    explicit ScanStore(ScanStoreEnvironment environment = {}, QObject* parent = nullptr);
    ~ScanStore() override;

    // ---- Published state ------------------------------------------------------------------------
    const ProductionInfo& production() const { return production_; }
    const std::optional<std::filesystem::path>& sourceURL() const { return sourceURL_; }
    const std::vector<ClipMetadata>& clips() const { return clipModel_->clips(); }
    ClipTableModel* clipModel() const { return clipModel_; }
    const std::vector<ScanErrorItem>& errors() const { return errors_; }
    std::int64_t proxyCount() const { return proxyCount_; }
    const QString& progressText() const { return progressText_; }
    // Where to read more about what progressText reports (after a failed export, the Issues page
    // with the reason); empty otherwise. Changes with progressText.
    const QString& progressHint() const { return progressHint_; }
    std::int64_t scanCompletedFiles() const { return scanCompletedFiles_; }
    std::int64_t scanTotalFiles() const { return scanTotalFiles_; }
    std::int64_t scanDiscoveredFiles() const { return scanDiscoveredFiles_; }
    std::int64_t scanEnrichedFiles() const { return scanEnrichedFiles_; }
    std::int64_t scanPreviewedFiles() const { return scanPreviewedFiles_; }
    std::int64_t scanFailedFiles() const { return scanFailedFiles_; }
    std::int64_t scanSkippedFiles() const { return scanSkippedFiles_; }
    bool isScanning() const { return isScanning_; }
    bool isGeneratingPreviews() const { return isGeneratingPreviews_; }
    bool isCancellingScan() const { return isCancellingScan_; }
    bool isExporting() const { return isExporting_; }
    std::optional<ExportKind> activeExportKind() const { return activeExportKind_; }
    bool hasCompletedScan() const { return hasCompletedScan_; }
    const std::vector<std::filesystem::path>& exportedURLs() const { return exportedURLs_; }
    const std::set<Uuid>& selectedClipIDs() const { return selectedClipIDs_; }
    const std::optional<Uuid>& inspectedClipID() const { return inspectedClipID_; }
    bool isInspectorVisible() const { return isInspectorVisible_; }

    // Writers for the views and the session's other actions; each announces its change.
    void setProduction(ProductionInfo production);
    // Also clears progressHint, unless one is given.
    void setProgressText(const QString& text, const QString& hint = {});
    void appendError(ScanErrorItem error);
    void setExporting(bool exporting, std::optional<ExportKind> kind);
    void setSelectedClipIDs(std::set<Uuid> ids);
    void setInspectedClipID(std::optional<Uuid> id);
    void setInspectorVisible(bool visible);
    // Changes one clip in place (one row changed); false when no clip has this id.
    bool updateClip(const Uuid& id, const std::function<void(ClipMetadata&)>& change);

    // ---- Owned services ---------------------------------------------------------------------------
    const ScanStoreEnvironment& environment() const { return environment_; }
    QuickLookPreviewer* quickLookPreviewer() const { return environment_.quickLookPreviewer.get(); }
    int processorCount() const;

    // ---- Scan run -------------------------------------------------------------------------------
    void chooseSource(SettingsStore& settings);
    void useSourceFolder(const std::filesystem::path& folder, SettingsStore& settings);
    void startScan(SettingsStore& settings);
    void cancelScan();
    // The pending record of one clip file; throws std::filesystem::filesystem_error when the
    // file's attributes cannot be read.
    static ClipMetadata makeDiscoveredClip(const std::filesystem::path& file,
                                           const std::filesystem::path& sourceURL);
    static ScanRunSettings captureRunSettings(const SettingsStore& settings, const ProductionInfo& production,
                                              const std::filesystem::path& source);

    // ---- Enrichment -----------------------------------------------------------------------------
    static std::int64_t metadataEnrichmentLimit(ScanDepth depth, std::int64_t totalCount, int processors);
    static ClipColorInfo applySourceFallbackColorDetection(const ClipColorInfo& info,
                                                           const std::filesystem::path& file,
                                                           const std::string& sourceFallbackContext);
    void applyScanEnrichmentResult(const ScanEnrichmentResult& result, std::int64_t totalCount);

    // ---- Stills ---------------------------------------------------------------------------------
    static ThumbnailGenerationOptions thumbnailOptions(const SettingsStore& settings);
    static int previewQueueBatchSize(const ThumbnailGenerationOptions& options, int processors);
    void ensureThumbnails(const Uuid& id, const SettingsStore& settings);
    void ensureThumbnails(const Uuid& id, const ThumbnailGenerationOptions& options,
                          const QString& progressPrefix);
    void ensureThumbnailsForSelection(const SettingsStore& settings);
    void regenerateThumbnails(const Uuid& id, const ThumbnailGenerationOptions& options);
    void regenerateThumbnailsForSelection(const SettingsStore& settings);
    bool canRegeneratePreviewSelection() const;
    void cancelThumbnailGeneration();
    // Makes every missing still before an export; `done(true)` once none is missing or running,
    // `done(false)` when `stop` was requested first. Called back on the GUI thread, never inline.
    void generateMissingThumbnailsForExport(const SettingsStore& settings, std::stop_token stop,
                                            std::function<void(bool finished)> done);
    bool containsRunningThumbnailTask(const std::vector<Uuid>& ids) const;
    std::int64_t runningThumbnailTaskCount(const std::vector<Uuid>& ids) const;

    // ---- Progress -------------------------------------------------------------------------------
    double scanProgress() const;
    bool isScanProgressVisible() const { return isScanning_ || isGeneratingPreviews_; }
    QString scanProgressSummary() const;
    QString scanProgressHelpText() const;

    // ---- Per-clip overrides (selected clips, or the given ids) ---------------------------------------
    void applyColorProfilePreset(ColorProfilePreset preset, const SettingsStore& settings);
    void applyColorProfilePreset(ColorProfilePreset preset, const std::set<Uuid>& ids,
                                 const SettingsStore& settings);
    void applyDesqueezePreset(DesqueezePreset preset);
    void promptForCustomDesqueeze();
    void applyDesqueezeFactor(std::optional<double> factor, const std::set<Uuid>& ids);
    void applyLUT(const std::optional<LUTMenuItem>& item, const SettingsStore& settings);
    void applyLUT(const std::optional<LUTMenuItem>& item, const std::set<Uuid>& ids,
                  const SettingsStore& settings);

    // ---- Export ---------------------------------------------------------------------------------
    // Asks for a folder, makes the missing stills, then writes the report in `formats` (or the
    // contact sheet) there. The outcome shows in exportedURLs, progressText and errors.
    void exportReport(const std::set<ExportFormat>& formats, SettingsStore& settings);
    void exportContactSheet(SettingsStore& settings);
    // The report of the session as it stands, with the credits and options of `settings`.
    CameraReport makeReport(const std::filesystem::path& sourceURL, const SettingsStore& settings) const;

    // ---- Selection and inspection -----------------------------------------------------------------
    void quickLookSelection();
    bool canQuickLookSelection() const;
    void openSelection(const SettingsStore& settings);
    bool canOpenSelectionInDefaultApplication() const;
    void showDetailsForSelection();
    void showDetails(const Uuid& id);
    // Keeps the inspected clip inside the selection while the inspector is shown.
    void updateInspectionFromSelection();
    const ClipMetadata* inspectedClip() const;
    double totalDurationSeconds() const;
    std::int64_t totalSizeBytes() const;
    std::int64_t clipWarningCount() const;
    std::int64_t clipNoteCount() const { return clipWarningCount(); }
    // The selected clips' files in list order.
    std::vector<std::filesystem::path> selectedClipURLs() const;

signals:
    void productionChanged();
    void sourceChanged();
    void errorsChanged();
    void progressTextChanged();
    // proxyCount and the seven scan counters.
    void countersChanged();
    // isScanning, isGeneratingPreviews, isCancellingScan, hasCompletedScan.
    void scanStateChanged();
    // isExporting, activeExportKind, exportedURLs.
    void exportStateChanged();
    void selectionChanged();
    // inspectedClipID, isInspectorVisible.
    void inspectionChanged();

private:
    friend struct ScanStoreTestAccess;
    struct ScanRun;
    struct StillWaiter;
    struct StillQueue;
    struct ExportStillPass;

    // Answers of pool jobs travel through here to the GUI thread; closed when the store goes.
    class Mailbox {
    public:
        explicit Mailbox(ScanStore* store) : store_(store) {}
        void post(std::function<void()> apply);
        void close();

    private:
        std::mutex mutex_;
        ScanStore* store_;
    };

    // One clip file found by a scan, with the pending record shown until its enrichment ends.
    struct DiscoveredClip {
        std::int64_t index = 0; // position in the inventory's video files
        std::filesystem::path fileURL;
        Uuid clipID;
        ClipMetadata placeholder;
    };

    // The job's work for one file, off the GUI thread.
    static ScanEnrichmentResult enrich(const DiscoveredClip& discovered, const std::filesystem::path& source,
                                       const MetadataExtracting& extractor, const ScanRunSettings& run,
                                       std::stop_token stop);
    void replaceDiscoveredClip(const Uuid& id, ClipMetadata clip);
    void markDiscoveredClipFailed(const Uuid& id, const ScanErrorItem& error);
    // The post-scan passes.
    void applySonyColorConsistency(const QString& colorConversion);
    void prefillProductionInfoFromScan(const std::filesystem::path& sourceURL);
    void setExportedURLs(std::vector<std::filesystem::path> urls);
    // The selected clips' files that the quick preview can show.
    std::vector<std::filesystem::path> selectedPreviewableClipURLs() const;

    void startScanWith(ScanRunSettings run);
    void resetSession();
    void runInBackground(std::function<void()> job);
    void setScanFlags(bool scanning, bool generating, bool cancelling);
    void setHasCompletedScan(bool completed);
    void countersTouched();

    void runInventory(const std::shared_ptr<ScanRun>& run);
    void publishDiscovered(const std::shared_ptr<ScanRun>& run, std::vector<DiscoveredClip> discovered,
                           const std::vector<std::filesystem::path>& sidecars);
    void startEnrichmentJob(const std::shared_ptr<ScanRun>& run);
    void onEnrichmentResult(const std::shared_ptr<ScanRun>& run,
                            const std::optional<ScanEnrichmentResult>& result);
    void completeScan(const std::shared_ptr<ScanRun>& run);
    void endScan(const std::shared_ptr<ScanRun>& run, const std::optional<std::string>& failure);

    std::vector<Uuid> clipsNeedingStills() const;
    void startBackgroundThumbnailGeneration(const ThumbnailGenerationOptions& options);
    void applyThumbnailURLs(const std::vector<std::filesystem::path>& stills, const Uuid& id,
                            const std::optional<Uuid>& generationToken);
    void applyThumbnailFailure(const QString& description, const Uuid& id,
                               const std::optional<Uuid>& generationToken);
    void clearThumbnailTask(const Uuid& id, const std::optional<Uuid>& generationToken);
    bool shouldApplyThumbnailResult(const Uuid& id, const std::optional<Uuid>& generationToken) const;
    void initWaiter(StillWaiter& waiter, std::vector<Uuid> ids, const ThumbnailGenerationOptions& options);
    void forEachWaiter(const std::function<void(StillWaiter&)>& visit);
    void taskStarted(const Uuid& id, std::stop_source task);
    void taskEnded(const Uuid& id);
    void startStillTask(const Uuid& id, const Uuid& token, const std::filesystem::path& clip,
                        const std::filesystem::path& folder, const ThumbnailGenerationOptions& options);
    void applyRenderedStills(const std::vector<std::filesystem::path>& stills, const Uuid& id,
                             const Uuid& token, const std::filesystem::path& scratch,
                             const std::filesystem::path& folder);
    void stepStillQueue(const std::shared_ptr<StillQueue>& queue);
    void stepExportStillPass(const std::shared_ptr<ExportStillPass>& pass);
    void wakeStillWaiters();

    ScanStoreEnvironment environment_;
    ClipTableModel* clipModel_;
    std::shared_ptr<Mailbox> mailbox_;

    ProductionInfo production_;
    std::optional<std::filesystem::path> sourceURL_;
    std::vector<ScanErrorItem> errors_;
    // The discovery index of each file issue of the current scan, which keeps the list in file order.
    std::unordered_map<Uuid, std::int64_t> scanIssueIndexes_;
    std::int64_t proxyCount_ = 0;
    QString progressText_ = QStringLiteral("Idle");
    QString progressHint_;
    std::int64_t scanCompletedFiles_ = 0;
    std::int64_t scanTotalFiles_ = 0;
    std::int64_t scanDiscoveredFiles_ = 0;
    std::int64_t scanEnrichedFiles_ = 0;
    std::int64_t scanPreviewedFiles_ = 0;
    std::int64_t scanFailedFiles_ = 0;
    std::int64_t scanSkippedFiles_ = 0;
    bool isScanning_ = false;
    bool isGeneratingPreviews_ = false;
    bool isCancellingScan_ = false;
    bool isExporting_ = false;
    std::optional<ExportKind> activeExportKind_;
    bool hasCompletedScan_ = false;
    std::vector<std::filesystem::path> exportedURLs_;
    std::set<Uuid> selectedClipIDs_;
    std::optional<Uuid> inspectedClipID_;
    bool isInspectorVisible_ = false;

    // Overrides given to clips still being enriched, applied again to their enriched records.
    std::unordered_map<Uuid, std::vector<std::function<void(ClipMetadata&)>>> pendingOverrides_;
    bool watchingPendingOverrides_ = false;
    void applyOverride(const std::set<Uuid>& ids, const std::function<void(ClipMetadata&)>& change);
    void reapplyPendingOverrides(int firstRow, int lastRow);
    void runExport(std::optional<ExportKind> kind, std::set<ExportFormat> formats, SettingsStore& settings);

    std::shared_ptr<ScanRun> scanTask_;
    // A folder chosen while a scan ran: its scan starts once the cancelled run has ended.
    std::optional<ScanRunSettings> pendingStart_;
    std::unordered_map<Uuid, std::stop_source> thumbnailTasks_;
    std::unordered_map<Uuid, Uuid> thumbnailGenerationTokens_;
    // Clips whose stills failed: not tried again until a rescan or an explicit regenerate.
    std::unordered_set<Uuid> failedStillClips_;
    std::shared_ptr<StillQueue> thumbnailQueueTask_;
    std::vector<std::shared_ptr<ExportStillPass>> exportStillPasses_;
};

} // namespace kb
