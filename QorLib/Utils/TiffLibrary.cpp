// Opens libtiff by the soname the build found it under, and resolves the functions the library calls.
#include "Utils/TiffLibrary.h"

#include "Result.h"
#include "Utils/SharedLibrary.h"

#include <string>

#ifndef KB_TIFF_SONAME
#define KB_TIFF_SONAME "libtiff.so.6"
#endif

namespace QorLib::Tiff {

namespace {

struct Loaded {
    Library library;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    try {
        void* const handle = SharedLibrary::open(KB_TIFF_SONAME, "libtiff");
        Library& l = loaded.library;
#define QORLIB_TIFF_RESOLVE(name)                                                                            \
    l.name = reinterpret_cast<decltype(l.name)>(                                                             \
        SharedLibrary::resolve(handle, "libtiff (" KB_TIFF_SONAME ")", #name));
        QORLIB_TIFF_RESOLVE(TIFFOpen)
        QORLIB_TIFF_RESOLVE(TIFFClose)
        QORLIB_TIFF_RESOLVE(TIFFFlush)
        QORLIB_TIFF_RESOLVE(TIFFSetField)
        QORLIB_TIFF_RESOLVE(TIFFDefaultStripSize)
        QORLIB_TIFF_RESOLVE(TIFFWriteScanline)
        QORLIB_TIFF_RESOLVE(TIFFGetVersion)
#undef QORLIB_TIFF_RESOLVE
    } catch (const ErrorValue& e) {
        loaded.error = e.msg();
    }
    return loaded;
}

} // namespace

const Library& library() {
    static const Loaded loaded = load();
    if (!loaded.error.empty())
        QORLIB_THROW(ErrorCode::NOT_FOUND, loaded.error);
    return loaded.library;
}

} // namespace QorLib::Tiff
