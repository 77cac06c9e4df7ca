// ProRes decoding on libavcodec's prores decoder, delivered as 'y416' pictures through libswscale.
#include "Input/ProResDecoder/ProResDecoderImpl.h"

#include "Metadata/ProResAppleUtils.h"
#include "Result.h"
#include "Utils/FfmpegHandles.h"

#include <cstring>

namespace QorLib::Input {

namespace {
constexpr const char* kDecodeCallbackError =
    "Callback error in VTDecompressionSessionDecodeFrameWithOutputHandler: ";
constexpr std::uint64_t kBytesPerPixel = 8;
} // namespace

struct ProResDecoderImpl::Impl {
    std::uint32_t codecType = 0;
    // The "session": decoder made for one width and height.
    Ffmpeg::CodecContextPtr context;
    Ffmpeg::SwsPtr converter;
    Ffmpeg::FramePtr frame;
    Ffmpeg::PacketPtr packet;
    std::uint32_t sessionWidth = 0;
    std::uint32_t sessionHeight = 0;
    std::unique_ptr<std::uint8_t[]> output;
    std::uint64_t outputSize = 0;

    void createSession(std::uint32_t width, std::uint32_t height) {
        context.reset();
        sessionWidth = sessionHeight = 0;
        if (width == 0 || height == 0 || width > std::uint32_t(INT32_MAX) ||
            height > std::uint32_t(INT32_MAX)) {
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "Failed to create CMVideoFormatDescriptionRef: " << AVERROR(EINVAL));
        }
        const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_PRORES);
        if (decoder == nullptr) {
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "Failed to create VTDecompressionSessionRef: " << AVERROR_DECODER_NOT_FOUND);
        }
        Ffmpeg::CodecContextPtr newContext(avcodec_alloc_context3(decoder));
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
        if (const int status = avcodec_open2(newContext.get(), decoder, nullptr); status < 0) {
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create VTDecompressionSessionRef: " << status);
        }
        context = std::move(newContext);
        sessionWidth = width;
        sessionHeight = height;
    }
};

ProResDecoderImpl::ProResDecoderImpl(Clip::VideoCodec codec) : m_impl(std::make_unique<Impl>()) {
    m_impl->codecType = getCoreMediaVideoCodec(codec);
}

ProResDecoderImpl::~ProResDecoderImpl() = default;

QorLib::span<const std::uint8_t> ProResDecoderImpl::decodeFrame(std::uint32_t width, std::uint32_t height,
                                                                const IMemBlock& source) {
    const std::uint64_t decodedSize = std::uint64_t(width) * kBytesPerPixel * height;
    if (!m_impl->output || m_impl->outputSize != decodedSize) {
        m_impl->output.reset(new std::uint8_t[decodedSize]());
        m_impl->outputSize = decodedSize;
    }
    decodeFrame(width, height, source, {m_impl->output.get(), static_cast<std::size_t>(decodedSize)});
    return {m_impl->output.get(), static_cast<std::size_t>(decodedSize)};
}

void ProResDecoderImpl::decodeFrame(std::uint32_t width, std::uint32_t height, const IMemBlock& source,
                                    QorLib::span<std::uint8_t> destinationBytes) {
    Impl& impl = *m_impl;
    const std::uint64_t bytesPerRow = std::uint64_t(width) * kBytesPerPixel;
    if (destinationBytes.size() != bytesPerRow * height) {
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "ProRes picture buffer of " << destinationBytes.size()
                                                                              << " bytes, expected "
                                                                              << bytesPerRow * height);
    }
    if (!impl.context || impl.sessionWidth != width || impl.sessionHeight != height) {
        impl.createSession(width, height);
    }
    if (!impl.packet) {
        impl.packet.reset(av_packet_alloc());
        impl.frame.reset(av_frame_alloc());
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
    if (const int status = av_new_packet(packet, int(bytes.size())); status < 0) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create CMBlockBufferRef: " << status);
    }
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    const int sendStatus = avcodec_send_packet(impl.context.get(), packet);
    av_packet_unref(packet);
    if (sendStatus < 0) {
        avcodec_flush_buffers(impl.context.get());
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to decode frame: " << sendStatus);
    }
    AVFrame* frame = impl.frame.get();
    if (const int status = avcodec_receive_frame(impl.context.get(), frame); status < 0) {
        avcodec_flush_buffers(impl.context.get());
        QORLIB_THROW(ErrorCode::INVALID_STATE, kDecodeCallbackError << status);
    }
    // The coded frame carries its own size; a picture of another size would not fit the caller's rows.
    if (frame->width != int(width) || frame->height != int(height)) {
        const int codedWidth = frame->width;
        const int codedHeight = frame->height;
        av_frame_unref(frame);
        QORLIB_THROW(ErrorCode::INVALID_STATE,
                     kDecodeCallbackError << AVERROR_INVALIDDATA << " (the frame is " << codedWidth << " x "
                                          << codedHeight << ", expected " << width << " x " << height << ")");
    }

    impl.converter.reset(sws_getCachedContext(impl.converter.release(), frame->width, frame->height,
                                              AVPixelFormat(frame->format), frame->width, frame->height,
                                              AV_PIX_FMT_AYUV64LE, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!impl.converter) {
        av_frame_unref(frame);
        QORLIB_THROW(ErrorCode::INVALID_STATE, kDecodeCallbackError << AVERROR(EINVAL));
    }
    std::uint8_t* destination[4] = {destinationBytes.data(), nullptr, nullptr, nullptr};
    const int destinationLines[4] = {int(bytesPerRow), 0, 0, 0};
    sws_scale(impl.converter.get(), frame->data, frame->linesize, 0, frame->height, destination,
              destinationLines);
    av_frame_unref(frame);
}

} // namespace QorLib::Input
