// Letterbox geometry: fitting or cutting pictures of other aspect ratios to the output frame, from
// plain sizes and from a clip with its decoder parameters, and refused sizes.
#include "Metadata/Sdk/Letterbox.h"
#include "../ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

using namespace QorLib;
using QorLib::Sdk::calcBox;
using QorLib::Sdk::calcCrop;
using QorLib::Sdk::DecoderParameters;
using QorLib::Sdk::InputCrop;
using QorLib::Sdk::Letterbox;
using QorLib::Testing::catchError;

TEST(LetterboxTest, FitsThePictureCentredIntoTheFrame) {
    struct Case {
        std::uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
        double pixelAspect;
        // Outer frame first, then the size of the picture inside it.
        Letterbox expected;
        bool boxed;
    };
    // Fractions are cut off: 4096 x 1716 at a width of 1920 is 804.375 high and gives 804. With a
    // pixel aspect of 2, 1440 columns count as 2880, so the height is 1080 x 1920 / 2880 = 720,
    // while 960 columns count as 1920 and fit exactly.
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
    // A box that was never calculated counts as not boxed.
    EXPECT_FALSE(Letterbox{}.isBoxed());
}

TEST(LetterboxTest, RefusesZeroSizesAndAspectsNotAboveZero) {
    struct Case {
        std::uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
        double pixelAspect;
    };
    // NaN is neither above zero nor at or below it, so a check for "<= 0" would let it pass; the
    // condition has to demand a value above zero.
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
        // The same sizes have to be refused by both functions; only the name at the front of the
        // message differs.
        const auto cropError = catchError(
            [&] { calcCrop(c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight, 0, 0, c.pixelAspect); });
        EXPECT_EQ(cropError.errorCode(), ErrorCode::INVALID_VALUE);
        EXPECT_STREQ(cropError.msg(), "calcCrop: No zero values allowed");
    }
}

TEST(LetterboxTest, CutsThePictureCentredToTheFrameAspect) {
    struct Case {
        // x and y are the origin of the source picture, which the cut is added to.
        std::uint32_t srcWidth, srcHeight, dstWidth, dstHeight, x, y;
        double pixelAspect;
        // Nothing is returned when the aspects already agree, even if the origin is not zero, as
        // in the second case.
        std::optional<InputCrop> expected;
    };
    // The first cut: 1716 x 1920 / 1080 is 3050.67, so 3050 columns stay and (4096 - 3050) / 2 =
    // 523 go on the left. Squeezed by 2, 1080 rows need 1920 shown columns, which are 960 stored
    // ones, starting at (1440 - 960) / 2 = 240.
    const Case cases[] = {
        {1920, 1080, 1920, 1080, 0, 0, 1.0, std::nullopt},
        {1920, 1080, 1280, 720, 7, 9, 1.0, std::nullopt},
        {4096, 1716, 1920, 1080, 0, 0, 1.0, InputCrop{3050, 1716, 523, 0}},    // wider: sides cut
        {4096, 1716, 1920, 1080, 10, 20, 1.0, InputCrop{3050, 1716, 533, 20}}, // origin moves by the cut
        {1440, 1080, 1920, 1080, 0, 0, 1.0, InputCrop{1440, 810, 0, 135}},     // taller: top and bottom cut
        {1440, 1080, 1920, 1080, 0, 0, 2.0,
         InputCrop{960, 1080, 240, 0}},                              // squeezed: wider, cut in stored columns
        {100000, 1, 100, 100, 0, 0, 1.0, InputCrop{1, 1, 49999, 0}}, // never an empty picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcWidth << "x" << c.srcHeight << " to " << c.dstWidth << "x"
                                        << c.dstHeight << " at " << c.pixelAspect);
        EXPECT_EQ(calcCrop(c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight, c.x, c.y, c.pixelAspect),
                  c.expected);
    }
}

TEST(LetterboxTest, TakesSizesSqueezeAndOriginFromClipAndParameters) {
    StaticMetadata clip;
    clip.imageSize.displayRect.width = 4096;
    clip.imageSize.displayRect.height = 1716;
    clip.imageSize.displayRect.left = 8;
    clip.imageSize.displayRect.top = 4;

    DecoderParameters none;
    EXPECT_EQ(calcBox(clip, none), (Letterbox{4096, 1716, 4096, 1716})); // no scaling: the source size
    // Without scaling the target is the source size, so there is nothing to cut.
    EXPECT_EQ(calcCrop(clip, none), std::nullopt);

    DecoderParameters scaled;
    scaled.outputScaling = Sdk::OutputScaling{1920, 1080};
    EXPECT_EQ(calcBox(clip, scaled), (Letterbox{1920, 1080, 1920, 804}));
    // 523 columns are cut on the left, and the rectangle starts at 8, which makes 531; the top
    // stays at 4.
    EXPECT_EQ(calcCrop(clip, scaled), (InputCrop{3050, 1716, 531, 4})); // display rectangle's origin

    DecoderParameters cropped = scaled;
    // From here on the crop replaces the clip's display rectangle, both in size and origin.
    cropped.inputCrop = InputCrop{1440, 1080, 100, 50};
    EXPECT_EQ(calcBox(clip, cropped), (Letterbox{1920, 1080, 1440, 1080}));
    // 1440 columns need 810 rows, so 135 of the 270 surplus rows go above: 50 + 135 = 185. The
    // rectangle's own 8 and 4 no longer count.
    EXPECT_EQ(calcCrop(clip, cropped), (InputCrop{1440, 810, 100, 185}));

    // The lens's squeeze applies unless the parameters override it.
    clip.descriptiveMetadataSets.lensDevice.emplace().lensSqueezeFactor = "2/1";
    // A squeeze of 2 makes the 1440 columns count as 2880, so the height shrinks to 720.
    EXPECT_EQ(calcBox(clip, cropped), (Letterbox{1920, 1080, 1920, 720}));
    cropped.lensSqueezeOverride = 1.0f;
    EXPECT_EQ(calcBox(clip, cropped), (Letterbox{1920, 1080, 1440, 1080}));

    clip.descriptiveMetadataSets.lensDevice->lensSqueezeFactor = "two";
    // Text that is no fraction fails while it is read. These parameters carry no override, so the
    // lens's value is the one that counts.
    EXPECT_EQ(catchError([&] { calcBox(clip, scaled); }).errorCode(), ErrorCode::INVALID_ARGUMENT);
    clip.descriptiveMetadataSets.lensDevice->lensSqueezeFactor = "-2/1";
    // This one can be read as a fraction, but the value is not above zero, so it fails in the size
    // check with the other code.
    EXPECT_EQ(catchError([&] { calcCrop(clip, scaled); }).errorCode(), ErrorCode::INVALID_VALUE);
}
