// Camera report document: summary, reel grouping, title, frame estimate and JSON forms.
#include "Models/CameraReport.h"

#include "GenericRawKit/KitText.h"
#include "Support/NaturalOrder.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kb {

namespace {

// Sums of sizes saturate instead of wrapping (a plainly wrong negative total).
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

struct Totals {
    double duration = 0.0;
    std::int64_t size = 0;
};

Totals totalsOf(const std::vector<ClipMetadata>& clips) {
    Totals t;
    for (const ClipMetadata& clip : clips) {
        if (clip.durationSeconds)
            t.duration += *clip.durationSeconds;
        t.size = saturatingAdd(t.size, clip.fileSizeBytes);
    }
    return t;
}

} // namespace

ReportSummary ReportSummary::make(const std::vector<ClipMetadata>& clips, std::int64_t proxyCount) {
    const Totals t = totalsOf(clips);
    return ReportSummary{static_cast<std::int64_t>(clips.size()), proxyCount, t.duration, t.size};
}

ReelGroup::ReelGroup(std::string reelName, std::vector<ClipMetadata> clips)
    : reelName_(std::move(reelName)), clips_(std::move(clips)) {
    const Totals t = totalsOf(clips_);
    totalDurationSeconds_ = t.duration;
    totalSizeBytes_ = t.size;
}

std::vector<ReelGroup> groupClipsByReel(const std::vector<ClipMetadata>& clips) {
    // Indices first, so each clip is copied exactly once, into its group.
    std::map<std::string, std::vector<std::pair<std::string, size_t>>> byReel;
    for (size_t i = 0; i < clips.size(); ++i)
        byReel[clips[i].reelName].emplace_back(kittext::nfc(clips[i].fileName), i);

    std::vector<ReelGroup> groups;
    groups.reserve(byReel.size());
    for (auto& [reel, keys] : byReel) {
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<ClipMetadata> sorted;
        sorted.reserve(keys.size());
        for (const auto& [name, index] : keys)
            sorted.push_back(clips[index]);
        groups.emplace_back(reel, std::move(sorted));
    }

    QCollator collator = naturalOrderCollator();
    // Reels the natural order ranks equal ("Reel1", "reel1") are ordered by plain code
    // points, so two exports of the same scan list them alike.
    std::stable_sort(groups.begin(), groups.end(), [&](const ReelGroup& a, const ReelGroup& b) {
        const int order =
            collator.compare(QString::fromStdString(a.reelName()), QString::fromStdString(b.reelName()));
        if (order != 0)
            return order < 0;
        return kittext::nfc(a.reelName()) < kittext::nfc(b.reelName());
    });
    return groups;
}

CameraReport::CameraReport(std::string schemaVersion_, TimePoint generatedAt_, std::string sourcePath_,
                           ProductionInfo production_, std::vector<ClipMetadata> clips_,
                           std::vector<ScanErrorItem> errors_, std::int64_t proxyCount,
                           std::int64_t stillsPerClip_, std::string colorConversion_, ReportTheme theme_,
                           ReportOrientation orientation_, MetadataVisibilitySettings metadataVisibility_)
    : schemaVersion(std::move(schemaVersion_)), generatedAt(generatedAt_), sourcePath(std::move(sourcePath_)),
      production(std::move(production_)), clips(std::move(clips_)), errors(std::move(errors_)),
      summary(ReportSummary::make(clips, proxyCount)), stillsPerClip(stillsPerClip_),
      colorConversion(std::move(colorConversion_)), theme(theme_), orientation(orientation_),
      metadataVisibility(std::move(metadataVisibility_)) {}

std::string CameraReport::displayTitle() const {
    if (!production.reportName.empty())
        return production.reportName;
    if (!production.production.empty())
        return production.production;
    std::string_view path = sourcePath;
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    std::string_view last =
        (slash == std::string_view::npos || path.size() == 1) ? path : path.substr(slash + 1);
    if (!last.empty())
        return std::string(last);
    return "Camera Report";
}

std::int64_t CameraReport::estimatedFrameCount() const {
    constexpr double limit = 9.2233720368547758e18;
    std::int64_t total = 0;
    for (const ClipMetadata& clip : clips) {
        if (!clip.frameRate || !clip.durationSeconds)
            continue;
        const double frames = std::round(*clip.frameRate * *clip.durationSeconds);
        // Rates and durations come from outside tools: a product that is not a finite
        // number in range is left out rather than converted with undefined results.
        if (!std::isfinite(frames) || frames >= limit || frames < -limit)
            continue;
        total = saturatingAdd(total, static_cast<std::int64_t>(frames));
    }
    return total;
}

