// Asks ExifTool for one file's tags as JSON, through a shared stay-open session or a one-shot run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kb {

class ExifToolSession;

enum class ExifToolScanMode {
    quick,   // the file's tags
    embedded // plus timed metadata inside the media data, with large-file support
};

// The argument list of `mode` for `file`; the file's absolute path is the last argument.
std::vector<std::string> exifToolArguments(ExifToolScanMode mode, const std::filesystem::path& file);

struct ExifToolAdapter {
    std::string executablePath;
    double timeoutSeconds = 0;
    ExifToolScanMode mode = ExifToolScanMode::quick;
    // When set, requests go to this long-lived process (shared with every other holder).
    ExifToolSession* session = nullptr;

    // Through the session: the reply, trimmed. Without one: the one-shot run's standard output,
    // untrimmed. Failures reach the caller unchanged; there is no fallback between the two ways. A
    // path that is neither a regular file nor a folder fails at once
    // (RawProcessRunner::requireFileOrFolder), so it never holds up the shared session.
    std::string metadataJSON(const std::filesystem::path& file) const;
};

} // namespace kb
