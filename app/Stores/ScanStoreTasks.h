// The store's running tasks: a scan run, the background still queue and an export's still pass.
// Internal to the store's sources.
#pragma once

#include "Stores/ScanStore.h"

#include <QTimer>

#include <memory>
#include <stop_token>
#include <unordered_set>

namespace kb {

struct ScanStore::ScanRun {
    std::stop_source stop;
    ScanRunSettings settings;
    std::filesystem::path source;
    std::vector<DiscoveredClip> discovered;
    std::shared_ptr<const MetadataExtracting> extractor;
    std::int64_t limit = 1;
    std::size_t next = 0;
    int inFlight = 0;
    // A result came back after cancellation: no more results are applied, the run ends as
    // cancelled once its last job has answered.
    bool failing = false;
};

// What the still queue and the export's still pass share: a list of clips and how many of them
// have a still task running, kept up to date as tasks start and end so that no step walks the list.
struct ScanStore::StillWaiter {
    std::vector<Uuid> ids;
    std::unordered_set<Uuid> members;
    ThumbnailGenerationOptions options;
    std::size_t next = 0;
    std::int64_t running = 0;
    std::unique_ptr<QTimer> timer;
};

struct ScanStore::StillQueue : StillWaiter {
    bool cancelled = false;
};

struct ScanStore::ExportStillPass : StillWaiter {
    std::int64_t reported = 0;
    std::stop_token stop;
    std::unique_ptr<std::stop_callback<std::function<void()>>> wakeOnStop;
    std::function<void(bool finished)> done;
    bool ended = false;
};

} // namespace kb
