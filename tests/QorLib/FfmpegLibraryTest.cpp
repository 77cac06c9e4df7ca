// FFmpeg's libraries are opened when the first ProRes frame is coded, not when a program starts.
#include "Utils/FfmpegLibrary.h"
#include "ErrorCapture.h"
#include "FreshProcess.h"
#include "HostMemBlock.h"
#include "Output/ProResEncoder/ProResEncoderImpl.h"
#include "Utils/SharedLibrary.h"
#include "Y416Pictures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Whether a shared library whose file name starts with `prefix` is mapped into this process.
bool mapped(const std::string& prefix) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

TEST(FfmpegLibraryTest, LibrariesAreLoadedByTheFirstProResFrameOnly) {
    // The test program links the whole library, as qor-cmd does: nothing of FFmpeg is there at start.
    // Loaded before the first test of the process is a fault; loaded by an earlier test is not.
    if (QorLib::Ffmpeg::loaded() && !kbtest::freshProcess())
        GTEST_SKIP()
            << "an earlier test of this process loaded FFmpeg's libraries: run this test in a process "
               "of its own (as ctest does) to see what loads them";
    ASSERT_FALSE(QorLib::Ffmpeg::loaded());
    EXPECT_FALSE(mapped("libavcodec.so"));
    EXPECT_FALSE(mapped("libswscale.so"));
    EXPECT_FALSE(mapped("libavutil.so"));

    QorLib::Output::ProResEncoderImpl encoder(QorLib::Clip::VideoCodec::ProRes422);
    auto picture = QorLib::Testing::makeY416Picture(64, 32, 64 * 8);
    const QorLib::HostMemBlock block(picture.data(), picture.size());
    const auto coded = encoder.encodeFrame(64, 32, 64 * 8, block);
    EXPECT_FALSE(coded.empty());
    EXPECT_TRUE(QorLib::Ffmpeg::loaded());
    EXPECT_TRUE(mapped("libavcodec.so"));
    EXPECT_TRUE(mapped("libswscale.so"));
}

TEST(FfmpegLibraryTest, MissingLibraryIsNamedInTheError) {
    const auto error = QorLib::Testing::catchError(
        [] { QorLib::SharedLibrary::open("libkb-not-installed.so.7", "FFmpeg's libavcodec"); });
    EXPECT_EQ(error.errorCode(), QorLib::ErrorCode::NOT_FOUND);
    EXPECT_NE(
        std::string(error.msg()).find("FFmpeg's libavcodec (libkb-not-installed.so.7) is not installed"),
        std::string::npos)
        << error.msg();
}

} // namespace
