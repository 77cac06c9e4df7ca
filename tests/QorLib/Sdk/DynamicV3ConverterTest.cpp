// Raw frame-file header to one frame's dynamic metadata.
#include <gtest/gtest.h>

#include "Metadata/Sdk/DynamicV3Converter.h"
#include "RawHeaderFixture.h"

#include <cstdint>
#include <functional>
#include <string>

using namespace QorLib;
using ZorvRawMeta::ZorvFileHeaderV3;

namespace {

DynamicMetadata convert(const ZorvFileHeaderV3& h, std::uint64_t frame = 0) {
    DynamicMetadata m;
    m.pitch = 99; // replaced as a whole
    DynamicV3Converter::toDynamicMetadata(frame, h, m);
    return m;
}

} // namespace

TEST(DynamicV3ConverterTest, UnsetFieldsNeverBecomeValues) {
    const DynamicMetadata m = convert(ZorvFileHeaderV3{});
    EXPECT_EQ(m.filter, Optic::Filter{});
    EXPECT_EQ(m.positional, Positional::Position{});
    EXPECT_FALSE(m.checksumDynamic || m.ptpTimestamp || m.timecode);
    EXPECT_EQ(m.lensState, Optic::LensState{});
    EXPECT_EQ(m.whiteBalance->colorTemperature, 0);
    EXPECT_EQ(m.whiteBalance->whiteBalanceTint, 0.0); // not NaN, which JSON cannot hold
    EXPECT_EQ(m.sensorState->exposureIndex, 0);
    EXPECT_EQ(m.sensorState->exposureTime, "0/1");
    EXPECT_EQ(m.sensorState->sensorSampleRate, "0/1");
    EXPECT_EQ(m.sensorState->averagedFrames, 1);
    EXPECT_FALSE(m.sensorState->exposureCompensation);
    EXPECT_EQ(m.pitch, 0);
}

TEST(DynamicV3ConverterTest, FrameValuesFromTheirOffsets) {
    ZorvFileHeaderV3 h;
    h.setU32(0x05C, 5600);
    h.setF32(0x060, -3.5f);
    h.setU32(0x074, 800);
    h.setU32(0x134, 1);
    h.setU32(0x138, 0xDEADBEEF);
    h.setU32(0x150, 17);
    h.setU32(0x154, 1);
    h.setU32(0x18C, 20833);
    h.setU32(0x1A0, 23976);
    h.setU32(0x23A, 1700000000);
    h.setU32(0x23E, 500);
    h.setU32(0x374, 1);
    h.setU32(0x378, 2500);
    h.setU32(0x37C, 35000);
    h.setU32(0x384, 280);
    h.setU16(0x38A, 1200);
    h.setU16(0x3B8, 1);
    h.setU16(0x3C2, 6);
    h.setU32(0x3E0, 0);
    h.setU16(0x458, 0xFC77); // -905
    h.setU32(0x454, 1500);
    const DynamicMetadata m = convert(h, 7);
    EXPECT_EQ(m.frameNo, 7);
    EXPECT_EQ(m.whiteBalance->colorTemperature, 5600);
    EXPECT_EQ(m.whiteBalance->whiteBalanceTint, -3.5);
    EXPECT_EQ(m.sensorState->exposureIndex, 800);
    EXPECT_EQ(m.checksumDynamic, (Recording::ChecksumDynamic{0xDEADBEEF, 17}));
    EXPECT_EQ(m.sensorState->exposureTime, "20833/1000000");
    EXPECT_EQ(m.sensorState->sensorSampleRate, "2997/125");
    EXPECT_EQ(m.ptpTimestamp, (Recording::PtpTimestamp{500, 1700000000}));
    EXPECT_EQ(m.lensState.lensFocusDistanceMetric, 2500);
    EXPECT_FALSE(m.lensState.lensFocusDistanceImperial);
    EXPECT_EQ(m.lensState.lensFocalLength, 35000);
    EXPECT_EQ(m.lensState.lensIris, 280);
    EXPECT_EQ(m.filter->ndFilterDensity, 1.2);
    EXPECT_EQ(m.lensState.lensScaleRawEncoderValueFocus, 1);
    EXPECT_EQ(m.lensState.lensMotorRawEncoderValueIris, 6);
    EXPECT_FALSE(m.lensState.lensScaleRawEncoderValueFL);
    EXPECT_EQ(m.lensState.lensOISActive, false);
    ASSERT_TRUE(m.positional.orientation);
    EXPECT_EQ(m.positional.orientation->pan, -90.5);
    EXPECT_FALSE(m.positional.orientation->tilt || m.positional.orientation->roll);
    ASSERT_TRUE(m.positional.position);
    EXPECT_EQ(m.positional.position->posXCoordinate, 0.0);
    EXPECT_EQ(m.positional.position->posZCoordinate, 1.5);
    EXPECT_FALSE(m.positional.position->posCRS);

    // Only the frame number tells two frames of the same header apart.
    DynamicMetadata first = convert(h, 0);
    first.frameNo = 7;
    EXPECT_EQ(first, m);
}

