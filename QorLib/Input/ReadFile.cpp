// A whole file as text through the library's file reader.
#include "Input/ReadFile.h"

#include "Input/FileReader.h"
#include "Result.h"

#include <filesystem>

namespace QorLib::Input {

const char* notRegularFileKind(std::string_view path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(path), error);
    switch (status.type()) {
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::fifo:
        return "a FIFO (named pipe)";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::character:
        return "a character device";
    case fs::file_type::block:
        return "a block device";
    default:
        return nullptr;
    }
}

std::string readFile(std::string_view path) {
    // A folder opens for reading on some systems and reports a size that is no file's; opening a FIFO
    // waits for a writer, and a device may never end.
    if (const char* kind = notRegularFileKind(path))
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, path << " is " << kind << ", not a file");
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
