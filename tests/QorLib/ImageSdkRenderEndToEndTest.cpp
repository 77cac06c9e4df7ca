// A camera MXF clip made by the fixture tool renders through the render facade and the real transform
// chain into EXR and TIFF files, which OpenEXR and libtiff read back with the clip's size, rate and
// sample layout.
#include "Fixtures.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "RawClipFixture.h"
#include "TempDir.h"
#include "Transform/ImageSdkRenderer.h"
#include "Utils/MxfInitializer.h"
#include "Watchdog.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <future>

using namespace QorLib;
using namespace QorLib::Sdk;
namespace fs = std::filesystem;

namespace {

constexpr int clipWidth = 64, clipHeight = 32; // what kb_make_mxf_clip writes

// googletest builds a new fixture object for each test, so each one works in its own directory. A
// test makes a clip, renders part of it to files, then opens those files with the format's own
// library.
class ImageSdkRenderEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;
    MxfInitializer mxf;

    // Runs the clip maker as a separate program. The check is EXPECT because the fatal ASSERT
    // macros need a function returning void; the path therefore comes back even if the program
    // failed, with the test already marked as failed.
    fs::path clip(int frames) const {
        const fs::path path = dir / "A001C002.mxf";
        EXPECT_EQ(kbtest::runProgram({(kbtest::buildDir() / "tests/kb_make_mxf_clip").string(), path.string(),
                                      "--frames", std::to_string(frames), "--start", "86400", "--gmx4"}),
                  0);
        return path;
    }

    // Renders frames [first, first + count) of the clip into the sink made for `output`; the errors
    // of the render threads come back.
    // linear: developed in scene-linear light, as EXR files must hold it.
    std::vector<Result> render(const fs::path& clipPath, const fs::path& output, std::string_view codec,
                               std::uint64_t first, std::uint64_t count, bool linear) const {
        // `output` may be a file name pattern such as frame.%07d.exr, so only its parent names a
        // real directory.
        fs::create_directories(output.parent_path());
        std::shared_ptr<Input::IClipSource> source =
            Input::ClipSourceFactory::instance().open(clipPath.string());
        std::shared_ptr<Output::IClipSink> sink =
            Output::ClipSinkFactory::instance().open(output.string(), codec);
        auto errors = std::make_shared<Testing::ErrorList>();
        {
            // The renderer lives only in this inner block. It is destroyed before the sink is
            // closed and before the errors are read.
            ImageSdkRenderer renderer;
            renderer.setClipSource(source);
            renderer.setRenderTarget(sink, nullptr);
            renderer.setRenderDevice(Platform::Cpu, 0, nullptr);
            if (linear) {
                // The defaults are derived from the clip, so this must come after setClipSource.
                // Only the transfer curve is replaced; the other defaults go back unchanged.
                auto parameters = renderer.getDefaultDecoderParameters();
                parameters->toZorvRawDecoderParameters()->transferCurveOverride =
                    Processing::TransferCurve::Linear;
                renderer.setDecoderParameters(*parameters);
            }
            // Registered before the request is pushed, so that an error on the very first frame is
            // also collected.
            renderer.registerAsyncErrorHandler(errors);
            renderer.pushRenderRequest(first, count, 1);
            // The lambda holds a reference to the renderer. `done` is declared later and so
            // destroyed earlier, and the destructor of a std::async future waits for its thread,
            // so the reference stays valid even when resultWithin throws.
            auto done = std::async(std::launch::async, [&renderer] { renderer.waitForRender(); });
            Testing::resultWithin(done);
        }
        sink->close();
        return errors->errors();
    }
};

} // namespace

