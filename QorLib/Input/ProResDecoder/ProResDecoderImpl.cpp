// ProRes decoding on libavcodec's prores decoder, delivered through libswscale in the caller's format.
#include "Input/ProResDecoder/ProResDecoderImpl.h"

#include "Result.h"
#include "Utils/FfmpegHandles.h"
#include "Utils/ProResAppleUtils.h"

#include <cstring>
#include <vector>

namespace QorLib::Input {

namespace {
constexpr const char* kDecodeCallbackError =
    "Callback error in VTDecompressionSessionDecodeFrameWithOutputHandler: ";

// What libswscale converts to for the output format; AV_PIX_FMT_NONE for one the decoder does not deliver.
// RGB goes through planar 16-bit RGB: libswscale makes it several times faster than packed 16-bit RGB (whose
// writer looks up the format's description for every pixel), and the rows are interleaved after it.
AVPixelFormat outputFormat(PixelFormat format, const AVFrame& frame) {
    switch (format) {
    case PixelFormat::AycbcrUShortInterleaved:
        return AV_PIX_FMT_AYUV64LE;
    case PixelFormat::RgbUShortInterleaved:
        return AV_PIX_FMT_GBRP16LE;
    case PixelFormat::RgbaUShortInterleaved: {
        const AVPixFmtDescriptor* described =
            Ffmpeg::library().av_pix_fmt_desc_get(AVPixelFormat(frame.format));
        return described && (described->flags & AV_PIX_FMT_FLAG_ALPHA) ? AV_PIX_FMT_GBRAP16LE
                                                                       : AV_PIX_FMT_GBRP16LE;
    }
    default:
        return AV_PIX_FMT_NONE;
    }
}

// Rows of planar 16-bit G, B, R (and A) interleaved into R, G, B (and A, opaque without a plane of its own).
void interleave(const std::uint16_t* const planes[4], std::size_t planePitch, std::uint32_t width,
                std::uint32_t height, bool alpha, std::uint8_t* destination, std::size_t pitch) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint16_t* g = planes[0] + y * planePitch;
        const std::uint16_t* b = planes[1] + y * planePitch;
        const std::uint16_t* r = planes[2] + y * planePitch;
        auto* out = reinterpret_cast<std::uint16_t*>(destination + y * pitch);
        if (!alpha) {
            for (std::uint32_t x = 0; x < width; ++x) {
                out[3 * x] = r[x];
                out[3 * x + 1] = g[x];
                out[3 * x + 2] = b[x];
            }
        } else {
            const std::uint16_t* a = planes[3] ? planes[3] + y * planePitch : nullptr;
            for (std::uint32_t x = 0; x < width; ++x) {
                out[4 * x] = r[x];
                out[4 * x + 1] = g[x];
                out[4 * x + 2] = b[x];
                out[4 * x + 3] = a ? a[x] : 0xFFFF;
            }
        }
    }
}

} // namespace

struct ProResDecoderImpl::Impl {
    std::uint32_t codecType = 0;
    // The "session": decoder made for one width and height.
    Ffmpeg::CodecContextPtr context;
    Ffmpeg::SwsPtr converter;
    AVPixelFormat converterInput = AV_PIX_FMT_NONE;
    AVPixelFormat converterOutput = AV_PIX_FMT_NONE;
    int converterWidth = 0;
    int converterHeight = 0;
    Ffmpeg::FramePtr frame;
    Ffmpeg::PacketPtr packet;
    std::uint32_t sessionWidth = 0;
    std::uint32_t sessionHeight = 0;
    std::unique_ptr<std::uint8_t[]> output;
    std::uint64_t outputSize = 0;
    // Planar RGB between libswscale and the caller's interleaved rows.
    std::vector<std::uint16_t> planar;

