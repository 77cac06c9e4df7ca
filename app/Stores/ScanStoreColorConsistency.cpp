// The post-scan passes over the clip list: camera-group colour consistency and production prefill.
#include "Stores/ScanStore.h"

#include "Stores/ProductionPrefill.h"
#include "Stores/SonyColorConsistency.h"

namespace kb {

void ScanStore::applySonyColorConsistency(const QString& colorConversion) {
    for (auto& [index, clip] :
         SonyColorConsistency::consistentClips(clips(), colorConversion.toStdString())) {
        const Uuid id = clip.id;
        updateClip(id, [&clip](ClipMetadata& stored) { stored = std::move(clip); });
    }
}

void ScanStore::prefillProductionInfoFromScan(const std::filesystem::path& sourceURL) {
    ProductionInfo filled = ProductionPrefill::prefilled(production_, sourceURL.string(), clips());
    if (filled != production_)
        setProduction(std::move(filled));
}

} // namespace kb
