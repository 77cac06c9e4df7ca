// The wording of the report and still files' write failures.
#include "Support/ReportFileError.h"

#include "Support/NativeFiles.h"

namespace kb {

std::string cannotWriteMessage(const std::filesystem::path& file, const std::string& reason) {
    return "Could not write " + NativeFiles::displayName(file) + ": " + reason;
}

} // namespace kb
