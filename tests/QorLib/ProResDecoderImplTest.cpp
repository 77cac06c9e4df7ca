// ProRes decoding: frames of an ffmpeg-made .mov against ffmpeg's own decode, and refused input.
#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "ErrorCapture.h"
#include "Fixtures.h"
#include "HostMemBlock.h"
#include "Output/ProResEncoder/ProResEncoderImpl.h"
#include "TempDir.h"
#include "Y416Pictures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace QorLib;
using QorLib::Testing::catchError;
using QorLib::Testing::startsWith;

namespace {

// A file that cannot be opened gives an empty vector instead of an error, so a failed step
// surfaces in the size checks of the caller. Binary mode keeps the bytes unchanged on platforms
// that translate line ends.
std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Coded frames laid end to end, each starting with its own 32-bit big-endian size.
std::vector<std::vector<std::uint8_t>> splitFrames(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t at = 0;
    // Eight bytes are the least a frame can have here: the four-byte size and the four-byte marker
    // behind it. A shorter tail is dropped.
    while (at + 8 <= bytes.size()) {
        // Bytes 00 00 12 34 give 4660. The cast comes before the shift because a byte of 0x80 or
        // more, promoted to int and shifted by 24, would not fit a signed 32-bit value.
        const std::size_t size = (std::size_t(bytes[at]) << 24) | (std::size_t(bytes[at + 1]) << 16) |
                                 (std::size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        // A size of 0 would leave the position where it is and loop forever, and a size past the
        // end would copy beyond the buffer. Either one ends the split with the frames found so
        // far, which the caller notices from their number.
        if (size < 8 || at + size > bytes.size()) {
            break;
        }
        // The stored size counts its own four bytes, so the copy starts at the size field and the
        // next frame starts right where this one ends.
        frames.emplace_back(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    return frames;
}

// Makes a valid coded frame from a generated picture at 8 bytes per pixel, four 16-bit components
// without row padding. The bytes are copied into a vector because the encoder is destroyed on
// return.
std::vector<std::uint8_t> encodedFrame(Clip::VideoCodec codec, std::uint32_t width, std::uint32_t height) {
    auto picture = QorLib::Testing::makeY416Picture(width, height, width * 8);
    HostMemBlock block(picture.data(), picture.size());
    Output::ProResEncoderImpl encoder(codec);
    const auto frame = encoder.encodeFrame(width, height, width * 8, block);
    return {frame.begin(), frame.end()};
}

} // namespace

TEST(ProResDecoderImplTest, FramesOfAnFfmpegMadeMovDecodeLikeFfmpegDecodesThem) {
    if (!kbtest::haveTool("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    struct Case {
        const char* profile;
        const char* pixelFormat;
        Clip::VideoCodec codec;
    };
    const Case cases[] = {
        {"hq", "yuv422p10le", Clip::VideoCodec::ProRes422HQ},
        {"proxy", "yuv422p10le", Clip::VideoCodec::ProRes422Proxy},
        {"4444", "yuv444p10le", Clip::VideoCodec::ProRes4444},
    };
    // 54 is not a multiple of the 16-line macroblock (3 × 16 + 6), so the cropped last macroblock
    // row is covered too. One decoded picture is 96 × 8 × 54 = 41472 bytes, and the reference file
    // must hold three of them, 124416 bytes.
    constexpr std::uint32_t width = 96, height = 54, frameCount = 3;
    kbtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        const auto mov = dir.path() / (std::string(c.profile) + ".mov");
        const auto coded = dir.path() / (std::string(c.profile) + ".bin");
        const auto reference = dir.path() / (std::string(c.profile) + ".y416");
        ASSERT_EQ(
            kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=96x54:r=25",
                                "-frames:v", std::to_string(frameCount), "-pix_fmt", c.pixelFormat, "-c:v",
                                "prores_ks", "-profile:v", c.profile, mov.string()}),
            0);
        // Copying the stream into the raw data format strips the container and leaves the coded
        // packets back to back, which is the layout splitFrames expects.
        ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-i", mov.string(), "-map", "0:v", "-c",
                                      "copy", "-f", "data", coded.string()}),
                  0);
        // ayuv64le stores alpha, Y, U and V as 16-bit words, the same 8 bytes per pixel as the
        // decoder's output. The scaler flag fixes how 4:2:2 chroma is widened to 4:4:4, since
        // another filter would give other chroma values.
        ASSERT_EQ(
            kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-i", mov.string(), "-sws_flags", "bilinear",
                                "-pix_fmt", "ayuv64le", "-f", "rawvideo", reference.string()}),
            0);
        const auto frames = splitFrames(readAll(coded));
        const auto expected = readAll(reference);
        // These two checks must stop the test on failure: the loop below computes offsets into the
        // reference from the frame index and would read past its end if a picture were missing.
        ASSERT_EQ(frames.size(), frameCount);
        ASSERT_EQ(expected.size(), std::size_t(width) * 8 * height * frameCount);

        Input::ProResDecoderImpl decoder(c.codec);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            auto frame = frames[i];
            HostMemBlock block(frame.data(), frame.size());
            const auto decoded = decoder.decodeFrame(width, height, block);
            ASSERT_EQ(decoded.size(), std::size_t(width) * 8 * height);
            // The reference pictures lie end to end, so frame 2 starts at 2 × 41472 = 82944.
            const std::uint8_t* want = expected.data() + i * decoded.size();
            for (int component = 0; component < 4; ++component) {
                // Similarity is measured per component instead of comparing bytes, because two
                // decoders may round differently. Separate components keep a fault in one chroma
                // channel from being averaged away by the others.
                EXPECT_GT(QorLib::Testing::componentPsnr(decoded.data(), width * 8, want, width * 8, width,
                                                         height, component),
                          60)
                    << "frame " << i << " component " << component;
            }
        }
    }
}

