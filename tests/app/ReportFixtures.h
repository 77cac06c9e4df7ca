// Camera reports and clips built in code for the report and export tests.
#pragma once

#include "Models/CameraReport.h"

#include <chrono>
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

} // namespace kbtest
