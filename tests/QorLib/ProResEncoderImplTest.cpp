// ProRes encoding: flavours and their codec types, the frame header, round trips, strides and errors.
#include "Output/ProResEncoder/ProResEncoderImpl.h"
#include "ErrorCapture.h"
#include "HostMemBlock.h"
#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "Metadata/ProResAppleUtils.h"
#include "Y416Pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace QorLib;
using QorLib::Testing::catchError;
using QorLib::Testing::startsWith;

namespace {

// What one ProRes flavour is expected to look like once coded. The first two tests share the
// table, one for the codec types and the other for header and picture quality.
struct Flavour {
    Clip::VideoCodec codec;
    const char* fourCc;
    int chromaFormat; // 2: 4:2:2, 3: 4:4:4, as the frame header stores it
    // The floor follows the data rate: Proxy may fall to 38 and LT to 42, while the richer
    // flavours have to stay above 45.
    double minPsnr;
};

const Flavour kFlavours[] = {
    {Clip::VideoCodec::ProRes422, "apcn", 2, 45},   {Clip::VideoCodec::ProRes422HQ, "apch", 2, 45},
    {Clip::VideoCodec::ProRes422LT, "apcs", 2, 42}, {Clip::VideoCodec::ProRes422Proxy, "apco", 2, 38},
    {Clip::VideoCodec::ProRes4444, "ap4h", 3, 45},  {Clip::VideoCodec::ProRes4444XQ, "ap4x", 3, 45},
};

// Packs the letters with the first one in the highest byte, so "apcn" becomes 0x6170636E. The
// inner cast to an unsigned byte keeps a negative char from spreading its sign over the upper
// bits.
std::uint32_t fourCcValue(const char* code) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// There is no check of the length: the caller has to make sure that four bytes are present from
// the given offset.
std::uint32_t readBe32(span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

// The bytes 00 64 give 100, the width used in the round trip test. Two bytes must be present at
// the offset.
std::uint32_t be16(span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 8) | bytes[at + 1];
}

// Frame header fields: frame size, "icpf", header size, version, vendor, width, height, flags, reserved,
// primaries, transfer, matrix.
constexpr std::size_t kWidthAt = 16, kHeightAt = 18, kFlagsAt = 20, kPrimariesAt = 22, kTransferAt = 23,
                      kMatrixAt = 24;
constexpr std::uint8_t kMatrixBt709 = 1, kMatrixBt2020 = 9;

// The encoder comes in by reference so that a test can send several frames through one and observe
// the state it keeps. The coded bytes are copied out, which lets frames from successive calls be
// compared with each other.
std::vector<std::uint8_t> encode(Output::ProResEncoderImpl& encoder, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t stride,
                                 std::vector<std::uint8_t>& picture) {
    HostMemBlock block(picture.data(), picture.size());
    const auto frame = encoder.encodeFrame(width, height, stride, block);
    return {frame.begin(), frame.end()};
}

} // namespace

TEST(ProResEncoderImplTest, CodecTypesOfTheFlavoursAndNonProResCodecsRefused) {
    for (const Flavour& flavour : kFlavours) {
        EXPECT_EQ(getCoreMediaVideoCodec(flavour.codec), fourCcValue(flavour.fourCc)) << flavour.fourCc;
    }
    for (const auto codec : {Clip::VideoCodec::ZorvrawHde, Clip::VideoCodec::ZorvcoreCbeStandard,
                             Clip::VideoCodec::ZorvrawUncompressed}) {
        // The codec is checked in the shared lookup and in both constructors, so a wrong one is
        // refused before there is a frame to work on. The lambdas refer to the loop's codec and
        // run while it is still in scope.
        for (const auto& construct : std::vector<std::function<void()>>{
                 [&] { getCoreMediaVideoCodec(codec); }, [&] { Output::ProResEncoderImpl encoder(codec); },
                 [&] { Input::ProResDecoderImpl decoder(codec); }}) {
            const ErrorValue error = catchError(construct);
            EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_VALUE);
            EXPECT_STREQ(error.msg(), "Unexpected video codec value");
        }
    }
}

