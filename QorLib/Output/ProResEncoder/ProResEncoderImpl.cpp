// ProRes encoding on libavcodec's prores_ks, fed from 'y416' pictures through libswscale.
#include "Output/ProResEncoder/ProResEncoderImpl.h"

#include "Metadata/ProResAppleUtils.h"
#include "Result.h"
#include "Utils/FfmpegHandles.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace QorLib::Output {

namespace {

// prores_ks's profile option; without it the encoder picks a profile of its own from the pixel format.
const char* encoderProfile(Clip::VideoCodec codec) {
    switch (codec) {
    case Clip::VideoCodec::ProRes422Proxy:
        return "proxy";
    case Clip::VideoCodec::ProRes422LT:
        return "lt";
    case Clip::VideoCodec::ProRes422:
        return "standard";
    case Clip::VideoCodec::ProRes422HQ:
        return "hq";
    case Clip::VideoCodec::ProRes4444:
        return "4444";
    // The constructor refuses codecs that are not ProRes, so what is left for this branch is
    // ProRes4444XQ.
    default:
        return "4444xq";
    }
}

// Chooses between 4:4:4 and 4:2:2 pictures in createSession; it has to agree with the subsampling
// that ProResWriter puts in the MXF descriptor.
bool isFourFourFourFour(Clip::VideoCodec codec) {
    return codec == Clip::VideoCodec::ProRes4444 || codec == Clip::VideoCodec::ProRes4444XQ;
}

// Four 16-bit components (A, Y', Cb, Cr) of 2 bytes each, so a row of 1920 pixels takes 15360
// bytes.
constexpr std::uint32_t kBytesPerPixel = 8;

// The frame header's colour codes (those of ISO/IEC 23091-2, which libavcodec's enumerations use) for the
// standard spaces a ProRes frame can name; the camera's own encodings and the spaces ProRes has no code for
// are "unspecified", which is what the pictures' colour is to a reader that only sees those codes.
AVColorPrimaries primariesCode(const Processing::ColorSpace& colorSpace) {
    using Processing::Primaries;
    using Processing::WhitePoint;
    switch (colorSpace.primaries) {
    case Primaries::Rec709:
        return AVCOL_PRI_BT709;
    case Primaries::Rec2020:
        return AVCOL_PRI_BT2020;
    case Primaries::P3:
        // P3 is used with two white points that have separate codes, so the white point decides
        // here; P3 with another white has no code.
        return colorSpace.whitePoint == WhitePoint::D65   ? AVCOL_PRI_SMPTE432
               : colorSpace.whitePoint == WhitePoint::DCI ? AVCOL_PRI_SMPTE431
                                                          : AVCOL_PRI_UNSPECIFIED;
    default:
        return AVCOL_PRI_UNSPECIFIED;
    }
}

AVColorTransferCharacteristic transferCode(Processing::TransferCurve curve) {
    switch (curve) {
    case Processing::TransferCurve::BT1886:
        // BT.1886 is the display curve for BT.709 video, and such pictures are tagged with the
        // BT.709 transfer code.
        return AVCOL_TRC_BT709;
    case Processing::TransferCurve::PQ:
        return AVCOL_TRC_SMPTE2084;
    case Processing::TransferCurve::HLG:
        return AVCOL_TRC_ARIB_STD_B67;
    default:
        return AVCOL_TRC_UNSPECIFIED;
    }
}

} // namespace

struct ProResEncoderImpl::Impl {
    Clip::VideoCodec codec;
    // The flavour's four-character code with its first character in the highest byte;
    // createSession swaps it for libavcodec.
    std::uint32_t codecType = 0;
    // These three tags keep their defaults if setColorSpace is not called. createSession copies
    // them into the coder and the frame.
    AVColorSpace matrix = AVCOL_SPC_BT709;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    // The "session": coder, converter and picture made for one width and height.
    Ffmpeg::CodecContextPtr context;
    Ffmpeg::SwsPtr converter;
    Ffmpeg::FramePtr frame;
    Ffmpeg::PacketPtr packet;
    std::uint32_t sessionWidth = 0;
    std::uint32_t sessionHeight = 0;
    // Counts on through a change of picture size, since releaseSession leaves it alone.
    std::int64_t nextPts = 0;
    std::vector<std::uint8_t> staging;
    // Owns the bytes behind the span that encodeFrame returns, which is why the next call
    // invalidates that span.
    std::vector<std::uint8_t> output;

