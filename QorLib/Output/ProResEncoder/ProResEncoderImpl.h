// Encodes 16-bit AYCbCr pictures ('y416') into ProRes frames, one frame per call.
#pragma once

#include "IMemBlock.h"
#include "Metadata/ClipSets.h"
#include "Metadata/ProcessingSets.h"
#include "Span.h"

#include <cstdint>
#include <memory>

namespace QorLib::Output {

// Synchronous: encodeFrame returns the finished frame (its 4-byte size, "icpf" and the picture), every
// frame a key frame. The coder is kept while the picture size stays the same. One thread at a time.
class ProResEncoderImpl {
public:
    // Throws INVALID_VALUE "Unexpected video codec value" for codecs that are not ProRes.
    explicit ProResEncoderImpl(Clip::VideoCodec codec);
    ~ProResEncoderImpl();
    ProResEncoderImpl(const ProResEncoderImpl&) = delete;
    ProResEncoderImpl& operator=(const ProResEncoderImpl&) = delete;

    // The colour every frame header names. Rec.2020 primaries select the BT.2020 YCbCr matrix tag, anything
    // else BT.709. Primaries and transfer get their standard codes where ProRes has one (Rec.709, Rec.2020,
    // P3 with a D65 or DCI white; BT.1886, PQ, HLG); other spaces, the camera's log encodings among them,
    // are "unspecified" (2). The tags are given to the coder when it is made, so a change reaches the frames
    // only at the next picture size change.
    void setColorSpace(const Processing::ColorSpace& colorSpace);

    // `source` holds `height` rows `stride` bytes apart, each starting with `width` pixels of A, Y', Cb, Cr
    // (16-bit little-endian). The span stays valid until the next encodeFrame on this object.
    // Throws INVALID_VALUE "Image data too small" and INVALID_STATE for coder failures.
    QorLib::span<const std::uint8_t> encodeFrame(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t stride, const IMemBlock& source);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Output
