// A whole file as text through the library's file reader.
#include "Input/ReadFile.h"

#include "Input/FileReader.h"
#include "Result.h"

#include <filesystem>

namespace QorLib::Input {

std::string readFile(std::string_view path) {
    // A folder opens for reading on some systems and reports a size that is no file's.
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path), error);
    if (std::filesystem::is_directory(status))
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, path << " is a folder, not a file");
    FileReader reader(path);
    if (!reader)
        throw ErrorValue(reader.lastError());
    std::string text(reader.size(), '\0');
    reader.read({text.data(), text.size()});
    if (!reader)
        throw ErrorValue(reader.lastError());
    // A file that shrank since it was opened.
    text.resize(reader.gcount());
    return text;
}

} // namespace QorLib::Input
