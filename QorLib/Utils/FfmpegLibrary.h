// FFmpeg's libraries (libavutil, libavcodec, libswscale), opened the first time a ProRes frame is coded
// or decoded. Programs that never touch ProRes (verify, copy, trim, recovery, export) do not load them,
// nor the hundred-odd libraries behind libavcodec, at start.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace QorLib::Ffmpeg {

// The functions the library uses, resolved from the sonames of the FFmpeg version it was built against.
struct Library {
#define QORLIB_FFMPEG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "Utils/FfmpegFunctions.inc"
#undef QORLIB_FFMPEG_FUNCTION
};

// The libraries, opened on the first call (any thread) and kept until the process ends. Throws
// NOT_FOUND "FFmpeg's libavcodec (libavcodec.so.59) is not installed: <loader's reason>" when one is
// missing or lacks a function; every later call throws the same.
const Library& library();

// Whether library() has opened the libraries in this process.
bool loaded();

} // namespace QorLib::Ffmpeg