// Every flavour: one complete frame with the right header, decoded back close to the picture, opaque alpha.
TEST(ProResEncoderImplTest, EveryFlavourRoundTripsThroughTheDecoder) {
    // Neither side is a multiple of 16 (100 = 6 × 16 + 4, 58 = 3 × 16 + 10), so the coder has to
    // pad partial macroblocks and the decoder has to crop them. The decoded picture is 800 × 58 =
    // 46400 bytes.
    constexpr std::uint32_t width = 100, height = 58, stride = width * 8;
    auto picture = QorLib::Testing::makeY416Picture(width, height, stride);
    for (const Flavour& flavour : kFlavours) {
        SCOPED_TRACE(flavour.fourCc);
        Output::ProResEncoderImpl encoder(flavour.codec);
        const auto frame = encode(encoder, width, height, stride, picture);
        // Has to stop the test on failure, because the header fields are read below at fixed
        // offsets up to 24.
        ASSERT_GT(frame.size(), 28u);
        EXPECT_EQ(readBe32(frame, 0), frame.size());
        EXPECT_EQ(std::string(frame.begin() + 4, frame.begin() + 8), "icpf");
        EXPECT_EQ(be16(frame, kWidthAt), width);
        EXPECT_EQ(be16(frame, kHeightAt), height);
        // The chroma format sits in the top two bits of the flags byte: 0x80 shifted right by 6
        // gives 2, and 0xC0 gives 3.
        EXPECT_EQ(frame[kFlagsAt] >> 6, flavour.chromaFormat);
        // No colour space was set on this encoder, so this is the matrix it writes by default.
        EXPECT_EQ(frame[kMatrixAt], kMatrixBt709);

        Input::ProResDecoderImpl decoder(flavour.codec);
        auto coded = frame;
        HostMemBlock codedBlock(coded.data(), coded.size());
        const auto decoded = decoder.decodeFrame(width, height, codedBlock);
        ASSERT_EQ(decoded.size(), std::size_t(stride) * height);
        // Component 0 is alpha and is left out here: it must come back fully opaque, which the two
        // exact checks after the loop look at in the first and the last pixel. For the latter,
        // 46400 - 8 is where the last pixel begins.
        for (int component = 1; component < 4; ++component) {
            EXPECT_GT(QorLib::Testing::componentPsnr(decoded.data(), stride, picture.data(), stride, width,
                                                     height, component),
                      flavour.minPsnr)
                << "component " << component;
        }
        EXPECT_EQ(QorLib::Testing::sample(decoded.data(), 0), 0xffff);
        EXPECT_EQ(QorLib::Testing::sample(decoded.data(), decoded.size() - 8), 0xffff);
    }
}

// The flavours of one family differ in their data rate; a detailed picture shows it in the frame sizes.
TEST(ProResEncoderImplTest, FourTwoTwoFlavoursSpendMoreBytesFromProxyToHq) {
    constexpr std::uint32_t width = 256, height = 144, stride = width * 8;
    auto picture = QorLib::Testing::makeY416Picture(width, height, stride, 300);
    std::size_t previous = 0;
    // The order of the list is the point of the test, since each size is compared with the one
    // before it. Starting from 0 also demands that the first frame is not empty.
    for (const auto codec : {Clip::VideoCodec::ProRes422Proxy, Clip::VideoCodec::ProRes422LT,
                             Clip::VideoCodec::ProRes422, Clip::VideoCodec::ProRes422HQ}) {
        Output::ProResEncoderImpl encoder(codec);
        const std::size_t size = encode(encoder, width, height, stride, picture).size();
        EXPECT_GT(size, previous) << "codec " << int(codec);
        previous = size;
    }
}