    // Drops what depends on the picture size. The packet and the two byte buffers fit a picture of
    // whatever size and are kept.
    void releaseSession() {
        context.reset();
        converter.reset();
        frame.reset();
        sessionWidth = sessionHeight = 0;
    }

    // Builds coder, converter and frame in local handles and moves them into the members once all
    // of them exist. A throw on the way frees the partial ones and leaves no session, so the next
    // encodeFrame starts over.
    void createSession(std::uint32_t width, std::uint32_t height) {
        releaseSession();
        const Ffmpeg::Library& av = Ffmpeg::library();
        const AVPixelFormat format =
            isFourFourFourFour(codec) ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
        const AVCodec* encoder = av.avcodec_find_encoder_by_name("prores_ks");
        if (encoder == nullptr) {
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "Failed to create compression session: " << AVERROR_ENCODER_NOT_FOUND);
        }
        Ffmpeg::CodecContextPtr newContext(av.avcodec_alloc_context3(encoder));
        if (!newContext) {
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "Failed to create compression session: " << AVERROR(ENOMEM));
        }
        // libavcodec takes sizes as int; a larger value would turn negative in the casts below.
        if (width > std::uint32_t(INT32_MAX) || height > std::uint32_t(INT32_MAX)) {
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "Failed to create compression session: " << AVERROR(EINVAL));
        }
        newContext->width = int(width);
        newContext->height = int(height);
        newContext->pix_fmt = format;
        // libavcodec needs a time base to open an encoder. Timestamps rise by one per picture, so
        // one tick is one frame; the clip's real rate is not known here.
        newContext->time_base = AVRational{1, 25};
        // libavcodec keeps the first character in the lowest byte: 'apcn' arrives as 0x6170636E
        // and becomes 0x6E637061.
        newContext->codec_tag = av_bswap32(codecType);
        // prores_ks writes these into every frame header, as the platform encoder writes the colour
        // attachments of its session.
        newContext->colorspace = matrix;
        newContext->color_primaries = primaries;
        newContext->color_trc = transfer;
        // Video levels: 10-bit luma runs from 64 to 940, the same levels ProResWriter declares in
        // the descriptor.
        newContext->color_range = AVCOL_RANGE_MPEG;
        // Slices in parallel; frame threading would hold frames back and break the one-call contract.
        newContext->thread_count = 0;
        newContext->thread_type = FF_THREAD_SLICE;
        AVDictionary* options = nullptr;
        av.av_dict_set(&options, "profile", encoderProfile(codec), 0);
        const int opened = av.avcodec_open2(newContext.get(), encoder, &options);
        // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before
        // the status is looked at; a throw would otherwise leak it.
        av.av_dict_free(&options);
        if (const int status = opened; status < 0) {
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create compression session: " << status);
        }
        // Source and target have the same size, so this converts the format: packed 16-bit to
        // planar 10-bit, with chroma halved horizontally for 4:2:2. Neither target format has an
        // alpha plane, so A is dropped.
        Ffmpeg::SwsPtr newConverter(av.sws_getContext(int(width), int(height), AV_PIX_FMT_AYUV64LE,
                                                      int(width), int(height), format, SWS_BILINEAR, nullptr,
                                                      nullptr, nullptr));
        if (!newConverter) {
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create pixel buffer: " << AVERROR(EINVAL));
        }
        Ffmpeg::FramePtr newFrame(av.av_frame_alloc());
        if (!newFrame) {
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create pixel buffer: " << AVERROR(ENOMEM));
        }
        newFrame->format = format;
        newFrame->width = int(width);
        newFrame->height = int(height);
        newFrame->colorspace = matrix;
        newFrame->color_primaries = primaries;
        newFrame->color_trc = transfer;
        newFrame->color_range = AVCOL_RANGE_MPEG;
        // Sizes the planes from the format, width and height set above, so those have to come
        // first. Alignment 0 lets the library choose one that suits the CPU.
        if (const int status = av.av_frame_get_buffer(newFrame.get(), 0); status < 0) {
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create pixel buffer: " << status);
        }
        context = std::move(newContext);
        converter = std::move(newConverter);
        frame = std::move(newFrame);
        sessionWidth = width;
        sessionHeight = height;
    }
};

// The codec lookup is also the check that throws for codecs that are not ProRes. No coder is made
// yet; that waits for the first picture, whose size it needs.
ProResEncoderImpl::ProResEncoderImpl(Clip::VideoCodec codec) : m_impl(std::make_unique<Impl>()) {
    m_impl->codec = codec;
    m_impl->codecType = getCoreMediaVideoCodec(codec);
}

