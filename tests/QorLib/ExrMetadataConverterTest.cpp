// ExrMetadataConverter: the colour rule, windows, time code, capture date, camera, lens and focus
// attributes, and the fixed rules of reading a header back.
#include "Metadata/Converter/ExrMetadataConverter.h"
#include "ErrorCapture.h"

#include <gtest/gtest.h>

#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>

using namespace QorLib;
using QorLib::Testing::catchError;
using P = Processing::Primaries;
using T = Processing::TransferCurve;
using W = Processing::WhitePoint;

namespace {

// Checks how clip and frame metadata become OpenEXR header attributes, all in memory with no file
// written. A test takes the valid baseline built here, changes the few fields it is about, runs
// the converter through fill() and reads single attributes back with the typed lookups below.
// Refused input surfaces as an ErrorValue from fill(), which catchError turns into a value to
// compare. The last test goes the other way and hands a filled header to the converter's reader.
StaticMetadata baseMetadata() {
    StaticMetadata m;
    addEmptyCameraSets(m);
    // Height comes first in storedSize, so this is a picture 3840 wide and 2160 high.
    m.imageSize.storedSize = {2160, 3840};
    m.imageSize.displayRect.width = 3840;
    m.imageSize.displayRect.height = 2160;
    m.imageSize.displayRect.aspectRatio = "16/9";
    m.projectRate.timebase = "25/1";
    m.color->sceneColorEncoding = {P::AP0, W::D60, T::Linear};
    m.clipInfo.clipCreationTime = "2024-03-05T14:07:09.123+01:00";
    return m;
}

// The header is created from the stored size, which gives a data window from 0,0 to width - 1,
// height - 1 before the converter runs. `frame` is separate from d.frameNo: the image counter
// follows the argument, the time code follows the field.
Imf::Header fill(const StaticMetadata& m, const DynamicMetadata& d = {}, std::uint64_t frame = 0) {
    Imf::Header h(static_cast<int>(m.imageSize.storedSize.width),
                  static_cast<int>(m.imageSize.storedSize.height));
    ExrMetadataConverter::fillExrHeader(h, m, d, frame);
    return h;
}

// A missing attribute, or one of another type, gives a null pointer; that is recorded as a failure
// and a default value is returned, so the remaining checks still run. The result is a copy, which
// lets callers pass a temporary header straight from fill().
template <typename A> auto value(const Imf::Header& h, const char* name) {
    const auto* a = h.findTypedAttribute<A>(name);
    EXPECT_NE(a, nullptr) << name;
    return a ? a->value() : std::decay_t<decltype(a->value())>{};
}

std::string text(const Imf::Header& h, const char* name) {
    return value<Imf::StringAttribute>(h, name);
}
float number(const Imf::Header& h, const char* name) {
    return value<Imf::FloatAttribute>(h, name);
}

TEST(ExrMetadataConverterTest, OnlySceneLinearInThreeGamuts) {
    struct Case {
        Processing::ColorSpace scene;
        const char* error; // nullptr: accepted
        // The x of the green primary differs between the three accepted gamuts, so this one number
        // tells which set was written. Rejected rows leave it and the flag at 0 because the loop
        // moves on before reading them.
        float greenX;
        int acesFlag;
    };
    const Case cases[] = {
        {{P::GMX4, W::D65, T::Kurv4}, "Only scene-linear data supported for EXR.", 0, 0},
        {{P::GMX4, W::D65, T::Linear}, nullptr, 0.1424f, 0},
        {{P::GMX3, W::D65, T::Linear}, nullptr, 0.221f, 0},
        {{P::AP0, W::D60, T::Linear}, nullptr, 0.0f, 1},
        {{P::Rec709, W::D65, T::Linear},
         "Only color primaries ap0, GMX3 and GMX4 are supported for EXR.",
         0,
         0},
    };
    for (const Case& c : cases) {
        auto m = baseMetadata();
        m.color->sceneColorEncoding = {c.scene.primaries, c.scene.whitePoint, c.scene.transferCurve};
        if (c.error) {
            const ErrorValue error = catchError([&] { fill(m); });
            EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_VALUE);
            EXPECT_STREQ(error.msg(), c.error);
            continue;
        }
        const Imf::Header h = fill(m);
        const Imf::Chromaticities chroma = value<Imf::ChromaticitiesAttribute>(h, "chromaticities");
        EXPECT_FLOAT_EQ(chroma.green.x, c.greenX);
        if (c.scene.primaries == P::GMX4) {
            EXPECT_FLOAT_EQ(chroma.white.x, 0.3127f);
            EXPECT_FLOAT_EQ(chroma.white.y, 0.329f);
        }
        EXPECT_EQ(value<Imf::IntAttribute>(h, "acesImageContainerFlag"), c.acesFlag);
    }
    // The MXF descriptor's colour space wins over the scene colour encoding.
    auto m = baseMetadata();
    // Rec709 is refused in the table above, so getting a header at all shows that the descriptor's
    // colour space is also the one being validated.
    m.color->sceneColorEncoding = {P::Rec709, W::D65, T::Linear};
    m.mxfMetadata.emplace().nativePictureEssenceDescriptor.colorSpace =
        Processing::ColorSpace{P::GMX3, W::D65, T::Linear};
    EXPECT_FLOAT_EQ(value<Imf::ChromaticitiesAttribute>(fill(m), "chromaticities").green.x, 0.221f);
}

