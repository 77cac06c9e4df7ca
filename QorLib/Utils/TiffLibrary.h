// libtiff, opened the first time a TIFF frame is written or its version is asked for. Programs that
// write no TIFF (verify, copy, trim, recovery) do not load it, nor the image codecs behind it, at start.
#pragma once

#include <tiffio.h>

namespace QorLib::Tiff {

// The functions the library calls, resolved from libtiff's soname at build time.
struct Library {
    decltype(&::TIFFOpen) TIFFOpen = nullptr;
    decltype(&::TIFFClose) TIFFClose = nullptr;
    decltype(&::TIFFFlush) TIFFFlush = nullptr;
    decltype(&::TIFFSetField) TIFFSetField = nullptr;
    decltype(&::TIFFDefaultStripSize) TIFFDefaultStripSize = nullptr;
    decltype(&::TIFFWriteScanline) TIFFWriteScanline = nullptr;
    decltype(&::TIFFGetVersion) TIFFGetVersion = nullptr;
};

// The library, opened on the first call (any thread) and kept until the process ends. Throws NOT_FOUND
// "libtiff (libtiff.so.6) is not installed: <loader's reason>" when it is missing or lacks a function;
// every later call throws the same.
const Library& library();

} // namespace QorLib::Tiff
