// TifWriter: tag sets and stored samples per pixel format, pitch, exact sizes, names, errors; files
// read back with libtiff and with tiffinfo where it is installed.
#include "Output/TifWriter.h"
#include "ErrorCapture.h"
#include "Fixtures.h"
#include "HostMemBlock.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include <tiffio.h>

using namespace QorLib;
using QorLib::Output::TifWriter;
using QorLib::Testing::catchError;

namespace {

// Pushes small synthetic pictures through a TifWriter and reads the resulting files back through
// libtiff to compare tags and pixel bytes. The tests build metadata and a byte ramp, open the
// writer with that metadata, push frames, then inspect the file while the writer is still open, so
// a pushed frame has to be complete on disk when push returns. Refused calls are caught as
// ErrorValue and checked by code or exact message. Writers have to be opened before a push, and
// the metadata given to push has to agree with the metadata given to open. Files go into temporary
// directories.
StaticMetadata frameMetadata(PixelFormat format, std::int64_t width, std::int64_t height) {
    StaticMetadata m;
    m.application.pixelFormat = format;
    m.imageSize.storedSize.width = width;
    m.imageSize.storedSize.height = height;
    return m;
}

// A pitch of 0 stands for rows without padding: the size test below pushes 24 bytes for two
// 12-byte rows that way. The empty braces are the audio argument, as these frames carry pictures
// alone.
void pushBytes(TifWriter& writer, std::uint64_t frame, std::vector<std::uint8_t>& bytes,
               const StaticMetadata& m, std::int64_t pitch = 0) {
    DynamicMetadata d;
    d.pitch = pitch;
    writer.push(frame, std::make_shared<const HostMemBlock>(bytes.data(), bytes.size()), {}, d, m);
}

// The zero defaults matter: TIFFGetField leaves its output untouched when a tag is absent, so a
// missing tag shows up as 0 and fails the comparison with a nonzero expected value.
struct Tags {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0, sampleFormat = 0, compression = 0, orientation = 0,
                  planar = 0, subX = 0, subY = 0;
    std::vector<std::vector<std::uint8_t>> rows;
};

// A file that cannot be opened is recorded as a test failure and gives back zero tags and no rows.
Tags readTiff(const std::filesystem::path& path) {
    Tags t;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        ADD_FAILURE() << "cannot open " << path;
        return t;
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &t.sampleFormat);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &t.orientation);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    // Subsampling has a meaning for YCbCr pictures alone, and libtiff returns both factors through
    // one call. For other pictures subX and subY stay 0.
    if (t.photometric == PHOTOMETRIC_YCBCR)
        TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &t.subX, &t.subY);
    for (std::uint32_t r = 0; r < t.height; ++r) {
        // The buffer is sized from the file's own tags, not from the test's expectation, so a
        // wrongly tagged file gives rows of another length and the comparison fails. Five RGB
        // pixels of 16 bits give 30 bytes.
        std::vector<std::uint8_t> row(TIFFScanlineSize64(tif));
        TIFFReadScanline(tif, row.data(), r, 0);
        t.rows.push_back(std::move(row));
    }
    TIFFClose(tif);
    return t;
}

// Bytes run 1, 8, 15 and so on, wrapping modulo 256 (index 36 gives 253, index 37 gives 4). As 7
// is odd, a value comes back only after 256 bytes, so shifted or swapped samples are noticed.
std::vector<std::uint8_t> ramp(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return v;
}

