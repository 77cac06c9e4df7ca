// ExifTool argument lists and the two ways of running it.
#include "Services/ExifToolAdapter.h"

#include "GenericRawKit/RawProcessRunner.h"
#include "Services/ExifToolSession.h"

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

std::vector<std::string> exifToolArguments(ExifToolScanMode mode, const std::filesystem::path& file) {
    const std::string path = absolutePathText(file);
    if (mode == ExifToolScanMode::embedded)
        return {"-ee", "-G3", "-j", "-api", "QuickTimeUTC=1", "-api", "LargeFileSupport=1", path};
    return {"-G3", "-j", "-api", "QuickTimeUTC=1", path};
}

std::string ExifToolAdapter::metadataJSON(const std::filesystem::path& file) const {
    const auto args = exifToolArguments(mode, file);
    if (session)
        return session->metadataJSON(executablePath, args, timeoutSeconds);
    return RawProcessRunner::runResult(executablePath, args, std::nullopt, timeoutSeconds).stdoutText;
}

} // namespace kb