TEST(DynamicV3ConverterTest, NdFilterIndexByCodeAndCameraType) {
    const struct {
        std::uint16_t code;
        std::uint32_t cameraType;
        std::uint16_t wheel;
        std::int64_t expected;
    } cases[] = {
        {0, 4, 0xFFFF, 0}, {1, 2, 4, 1},      {1, 2, 0xFFFF, 1}, {1, 2, 3, 0},
        {1, 4, 4, 0},      {2, 4, 0xFFFF, 1}, {2, 9, 0, 1},      {2, 6, 0, 0},
        {3, 5, 0, 2},      {3, 2, 0, 0},      {4, 4, 0, 3},      {4, 9, 0, 0},
        {5, 9, 0, 3},      {5, 4, 0, 0},      {6, 9, 0, 0},      {0xFFFF, 4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " on camera type " + std::to_string(c.cameraType));
        ZorvFileHeaderV3 h;
        h.setU16(0x388, c.code);
        h.setU32(0x164, c.cameraType);
        h.setU16(0x30C, c.wheel);
        EXPECT_EQ(convert(h).filter->ndFilterIndex, c.expected);
    }
}

TEST(DynamicV3ConverterTest, PresenceRules) {
    const struct {
        const char* what;
        std::function<void(ZorvFileHeaderV3&)> set;
        std::function<void(const DynamicMetadata&)> check;
    } cases[] = {
        {"imperial focus", [](ZorvFileHeaderV3& h) { h.setU32(0x374, 0), h.setU32(0x378, 1500); },
         [](const DynamicMetadata& m) {
             EXPECT_EQ(m.lensState.lensFocusDistanceImperial, 1500);
             EXPECT_FALSE(m.lensState.lensFocusDistanceMetric);
         }},
        {"zero distance", [](ZorvFileHeaderV3& h) { h.setU32(0x374, 1), h.setU32(0x378, 0); },
         [](const DynamicMetadata& m) {
             EXPECT_FALSE(m.lensState.lensFocusDistanceImperial || m.lensState.lensFocusDistanceMetric);
         }},
        {"zero focal length", [](ZorvFileHeaderV3& h) { h.setU32(0x37C, 0); },
         [](const DynamicMetadata& m) { EXPECT_FALSE(m.lensState.lensFocalLength); }},
        {"PTP seconds 0", [](ZorvFileHeaderV3& h) { h.setU32(0x23A, 0), h.setU32(0x23E, 5); },
         [](const DynamicMetadata& m) { EXPECT_FALSE(m.ptpTimestamp); }},
        {"secondary checksum only", [](ZorvFileHeaderV3& h) { h.setU32(0x154, 2), h.setU32(0x150, 9); },
         [](const DynamicMetadata& m) {
             EXPECT_EQ(m.checksumDynamic, (Recording::ChecksumDynamic{{}, 9}));
         }},
        {"primary flag other than 1", [](ZorvFileHeaderV3& h) { h.setU32(0x134, 2), h.setU32(0x138, 9); },
         [](const DynamicMetadata& m) { EXPECT_FALSE(m.checksumDynamic); }},
        {"OIS on", [](ZorvFileHeaderV3& h) { h.setU32(0x3E0, 3); },
         [](const DynamicMetadata& m) { EXPECT_EQ(m.lensState.lensOISActive, true); }},
        {"tilt and roll", [](ZorvFileHeaderV3& h) { h.setU16(0x45C, 15), h.setU16(0x460, 0); },
         [](const DynamicMetadata& m) {
             ASSERT_TRUE(m.positional.orientation);
             EXPECT_EQ(*m.positional.orientation, (Positional::Orientation{{}, 0.0, 1.5}));
         }},
        {"negative exposure time", [](ZorvFileHeaderV3& h) { h.setU32(0x18C, 0xFFFFFFFE); },
         [](const DynamicMetadata& m) { EXPECT_EQ(m.sensorState->exposureTime, "-1/500000"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvFileHeaderV3 h;
        c.set(h);
        c.check(convert(h));
    }
}
