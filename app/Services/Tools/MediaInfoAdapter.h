// Runs MediaInfo with JSON output on one media file.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace kb {

// "--Output=JSON" and the file's absolute path.
std::vector<std::string> mediaInfoArguments(const std::filesystem::path& file);

struct MediaInfoAdapter {
    std::string executablePath;
    double timeoutSeconds = 0;

    // MediaInfo's standard output; failures of the run reach the caller unchanged. A path that is
    // neither a regular file nor a folder fails at once (RawProcessRunner::requireFileOrFolder).
    std::string metadataJSON(const std::filesystem::path& file, std::stop_token stop = {}) const;
};

} // namespace kb
