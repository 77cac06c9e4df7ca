// ffprobe argument lists and the run.
#include "Services/Tools/FFprobeAdapter.h"

#include "GenericRawKit/RawProcessRunner.h"

namespace kb {

// Builds ffprobe's argument list for a scan mode, checks the path, runs the tool and hands back
// its standard output.
std::vector<std::string> ffprobeArguments(FFprobeScanMode mode, const std::filesystem::path& file) {
    // The interval "%+#1" begins at the start of the input and ends after one packet, so frames
    // mode does not decode a long clip to its end.
    std::vector<std::string> args = {"-v",   "quiet",        "-read_intervals",
                                     "%+#1", "-show_format", "-show_streams"};
    if (mode == FFprobeScanMode::frames)
        args.emplace_back("-show_frames");
    args.insert(args.end(), {"-print_format", "json", RawProcessRunner::absolutePathArgument(file)});
    return args;
}

std::string FFprobeAdapter::probeJSON(const std::filesystem::path& file, std::stop_token stop) const {
    RawProcessRunner::requireFileOrFolder(file, std::filesystem::path(executablePath).filename().string());
    return RawProcessRunner::runResult(executablePath, ffprobeArguments(mode, file), std::nullopt,
                                       timeoutSeconds, std::move(stop))
        .stdoutText;
}

} // namespace kb
