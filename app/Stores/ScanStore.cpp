// The scan session store: published state and its writers.
#include "Stores/ScanStore.h"

#include "Stores/SettingsStore.h"

namespace kb {

struct ScanStore::ScanRun {};
struct ScanStore::StillQueue {};
struct ScanStore::ExportStillPass {};

ScanStore::ScanStore(ScanStoreEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), clipModel_(new ClipTableModel(this)) {
    production_.shootDay = std::chrono::system_clock::now();
}

ScanStore::~ScanStore() = default;

void ScanStore::setProduction(ProductionInfo production) {
    production_ = std::move(production);
    emit productionChanged();
}
void ScanStore::setProgressText(const QString& text) {
    progressText_ = text;
    emit progressTextChanged();
}
void ScanStore::appendError(ScanErrorItem error) {
    errors_.push_back(std::move(error));
    emit errorsChanged();
}
void ScanStore::setExporting(bool exporting, std::optional<ExportKind> kind) {
    isExporting_ = exporting;
    activeExportKind_ = kind;
    emit exportStateChanged();
}
void ScanStore::setExportedURLs(std::vector<std::filesystem::path> urls) {
    exportedURLs_ = std::move(urls);
    emit exportStateChanged();
}
void ScanStore::setSelectedClipIDs(std::set<Uuid> ids) {
    selectedClipIDs_ = std::move(ids);
    emit selectionChanged();
}
void ScanStore::setInspectedClipID(std::optional<Uuid> id) {
    inspectedClipID_ = id;
    emit inspectionChanged();
}
void ScanStore::setInspectorVisible(bool visible) {
    isInspectorVisible_ = visible;
    emit inspectionChanged();
}
bool ScanStore::updateClip(const Uuid& id, const std::function<void(ClipMetadata&)>& change) {
    return clipModel_->update(id, change);
}
int ScanStore::processorCount() const {
    return environment_.processorCount ? environment_.processorCount() : 1;
}

void ScanStore::chooseSource(SettingsStore&) {}
void ScanStore::useSourceFolder(const std::filesystem::path&, SettingsStore&) {}
void ScanStore::startScan(SettingsStore&) {}
void ScanStore::cancelScan() {}
ClipMetadata ScanStore::makeDiscoveredClip(const std::filesystem::path&, const std::filesystem::path&) {
    return {};
}
ScanStore::ScanRunSettings ScanStore::captureRunSettings(const SettingsStore&, const ProductionInfo&,
                                                         const std::filesystem::path&) {
    return {};
}
std::int64_t ScanStore::metadataEnrichmentLimit(ScanDepth, std::int64_t, int) {
    return 1;
}
ClipColorInfo ScanStore::applySourceFallbackColorDetection(const ClipColorInfo& info,
                                                           const std::filesystem::path&, const std::string&) {
    return info;
}
ScanStore::ScanEnrichmentResult ScanStore::enrich(const DiscoveredClip&, const std::filesystem::path&,
                                                  const MetadataExtracting&, const ScanRunSettings&,
                                                  std::stop_token) {
    return {};
}
void ScanStore::applyScanEnrichmentResult(const ScanEnrichmentResult&, std::int64_t) {}
void ScanStore::replaceDiscoveredClip(const Uuid&, ClipMetadata) {}
void ScanStore::markDiscoveredClipFailed(const Uuid&, const ScanErrorItem&) {}
ThumbnailGenerationOptions ScanStore::thumbnailOptions(const SettingsStore&) {
    return {};
}
int ScanStore::previewQueueBatchSize(const ThumbnailGenerationOptions&, int) {
    return 1;
}
void ScanStore::ensureThumbnails(const Uuid&, const SettingsStore&) {}
void ScanStore::ensureThumbnails(const Uuid&, const ThumbnailGenerationOptions&, const QString&) {}
void ScanStore::ensureThumbnailsForSelection(const SettingsStore&) {}
void ScanStore::regenerateThumbnails(const Uuid&, const ThumbnailGenerationOptions&) {}
void ScanStore::regenerateThumbnailsForSelection(const SettingsStore&) {}
bool ScanStore::canRegeneratePreviewSelection() const {
    return false;
}
void ScanStore::startBackgroundThumbnailGeneration(const ThumbnailGenerationOptions&) {}
void ScanStore::cancelThumbnailGeneration() {}
void ScanStore::generateMissingThumbnailsForExport(const SettingsStore&, std::stop_token,
                                                   std::function<void(bool)>) {}
void ScanStore::applyThumbnailURLs(const std::vector<std::filesystem::path>&, const Uuid&,
                                   const std::optional<Uuid>&) {}
void ScanStore::applyThumbnailFailure(const QString&, const Uuid&, const std::optional<Uuid>&) {}
void ScanStore::clearThumbnailTask(const Uuid&, const std::optional<Uuid>&) {}
bool ScanStore::shouldApplyThumbnailResult(const Uuid&, const std::optional<Uuid>&) const {
    return false;
}
bool ScanStore::containsRunningThumbnailTask(const std::vector<Uuid>&) const {
    return false;
}
std::int64_t ScanStore::runningThumbnailTaskCount(const std::vector<Uuid>&) const {
    return 0;
}
double ScanStore::scanProgress() const {
    return 1.0;
}
QString ScanStore::scanProgressSummary() const {
    return {};
}
QString ScanStore::scanProgressHelpText() const {
    return {};
}

} // namespace kb
