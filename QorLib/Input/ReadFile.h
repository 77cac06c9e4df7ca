// A whole file as text through the library's file reader.
#pragma once

#include <string>
#include <string_view>

namespace QorLib::Input {

// FILE_IO_ERROR naming the file when it cannot be opened or read whole; INVALID_ARGUMENT with
// "<path> is <kind>, not a file" for a folder, a FIFO or a device, which is never opened.
std::string readFile(std::string_view path);

// What a path that exists (links followed) but is no regular file is: "a folder", "a FIFO (named
// pipe)", "a socket", "a character device" or "a block device"; null for a regular file and for a
// path that cannot be examined.
const char* notRegularFileKind(std::string_view path);

} // namespace QorLib::Input
