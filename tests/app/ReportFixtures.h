// Camera reports and clips built in code for the report and export tests.
#pragma once

#include "Models/CameraReport.h"

#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kbtest {

inline kb::TimePoint at(long long secondsSinceEpoch) {
    return kb::TimePoint{} + std::chrono::seconds(secondsSinceEpoch);
}

inline kb::ClipMetadata videoClip(const std::string& fileName, const std::string& reel = "A001") {
    kb::ClipMetadata c;
    c.id = kb::Uuid::random();
    c.fileName = fileName;
    c.path = "/media/" + reel + "/" + fileName;
    c.reelName = reel;
    c.fileSizeBytes = 100'000'000;
    c.durationSeconds = 10;
    c.width = 1920;
    c.height = 1080;
    c.frameRate = 25;
    c.codec = "H.264";
    c.createdAt = at(1'765'807'107);
    return c;
}

inline kb::CameraReport makeReport(std::vector<kb::ClipMetadata> clips, kb::ProductionInfo production = {},
                                   std::vector<kb::ScanErrorItem> errors = {},
                                   kb::ReportTheme theme = kb::ReportTheme::dark,
                                   kb::ReportOrientation orientation = kb::ReportOrientation::portrait,
                                   kb::MetadataVisibilitySettings visibility = {}) {
    return kb::CameraReport("1.0", at(1'765'807'107) + std::chrono::milliseconds(640), "/media/shoot",
                            production, std::move(clips), std::move(errors), 0, 3, "Off", theme, orientation,
                            std::move(visibility));
}

// The names in a folder, sorted; none for a folder that is not there.
inline std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Everything under a folder, hidden names included: each file's path relative to it with its bytes,
// each folder's with "/". Two equal snapshots are the same files byte for byte and nothing more.
inline std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    if (!std::filesystem::exists(folder))
        return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        out[name] = entry.is_directory() ? "/" : readFile(entry.path());
    }
    return out;
}

} // namespace kbtest
