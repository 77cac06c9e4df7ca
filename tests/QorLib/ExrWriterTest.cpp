// ExrWriter and its factory: compressions and sample types read back with OpenEXR, half
// conversion, pitch, sizes, names, buffer growth and errors; headers checked with exrheader.
#include "Output/ExrWriter.h"
#include "ErrorCapture.h"
#include "Fixtures.h"
#include "HostMemBlock.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/ExrFileWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

using namespace QorLib;
using QorLib::Output::ExrWriter;
using QorLib::Testing::catchError;

namespace {

// Pushes tiny float pictures through the EXR writer and judges the files by reading them back with
// OpenEXR itself, so the writer's own state is not trusted for the result. Metadata built here
// must match the picture's format and size; a sink is then opened with it, and pushFloats hands
// over one frame at a time. Choosing a sink, opening it and pushing are separate steps that fail
// for different reasons, and several tests pin down which step raises which error. The buffer
// behind the writer is also tested alone, and one header goes through an outside tool.
StaticMetadata exrMetadata(PixelFormat format, std::int64_t width, std::int64_t height) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.application.pixelFormat = format;
    // storedSize takes the height before the width, the reverse of this function's parameters.
    m.imageSize.storedSize = {height, width};
    m.imageSize.displayRect.width = width;
    m.imageSize.displayRect.height = height;
    m.imageSize.displayRect.aspectRatio = "16/9";
    m.projectRate.timebase = "25/1";
    m.color->sceneColorEncoding = {Processing::Primaries::AP0, Processing::WhitePoint::D60,
                                   Processing::TransferCurve::Linear};
    return m;
}

// This picks and constructs the writer, and a bad codec already fails here. The caller still has
// to call open() with metadata before the first push.
std::unique_ptr<Output::IClipFileWriter> openSink(const std::filesystem::path& path, std::string_view codec) {
    return Output::ClipSinkFactory::instance().open(path.string(), codec);
}

// A pitch of 0 stands for tightly packed rows. `bytes` of 0 means the whole vector at 4 bytes a
// float; another number lets a test declare a block shorter than the picture needs.
void pushFloats(Output::IClipFileWriter& writer, std::uint64_t frame, std::vector<float>& values,
                const StaticMetadata& m, std::int64_t pitch = 0, std::size_t bytes = 0) {
    DynamicMetadata d;
    addEmptyCaptureSets(d);
    d.pitch = pitch;
    // With the 24/1 rate this makes a 180 degree shutter, which the exrheader test looks for.
    d.sensorState->exposureTime = "1/48";
    d.sensorState->sensorSampleRate = "24/1";
    auto* data = reinterpret_cast<std::uint8_t*>(values.data());
    writer.push(frame, std::make_shared<const HostMemBlock>(data, bytes ? bytes : values.size() * 4), {}, d,
                m);
}

// Channel values of a file, row-major, interleaved in the order of `names`.
std::vector<float> readPixels(const std::filesystem::path& path, const std::vector<std::string>& names,
                              Imf::Compression* compression = nullptr, Imf::PixelType* type = nullptr) {
    Imf::InputFile file(path.c_str());
    const Imath::Box2i dw = file.header().dataWindow();
    // Both ends of the data window belong to it, so 0 to 3 is a width of 4.
    const int w = dw.max.x - dw.min.x + 1, h = dw.max.y - dw.min.y + 1;
    if (compression)
        *compression = file.header().compression();
    // The first channel by name stands for the whole file here.
    if (type)
        *type = file.header().channels().begin().channel().type;
    // The size_t comes first so that the product isn't computed in int.
    std::vector<float> values(std::size_t(w) * h * names.size());
    Imf::FrameBuffer fb;
    // Slice k starts k floats into the buffer and steps over the other channels. For three names
    // and width 4 the steps are 12 bytes a pixel and 48 a row, so the first channel of row 1 is
    // value 12. OpenEXR counts positions from 0,0, so this fits only windows that start there.
    // Half samples are widened to float on reading, and a name the file lacks reads as zeros.
    for (std::size_t k = 0; k < names.size(); ++k)
        fb.insert(names[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(values.data() + k),
                                       names.size() * sizeof(float), names.size() * sizeof(float) * w));
    file.setFrameBuffer(fb);
    file.readPixels(dw.min.y, dw.max.y);
    return values;
}

