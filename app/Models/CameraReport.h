// The camera report document: production credits, scan issues, reel groups, summary and
// the render options of one report.
#pragma once

#include "Models/ClipModels.h"
#include "Models/MetadataDisplaySettings.h"
#include "Models/ReportAppearance.h"
#include "Support/JsonCoding.h"
#include "Support/Uuid.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kb {

struct ProductionInfo {
    std::string production;
    std::string reportName;
    std::string description;
    std::string project;
    std::string director;
    std::string dop;
    std::string dit;
    TimePoint shootDay{};
    std::string camera;
    std::string operatorName;
    std::string location;
    std::string notes;
    std::optional<std::string> logoPath;

    static std::optional<ProductionInfo> fromJson(const nlohmann::json& json);
    friend bool operator==(const ProductionInfo&, const ProductionInfo&) = default;
};

nlohmann::json toJson(const ProductionInfo& info);

// One issue found while scanning; also thrown as an error by operations that fail with one.
struct ScanErrorItem {
    Uuid id;
    std::string path;
    std::string message;

    static std::optional<ScanErrorItem> fromJson(const nlohmann::json& json);
    friend bool operator==(const ScanErrorItem&, const ScanErrorItem&) = default;
};

nlohmann::json toJson(const ScanErrorItem& item);

struct ReportSummary {
    std::int64_t clipCount = 0;
    std::int64_t proxyCount = 0;
    double totalDurationSeconds = 0.0;
    std::int64_t totalSizeBytes = 0;

    // Counts and totals of a clip list; proxyCount is the caller's.
    static ReportSummary make(const std::vector<ClipMetadata>& clips, std::int64_t proxyCount);
    static std::optional<ReportSummary> fromJson(const nlohmann::json& json);
    friend bool operator==(const ReportSummary&, const ReportSummary&) = default;
};

nlohmann::json toJson(const ReportSummary& summary);

// The clips of one reel with their totals; identified by the reel name. Not serialised.
class ReelGroup {
public:
    ReelGroup(std::string reelName, std::vector<ClipMetadata> clips);

    const std::string& id() const { return reelName_; }
    const std::string& reelName() const { return reelName_; }
    const std::vector<ClipMetadata>& clips() const { return clips_; }
    double totalDurationSeconds() const { return totalDurationSeconds_; }
    std::int64_t totalSizeBytes() const { return totalSizeBytes_; }

    friend bool operator==(const ReelGroup&, const ReelGroup&) = default;

private:
    std::string reelName_;
    std::vector<ClipMetadata> clips_;
    double totalDurationSeconds_ = 0.0;
    std::int64_t totalSizeBytes_ = 0;
};

// Groups clips by exact reel name: clips by file name (plain code-point order, stable),
// reels in the file browser's natural order.
std::vector<ReelGroup> groupClipsByReel(const std::vector<ClipMetadata>& clips);

struct CameraReport {
    std::string schemaVersion;
    TimePoint generatedAt{};
    std::string sourcePath;
    ProductionInfo production;
    std::vector<ClipMetadata> clips;
    std::vector<ScanErrorItem> errors;
    ReportSummary summary; // fixed when made or read; not recounted when clips change
    std::int64_t stillsPerClip = 0;
    std::string colorConversion;
    ReportTheme theme = ReportTheme::dark;
    ReportOrientation orientation = ReportOrientation::portrait;
    MetadataVisibilitySettings metadataVisibility;

    CameraReport(std::string schemaVersion, TimePoint generatedAt, std::string sourcePath,
                 ProductionInfo production, std::vector<ClipMetadata> clips,
                 std::vector<ScanErrorItem> errors, std::int64_t proxyCount, std::int64_t stillsPerClip,
                 std::string colorConversion, ReportTheme theme, ReportOrientation orientation,
                 MetadataVisibilitySettings metadataVisibility);

    std::vector<ReelGroup> reelGroups() const { return groupClipsByReel(clips); }
    // Report name, else production, else the source folder's name, else "Camera Report".
    std::string displayTitle() const;
    // Sum over the clips of frame rate x duration, rounded half away from zero.
    std::int64_t estimatedFrameCount() const;

    static std::optional<CameraReport> fromJson(const nlohmann::json& json);
    friend bool operator==(const CameraReport&, const CameraReport&) = default;

private:
    CameraReport() = default;
};

nlohmann::json toJson(const CameraReport& report);

} // namespace kb
