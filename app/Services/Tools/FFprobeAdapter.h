// Runs ffprobe on one file in a fixed argument list and returns its JSON report unchanged.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace kb {

enum class FFprobeScanMode {
    quick, // container format and streams
    frames // as quick, plus the first frames' side data and colour tags
};

// The argument list of `mode` for `file`; the file's absolute path is the last argument.
std::vector<std::string> ffprobeArguments(FFprobeScanMode mode, const std::filesystem::path& file);

struct FFprobeAdapter {
    std::string executablePath;
    double timeoutSeconds = 0;
    FFprobeScanMode mode = FFprobeScanMode::quick;

    // ffprobe's standard output, untrimmed and unchecked. Failures of the run (start, status,
    // time-out, cancellation) reach the caller unchanged. A path that is neither a regular file nor
    // a folder fails at once (RawProcessRunner::requireFileOrFolder), before ffprobe could wait on it.
    std::string probeJSON(const std::filesystem::path& file, std::stop_token stop = {}) const;
};

} // namespace kb
