// ExifTool argument lists and the two ways of running it.
#include "Services/Tools/ExifToolAdapter.h"

#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Tools/ExifToolSession.h"

namespace kb {

// Builds the ExifTool arguments for a scan mode and runs them on one file. The path is checked
// first, then the same list goes to the session if one is set, or to a process started for this
// call.
std::vector<std::string> exifToolArguments(ExifToolScanMode mode, const std::filesystem::path& file) {
    const std::string path = RawProcessRunner::absolutePathArgument(file);
    if (mode == ExifToolScanMode::embedded)
        return {"-ee", "-G3", "-j", "-api", "QuickTimeUTC=1", "-api", "LargeFileSupport=1", path};
    return {"-G3", "-j", "-api", "QuickTimeUTC=1", path};
}

std::string ExifToolAdapter::metadataJSON(const std::filesystem::path& file) const {
    // The check is given only the tool's file name, so /usr/bin/exiftool is passed as exiftool.
    RawProcessRunner::requireFileOrFolder(file, std::filesystem::path(executablePath).filename().string());
    const auto args = exifToolArguments(mode, file);
    if (session)
        return session->metadataJSON(executablePath, args, timeoutSeconds);
    return RawProcessRunner::runResult(executablePath, args, std::nullopt, timeoutSeconds).stdoutText;
}

} // namespace kb