// ---- JSON

nlohmann::json toJson(const ProductionInfo& info) {
    nlohmann::json json = nlohmann::json::object();
    putJsonField(json, "production", info.production);
    putJsonField(json, "reportName", info.reportName);
    putJsonField(json, "description", info.description);
    putJsonField(json, "project", info.project);
    putJsonField(json, "director", info.director);
    putJsonField(json, "dop", info.dop);
    putJsonField(json, "dit", info.dit);
    putJsonField(json, "shootDay", info.shootDay);
    putJsonField(json, "camera", info.camera);
    putJsonField(json, "operatorName", info.operatorName);
    putJsonField(json, "location", info.location);
    putJsonField(json, "notes", info.notes);
    putJsonField(json, "logoPath", info.logoPath);
    return json;
}

std::optional<ProductionInfo> ProductionInfo::fromJson(const nlohmann::json& json) {
    ProductionInfo p;
    JsonRecordReader r(json);
    r.required("production", p.production)
        .required("reportName", p.reportName)
        .required("description", p.description)
        .required("project", p.project)
        .required("director", p.director)
        .required("dop", p.dop)
        .required("dit", p.dit)
        .required("shootDay", p.shootDay)
        .required("camera", p.camera)
        .required("operatorName", p.operatorName)
        .required("location", p.location)
        .required("notes", p.notes)
        .optional("logoPath", p.logoPath);
    if (!r.ok())
        return std::nullopt;
    return p;
}

nlohmann::json toJson(const ScanErrorItem& item) {
    nlohmann::json json = nlohmann::json::object();
    putJsonField(json, "id", item.id);
    putJsonField(json, "path", item.path);
    putJsonField(json, "message", item.message);
    return json;
}

std::optional<ScanErrorItem> ScanErrorItem::fromJson(const nlohmann::json& json) {
    ScanErrorItem item;
    JsonRecordReader r(json);
    r.required("id", item.id).required("path", item.path).required("message", item.message);
    if (!r.ok())
        return std::nullopt;
    return item;
}

nlohmann::json toJson(const ReportSummary& summary) {
    nlohmann::json json = nlohmann::json::object();
    putJsonField(json, "clipCount", summary.clipCount);
    putJsonField(json, "proxyCount", summary.proxyCount);
    putJsonField(json, "totalDurationSeconds", summary.totalDurationSeconds);
    putJsonField(json, "totalSizeBytes", summary.totalSizeBytes);
    return json;
}

std::optional<ReportSummary> ReportSummary::fromJson(const nlohmann::json& json) {
    ReportSummary s;
    JsonRecordReader r(json);
    r.required("clipCount", s.clipCount)
        .required("proxyCount", s.proxyCount)
        .required("totalDurationSeconds", s.totalDurationSeconds)
        .required("totalSizeBytes", s.totalSizeBytes);
    if (!r.ok())
        return std::nullopt;
    return s;
}

nlohmann::json toJson(const CameraReport& report) {
    nlohmann::json json = nlohmann::json::object();
    putJsonField(json, "schemaVersion", report.schemaVersion);
    putJsonField(json, "generatedAt", report.generatedAt);
    putJsonField(json, "sourcePath", report.sourcePath);
    putJsonField(json, "production", report.production);
    putJsonField(json, "clips", report.clips);
    putJsonField(json, "errors", report.errors);
    putJsonField(json, "summary", report.summary);
    putJsonField(json, "stillsPerClip", report.stillsPerClip);
    putJsonField(json, "colorConversion", report.colorConversion);
    putJsonField(json, "theme", report.theme);
    putJsonField(json, "orientation", report.orientation);
    putJsonField(json, "metadataVisibility", report.metadataVisibility);
    return json;
}

std::optional<CameraReport> CameraReport::fromJson(const nlohmann::json& json) {
    CameraReport c;
    JsonRecordReader r(json);
    r.required("schemaVersion", c.schemaVersion)
        .required("generatedAt", c.generatedAt)
        .required("sourcePath", c.sourcePath)
        .required("production", c.production)
        .required("clips", c.clips)
        .required("errors", c.errors)
        .required("summary", c.summary)
        .required("stillsPerClip", c.stillsPerClip)
        .required("colorConversion", c.colorConversion)
        .required("theme", c.theme)
        .required("orientation", c.orientation)
        .required("metadataVisibility", c.metadataVisibility);
    if (!r.ok())
        return std::nullopt;
    return c;
}

} // namespace kb