TEST(ExrMetadataConverterTest, WindowsAndPixelAspect) {
    struct Case {
        std::int64_t displayWidth, displayHeight;
        Imath::Box2i expected;
    };
    // The display window is centred on the 3840x2160 data window and its maximum is inclusive. For
    // 4096 the excess of 256 puts 128 pixels on the left, giving -128 to -128 + 4096 - 1 = 3967.
    // For 3841 half of the single extra pixel truncates to 0, so the window starts at 0 and ends
    // at 3840.
    const Case cases[] = {
        {4096, 2160, {{-128, 0}, {3967, 2159}}},
        {3841, 2161, {{0, 0}, {3840, 2160}}},
        {3840, 2160, {{0, 0}, {3839, 2159}}},
    };
    for (const Case& c : cases) {
        auto m = baseMetadata();
        m.imageSize.displayRect.width = c.displayWidth;
        m.imageSize.displayRect.height = c.displayHeight;
        // The aspect ratio is kept equal to width over height, so the pixel aspect stays 1 in all
        // three cases and a change in it can't come from the display size.
        m.imageSize.displayRect.aspectRatio =
            std::to_string(c.displayWidth) + "/" + std::to_string(c.displayHeight);
        const Imf::Header h = fill(m);
        EXPECT_EQ(h.displayWindow(), c.expected) << c.displayWidth;
        EXPECT_EQ(h.dataWindow(), Imath::Box2i({0, 0}, {3839, 2159}));
        EXPECT_EQ(value<Imf::Box2iAttribute>(h, "originalDataWindow"), h.dataWindow());
        EXPECT_FLOAT_EQ(h.pixelAspectRatio(), 1.0f);
    }
    auto squeezed = baseMetadata();
    // The squeeze factor multiplies the pixel aspect: 16/9 over 3840/2160 is 1, times 2/1 gives 2.
    squeezed.descriptiveMetadataSets.lensDevice.emplace().lensSqueezeFactor = "2/1";
    EXPECT_FLOAT_EQ(fill(squeezed).pixelAspectRatio(), 2.0f);
    auto zero = baseMetadata();
    // The pixel aspect divides by the display dimensions, so a zero height has to end in an error,
    // not in an infinite ratio.
    zero.imageSize.displayRect.height = 0;
    EXPECT_STREQ(catchError([&] { fill(zero); }).msg(), "denominator zero");
}