    void createSession(std::uint32_t width, std::uint32_t height) {
        context.reset();
        sessionWidth = sessionHeight = 0;
        if (width == 0 || height == 0 || width > std::uint32_t(INT32_MAX) ||
            height > std::uint32_t(INT32_MAX)) {
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "Failed to create CMVideoFormatDescriptionRef: " << AVERROR(EINVAL));
        }
        const Ffmpeg::Library& av = Ffmpeg::library();
        const AVCodec* decoder = av.avcodec_find_decoder(AV_CODEC_ID_PRORES);
        if (decoder == nullptr) {
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "Failed to create VTDecompressionSessionRef: " << AVERROR_DECODER_NOT_FOUND);
        }
        Ffmpeg::CodecContextPtr newContext(av.avcodec_alloc_context3(decoder));
        if (!newContext) {
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "Failed to create VTDecompressionSessionRef: " << AVERROR(ENOMEM));
        }
        // The tag tells the decoder the flavour and with it the bit depth of its output.
        // libavcodec keeps four-character codes first character in the low byte.
        newContext->codec_tag = av_bswap32(codecType);
        newContext->width = int(width);
        newContext->height = int(height);
        // Slices in parallel; frame threading would hold frames back and break the one-call contract.
        newContext->thread_count = 0;
        newContext->thread_type = FF_THREAD_SLICE;
        if (const int status = av.avcodec_open2(newContext.get(), decoder, nullptr); status < 0) {
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create VTDecompressionSessionRef: " << status);
        }
        context = std::move(newContext);
        sessionWidth = width;
        sessionHeight = height;
    }

    // The converter from the decoded frame to `to`, kept while the frame's format and size stay.
    SwsContext* converterFor(const AVFrame& frame, AVPixelFormat to) {
        const AVPixelFormat from = AVPixelFormat(frame.format);
        if (converter && converterInput == from && converterOutput == to && converterWidth == frame.width &&
            converterHeight == frame.height)
            return converter.get();
        const Ffmpeg::Library& av = Ffmpeg::library();
        converter.reset();
        // Same size: libswscale converts without scaling; chroma is interpolated between the coded samples.
        const int flags = SWS_BILINEAR;
        Ffmpeg::SwsPtr made(av.sws_getContext(frame.width, frame.height, from, frame.width, frame.height, to,
                                              flags, nullptr, nullptr, nullptr));
        if (!made)
            return nullptr;
        if (to != AV_PIX_FMT_AYUV64LE) {
            // Video-range BT.709 Y'CbCr to full-range RGB.
            const int* bt709 = av.sws_getCoefficients(SWS_CS_ITU709);
            av.sws_setColorspaceDetails(made.get(), bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
        }
        converter = std::move(made);
        converterInput = from;
        converterOutput = to;
        converterWidth = frame.width;
        converterHeight = frame.height;
        return converter.get();
    }
};

ProResDecoderImpl::ProResDecoderImpl(Clip::VideoCodec codec) : m_impl(std::make_unique<Impl>()) {
    m_impl->codecType = getCoreMediaVideoCodec(codec);
}

ProResDecoderImpl::~ProResDecoderImpl() = default;

std::size_t ProResDecoderImpl::bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::AycbcrUShortInterleaved:
    case PixelFormat::RgbaUShortInterleaved:
        return 8;
    case PixelFormat::RgbUShortInterleaved:
        return 6;
    default:
        return 0;
    }
}

QorLib::span<const std::uint8_t> ProResDecoderImpl::decodeFrame(std::uint32_t width, std::uint32_t height,
                                                                const IMemBlock& source) {
    const std::uint64_t decodedSize = std::uint64_t(width) * 8 * height;
    if (!m_impl->output || m_impl->outputSize != decodedSize) {
        m_impl->output.reset(new std::uint8_t[decodedSize]());
        m_impl->outputSize = decodedSize;
    }
    decodeFrame(width, height, source, {m_impl->output.get(), static_cast<std::size_t>(decodedSize)});
    return {m_impl->output.get(), static_cast<std::size_t>(decodedSize)};
}

void ProResDecoderImpl::decodeFrame(std::uint32_t width, std::uint32_t height, const IMemBlock& source,
                                    QorLib::span<std::uint8_t> destinationBytes) {
    const std::uint64_t bytesPerRow = std::uint64_t(width) * 8;
    if (destinationBytes.size() != bytesPerRow * height) {
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "ProRes picture buffer of " << destinationBytes.size()
                                                                              << " bytes, expected "
                                                                              << bytesPerRow * height);
    }
    decodeFrame(width, height, source, PixelFormat::AycbcrUShortInterleaved, destinationBytes,
                std::size_t(bytesPerRow));
}

