// The wording of the report and still files' write failures.
#include "Support/ReportFileError.h"

#include "Support/NativeFiles.h"

#include <system_error>

namespace kb {

std::string cannotWriteMessage(const std::filesystem::path& file, const std::string& reason) {
    return "Could not write " + NativeFiles::displayName(file) + ": " + reason;
}

void throwCannotWrite(const std::filesystem::path& file, int error) {
    throw ReportFileError(ReportFileError::Code::fileWriteUnknown,
                          cannotWriteMessage(file, std::generic_category().message(error)));
}

} // namespace kb