TEST(TifWriterTest, TagsAndStoredSamplesForEveryPixelFormat) {
    struct Case {
        PixelFormat format;
        std::uint16_t bits, samples, photometric, sampleFormat;
        // Samples per pixel in the pushed picture. It exceeds `samples` where the writer drops a
        // component: RGBA has 4 going in and 3 stored.
        std::uint32_t inputSamples;
        std::size_t skipBytes; // leading bytes of each input pixel that are not stored
    };
    // Columns follow the order of Case: format, bits, stored samples, photometric, sample format,
    // input samples, skipped bytes. The RGBA rows skip nothing in front because the dropped alpha
    // comes last. The AYCbCr row skips 2 bytes because its 16-bit alpha comes first.
    const Case cases[] = {
        {PixelFormat::MonochromeUShort, 16, 1, 1, 1, 1, 0},
        {PixelFormat::MonochromeFloat, 32, 1, 1, 3, 1, 0},
        {PixelFormat::BayerGrbgUShort, 16, 1, 1, 1, 1, 0},
        {PixelFormat::BayerGbrgUShort, 16, 1, 1, 1, 1, 0},
        {PixelFormat::BayerBggrUShort, 16, 1, 1, 1, 1, 0},
        {PixelFormat::BayerRggbUShort, 16, 1, 1, 1, 1, 0},
        {PixelFormat::RgbaUShortInterleaved, 16, 3, 2, 1, 4, 0},
        {PixelFormat::RgbaFloatInterleaved, 32, 3, 2, 3, 4, 0},
        {PixelFormat::RgbUShortInterleaved, 16, 3, 2, 1, 3, 0},
        {PixelFormat::RgbFloatInterleaved, 32, 3, 2, 3, 3, 0},
        {PixelFormat::AycbcrUShortInterleaved, 16, 3, 6, 1, 4, 2},
    };
    for (const Case& c : cases) {
        kbtest::TempDir dir;
        // Unequal width and height make a swap of the two visible.
        const std::uint32_t width = 5, height = 3, bytes = c.bits / 8;
        const auto m = frameMetadata(c.format, width, height);
        TifWriter writer((dir / "f_%03d.tif").string());
        writer.open(m);
        // No padding: RgbaUShortInterleaved, for example, takes 5 * 3 * 4 * 2 = 120 bytes.
        auto picture = ramp(std::size_t{width} * height * c.inputSamples * bytes);
        pushBytes(writer, 4, picture, m);
        const Tags t = readTiff(dir / "f_004.tif");
        // The enum's number labels failures, since all formats share one loop.
        const auto name = static_cast<int>(c.format);
        EXPECT_EQ(t.width, width) << name;
        EXPECT_EQ(t.height, height) << name;
        EXPECT_EQ(t.bits, c.bits) << name;
        EXPECT_EQ(t.samples, c.samples) << name;
        EXPECT_EQ(t.photometric, c.photometric) << name;
        EXPECT_EQ(t.sampleFormat, c.sampleFormat) << name;
        EXPECT_EQ(t.compression, COMPRESSION_NONE) << name;
        EXPECT_EQ(t.orientation, ORIENTATION_TOPLEFT) << name;
        EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG) << name;
        // Factors of 1 and 1 mean that chroma is stored at full resolution, with nothing averaged
        // or dropped.
        if (c.format == PixelFormat::AycbcrUShortInterleaved) {
            EXPECT_EQ(t.subX, 1);
            EXPECT_EQ(t.subY, 1);
        }
        // Input and stored pixels have different strides. For AYCbCr they are 8 and 6 bytes, so
        // pixel 1 of row 0 is expected to hold input bytes 10 to 15: 1 * 8 + 2 skipped, then 6
        // copied.
        const std::size_t inPixel = std::size_t{c.inputSamples} * bytes,
                          outPixel = std::size_t{c.samples} * bytes;
        for (std::uint32_t r = 0; r < height; ++r) {
            std::vector<std::uint8_t> expected;
            for (std::uint32_t x = 0; x < width; ++x) {
                const auto* p = picture.data() + (std::size_t{r} * width + x) * inPixel + c.skipBytes;
                expected.insert(expected.end(), p, p + outPixel);
            }
            EXPECT_EQ(t.rows[r], expected) << name << " row " << r;
        }
    }
}

TEST(TifWriterTest, PaddedRowsAreSkippedAndSizesMustMatchExactly) {
    kbtest::TempDir dir;
    const auto m = frameMetadata(PixelFormat::RgbUShortInterleaved, 2, 2); // 12 bytes per row
    TifWriter writer((dir / "p.tif").string());
    writer.open(m);
    // Two rows of 16 bytes, each with 12 bytes of pixels and 4 of padding.
    auto padded = ramp(2 * 16);
    pushBytes(writer, 0, padded, m, 16);
    const Tags t = readTiff(dir / "p.tif");
    // Row 1 starts at the pitch, byte 16, and ends after 12 bytes at 28. A writer that ignored the
    // pitch would start it at byte 12.
    EXPECT_EQ(t.rows[1], std::vector<std::uint8_t>(padded.begin() + 16, padded.begin() + 28));

    auto packed = ramp(24);
    auto longer = ramp(25);
    EXPECT_NO_THROW(pushBytes(writer, 1, packed, m));
    // One byte too many is refused just like a wrong format would be, and the message names both
    // the received and the computed size (2 rows * 12 bytes).
    const ErrorValue error = catchError([&] { pushBytes(writer, 1, longer, m); });
    EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_STREQ(error.msg(), "TifWriter push: imageData size invalid: 25, expected 24");
    // A pitch shorter than a row would read rows into each other and past the picture.
    auto shortPitch = ramp(2 * 8);
    // The 16 bytes agree with pitch times height (8 * 2), so a check of that product alone would
    // let this picture through. The pitch itself has to be compared with the 12-byte row.
    EXPECT_EQ(catchError([&] { pushBytes(writer, 1, shortPitch, m, 8); }).errorCode(),
              ErrorCode::INVALID_VALUE);
}

