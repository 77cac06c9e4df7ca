// MediaInfo run through the shared process runner (its metadata limiter).
#include "Services/Tools/MediaInfoAdapter.h"

#include "GenericRawKit/RawProcessRunner.h"

namespace kb {

std::vector<std::string> mediaInfoArguments(const std::filesystem::path& file) {
    // Absolute, so that a file named "-f" or "--LogFile=x" is not read as an option.
    return {"--Output=JSON", RawProcessRunner::absolutePathArgument(file)};
}

std::string MediaInfoAdapter::metadataJSON(const std::filesystem::path& file, std::stop_token stop) const {
    RawProcessRunner::requireFileOrFolder(file, std::filesystem::path(executablePath).filename().string());
    return RawProcessRunner::runResult(executablePath, mediaInfoArguments(file), std::nullopt, timeoutSeconds,
                                       stop)
        .stdoutText;
}

} // namespace kb
