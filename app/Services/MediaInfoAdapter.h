// Runs MediaInfo with JSON output on one media file.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

namespace kb {

struct MediaInfoAdapter {
    std::string executablePath;
    double timeoutSeconds = 0;

    // MediaInfo's standard output; failures of the run reach the caller unchanged.
    std::string metadataJSON(const std::filesystem::path& file, std::stop_token stop = {}) const;
};

} // namespace kb
