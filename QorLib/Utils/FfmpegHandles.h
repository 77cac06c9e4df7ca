// Sole owners of libavcodec and libswscale objects, shared by the ProRes encoder and decoder. The objects
// come from the libraries Utils/FfmpegLibrary opened, which are loaded by then.
#pragma once

#include "Utils/FfmpegLibrary.h"

extern "C" {
#include <libavutil/bswap.h>
}

#include <memory>

namespace QorLib::Ffmpeg {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const noexcept { library().avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const noexcept { library().av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const noexcept { library().av_packet_free(&packet); }
};
struct SwsDeleter {
    void operator()(SwsContext* context) const noexcept { library().sws_freeContext(context); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

} // namespace QorLib::Ffmpeg