// Padding after a row is ignored; a stride shorter than a row reads only the stride and leaves the rest of
// the row black (zero), never bytes beyond the block.
TEST(ProResEncoderImplTest, StridesWiderAndNarrowerThanARow) {
    constexpr std::uint32_t width = 64, height = 32, row = width * 8;
    auto tight = QorLib::Testing::makeY416Picture(width, height, row);
    Output::ProResEncoderImpl encoder(Clip::VideoCodec::ProRes422HQ);
    const auto reference = encode(encoder, width, height, row, tight);

    // The 40 extra bytes are five pixels of padding per row. The coded frames must match byte for
    // byte, so padding that leaked into the picture would show, and so would anything carried over
    // from the previous frame.
    auto padded = QorLib::Testing::makeY416Picture(width, height, row + 40);
    EXPECT_EQ(encode(encoder, width, height, row + 40, padded), reference);

    // 512 - 128 = 384 bytes, so 48 of the 64 pixels in a row have data and 16 do not.
    constexpr std::uint32_t shortStride = row - 16 * 8;
    std::vector<std::uint8_t> narrow(std::size_t(shortStride) * height);
    // The expected picture at full stride: the same first 384 bytes in each row and zeros in the
    // other 128. Coding it must give the same frame as the narrow source.
    auto cut = tight;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(narrow.data() + std::size_t(y) * shortStride, tight.data() + std::size_t(y) * row,
                    shortStride);
        std::memset(cut.data() + std::size_t(y) * row + shortStride, 0, row - shortStride);
    }
    const auto fromNarrow = encode(encoder, width, height, shortStride, narrow);
    EXPECT_EQ(fromNarrow, encode(encoder, width, height, row, cut));
    // Shows that the cut columns matter. Without it the test would also pass if the right end of
    // the rows did not reach the coded frame.
    EXPECT_NE(fromNarrow, reference);
}

TEST(ProResEncoderImplTest, SourceSmallerThanStrideTimesHeightIsRefused) {
    struct Case {
        std::uint32_t width, height, stride;
        std::size_t blockSize;
    };
    // The first block is one byte short of 30720 × 2160 = 66355200, and the second is empty
    // although its picture needs 2048 bytes.
    const Case cases[] = {
        {3840, 2160, 30720, std::size_t(30720) * 2160 - 1},
        {16, 16, 128, 0},
        // stride × height wraps to 0 in 32 bits.
        {16, 2, 0x80000000u, 4096},
    };
    Output::ProResEncoderImpl encoder(Clip::VideoCodec::ProRes422);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.blockSize);
        HostMemBlock block(bytes.data(), bytes.size());
        // In the last case the true need is 4294967296 bytes. A product taken in 32 bits would be
        // 0, the 4096-byte block would seem large enough, and reading the second row would run far
        // past its end.
        const ErrorValue error = catchError([&] { encoder.encodeFrame(c.width, c.height, c.stride, block); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_VALUE) << c.stride;
        EXPECT_STREQ(error.msg(), "Image data too small");
    }
}

// The colour tags are fixed when the coder for a size is made: a change applies from the next new size on.
TEST(ProResEncoderImplTest, ColorSpaceTakesEffectAtTheNextSizeChange) {
    Output::ProResEncoderImpl encoder(Clip::VideoCodec::ProRes4444);
    auto small = QorLib::Testing::makeY416Picture(32, 16, 32 * 8);
    auto large = QorLib::Testing::makeY416Picture(48, 32, 48 * 8);
    Processing::ColorSpace rec2020;
    rec2020.primaries = Processing::Primaries::Rec2020;
    Processing::ColorSpace other;
    other.primaries = Processing::Primaries(1);

    EXPECT_EQ(encode(encoder, 32, 16, 32 * 8, small)[kMatrixAt], kMatrixBt709);
    encoder.setColorSpace(rec2020);
    // Same size as before, so the coder made under the earlier colour is still in use and the new
    // one is not visible yet.
    EXPECT_EQ(encode(encoder, 32, 16, 32 * 8, small)[kMatrixAt], kMatrixBt709);
    const auto resized = encode(encoder, 48, 32, 48 * 8, large);
    EXPECT_EQ(resized[kMatrixAt], kMatrixBt2020);
    EXPECT_EQ(be16(resized, kWidthAt), 48u);
    encoder.setColorSpace(other);
    // Going back to the first size counts as a change as well. The matrix set for Rec2020 must not
    // survive it, because another colour space was set in between.
    const auto back = encode(encoder, 32, 16, 32 * 8, small);
    EXPECT_EQ(back[kMatrixAt], kMatrixBt709);
    EXPECT_EQ(be16(back, kWidthAt), 32u);
}