TEST(ExrWriterTest, CodecsChooseCompressionAndSampleType) {
    struct Case {
        const char* codec;
        Imf::Compression compression;
        Imf::PixelType type;
    };
    const Case cases[] = {
        {"", Imf::NO_COMPRESSION, Imf::HALF},
        {"exr_piz/f32", Imf::PIZ_COMPRESSION, Imf::FLOAT},
        {"exr_zip/f16", Imf::ZIP_COMPRESSION, Imf::HALF},
        {"exr_rle/f32", Imf::RLE_COMPRESSION, Imf::FLOAT},
        {"exr_zips/f16", Imf::ZIPS_COMPRESSION, Imf::HALF},
        {"exr_pxr24_lossy/f16", Imf::PXR24_COMPRESSION, Imf::HALF},
        {"exr_b44_lossy/f16", Imf::B44_COMPRESSION, Imf::HALF},
        {"exr_b44a_lossy/f16", Imf::B44A_COMPRESSION, Imf::HALF},
        {"exr_dwaa_lossy/f32", Imf::DWAA_COMPRESSION, Imf::FLOAT},
        {"exr_dwab_lossy/f16", Imf::DWAB_COMPRESSION, Imf::HALF},
        {"exr_uncompressed/f32", Imf::NO_COMPRESSION, Imf::FLOAT},
    };
    for (const Case& c : cases) {
        // A new folder for each codec, so that c.exr can't be a leftover of the case before.
        kbtest::TempDir dir;
        const auto m = exrMetadata(PixelFormat::RgbFloatInterleaved, 4, 2);
        auto writer = openSink(dir / "c.exr", c.codec);
        writer->open(m);
        std::vector<float> picture(24);
        // Multiples of 0.25 from 0 to 1.75 are exact in half as well as in float, so the sample
        // type alone can't change a value and the comparison below may ask for equality.
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = 0.25f * static_cast<float>(i % 8);
        pushFloats(*writer, 0, picture, m);
        Imf::Compression compression;
        Imf::PixelType type;
        const auto values = readPixels(dir / "c.exr", {"R", "G", "B"}, &compression, &type);
        EXPECT_EQ(compression, c.compression) << c.codec;
        EXPECT_EQ(type, c.type) << c.codec;
        // Equality is asked of these three lossless schemes; the lossy ones may change samples, so
        // a comparison like this would not hold for them.
        if (c.compression == Imf::NO_COMPRESSION || c.compression == Imf::PIZ_COMPRESSION ||
            c.compression == Imf::ZIP_COMPRESSION) {
            EXPECT_EQ(values, picture) << c.codec;
        }
    }
}