// Starts at clip frame 2 on purpose: frames 2, 3 and 4 must land in files 0, 1 and 2, because
// files are numbered by output position and not by clip frame.
TEST_F(ImageSdkRenderEndToEndTest, MxfClipRendersIntoExrFiles) {
    const fs::path source = clip(6);
    const auto errors = render(source, dir / "exr" / "frame.%07d.exr", "exr_zip/f16", 2, 3, true);
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(errors.empty()) << errors.front().msg();

    for (int i = 0; i < 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "frame.%07d.exr", i);
        const fs::path path = dir / "exr" / name;
        ASSERT_TRUE(fs::exists(path)) << path;
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        // Both corners of an OpenEXR data window are inclusive, hence the + 1: columns 0 to 63
        // make a width of 64.
        EXPECT_EQ(window.max.x - window.min.x + 1, clipWidth);
        EXPECT_EQ(window.max.y - window.min.y + 1, clipHeight);
        EXPECT_EQ(file.header().compression(), Imf::ZIP_COMPRESSION);
        // Gives null when the attribute is missing or has another type, so it is asserted before
        // the value is read.
        const auto* rate = file.header().findTypedAttribute<Imf::RationalAttribute>("framesPerSecond");
        ASSERT_NE(rate, nullptr);
        EXPECT_EQ(rate->value().n, 25);
        EXPECT_EQ(rate->value().d, 1u);
        for (const char* channel : {"R", "G", "B"})
            EXPECT_NE(file.header().channels().findChannel(channel), nullptr) << channel;

        // The decoded picture is there: finite values that are not all alike.
        std::vector<float> green(std::size_t(clipWidth) * clipHeight);
        Imf::FrameBuffer buffer;
        // OpenEXR finds pixel (x, y) at base + x * xStride + y * yStride, in absolute window
        // coordinates, so the base is moved back by the window's origin. With an origin of (2, 1)
        // the base is data - 66, and pixel (2, 1) lands on -66 + 2 + 64 = 0, the first element.
        // The samples are converted to float on reading.
        buffer.insert(
            "G", Imf::Slice(Imf::FLOAT,
                            reinterpret_cast<char*>(green.data() - window.min.x - window.min.y * clipWidth),
                            sizeof(float), sizeof(float) * clipWidth));
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        bool varies = false;
        for (const float v : green) {
            ASSERT_TRUE(std::isfinite(v));
            varies = varies || v != green.front();
        }
        EXPECT_TRUE(varies);
    }
    // Three frames end at file 2; a file 3 would mean that the request ran past its count.
    EXPECT_FALSE(fs::exists(dir / "exr" / "frame.0000003.exr"));
}

// Renders the whole clip, so the request ends exactly on its last frame. The empty codec string
// leaves the sample layout to the sink.
TEST_F(ImageSdkRenderEndToEndTest, MxfClipRendersIntoTiffFiles) {
    const fs::path source = clip(4);
    const auto errors = render(source, dir / "tif" / "frame-%07d.tif", "", 0, 4, false);
    ASSERT_TRUE(errors.empty()) << errors.front().msg();

    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "frame-%07d.tif", i);
        const fs::path path = dir / "tif" / name;
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr) << path;
        // TIFFGetField leaves a variable alone when the tag is missing, so the zeros make a
        // missing tag fail the checks below. It is variadic, so the types must match the tags
        // exactly: 32 bits for the sizes, 16 bits for the others.
        std::uint32_t width = 0, height = 0;
        std::uint16_t bits = 0, samples = 0, photometric = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(width, std::uint32_t(clipWidth));
        EXPECT_EQ(height, std::uint32_t(clipHeight));
        EXPECT_EQ(bits, 16); // rgb/ushort: the TIFF sink's first choice
        EXPECT_EQ(samples, 3);
        EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
        // The scanline size is in bytes: 64 pixels * 3 samples * 2 bytes = 384, which makes 192
        // elements.
        std::vector<std::uint16_t> row(std::size_t(TIFFScanlineSize(tif)) / 2);
        // Decodes a row from the middle of the picture, since the tags alone would not show that
        // pixel data was written. libtiff returns 1 on success and -1 on an error.
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), clipHeight / 2, 0), 1);
        TIFFClose(tif);
    }
}
