// Shared libraries opened at run time, for the optional codecs the library reaches only when a clip
// needs them.
#pragma once

#include <string_view>

namespace QorLib::SharedLibrary {

// Opens a library by soname, `what` naming it in the NOT_FOUND error ("<what> (<soname>) is not
// installed: <loader's reason>"). The handle is never closed.
void* open(const char* soname, std::string_view what);

// The address of `symbol` in an opened library; NOT_FOUND "<library> lacks <symbol>: <reason>" when
// it has none.
void* resolve(void* handle, std::string_view library, const char* symbol);

} // namespace QorLib::SharedLibrary