TEST(ExrMetadataConverterTest, TimeCode) {
    struct Case {
        const char* timebase;
        std::int64_t start, frame;
        int hours, minutes, seconds, frames;
        bool secondField;
    };
    // Start and frame are added, then split at the nominal rate: 90000 / 25 is 3600 seconds, or
    // one hour, and 149 at 25 is 5 seconds and 24 frames. 24000/1001 counts as 24, so 24 * 3600 +
    // 23 is one hour and 23 frames. The pairs and the wrap are needed because an OpenEXR time code
    // takes frames up to 29 and hours up to 23.
    const Case cases[] = {
        {"25/1", 90000, 0, 1, 0, 0, 0, false},
        {"25/1", 0, 149, 0, 0, 5, 24, false},
        // Above 30 frames a second the field counts frame pairs: frame 49 is pair 24, second field.
        {"50/1", 0, 149, 0, 0, 2, 24, true},
        {"60/1", 0, 59, 0, 0, 0, 29, true},
        // Nominal rate for 1001 rates, hours past a day wrap.
        {"24000/1001", 0, 24 * 3600 + 23, 1, 0, 0, 23, false},
        {"25/1", 25 * 3600 * 25, 1, 1, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        auto m = baseMetadata();
        m.projectRate.timebase = c.timebase;
        m.clipInfo.clipStartFrameNumber = c.start;
        DynamicMetadata d;
        // The time code is driven by this field; the frame argument of fill() stays 0 here.
        d.frameNo = c.frame;
        const Imf::TimeCode tc = value<Imf::TimeCodeAttribute>(fill(m, d), "timeCode");
        EXPECT_EQ(tc.hours(), c.hours) << c.timebase << " " << c.frame;
        EXPECT_EQ(tc.minutes(), c.minutes) << c.timebase << " " << c.frame;
        EXPECT_EQ(tc.seconds(), c.seconds) << c.timebase << " " << c.frame;
        EXPECT_EQ(tc.frame(), c.frames) << c.timebase << " " << c.frame;
        EXPECT_EQ(tc.fieldPhase(), c.secondField) << c.timebase << " " << c.frame;
        EXPECT_FALSE(tc.dropFrame());
    }
}

TEST(ExrMetadataConverterTest, DescriptiveSets) {
    auto bare = baseMetadata();
    const Imf::Header none = fill(bare);
    EXPECT_EQ(text(none, "cameraMake"), "ZORV");
    // The capture date keeps the wall-clock digits of the creation time and drops the .123 and the
    // +01:00.
    EXPECT_EQ(text(none, "capDate"), "2024:03:05 14:07:09");
    // Unknown values must leave the attribute out altogether; an empty string would still be found
    // here.
    for (const char* absent : {"cameraIdentifier", "cameraLabel", "lensMake", "storageMediaSerialNumber",
                               "com.zorv.lens.MinFocus"})
        EXPECT_EQ(none.find(absent), none.end()) << absent;

    auto m = baseMetadata();
    // A reference into m, so later edits through d change what fill(m) sees.
    auto& d = m.descriptiveMetadataSets;
    // The model has two spaces on purpose: each becomes its own underscore in the identifier, so
    // they must not be collapsed into one.
    d.cameraDevice = Camera::CameraDevice{"ZORV  ONE", "1234", "7.1", std::nullopt, std::nullopt};
    d.slateInfo.emplace().production = "Feature";
    d.lensDevice.emplace();
    d.lensDevice->lensLimitsFocusImperial = Optic::LensLimits{100000, 1000};
    // The far limit is the first member and the near limit the second, in millimetres; the header
    // has metres, so 500 becomes 0.5 and 3000 becomes 3.0.
    d.lensDevice->lensLimitsFocusMetric = Optic::LensLimits{3000, 500};
    d.recordingMedium.emplace().mediumType = "CFexpress";
    struct Make {
        const char* make;
        const char* expected; // nullptr: no attribute
    };
    // The make is found as a case-sensitive part of the text: ZORV inside a longer name counts,
    // zorv in lower case does not.
    for (const Make& make : {Make{"Super ZORV Prime", "ZORV"}, Make{"Carl Zeiss", "Zeiss"},
                             Make{"zeiss", nullptr}, Make{"zorv", nullptr}}) {
        d.lensDevice->lensMake = make.make;
        const Imf::Header h = fill(m);
        if (make.expected) {
            EXPECT_EQ(text(h, "lensMake"), make.expected);
        } else {
            EXPECT_EQ(h.find("lensMake"), h.end()) << make.make;
        }
    }
    const Imf::Header h = fill(m);
    EXPECT_EQ(text(h, "cameraIdentifier"), "ZORV_ZORV__ONE-SN_1234");
    EXPECT_EQ(text(h, "cameraFirmwareVersion"), "7.1");
    EXPECT_EQ(text(h, "owner"), "Feature");
    EXPECT_EQ(text(h, "com.zorv.camera.MediumType"), "CFexpress");
    EXPECT_FLOAT_EQ(number(h, "com.zorv.lens.MinFocus"), 0.5f); // metric wins
    EXPECT_FLOAT_EQ(number(h, "com.zorv.lens.MaxFocus"), 3.0f);
}

TEST(ExrMetadataConverterTest, FrameAttributes) {
    auto m = baseMetadata();
    DynamicMetadata d;
    addEmptyCaptureSets(d);
    d.lensState.lensFocalLength = 35000;
    d.lensState.lensEffectiveFocalLength = 35000;
    d.lensState.lensEntrancePupilOffset = 12000;
    // Both units are set to show which one is taken. 1000 thousandths of an inch are 0.0254 m,
    // while the metric value would give 0.5; the order is the reverse of the one for the focus
    // limits.
    d.lensState.lensFocusDistanceImperial = 1000;
    d.lensState.lensFocusDistanceMetric = 500;
    d.lensState.lensIris = 2800;
    d.sensorState->exposureTime = "1/48";
    d.sensorState->sensorSampleRate = "24/1";
    const Imf::Header h = fill(m, d, 7);
    EXPECT_EQ(value<Imf::IntAttribute>(h, "imageCounter"), 7);
    EXPECT_FLOAT_EQ(number(h, "nominalFocalLength"), 35.0f);
    // Millimetres like the nominal focal length, not the model's micrometres times 1000.
    EXPECT_FLOAT_EQ(number(h, "effectiveFocalLength"), 35.0f);
    EXPECT_FLOAT_EQ(number(h, "entrancePupilOffset"), 12.0f);
    EXPECT_FLOAT_EQ(number(h, "focus"), 0.0254f); // imperial first
    EXPECT_FLOAT_EQ(number(h, "tStop"), 2.8f);
    // 360 degrees times exposure time times sample rate: 360 * 1/48 * 24 = 180.
    EXPECT_FLOAT_EQ(number(h, "shutterAngle"), 180.0f);
    EXPECT_FLOAT_EQ(number(h, "expTime"), 1.0f / 48.0f);
    EXPECT_EQ(value<Imf::RationalAttribute>(h, "captureRate").n, 24);

    // Frames whose source could not tell the exposure get no exposure attributes instead of failing.
    for (const char* unknown : {"", "0/0"}) {
        DynamicMetadata u;
        addEmptyCaptureSets(u);
        u.sensorState->exposureTime = unknown;
        u.sensorState->sensorSampleRate = "24/1";
        const Imf::Header hu = fill(m, u);
        EXPECT_EQ(hu.find("expTime"), hu.end()) << unknown;
        EXPECT_EQ(hu.find("shutterAngle"), hu.end()) << unknown;
    }
    DynamicMetadata bad;
    addEmptyCaptureSets(bad);
    // Text that is not a number is an error, unlike the unknown values above, which are skipped
    // quietly.
    bad.sensorState->exposureTime = "x/2";
    bad.sensorState->sensorSampleRate = "24/1";
    EXPECT_EQ(catchError([&] { fill(m, bad); }).errorCode(), ErrorCode::INVALID_ARGUMENT);
}

TEST(ExrMetadataConverterTest, ReadingBackFollowsTheFixedRules) {
    auto m = baseMetadata();
    m.imageSize.displayRect.width = 4096;
    // 4096/2160 reduced, so the squeeze factor alone moves the pixel aspect away from 1.
    m.imageSize.displayRect.aspectRatio = "256/135";
    m.descriptiveMetadataSets.lensDevice.emplace().lensSqueezeFactor = "2/1";
    DynamicMetadata d;
    d.lensState.lensEffectiveFocalLength = 35000;
    d.lensState.lensIris = 2800;
    // The row pitch describes a buffer in memory and not the picture, so it must come back as 0.
    d.pitch = 99;
    const Imf::Header h = fill(m, d, 12);
    // Passed in without a lens device, so the reader has to create the one dereferenced below.
    StaticMetadata readStatic;
    DynamicMetadata readFrame;
    ExrMetadataConverter::extractFromExrHeader(h, readStatic, readFrame);
    // The header's date has neither fraction nor offset; the reader fills in .000 and Z around the
    // same digits.
    EXPECT_EQ(readStatic.clipInfo.clipCreationTime, "2024-03-05T14:07:09.000Z");
    EXPECT_EQ(readStatic.imageSize.displayRect.width, 4096);
    // The display window in the header starts at -128, yet left is read back as 0; the width still
    // comes from the whole window, 3967 + 128 + 1 = 4096.
    EXPECT_EQ(readStatic.imageSize.displayRect.left, 0);
    EXPECT_EQ(readStatic.imageSize.storedSize.width, 3840);
    EXPECT_EQ(readStatic.color->sceneColorEncoding.sceneColorEncodingTransferCurve, T::Linear);
    EXPECT_EQ(readStatic.descriptiveMetadataSets.lensDevice->lensSqueezeFactor, "2/1");
    EXPECT_EQ(readFrame.frameNo, 12);
    EXPECT_EQ(readFrame.pitch, 0);
    EXPECT_EQ(readFrame.lensState.lensEffectiveFocalLength, 35000);
    // 2.8 has no exact float, so getting exactly 2800 back depends on rounding.
    EXPECT_EQ(readFrame.lensState.lensIris, 2800);
}

} // namespace
