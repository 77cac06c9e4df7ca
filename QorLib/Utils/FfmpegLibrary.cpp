// Opens FFmpeg's libraries by the sonames of the headers the library was built with, and resolves the
// functions it calls.
#include "Utils/FfmpegLibrary.h"

#include "Result.h"

extern "C" {
#include <libavutil/version.h>
#include <libswscale/version.h>
}

#include <dlfcn.h>

#include <atomic>
#include <string>

namespace QorLib::Ffmpeg {

namespace {

#define QORLIB_SONAME_TEXT(x) #x
#define QORLIB_SONAME(name, major) "lib" name ".so." QORLIB_SONAME_TEXT(major)

struct Loaded {
    Library library;
    std::string error;
};

std::atomic<bool> opened{false};

void* resolve(void* handle, const char* soname, const char* symbol) {
    ::dlerror();
    void* address = ::dlsym(handle, symbol);
    if (!address) {
        const char* why = ::dlerror();
        QORLIB_THROW(ErrorCode::NOT_FOUND,
                     "FFmpeg's " << soname << " lacks " << symbol << ": " << (why ? why : "no such symbol"));
    }
    return address;
}

Loaded load() {
    Loaded loaded;
    try {
        constexpr const char* avutil = QORLIB_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR);
        constexpr const char* avcodec = QORLIB_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR);
        constexpr const char* swscale = QORLIB_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR);
        void* const util = openLibrary(avutil, "FFmpeg's libavutil");
        void* const codec = openLibrary(avcodec, "FFmpeg's libavcodec");
        void* const scale = openLibrary(swscale, "FFmpeg's libswscale");
        Library& l = loaded.library;
#define QORLIB_FFMPEG_AVUTIL(name) l.name = reinterpret_cast<decltype(l.name)>(resolve(util, avutil, #name));
#define QORLIB_FFMPEG_AVCODEC(name)                                                                          \
    l.name = reinterpret_cast<decltype(l.name)>(resolve(codec, avcodec, #name));
#define QORLIB_FFMPEG_SWSCALE(name)                                                                          \
    l.name = reinterpret_cast<decltype(l.name)>(resolve(scale, swscale, #name));
#include "Utils/FfmpegFunctions.inc"
#undef QORLIB_FFMPEG_AVUTIL
#undef QORLIB_FFMPEG_AVCODEC
#undef QORLIB_FFMPEG_SWSCALE
        opened = true;
    } catch (const ErrorValue& e) {
        loaded.error = e.msg();
    }
    return loaded;
}

} // namespace

void* openLibrary(const char* soname, const char* what) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        QORLIB_THROW(ErrorCode::NOT_FOUND,
                     what << " (" << soname << ") is not installed: " << (why ? why : "cannot be opened"));
    }
    return handle;
}

const Library& library() {
    static const Loaded loaded = load();
    if (!loaded.error.empty())
        QORLIB_THROW(ErrorCode::NOT_FOUND, loaded.error);
    return loaded.library;
}

bool loaded() {
    return opened;
}

} // namespace QorLib::Ffmpeg