ProResEncoderImpl::~ProResEncoderImpl() = default;

// Stores the tags without touching a running session. NCL is the non-constant luminance form of
// the BT.2020 matrix.
void ProResEncoderImpl::setColorSpace(const Processing::ColorSpace& colorSpace) {
    m_impl->matrix =
        colorSpace.primaries == Processing::Primaries::Rec2020 ? AVCOL_SPC_BT2020_NCL : AVCOL_SPC_BT709;
    m_impl->primaries = primariesCode(colorSpace);
    m_impl->transfer = transferCode(colorSpace.transferCurve);
}

// Checks the block, makes a session if the size is new, converts the picture into the session's
// frame, then sends that frame and fetches its packet in the same call.
QorLib::span<const std::uint8_t> ProResEncoderImpl::encodeFrame(std::uint32_t width, std::uint32_t height,
                                                                std::uint32_t stride,
                                                                const IMemBlock& source) {
    Impl& impl = *m_impl;
    const auto bytes = source.span();
    // In 64 bits: a 32-bit product wraps for large strides and would let a short block through.
    if (bytes.size() < std::uint64_t(stride) * height) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Image data too small");
    }
    if (!impl.context || impl.sessionWidth != width || impl.sessionHeight != height) {
        impl.createSession(width, height);
    }
    const Ffmpeg::Library& av = Ffmpeg::library();
    if (!impl.packet) {
        impl.packet.reset(av.av_packet_alloc());
        if (!impl.packet) {
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to encode frame: " << AVERROR(ENOMEM));
        }
    }

    // Rows shorter than a picture row would make the converter read past each row (and past the block on
    // the last one), so they are copied into whole rows first; the rest of each row stays zero.
    const std::uint64_t rowBytes = std::uint64_t(width) * kBytesPerPixel;
    const std::uint8_t* rows = bytes.data();
    int lineSize = int(stride);
    // For 1920 pixels a stride of 15360 or more is read in place, while one of 15000 is staged and
    // leaves 360 zero bytes per row. Strides above INT32_MAX are staged as well, because swscale
    // takes line sizes as int.
    if (stride < rowBytes || stride > std::uint32_t(INT32_MAX)) {
        impl.staging.assign(rowBytes * height, 0);
        // A long stride copies just the picture part of the row, a short one just what the row
        // has.
        const std::size_t copy = std::min<std::uint64_t>(stride, rowBytes);
        for (std::uint32_t y = 0; y < height; ++y) {
            std::memcpy(impl.staging.data() + y * rowBytes, bytes.data() + std::uint64_t(y) * stride, copy);
        }
        rows = impl.staging.data();
        lineSize = int(rowBytes);
    }

    AVFrame* frame = impl.frame.get();
    // The coder may still hold a reference to the buffer from an earlier picture; this gives the
    // frame a buffer of its own before it is overwritten.
    if (const int status = av.av_frame_make_writable(frame); status < 0) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to create pixel buffer: " << status);
    }
    const std::uint8_t* sourcePlanes[4] = {rows, nullptr, nullptr, nullptr};
    const int sourceLines[4] = {lineSize, 0, 0, 0};
    av.sws_scale(impl.converter.get(), sourcePlanes, sourceLines, 0, int(height), frame->data,
                 frame->linesize);
    // The number is used up even if encoding fails below, so timestamps keep rising and none is
    // sent twice.
    frame->pts = impl.nextPts++;
    frame->pict_type = AV_PICTURE_TYPE_I;

    impl.output.clear();
    if (const int status = av.avcodec_send_frame(impl.context.get(), frame); status < 0) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Failed to encode frame: " << status);
    }
    AVPacket* packet = impl.packet.get();
    // With no frames held back, the packet for the frame just sent has to be ready. A coder asking
    // for more input (EAGAIN) is therefore an error here, not a reason to wait.
    if (const int status = av.avcodec_receive_packet(impl.context.get(), packet); status < 0) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Callback error from encoder: " << status);
    }
    // Copied out so that the packet can be released at once and the returned span does not depend
    // on libavcodec's buffer.
    impl.output.assign(packet->data, packet->data + packet->size);
    av.av_packet_unref(packet);
    if (impl.output.empty()) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Encoded data size invalid");
    }
    return {impl.output.data(), impl.output.size()};
}

} // namespace QorLib::Output
