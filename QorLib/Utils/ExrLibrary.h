// The EXR module (qorlib_openexr.so), opened the first time an EXR writer is made. It holds the EXR
// writer and links OpenEXR, Imath, Iex and IlmThread, so programs that write no EXR (verify, copy,
// trim, recovery, the other formats) load none of them.
#pragma once

#include "Output/IClipFileWriter.h"

#include <memory>
#include <string_view>

namespace QorLib::Exr {

// A writer of EXR frame files (Output/ExrModule.h): `codec` is "<compression>/<data type>" or empty.
// The module is opened on the first call (any thread) and kept until the process ends. Throws
// NOT_FOUND "EXR module (<file>) is not installed: <loader's reason>" when it is missing or cannot be
// loaded; every later call throws the same.
std::unique_ptr<Output::IClipFileWriter> makeWriter(std::string_view path, std::string_view codec);

// Whether makeWriter has opened the module in this process.
bool loaded();

} // namespace QorLib::Exr
