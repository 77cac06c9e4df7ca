// A whole text into one file through the library's file writer, failures raised.
#include "Output/FileWriter.h"
#include "Output/IMetadataWriter.h"
#include "Output/WriteCheck.h"

namespace QorLib::Output {

void writeTextFile(std::string_view path, const std::string& text) {
    FileWriter file(path);
    file.write({text.data(), text.size()});
    throwIfFailed(file);
    file.close();
    throwIfFailed(file);
}

} // namespace QorLib::Output
