// The file errors of the report export and the LUT renderer, with the platform-style codes callers
// and the issues list rely on.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kb {

class ReportFileError : public std::runtime_error {
public:
    enum class Code { fileReadUnknown, fileReadCorruptFile, fileWriteUnknown };

    ReportFileError(Code code, const std::string& what) : std::runtime_error(what), code_(code) {}

    Code code() const { return code_; }

private:
    Code code_;
};

// "Could not write <file>: <reason>", with the file's name as the user sees it: every failed write of
// an export or a still says it the same way.
std::string cannotWriteMessage(const std::filesystem::path& file, const std::string& reason);
// Throws the fileWriteUnknown error of that message, the reason being the system's text for `error`.
[[noreturn]] void throwCannotWrite(const std::filesystem::path& file, int error);

} // namespace kb
