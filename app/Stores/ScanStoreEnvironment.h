// What the scan session store talks to outside itself: the folder walk, the per-run extractor,
// the still generator, the report writer, the panels, the processor count and the worker pool.
// Tests replace any of them; a field left empty gets the application's real service, but for the
// panel and the prompt, which cancel unless the application hands in its dialogs.
#pragma once

#include "Models/CameraReport.h"
#include "Models/ScanDepth.h"
#include "Services/Pipeline/AVFoundationMetadataExtractor.h"
#include "Services/Pipeline/FileScanner.h"
#include "Services/Reports/ExportService.h"
#include "Support/OpenPanel.h"
#include "Support/TextPrompt.h"
#include "Support/Workspace.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace kb {

class QuickLookPreviewer;

struct ScanStoreEnvironment {
    using InventoryWalk =
        std::function<FileScanner::ScanInventory(const std::filesystem::path& source, std::stop_token stop)>;
    // One extractor per scan run, over the run's sidecar files and its scan depth. It is shared
    // read-only by every enrichment job of the run and must answer several files at once.
    using ExtractorFactory = std::function<std::shared_ptr<const MetadataExtracting>(
        const std::vector<std::filesystem::path>& sidecarFiles, ScanDepth depth)>;
    // The stills of one clip rendered into `into` (created when missing), in still order; throws
    // on failure, OperationCancelledError when `stop` was requested.
    using StillGenerator = std::function<std::vector<std::filesystem::path>(
        const std::filesystem::path& clip, const std::filesystem::path& into, std::int64_t count,
        double outerOffsetSeconds, std::stop_token stop)>;
    using ReportWriter = std::function<std::vector<std::filesystem::path>(
        const CameraReport& report, const std::set<ExportFormat>& formats,
        const std::filesystem::path& destination)>;
    using ContactSheetWriter = std::function<std::filesystem::path(const CameraReport& report,
                                                                   const std::filesystem::path& destination)>;
    // Runs a job off the GUI thread. The job never touches the store; it posts its answer back.
    using BackgroundRunner = std::function<void(std::function<void()> job)>;

    InventoryWalk scanInventory;           // empty: FileScanner
    ExtractorFactory makeExtractor;        // empty: the metadata pipeline with the real tools
    StillGenerator generateStills;         // empty: ThumbnailGenerator
    ReportWriter exportReport;             // empty: ExportService::exportReport
    ContactSheetWriter exportContactSheet; // empty: ExportService::exportContactSheet
    std::shared_ptr<OpenPanel> openPanel;  // empty: a panel that cancels
    std::function<int()> processorCount;   // empty: the processors online now
    BackgroundRunner runInBackground;      // empty: the process-wide worker pool
    std::shared_ptr<QuickLookPreviewer> quickLookPreviewer; // empty: a previewer without a panel
    std::shared_ptr<Workspace> workspace;                   // empty: the desktop's applications
    std::shared_ptr<TextPrompt> textPrompt;                 // empty: a prompt that cancels
    // How often the still queue and the export's still pass look at their running tasks when no
    // answer woke them earlier.
    int stillPollMilliseconds = 100;
};

} // namespace kb