TEST(TifWriterTest, StillsPatternNamesFrameZeroAndAPlainPathIsReplacedEachFrame) {
    kbtest::TempDir dir;
    // The folder has to exist beforehand; a push into a missing one is an error, as
    // StateAndMetadataErrors shows.
    std::filesystem::create_directory(dir / "out");
    const auto m = frameMetadata(PixelFormat::RgbUShortInterleaved, 640, 360);
    // 640 * 360 pixels * 3 samples * 2 bytes = 1382400.
    auto picture = ramp(1382400);
    // Only %07d is replaced by the frame number; the 2 in the name is plain text.
    TifWriter stills((dir / "out" / "frame-2-%07d.tif").string());
    stills.open(m);
    pushBytes(stills, 0, picture, m);
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "frame-2-0000000.tif"));

    // An independent reader confirms the tags where it is installed; elsewhere this block is
    // skipped and the test still goes on.
    if (kbtest::haveTool("tiffinfo")) {
        std::string out;
        ASSERT_EQ(kbtest::runProgram({"tiffinfo", (dir / "out" / "frame-2-0000000.tif").string()}, &out), 0);
        EXPECT_NE(out.find("Image Width: 640 Image Length: 360"), std::string::npos) << out;
        EXPECT_NE(out.find("Bits/Sample: 16"), std::string::npos) << out;
        EXPECT_NE(out.find("Samples/Pixel: 3"), std::string::npos) << out;
        EXPECT_NE(out.find("Photometric Interpretation: RGB color"), std::string::npos) << out;
        EXPECT_NE(out.find("Compression Scheme: None"), std::string::npos) << out;
    }

    const auto small = frameMetadata(PixelFormat::MonochromeUShort, 1, 1);
    TifWriter single((dir / "same.tiff").string());
    single.open(small);
    // The value serves both as frame number and as low byte of the single 16-bit pixel. With no
    // pattern in the path both frames go to the same file, so reading 2 back proves that the later
    // frame replaced the earlier one.
    for (std::uint8_t v : {1, 2}) {
        std::vector<std::uint8_t> px{v, 0};
        pushBytes(single, v, px, small);
    }
    EXPECT_EQ(readTiff(dir / "same.tiff").rows[0][0], 2);
}

TEST(TifWriterTest, StateAndMetadataErrors) {
    kbtest::TempDir dir;
    const auto m = frameMetadata(PixelFormat::RgbUShortInterleaved, 2, 2);
    TifWriter writer((dir / "e.tif").string());

    StaticMetadata noFormat = m;
    // An unset format and PixelFormat::None are separate cases with separate messages.
    noFormat.application.pixelFormat.reset();
    EXPECT_STREQ(catchError([&] { writer.open(noFormat); }).msg(), "TifWriter: missing pixel format");
    EXPECT_STREQ(catchError([&] { writer.open(frameMetadata(PixelFormat::None, 2, 2)); }).msg(),
                 "TifWriter: Invalid pixel format: None");

    auto picture = ramp(24);
    // The same writer opens here after two refused attempts, so a failed open must leave it closed
    // and usable.
    writer.open(m);
    EXPECT_STREQ(catchError([&] { writer.open(m); }).msg(), "TifWriter: already open");
    // The picture still has the 24 bytes of a 2x2 frame, while 3x2 would need 36. The expected
    // message shows that changed metadata is reported ahead of the size mismatch.
    EXPECT_STREQ(catchError([&] {
                     pushBytes(writer, 0, picture, frameMetadata(PixelFormat::RgbUShortInterleaved, 3, 2));
                 }).msg(),
                 "Metadata (image dimensions) changed during clip!");
    EXPECT_STREQ(catchError([&] {
                     pushBytes(writer, 0, picture, frameMetadata(PixelFormat::RgbaUShortInterleaved, 2, 2));
                 }).msg(),
                 "Metadata (image pixel format) changed during clip!");

    TifWriter nowhere((dir / "missing" / "x.tif").string());
    // Opening succeeds although the folder is missing: the output file is created per push, so
    // that is where the error appears.
    nowhere.open(m);
    const ErrorValue error = catchError([&] { pushBytes(nowhere, 0, picture, m); });
    EXPECT_EQ(error.errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_EQ(std::string(error.msg()),
              "Failed to open output TIFF file: " + (dir / "missing" / "x.tif").string() + ".");
    // A full disk is an error and leaves no file that looks finished.
    std::filesystem::create_symlink("/dev/full", dir / "full.tif");
    TifWriter full((dir / "full.tif").string());
    full.open(m);
    // A picture of 24 bytes may sit in a buffer until the file is finished, so push has to report
    // failures of the final flush too, not just those of the pixel writes.
    EXPECT_EQ(catchError([&] { pushBytes(full, 0, picture, m); }).errorCode(), ErrorCode::FILE_IO_ERROR);

    writer.close();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_STREQ(catchError([&] { pushBytes(writer, 0, picture, m); }).msg(),
                 "TifWriter push: file is closed");
    // Closing is not final; the same writer can be opened again.
    EXPECT_NO_THROW(writer.open(m));
}

TEST(TifWriterTest, LibraryVersionIsTheNumberFromTheBanner) {
    // The whole string has to match, and the dot does not match a line break, so a version that
    // dragged along the banner's following lines would fail. Text after the third number is
    // allowed on the same line.
    EXPECT_TRUE(std::regex_match(tiffVersion(), std::regex("[0-9]+\\.[0-9]+\\.[0-9].*"))) << tiffVersion();
    EXPECT_NE(std::string(TIFFGetVersion()).find(tiffVersion()), std::string::npos);
}

} // namespace