// Every frame header names the colour of the pictures: the standard codes where ProRes has them, else
// "unspecified" (2), as for the camera's own log encodings.
TEST(ProResEncoderImplTest, EveryFrameHeaderNamesThePicturesColour) {
    using Processing::Primaries;
    using Processing::TransferCurve;
    using Processing::WhitePoint;
    // The codes depend on combinations: P3 is 12 with a D65 white, 11 with the DCI white and 2
    // with D60. The matrix is 9 for the Rec2020 rows and 1 for the rest, so it is given a definite
    // value even where primaries and transfer are unspecified.
    const struct {
        Processing::ColorSpace colorSpace;
        std::uint8_t primaries, transfer, matrix;
    } cases[] = {
        {{Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886}, 1, 1, 1},
        {{Primaries::Rec2020, WhitePoint::D65, TransferCurve::BT1886}, 9, 1, 9},
        {{Primaries::Rec2020, WhitePoint::D65, TransferCurve::HLG}, 9, 18, 9},
        {{Primaries::Rec2020, WhitePoint::D65, TransferCurve::PQ}, 9, 16, 9},
        {{Primaries::P3, WhitePoint::D65, TransferCurve::PQ}, 12, 16, 1},
        {{Primaries::P3, WhitePoint::DCI, TransferCurve::DCI}, 11, 2, 1},
        {{Primaries::P3, WhitePoint::D60, TransferCurve::DCI}, 2, 2, 1},
        {{Primaries::GMX4, WhitePoint::D65, TransferCurve::Kurv4}, 2, 2, 1},
        {{Primaries::GMX3, WhitePoint::D65, TransferCurve::Kurv3}, 2, 2, 1},
        {{Primaries::AP0, WhitePoint::D60, TransferCurve::Linear}, 2, 2, 1},
    };
    auto picture = QorLib::Testing::makeY416Picture(32, 16, 32 * 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.colorSpace.primaries)) + "/" +
                     std::to_string(int(c.colorSpace.whitePoint)) + "/" +
                     std::to_string(int(c.colorSpace.transferCurve)));
        // A new encoder for each case, because the picture size stays the same and a colour set on
        // a used encoder would not take effect. For the same reason the colour is set before the
        // first frame.
        Output::ProResEncoderImpl encoder(Clip::VideoCodec::ProRes422HQ);
        encoder.setColorSpace(c.colorSpace);
        // Several frames are coded because the tags have to be in every header, not just in the
        // one that follows the creation of the coder.
        for (int frame = 0; frame < 3; ++frame) {
            const auto header = encode(encoder, 32, 16, 32 * 8, picture);
            EXPECT_EQ(header[kPrimariesAt], c.primaries) << frame;
            EXPECT_EQ(header[kTransferAt], c.transfer) << frame;
            EXPECT_EQ(header[kMatrixAt], c.matrix) << frame;
        }
    }
}

TEST(ProResEncoderImplTest, EmptyPictureFailsAndTheEncoderRecovers) {
    Output::ProResEncoderImpl encoder(Clip::VideoCodec::ProRes422);
    // An empty picture needs 0 × 0 = 0 bytes, so this block passes the size check and the failure
    // comes from creating the compression session. That is why the error differs from the one for
    // data that is too small.
    std::vector<std::uint8_t> none(8);
    HostMemBlock empty(none.data(), none.size());
    const ErrorValue error = catchError([&] { encoder.encodeFrame(0, 0, 0, empty); });
    EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_TRUE(startsWith(error.msg(), "Failed to create compression session: ")) << error.msg();

    // The same encoder is used again, so the failed attempt must not leave a half-made session or
    // a remembered size of 0 that blocks the next picture.
    auto picture = QorLib::Testing::makeY416Picture(32, 16, 32 * 8);
    EXPECT_FALSE(encode(encoder, 32, 16, 32 * 8, picture).empty());
}
