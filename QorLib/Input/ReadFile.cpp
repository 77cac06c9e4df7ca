// A whole file as text through the library's file reader.
#include "Input/ReadFile.h"

#include "Input/FileReader.h"
#include "Result.h"

namespace QorLib::Input {

std::string readFile(std::string_view path) {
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
