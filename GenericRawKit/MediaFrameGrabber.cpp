// FFmpeg stands in for the platform media framework's image generator: open, seek to the
// key frame before the time, decode forward to the first frame at or after it, scale and rotate.
#include "GenericRawKit/MediaFrameGrabber.h"

#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace kb::MediaFrameGrabber {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScaleFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& step) {
    throw FrameGrabError("Cannot grab a frame from " + file.string() + ": " + step);
}

// Clockwise quarter turns that make the stored picture upright (0..3), from the display matrix.
int quarterTurns(const AVStream* stream) {
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise))
        return 0;
    const long turns = std::lround(-counterClockwise / 90.0);
    return int(((turns % 4) + 4) % 4);
}

QImage toImage(const AVFrame* frame, const std::filesystem::path& file, int outWidth, int outHeight) {
    std::unique_ptr<SwsContext, ScaleFreer> scaler(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), outWidth, outHeight,
                       AV_PIX_FMT_RGB24, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        fail(file, "unsupported pixel format");
    QImage image(outWidth, outHeight, QImage::Format_RGB888);
    if (image.isNull())
        fail(file, "cannot allocate the picture");
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
        fail(file, "scaling failed");
    return image;
}

} // namespace

QSize fittedSize(int width, int height, int maxWidth, int maxHeight) {
    double scale = 1.0;
    if (maxWidth > 0 && width > maxWidth)
        scale = std::min(scale, double(maxWidth) / width);
    if (maxHeight > 0 && height > maxHeight)
        scale = std::min(scale, double(maxHeight) / height);
    return QSize(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
}

QImage grabFrame(const std::filesystem::path& file, double seconds, int maxWidth, int maxHeight,
                 PastEnd pastEnd) {
    AVFormatContext* rawFormat = nullptr;
    if (int rc = avformat_open_input(&rawFormat, file.c_str(), nullptr, nullptr); rc < 0)
        fail(file, avError(rc));
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (int rc = avformat_find_stream_info(format.get(), nullptr); rc < 0)
        fail(file, avError(rc));

    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        fail(file, "no decodable video stream");
    AVStream* stream = format->streams[index];
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        fail(file, "no decodable video stream");

    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        fail(file, "cannot set up the decoder");
    if (int rc = avcodec_open2(codec.get(), decoder, nullptr); rc < 0)
        fail(file, avError(rc));

    const AVRational tb = stream->time_base;
    if (tb.num <= 0 || tb.den <= 0)
        fail(file, "invalid time base");
    const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const double wanted = std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
    const int64_t target = origin + int64_t(std::floor(wanted * tb.den / tb.num));
    // Seek to the key frame at or before the time; decoding goes forward from there.
    if (target > origin)
        av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD); // failure: decode from start

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        fail(file, "out of memory");

    // The frame before the time, kept when a time at or past the end may fall back to it.
    std::unique_ptr<AVFrame, FrameFreer> earlier(av_frame_alloc());
    if (!earlier)
        fail(file, "out of memory");
    bool haveEarlier = false;
    const auto pastTheEnd = [&] {
        if (pastEnd == PastEnd::lastFrame && haveEarlier) {
            av_frame_unref(frame.get());
            av_frame_move_ref(frame.get(), earlier.get());
            return;
        }
        fail(file, "no frame at or after " + std::to_string(wanted) + " s");
    };

    bool draining = false;
    for (;;) {
        int rc = avcodec_receive_frame(codec.get(), frame.get());
        if (rc == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE || pts >= target)
                break;
            if (pastEnd == PastEnd::lastFrame) {
                av_frame_unref(earlier.get());
                av_frame_move_ref(earlier.get(), frame.get());
                haveEarlier = true;
            } else {
                av_frame_unref(frame.get());
            }
            continue;
        }
        if (rc == AVERROR_EOF || (rc == AVERROR(EAGAIN) && draining)) {
            pastTheEnd();
            break;
        }
        if (rc != AVERROR(EAGAIN))
            fail(file, avError(rc));
        // Feed the decoder the next packet of our stream, or start draining at the end.
        for (;;) {
            rc = av_read_frame(format.get(), packet.get());
            if (rc < 0) {
                avcodec_send_packet(codec.get(), nullptr);
                draining = true;
                break;
            }
            const bool ours = packet->stream_index == index;
            if (ours)
                rc = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (ours && rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA)
                fail(file, avError(rc));
            if (ours)
                break;
        }
    }

    if (frame->width <= 0 || frame->height <= 0)
        fail(file, "empty frame");
    // Non-square pixels: show the picture at its display width.
    int storedWidth = frame->width;
    const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio
                                                              : stream->codecpar->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        storedWidth = std::max(1, int(std::lround(double(frame->width) * sar.num / sar.den)));

    const int turns = quarterTurns(stream);
    const bool sideways = turns % 2 == 1;
    const QSize upright = sideways ? QSize(frame->height, storedWidth) : QSize(storedWidth, frame->height);
    const QSize fitted = fittedSize(upright.width(), upright.height(), maxWidth, maxHeight);
    const QSize scaled = sideways ? fitted.transposed() : fitted;
    QImage image = toImage(frame.get(), file, scaled.width(), scaled.height());
    if (turns != 0)
        image = image.transformed(QTransform().rotate(90.0 * turns));
    return image;
}

double durationSeconds(const std::filesystem::path& file) {
    AVFormatContext* rawFormat = nullptr;
    if (int rc = avformat_open_input(&rawFormat, file.c_str(), nullptr, nullptr); rc < 0)
        fail(file, avError(rc));
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (int rc = avformat_find_stream_info(format.get(), nullptr); rc < 0)
        fail(file, avError(rc));
    if (format->duration == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    return double(format->duration) / AV_TIME_BASE;
}

} // namespace kb::MediaFrameGrabber