TEST(ExrWriterTest, BadCodecsFailInTheFactory) {
    kbtest::TempDir dir;
    // Without a slash there is no sample type to parse, which is a bad value; u16 below parses but
    // can't be written, hence the different error code.
    const ErrorValue noSlash = catchError([&] { openSink(dir / "a.exr", "exr_zip"); });
    EXPECT_EQ(noSlash.errorCode(), ErrorCode::INVALID_VALUE);
    const ErrorValue u16 = catchError([&] { openSink(dir / "a.exr", "exr_zip/u16"); });
    EXPECT_EQ(u16.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_STREQ(u16.msg(), "Unsupported data type u16 for writing exr.");
    // A cast can yield a number that no codec name leads to, and the mapping has to raise for it
    // instead of returning some compression.
    EXPECT_EQ(catchError([] { Output::getImfCompression(static_cast<ExrCompression>(10)); }).errorCode(),
              ErrorCode::INVALID_VALUE);
}

TEST(ExrWriterTest, HalfConversionRoundsOverflowsAndKeepsNaN) {
    kbtest::TempDir dir;
    const auto m = exrMetadata(PixelFormat::MonochromeFloat, 4, 1);
    auto writer = openSink(dir / "h.exr", "");
    writer->open(m);
    // The largest finite half is 65504 and the next step would be 65536. 65520 lies exactly
    // between them and rounds to infinity; -70000 is beyond the range on the negative side.
    std::vector<float> picture{1.0f, 65520.0f, -70000.0f, std::numeric_limits<float>::quiet_NaN()};
    pushFloats(*writer, 0, picture, m);
    const auto values = readPixels(dir / "h.exr", {"Y"});
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_TRUE(std::isinf(values[1]) && values[1] > 0);
    EXPECT_TRUE(std::isinf(values[2]) && values[2] < 0);
    // NaN is unequal to itself, so it is tested by kind and not with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(values[3]));
}

// Half bits as written, for every kind of float: ties, the edges of the half range, denormals,
// signed zeros, infinities and NaNs (quiet and signalling) in groups of eight and in a short tail.
TEST(ExrWriterTest, HalfBitsAreImathsForEveryKindOfValue) {
    // Builds floats from their bits, since a literal can't spell a particular NaN.
    auto bits = [](std::uint32_t b) { return std::bit_cast<float>(b); };
    // Ties go to the even neighbour: 1 + 2^-11 falls to 1, while 1 + 3 * 2^-11 rises to 1 + 2^-9.
    // Near zero 2^-24 is the smallest half, so 2^-25 is a tie that falls to 0 and 1.5 * 2^-24 one
    // that rises to 2^-23. There are 21 values, two groups of eight and a tail of five, with a
    // signalling NaN in the first group and another in the tail; adding or removing entries shifts
    // these places.
    const std::vector<float> kinds{1.0f,
                                   1.0f + 0x1p-11f,
                                   1.0f + 3 * 0x1p-11f,
                                   bits(0x7f800001u), // signalling NaN, within the first group of eight
                                   65504.0f,
                                   65519.99f,
                                   65520.0f,
                                   -70000.0f,
                                   0x1p-14f,
                                   0x1p-24f,
                                   bits(0xffc01234u),
                                   0x1p-25f,
                                   1.5f * 0x1p-24f,
                                   0x1p-26f,
                                   -0.0f,
                                   1e-40f,
                                   0.1f,
                                   -3.14159f,
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   bits(0x7fa00000u)};
    kbtest::TempDir dir;
    const auto m = exrMetadata(PixelFormat::MonochromeFloat, static_cast<std::int64_t>(kinds.size()), 2);
    auto writer = openSink(dir / "h.exr", "");
    writer->open(m);
    std::vector<float> picture = kinds; // a row of every kind, then a row of finite values only
    // NaNs alone are replaced; the infinities stay in the second row too.
    for (std::size_t i = 0; i < kinds.size(); ++i)
        picture.push_back(std::isnan(kinds[i]) ? 2.0f : kinds[i]);
    pushFloats(*writer, 0, picture, m);

    Imf::InputFile file((dir / "h.exr").c_str());
    std::vector<half> stored(picture.size());
    Imf::FrameBuffer fb;
    // A HALF slice matches the stored type, so the samples arrive without a conversion that could
    // hide a wrong bit.
    fb.insert("Y", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(stored.data()), sizeof(half),
                              sizeof(half) * kinds.size()));
    file.setFrameBuffer(fb);
    file.readPixels(0, 1);
    // Bits are compared because values would not do: NaN never equals NaN, and -0 equals +0.
    for (std::size_t i = 0; i < picture.size(); ++i)
        EXPECT_EQ(stored[i].bits(), half(picture[i]).bits()) << "value " << i << ": " << picture[i];
}

