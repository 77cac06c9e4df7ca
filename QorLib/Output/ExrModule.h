// The entry of the EXR module (qorlib_openexr.so): the EXR writer and the OpenEXR libraries it needs,
// which the programs open on their first EXR frame (Utils/ExrLibrary) instead of loading at start.
#pragma once

#include "Output/IClipFileWriter.h"

#include <string_view>

namespace QorLib::Output {

// A writer of EXR frame files at `path`: "exr_piz/f32" names the compression before the first "/"
// and the data type after it; an empty codec keeps the uncompressed half-float default. Errors are
// thrown as ErrorValue, as the writer itself throws them. The caller owns the writer.
using ExrWriterEntry = IClipFileWriter* (*)(std::string_view path, std::string_view codec);

// The entry's name in the module.
inline constexpr const char* kExrWriterEntryName = "qorlib_exr_make_writer";

} // namespace QorLib::Output