void ProResDecoderImpl::decodeFrame(std::uint32_t width, std::uint32_t height, const IMemBlock& source,
                                    PixelFormat format, QorLib::span<std::uint8_t> destinationBytes,
                                    std::size_t pitch) {
    Impl& impl = *m_impl;
    if (bytesPerPixel(format) == 0) {
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "The ProRes decoder delivers no pixel format " << static_cast<int>(format));
    }
    const std::uint64_t bytesPerRow = std::uint64_t(width) * bytesPerPixel(format);
    if (height == 0 || pitch < bytesPerRow || pitch > std::size_t(INT32_MAX) ||
        destinationBytes.size() < std::uint64_t(pitch) * (height - 1) + bytesPerRow) {
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "ProRes picture buffer of "
                                                      << destinationBytes.size() << " bytes with rows of "
                                                      << pitch << " bytes, expected " << height << " rows of "
                                                      << bytesPerRow);
    }
    if (!impl.context || impl.sessionWidth != width || impl.sessionHeight != height) {
        impl.createSession(width, height);
    }
    const Ffmpeg::Library& av = Ffmpeg::library();
    if (!impl.packet) {
        impl.packet.reset(av.av_packet_alloc());
        impl.frame.reset(av.av_frame_alloc());
        if (!impl.packet || !impl.frame) {
            impl.packet.reset();
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create CMSampleBufferRef: " << AVERROR(ENOMEM));
        }
    }

    // An empty packet would tell the decoder that the stream ended, and it would take no further frames.
    const auto bytes = source.span();
    if (bytes.empty() || bytes.size() > std::size_t(INT32_MAX)) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to decode frame: " << AVERROR_INVALIDDATA);
    }
    // Copied: the decoder reads a few bytes past the data and needs them zeroed.
    AVPacket* packet = impl.packet.get();
    if (const int status = av.av_new_packet(packet, int(bytes.size())); status < 0) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create CMBlockBufferRef: " << status);
    }
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    const int sendStatus = av.avcodec_send_packet(impl.context.get(), packet);
    av.av_packet_unref(packet);
    if (sendStatus < 0) {
        av.avcodec_flush_buffers(impl.context.get());
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to decode frame: " << sendStatus);
    }
    AVFrame* frame = impl.frame.get();
    if (const int status = av.avcodec_receive_frame(impl.context.get(), frame); status < 0) {
        av.avcodec_flush_buffers(impl.context.get());
        QORLIB_THROW(ErrorCode::INVALID_STATE, kDecodeCallbackError << status);
    }
    // The coded frame carries its own size; a picture of another size would not fit the caller's rows.
    if (frame->width != int(width) || frame->height != int(height)) {
        const int codedWidth = frame->width;
        const int codedHeight = frame->height;
        av.av_frame_unref(frame);
        QORLIB_THROW(ErrorCode::INVALID_STATE,
                     kDecodeCallbackError << AVERROR_INVALIDDATA << " (the frame is " << codedWidth << " x "
                                          << codedHeight << ", expected " << width << " x " << height << ")");
    }

    const AVPixelFormat to = outputFormat(format, *frame);
    SwsContext* converter = impl.converterFor(*frame, to);
    if (!converter) {
        av.av_frame_unref(frame);
        QORLIB_THROW(ErrorCode::INVALID_STATE, kDecodeCallbackError << AVERROR(EINVAL));
    }
    if (to == AV_PIX_FMT_AYUV64LE) {
        std::uint8_t* destination[4] = {destinationBytes.data(), nullptr, nullptr, nullptr};
        const int destinationLines[4] = {int(pitch), 0, 0, 0};
        av.sws_scale(converter, frame->data, frame->linesize, 0, frame->height, destination,
                     destinationLines);
        av.av_frame_unref(frame);
        return;
    }
    // Planar G, B, R (, A) rows of the picture's width, then interleaved into the caller's rows.
    const bool sourceAlpha = to == AV_PIX_FMT_GBRAP16LE;
    const std::size_t plane = std::size_t(width) * height;
    impl.planar.resize(plane * (sourceAlpha ? 4 : 3));
    std::uint16_t* const planes[4] = {impl.planar.data(), impl.planar.data() + plane,
                                      impl.planar.data() + 2 * plane,
                                      sourceAlpha ? impl.planar.data() + 3 * plane : nullptr};
    std::uint8_t* planeBytes[4] = {
        reinterpret_cast<std::uint8_t*>(planes[0]), reinterpret_cast<std::uint8_t*>(planes[1]),
        reinterpret_cast<std::uint8_t*>(planes[2]), reinterpret_cast<std::uint8_t*>(planes[3])};
    const int planeLine = int(width * 2);
    const int planeLines[4] = {planeLine, planeLine, planeLine, sourceAlpha ? planeLine : 0};
    av.sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planeBytes, planeLines);
    av.av_frame_unref(frame);
    interleave(planes, width, width, height, format == PixelFormat::RgbaUShortInterleaved,
               destinationBytes.data(), pitch);
}

} // namespace QorLib::Input