TEST(ExrWriterTest, PitchSizesAndNames) {
    kbtest::TempDir dir;
    const auto m = exrMetadata(PixelFormat::RgbFloatInterleaved, 4, 2);
    // The conversion in the name is filled with the frame number, so frame 1 goes to
    // frame_0000001.exr.
    auto writer = openSink(dir / "frame_%07d.exr", "");
    writer->open(m);
    // 64-byte rows of which 48 are pixels.
    std::vector<float> padded(32);
    // Each sample holds its own index, so a value read back tells where in the buffer it came
    // from.
    for (std::size_t i = 0; i < padded.size(); ++i)
        padded[i] = static_cast<float>(i);
    pushFloats(*writer, 0, padded, m, 64);
    pushFloats(*writer, 1, padded, m, 64);
    const auto values = readPixels(dir / "frame_0000001.exr", {"R", "G", "B"});
    EXPECT_EQ(values[0], 0.0f);
    // Value 12 is the first sample of row 1 once the padding is gone, and 64 / 4 = 16 is its index
    // in the padded buffer. Ignoring the pitch would give 12.
    EXPECT_EQ(values[12], 16.0f); // row 1 starts at byte 64
    EXPECT_TRUE(std::filesystem::exists(dir / "frame_0000000.exr"));

    std::vector<float> big(50);
    // 4 pixels * 3 channels * 4 bytes * 2 rows are 96 bytes, so 95 is one short.
    const ErrorValue tooSmall = catchError([&] { pushFloats(*writer, 2, big, m, 0, 95); });
    EXPECT_EQ(tooSmall.errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_STREQ(tooSmall.msg(), "ExrWriter push: imageData size too small: 95, expected 96");
    // The size is checked before a file is created, so a refused frame leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "frame_0000002.exr"));
    // A block larger than needed is accepted, and the writer stays usable after the refused push.
    EXPECT_NO_THROW(pushFloats(*writer, 2, big, m, 0, 200));
    // Without a conversion every frame goes to the same file.
    auto single = openSink(dir / "same.exr", "exr_uncompressed/f32");
    single->open(m);
    for (float v : {1.0f, 2.0f}) {
        std::vector<float> picture(24, v);
        pushFloats(*single, static_cast<std::uint64_t>(v), picture, m);
    }
    // The second frame replaces the first one whole, so its 2.0 is what remains.
    EXPECT_EQ(readPixels(dir / "same.exr", {"R", "G", "B"})[0], 2.0f);
}

TEST(ExrWriterTest, StateErrors) {
    kbtest::TempDir dir;
    const auto m = exrMetadata(PixelFormat::RgbFloatInterleaved, 4, 2);
    ExrWriter writer((dir / "s.exr").string());
    std::vector<float> picture(24);
    EXPECT_STREQ(catchError([&] { pushFloats(writer, 0, picture, m); }).msg(),
                 "ExrWriter push: file is closed");
    StaticMetadata noFormat = m;
    noFormat.application.pixelFormat.reset();
    // The two failed opens leave the writer closed; otherwise the valid open after them would
    // report that it is already open.
    EXPECT_STREQ(catchError([&] { writer.open(noFormat); }).msg(), "ExrWriter: missing pixel format");
    EXPECT_STREQ(catchError([&] { writer.open(exrMetadata(PixelFormat::RgbUShortInterleaved, 4, 2)); }).msg(),
                 "ExrWriter: Unsupported pixel format: rgb/ushort/interleaved");
    writer.open(m);
    EXPECT_STREQ(catchError([&] { writer.open(m); }).msg(), "ExrWriter: already open");
    // Three rows would also need more bytes than the picture has, but the change of dimensions is
    // reported first.
    EXPECT_STREQ(catchError([&] {
                     pushFloats(writer, 0, picture, exrMetadata(PixelFormat::RgbFloatInterleaved, 4, 3));
                 }).msg(),
                 "Metadata (image dimensions) changed during clip!");
    // The path can change while the writer is open and is looked at when a frame is pushed; the
    // reopening below succeeds with the path still empty.
    writer.setPath("");
    EXPECT_STREQ(catchError([&] { pushFloats(writer, 0, picture, m); }).msg(),
                 "ExrWriter push: no file path defined");
    writer.close();
    EXPECT_NO_THROW(writer.open(m));

    // Header failures come before any file is touched.
    writer.setPath((dir / "k.exr").string());
    writer.close();
    StaticMetadata kurv = m;
    kurv.color->sceneColorEncoding.sceneColorEncodingTransferCurve = Processing::TransferCurve::Kurv4;
    // Opening accepts the non-linear curve. The colour rule applies when a push fills the header,
    // which happens before the output file is created.
    writer.open(kurv);
    EXPECT_STREQ(catchError([&] { pushFloats(writer, 0, picture, kurv); }).msg(),
                 "Only scene-linear data supported for EXR.");
    EXPECT_FALSE(std::filesystem::exists(dir / "k.exr"));
}

TEST(ExrWriterTest, WriteFailuresAreErrorsAndLeaveNoFrameFile) {
    kbtest::TempDir dir;
    const auto m = exrMetadata(PixelFormat::RgbFloatInterleaved, 4, 2);
    std::vector<float> picture(24);
    // The folder "none" is not created. open() doesn't notice, because the file is opened by the
    // push.
    auto missing = openSink(dir / "none" / "x.exr", "");
    missing->open(m);
    const ErrorValue openError = catchError([&] { pushFloats(*missing, 0, picture, m); });
    EXPECT_EQ(openError.errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_TRUE(Testing::startsWith(openError.msg(), "Failed to open file: FileWriter '"));

    // On Linux every write to /dev/full fails for lack of space. The link gives it a name ending
    // in .exr, by which the factory finds the EXR writer.
    std::filesystem::create_symlink("/dev/full", dir / "full.exr");
    auto full = openSink(dir / "full.exr", "");
    full->open(m);
    const ErrorValue fullError = catchError([&] { pushFloats(*full, 0, picture, m); });
    EXPECT_EQ(fullError.errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_NE(std::string(fullError.msg()).find("No space left on device"), std::string::npos);
}

TEST(ExrWriterTest, MemoryStreamGrowsToTwiceItsNeedAndWritesOnlyTheFrame) {
    Output::ExrFileWriter stream;
    EXPECT_EQ(stream.capacity(), Output::ExrFileWriter::kInitialBufferSize);
    stream.open("unused");
    const std::vector<char> chunk(1 << 20, 'x');
    // 49 chunks of 1 MiB. The capacity of 2 * 49 MiB is reached only if the last write is the one
    // that outgrows the buffer, so this count depends on kInitialBufferSize and has to change with
    // it.
    for (int i = 0; i < 49; ++i)
        stream.write(chunk.data(), static_cast<std::int32_t>(chunk.size()));
    EXPECT_EQ(stream.capacity(), 2u * 49u * chunk.size());
    EXPECT_EQ(stream.data()[49 * chunk.size() - 1], 'x');
    // Opening again starts a new frame at position 0 but keeps the memory and its old bytes, which
    // the last check relies on.
    stream.open("unused");
    stream.write("ab", 2);
    // Moves past the end, as a seek would. The next byte lands at index 10, so the size becomes 11
    // although just three bytes were written.
    stream.position = 10;
    stream.write("c", 1);
    EXPECT_EQ(stream.size, 11u);
    EXPECT_EQ(stream.data()[10], 'c');
    EXPECT_EQ(stream.data()[5], 'x'); // the gap keeps what was there
}

TEST(ExrWriterTest, HeaderReadsBackWithExrheader) {
    // The tool is optional on a machine, so its absence skips the test and doesn't fail it.
    if (!kbtest::haveTool("exrheader"))
        GTEST_SKIP() << "exrheader not installed";
    kbtest::TempDir dir;
    auto m = exrMetadata(PixelFormat::RgbaFloatInterleaved, 4, 2);
    m.clipInfo.clipCreationTime = "2024-03-05T14:07:09.123+01:00";
    auto writer = openSink(dir / "e.exr", "exr_piz/f16");
    writer->open(m);
    std::vector<float> picture(32, 0.5f);
    pushFloats(*writer, 0, picture, m);
    std::string out;
    // Stops the test on a failed run, as the searches below would have no output to look through.
    ASSERT_EQ(kbtest::runProgram({"exrheader", (dir / "e.exr").string()}, &out), 0);
    // Pieces are searched for anywhere in the output, so the order of the attributes doesn't
    // matter. The flag is 1 because the metadata uses AP0, the angle is 360 * 24 / 48, and the
    // alpha channel is 16-bit because the codec asks for f16.
    for (const char* expected :
         {"compression (type compression): piz", "capDate (type string): \"2024:03:05 14:07:09\"",
          "cameraMake (type string): \"ZORV\"", "acesImageContainerFlag (type int): 1",
          "shutterAngle (type float): 180", "A, 16-bit floating-point"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

} // namespace
