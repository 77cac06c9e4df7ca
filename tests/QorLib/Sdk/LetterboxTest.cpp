// Letterbox geometry: fitting pictures of other aspect ratios into the output frame, and refused sizes.
#include "Metadata/Sdk/Letterbox.h"
#include "../ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace QorLib;
using QorLib::Sdk::calcBox;
using QorLib::Sdk::Letterbox;
using QorLib::Testing::catchError;

TEST(LetterboxTest, FitsThePictureCentredIntoTheFrame) {
    struct Case {
        std::uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
        double pixelAspect;
        Letterbox expected;
        bool boxed;
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1080, 1.0, {1920, 1080, 1920, 1080}, false},
        {3840, 2160, 1920, 1080, 1.0, {1920, 1080, 1920, 1080}, false},
        {4096, 1716, 1920, 1080, 1.0, {1920, 1080, 1920, 804}, true},  // wider: bars above and below
        {1440, 1080, 1920, 1080, 1.0, {1920, 1080, 1440, 1080}, true}, // taller: bars left and right
        {1440, 1080, 1920, 1080, 2.0, {1920, 1080, 1920, 720}, true},  // squeezed picture is wider
        {960, 1080, 1920, 1080, 2.0, {1920, 1080, 1920, 1080}, false},
        {100000, 1, 100, 100, 1.0, {100, 100, 100, 1}, true}, // never an empty picture
        {1, 100000, 100, 100, 1.0, {100, 100, 1, 100}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcWidth << "x" << c.srcHeight << " into " << c.dstWidth << "x"
                                        << c.dstHeight << " at " << c.pixelAspect);
        const auto box = calcBox(c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight, c.pixelAspect);
        EXPECT_EQ(box, c.expected);
        EXPECT_EQ(box.isBoxed(), c.boxed);
    }
    EXPECT_FALSE(Letterbox{}.isBoxed());
}

TEST(LetterboxTest, RefusesZeroSizesAndAspectsNotAboveZero) {
    struct Case {
        std::uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
        double pixelAspect;
    };
    const Case cases[] = {
        {0, 1080, 1920, 1080, 1.0},
        {1920, 0, 1920, 1080, 1.0},
        {1920, 1080, 0, 1080, 1.0},
        {1920, 1080, 1920, 0, 1.0},
        {1920, 1080, 1920, 1080, 0.0},
        {1920, 1080, 1920, 1080, -1.0},
        {1920, 1080, 1920, 1080, std::nan("")},
    };
    for (const auto& c : cases) {
        const auto error =
            catchError([&] { calcBox(c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight, c.pixelAspect); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_VALUE);
        EXPECT_STREQ(error.msg(), "calcBox: No zero values allowed");
    }
}
