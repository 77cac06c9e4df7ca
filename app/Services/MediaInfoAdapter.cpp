// MediaInfo run through the shared process runner (its metadata limiter).
#include "Services/MediaInfoAdapter.h"

#include "GenericRawKit/RawProcessRunner.h"

namespace kb {

std::string MediaInfoAdapter::metadataJSON(const std::filesystem::path& file, std::stop_token stop) const {
    return RawProcessRunner::runResult(executablePath, {"--Output=JSON", file.string()}, std::nullopt,
                                       timeoutSeconds, stop)
        .stdoutText;
}

} // namespace kb
