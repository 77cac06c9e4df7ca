// The post-scan passes over the clip list: camera-group colour consistency and production prefill.
#include "Stores/ScanStore.h"

namespace kb {

void ScanStore::applySonyColorConsistency(const QString&) {}

void ScanStore::prefillProductionInfoFromScan(const std::filesystem::path&) {}

} // namespace kb
