// ffprobe argument lists and the run.
#include "Services/FFprobeAdapter.h"

#include "GenericRawKit/RawProcessRunner.h"

namespace kb {

namespace {
// The path as a file URL would hold it: absolute, so that a relative name starting with "-" cannot
// be read as an option.
std::string absolutePathText(const std::filesystem::path& file) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    return ec ? file.string() : absolute.string();
}
} // namespace

std::vector<std::string> ffprobeArguments(FFprobeScanMode mode, const std::filesystem::path& file) {
    std::vector<std::string> args = {"-v",   "quiet",        "-read_intervals",
                                     "%+#1", "-show_format", "-show_streams"};
    if (mode == FFprobeScanMode::frames)
        args.emplace_back("-show_frames");
    args.insert(args.end(), {"-print_format", "json", absolutePathText(file)});
    return args;
}

std::string FFprobeAdapter::probeJSON(const std::filesystem::path& file, std::stop_token stop) const {
    return RawProcessRunner::runResult(executablePath, ffprobeArguments(mode, file), std::nullopt,
                                       timeoutSeconds, std::move(stop))
        .stdoutText;
}

} // namespace kb