// Broken input fails with the decoder's errors, and the next good frame decodes again.
TEST(ProResDecoderImplTest, BrokenFramesAreRefusedAndTheDecoderRecovers) {
    constexpr std::uint32_t width = 64, height = 32;
    const auto good = encodedFrame(Clip::VideoCodec::ProRes422, width, height);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t width, height;
    };
    // The first 8 bytes stay intact, so size and marker still look right and the failure has to
    // come from the contents behind them.
    auto garbage = good;
    std::fill(garbage.begin() + 8, garbage.end(), std::uint8_t(0xA5));
    auto noMarker = good;
    // Byte 4 is the first letter of the marker. The size in bytes 0 to 3 remains correct, so the
    // marker alone is wrong.
    noMarker[4] = 'x';
    const Case cases[] = {
        {"empty", {}, width, height},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), width, height},
        {"garbage after the header", garbage, width, height},
        {"no icpf marker", noMarker, width, height},
        {"other picture size", good, width * 2, height},
    };
    // One decoder serves all the cases, so whatever state a failure leaves behind is carried into
    // the good decode after it and into the next case.
    Input::ProResDecoderImpl decoder(Clip::VideoCodec::ProRes422);
    for (const Case& c : cases) {
        auto bytes = c.bytes;
        HostMemBlock block(bytes.data(), bytes.size());
        const ErrorValue error = catchError([&] { decoder.decodeFrame(c.width, c.height, block); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_STATE) << c.name;
        // A bad frame may be reported by the decode call itself or later through its output
        // callback, and either message is accepted.
        EXPECT_TRUE(
            startsWith(error.msg(), "Failed to decode frame: ") ||
            startsWith(error.msg(), "Callback error in VTDecompressionSessionDecodeFrameWithOutputHandler: "))
            << c.name << ": " << error.msg();

        // The good frame is decoded at its own size. After the last case, which asked for a width
        // of 128, this also takes the decoder back to 64.
        auto frame = good;
        HostMemBlock goodBlock(frame.data(), frame.size());
        EXPECT_EQ(decoder.decodeFrame(width, height, goodBlock).size(), std::size_t(width) * 8 * height)
            << c.name;
    }

    // Width 0 fails earlier than the broken frames, when the format description is created, so it
    // has its own message and stands outside the table.
    auto frame = good;
    HostMemBlock block(frame.data(), frame.size());
    const ErrorValue error = catchError([&] { decoder.decodeFrame(0, height, block); });
    EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_TRUE(startsWith(error.msg(), "Failed to create CMVideoFormatDescriptionRef: ")) << error.msg();
}

// Frames of several sizes in turn: each decodes at its own size, with its own row pitch.
TEST(ProResDecoderImplTest, PictureSizeChangesBetweenFrames) {
    Input::ProResDecoderImpl decoder(Clip::VideoCodec::ProRes4444XQ);
    // The third size repeats the first, so the decoder must also switch back. The expected outputs
    // are 4096, 25600 and again 4096 bytes.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{32, 16}, {80, 40}, {32, 16}};
    for (const auto& [width, height] : sizes) {
        auto frame = encodedFrame(Clip::VideoCodec::ProRes4444XQ, width, height);
        HostMemBlock block(frame.data(), frame.size());
        const auto decoded = decoder.decodeFrame(width, height, block);
        EXPECT_EQ(decoded.size(), std::size_t(width) * 8 * height);
        // Built with the same arguments as the source inside encodedFrame, so the comparison is
        // with the picture before coding. Coding is lossy, hence a threshold of 45.
        const auto picture = QorLib::Testing::makeY416Picture(width, height, width * 8);
        EXPECT_GT(QorLib::Testing::componentPsnr(decoded.data(), width * 8, picture.data(), width * 8, width,
                                                 height, 1),
                  45);
    }
}

// Decoding into the caller's buffer gives the same picture as the decoder's own; a buffer of another
// size is refused before anything is decoded.
TEST(ProResDecoderImplTest, DecodesIntoTheCallersBuffer) {
    constexpr std::uint32_t width = 64, height = 32;
    auto frame = encodedFrame(Clip::VideoCodec::ProRes422HQ, width, height);
    HostMemBlock block(frame.data(), frame.size());
    Input::ProResDecoderImpl decoder(Clip::VideoCodec::ProRes422HQ);
    const auto own = decoder.decodeFrame(width, height, block);
    // Copied before the second decode, so that decode cannot alter what it is compared with.
    const std::vector<std::uint8_t> expected(own.begin(), own.end());

    // The filler makes bytes the decoder fails to write show up as differences.
    std::vector<std::uint8_t> picture(std::size_t(width) * 8 * height, 0x5A);
    decoder.decodeFrame(width, height, block, picture);
    EXPECT_EQ(picture, expected);

    // The picture needs exactly 64 × 8 × 32 = 16384 bytes. One byte less and one whole pixel more
    // are both refused, so a larger buffer is no substitute for an exact one.
    for (const std::size_t size : {picture.size() - 1, picture.size() + 8}) {
        std::vector<std::uint8_t> other(size);
        const ErrorValue error = catchError([&] { decoder.decodeFrame(width, height, block, other); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_ARGUMENT) << size;
    }
}
