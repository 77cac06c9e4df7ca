// A whole file as text through the library's file reader.
#pragma once

#include <string>
#include <string_view>

namespace QorLib::Input {

// FILE_IO_ERROR naming the file when it cannot be opened or read whole; INVALID_ARGUMENT "<path> is a
// folder, not a file" for a folder.
std::string readFile(std::string_view path);

} // namespace QorLib::Input
