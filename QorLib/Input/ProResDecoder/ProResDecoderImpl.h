// Decodes ProRes frames into 16-bit AYCbCr pictures ('y416'), one frame per call.
#pragma once

#include "IMemBlock.h"
#include "Metadata/ClipSets.h"
#include "Span.h"
#include "Utils/PixelFormat.h"

#include <cstdint>
#include <memory>

namespace QorLib::Input {

// Synchronous; the decoder is kept while the picture size stays the same. One thread at a time.
class ProResDecoderImpl {
public:
    // Throws INVALID_VALUE "Unexpected video codec value" for codecs that are not ProRes.
    explicit ProResDecoderImpl(Clip::VideoCodec codec);
    ~ProResDecoderImpl();
    ProResDecoderImpl(const ProResDecoderImpl&) = delete;
    ProResDecoderImpl& operator=(const ProResDecoderImpl&) = delete;

    // `source` holds one coded frame (size, "icpf", picture) of `width` × `height` pixels. The result is
    // `height` rows of A, Y', Cb, Cr (16-bit little-endian); the row pitch is the span's size / height.
    // Alpha is opaque (0xFFFF) for frames without alpha. The span stays valid until the next decodeFrame.
    // Throws INVALID_STATE when the frame cannot be decoded or is of another size.
    QorLib::span<const std::uint8_t> decodeFrame(std::uint32_t width, std::uint32_t height,
                                                 const IMemBlock& source);
    // The same picture written straight into `destination`, which must be `width` * 8 * `height` bytes
    // (INVALID_ARGUMENT otherwise), so that a caller that keeps the picture does not copy it again.
    void decodeFrame(std::uint32_t width, std::uint32_t height, const IMemBlock& source,
                     QorLib::span<std::uint8_t> destination);
    // The picture in `format`, converted from the decoder's own 4:2:2 or 4:4:4 picture in one libswscale
    // call, written into `destination`: `height` rows `pitch` bytes apart, the first at the span's start.
    // AycbcrUShortInterleaved is the picture above; RgbUShortInterleaved and RgbaUShortInterleaved
    // (alpha opaque, or the frame's own) are full-range RGB from video-range BT.709 Y'CbCr, as the render
    // chain's pixel-format converter makes them. Throws INVALID_ARGUMENT for another format or a
    // destination too small, and what the other calls throw.
    void decodeFrame(std::uint32_t width, std::uint32_t height, const IMemBlock& source, PixelFormat format,
                     QorLib::span<std::uint8_t> destination, std::size_t pitch);

    // Bytes a pixel of `format` takes in decodeFrame; 0 for a format it does not deliver.
    static std::size_t bytesPerPixel(PixelFormat format);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Input
