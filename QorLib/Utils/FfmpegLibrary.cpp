// Opens FFmpeg's libraries by the sonames of the headers the library was built with, and resolves the
// functions it calls.
#include "Utils/FfmpegLibrary.h"

#include "Result.h"
#include "Utils/SharedLibrary.h"

extern "C" {
#include <libavutil/version.h>
#include <libswscale/version.h>
}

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

Loaded load() {
    Loaded loaded;
    try {
        constexpr const char* avutil = QORLIB_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR);
        constexpr const char* avcodec = QORLIB_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR);
        constexpr const char* swscale = QORLIB_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR);
        void* const util = SharedLibrary::open(avutil, "FFmpeg's libavutil");
        void* const codec = SharedLibrary::open(avcodec, "FFmpeg's libavcodec");
        void* const scale = SharedLibrary::open(swscale, "FFmpeg's libswscale");
        const std::string avutilName = std::string("FFmpeg's ") + avutil;
        const std::string avcodecName = std::string("FFmpeg's ") + avcodec;
        const std::string swscaleName = std::string("FFmpeg's ") + swscale;
        Library& l = loaded.library;
#define QORLIB_FFMPEG_AVUTIL(name)                                                                           \
    l.name = reinterpret_cast<decltype(l.name)>(SharedLibrary::resolve(util, avutilName, #name));
#define QORLIB_FFMPEG_AVCODEC(name)                                                                          \
    l.name = reinterpret_cast<decltype(l.name)>(SharedLibrary::resolve(codec, avcodecName, #name));
#define QORLIB_FFMPEG_SWSCALE(name)                                                                          \
    l.name = reinterpret_cast<decltype(l.name)>(SharedLibrary::resolve(scale, swscaleName, #name));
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
