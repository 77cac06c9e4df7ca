// Frame metadata between the MXF camera system state and the model: round trips, absent items, the ND
// density sentinel, the ancillary arrays and their errors, and values the state cannot hold.
#include "Metadata/Converter/DynamicMxfConverter.h"
#include "ErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace QorLib;
using QorLib::Testing::catchError;

namespace {

// With every byte zero all `_present` flags are off, but `capture.absent` is 0 as well. Such a
// state therefore has a capture, and reading it yields a filter, a white balance and a sensor
// state that hold placeholder values.
zorvmxf_camera_system_state_t zeroState() {
    zorvmxf_camera_system_state_t state;
    std::memset(&state, 0, sizeof state);
    return state;
}

// A frame with a distinct value in almost every lens item, so that two swapped members break the
// comparison after a round trip. Its fractions (1.5, -2.25, 0.25) are exact in binary and survive
// a narrower float, which is what allows the test to compare with ==.
DynamicMetadata richFrame() {
    DynamicMetadata m{};
    // Filter, white balance and sensor state are optional. They must be created here, before the
    // assignments below reach through them with ->.
    addEmptyCaptureSets(m);
    m.frameNo = 42;
    m.positional.position = Positional::PositionClass{"EPSG:4326", 1.5, -2.25, 3.0};
    m.positional.orientation = Positional::Orientation{10.5, -0.25, 45.0};
    m.lensState.lensFocusDistanceMetric = -1200; // signed item: the sign must survive
    m.lensState.lensFocusDistanceImperial = 4724;
    m.lensState.lensIris = 2800;
    m.lensState.lensEntrancePupilOffset = -35;
    m.lensState.lensFocalLength = 35000;
    m.lensState.lensEffectiveFocalLength = 35200;
    m.lensState.lensScaleRawEncoderValueFocus = 4000000000; // unsigned item above INT32_MAX
    m.lensState.lensMotorRawEncoderValueFocus = 2;
    m.lensState.lensScaleRawEncoderValueIris = 3;
    m.lensState.lensMotorRawEncoderValueIris = 4;
    m.lensState.lensScaleRawEncoderValueFL = 5;
    m.lensState.lensMotorRawEncoderValueFL = 6;
    m.lensState.lensOISActive = true;
    m.lensState.lensUncompensatedFocusDistanceMetric = -7;
    m.lensState.lensUncompensatedFocusDistanceImperial = 8;
    m.lensState.lensUncompensatedIris = 9;
    m.lensState.lensUncompensatedEntrancePupilOffset = -10;
    m.lensState.lensUncompensatedFocalLength = 11;
    m.lensState.lensUncompensatedEffectiveFocalLength = 12;
    m.checksumDynamic = Recording::ChecksumDynamic{0xE3069283u, 0x364B3FB7u};
    m.sensorState->averagedFrames = 1;
    m.sensorState->exposureIndex = 800;
    m.sensorState->exposureTime = "1/50";
    m.sensorState->sensorSampleRate = "25/1";
    m.whiteBalance->colorTemperature = 5600;
    m.whiteBalance->whiteBalanceTint = 1.5;
    m.filter->ndFilterDensity = 0.5;
    m.filter->ndFilterIndex = 3;
    // 4294967295 is the largest unsigned 32-bit value, so the identifier must not be narrowed to a
    // signed type. The list has two elements, as has dynAncDataValue below, because the converter
    // rejects lists of different sizes.
    m.filter->linkedAncDeviceID = std::vector<std::int64_t>{7, 4294967295};
    m.filter->dynAncDataValue = std::vector<double>{0.25, -8.0};
    return m;
}

} // namespace

TEST(DynamicMxfConverter, FrameSurvivesWriteAndRead) {
    const DynamicMetadata frame = richFrame();
    // The frame number does not come back from the state: the reader takes it as its second
    // argument, which is why 42 is passed again below to match richFrame.
    const zorvmxf_camera_system_state_t state = DynamicMxfConverter::toCameraSystemState(frame);
    EXPECT_EQ(state.capture.anc_count, 2);
    EXPECT_EQ(state.capture.exposure_time.num, 1u);
    EXPECT_EQ(state.capture.exposure_time.den, 50u);
    // The cast reads the 32 bits as signed, so a raw value of 4294966096 counts as -1200.
    EXPECT_EQ(static_cast<std::int32_t>(state.lens.focus_distance_metric.value), -1200);
    EXPECT_EQ(DynamicMxfConverter::toDynamicMetadata(state, 42), frame);
}

TEST(DynamicMxfConverter, ZeroStateReadsAsAbsentItems) {
    const DynamicMetadata m = DynamicMxfConverter::toDynamicMetadata(zeroState(), 9);
    EXPECT_EQ(m.frameNo, 9);
    EXPECT_FALSE(m.positional.position);
    EXPECT_FALSE(m.positional.orientation);
    EXPECT_EQ(m.lensState, Optic::LensState{});
    EXPECT_FALSE(m.checksumDynamic);
    EXPECT_FALSE(m.ptpTimestamp);
    EXPECT_FALSE(m.timecode);
    // A density whose present flag is off reads as the sentinel -1.0, since the member is a plain
    // number and has no empty state of its own.
    EXPECT_EQ(m.filter->ndFilterDensity, -1.0);
    EXPECT_FALSE(m.filter->dynAncDataValue); // count 0: absent, not empty
    EXPECT_FALSE(m.filter->linkedAncDeviceID);
    // A zero numerator and denominator become the text "0/0" and not an empty string or an error.
    EXPECT_EQ(m.sensorState->exposureTime, "0/0");
    EXPECT_EQ(m.sensorState->sensorSampleRate, "0/0");
}

TEST(DynamicMxfConverter, PartialPositionAndOrientation) {
    auto state = zeroState();
    // Orientation keeps each angle optional, so one present angle is enough to create it and the
    // other two stay absent.
    state.position.tilt_present = 1;
    state.position.tilt = 12.5f;
    Positional::Position p = DynamicMxfConverter::toPosition(state.position);
    ASSERT_TRUE(p.orientation);
    EXPECT_EQ(p.orientation->tilt, 12.5);
    EXPECT_FALSE(p.orientation->pan);
    EXPECT_FALSE(p.orientation->roll);
    EXPECT_FALSE(p.position);

    state = zeroState();
    // Position behaves differently: x is a plain number, so a state with only z gives a position
    // whose x is 0.0.
    state.position.z_present = 1;
    state.position.z = 4.0f;
    p = DynamicMxfConverter::toPosition(state.position);
    ASSERT_TRUE(p.position);
    EXPECT_EQ(p.position->posXCoordinate, 0.0);
    EXPECT_EQ(p.position->posZCoordinate, 4.0);
    EXPECT_FALSE(p.orientation);

    // Writing that position back shows the cost: x and y are now marked present with 0, although
    // the state it came from had only z. Pan stays unset because `p` was last read from a state
    // without any angle.
    DynamicMetadata back{};
    back.positional = p;
    const auto written = DynamicMxfConverter::toPositionAndOrientationSet(back);
    EXPECT_EQ(written.x_present, 1);
    EXPECT_EQ(written.y_present, 1);
    EXPECT_EQ(written.x, 0.0f);
    EXPECT_EQ(written.pan_present, 0);
}

TEST(DynamicMxfConverter, OnlySecondaryChecksum) {
    auto state = zeroState();
    state.capture.secondary_image_checksum_present = 1;
    state.capture.secondary_image_checksum = 77;
    // Either of the two checksum items is enough to create the checksum record, and the missing
    // one stays empty instead of reading as 0.
    const auto checksum = DynamicMxfConverter::toChecksum(state.capture);
    ASSERT_TRUE(checksum);
    EXPECT_FALSE(checksum->checksumValue);
    EXPECT_EQ(checksum->secondaryChecksumValue, 77u);
}

// A frame has a capture (written as the frame's Frame Capture set) when it holds any of the capture's sets or
// a checksum value; one without (another writer's frame) is written without it, and a state without a capture
// reads as a frame without filter, white balance, sensor state and checksum, whatever placeholders the state
// holds. A capture written for only some of the sets reads back with all three: those that were absent hold
// the least the capture requires. Every combination of the four.
TEST(DynamicMxfConverter, FramesWithoutCaptureValuesAreWrittenAndReadWithout) {
    // The four low bits of `given` choose the sets. For example, 5 is binary 0101 and gives a
    // filter and a sensor state without white balance or checksum.
    for (unsigned given = 0; given < 16; ++given) {
        const bool filter = given & 1, whiteBalance = given & 2, sensorState = given & 4,
                   checksum = given & 8;
        SCOPED_TRACE("sets " + std::to_string(given));
        DynamicMetadata m{};
        if (filter)
            m.filter = Optic::Filter{1.5, 2, std::nullopt, std::nullopt};
        if (whiteBalance)
            m.whiteBalance = Processing::WhiteBalanceDynamic{3200, 0.5};
        if (sensorState)
            m.sensorState = Sensor::SensorStateDynamic{1, std::nullopt, 800, "1/50", "25/1"};
        if (checksum)
            m.checksumDynamic = Recording::ChecksumDynamic{0x01020304u, std::nullopt};
        const auto state = DynamicMxfConverter::toCameraSystemState(m);
        // One set is enough to write the capture; only 0, with none of the four, marks it absent.
        EXPECT_EQ(state.capture.absent, given == 0 ? 1 : 0);
        const DynamicMetadata back = DynamicMxfConverter::toDynamicMetadata(state, 0);
        if (given == 0) {
            // Without a capture nothing is filled in, so the frame comes back equal to the empty
            // one it was written from.
            EXPECT_EQ(back, m);
            continue;
        }
        // What the reader returns for sets that were absent while the capture was written. For
        // `given` 1 the filter returns as given, but a sensor state appears with exposure index 0
        // and both rationals "0/0".
        const Optic::Filter noFilter{-1.0, 0, std::nullopt, std::nullopt};
        const Sensor::SensorStateDynamic noSensorState{0, std::nullopt, 0, "0/0", "0/0"};
        EXPECT_EQ(back.filter, filter ? m.filter : noFilter);
        EXPECT_EQ(back.whiteBalance, whiteBalance ? m.whiteBalance : Processing::WhiteBalanceDynamic{});
        EXPECT_EQ(back.sensorState, sensorState ? m.sensorState : noSensorState);
        // The checksum gets no placeholder: its items have present flags, so a missing checksum
        // stays missing even inside a written capture.
        EXPECT_EQ(back.checksumDynamic, m.checksumDynamic);
    }

    zorvmxf_camera_system_state_t none;
    // Unlike zeroState, this yields a state whose capture counts as absent, so the reader must
    // ignore everything in it, including the flag set next.
    zorvmxf_camera_system_state_invalidate(&none);
    none.capture.image_checksum_present = 1; // a placeholder too: the capture is absent as a whole
    const DynamicMetadata back = DynamicMxfConverter::toDynamicMetadata(none, 7);
    EXPECT_EQ(back.frameNo, 7);
    EXPECT_FALSE(back.filter);
    EXPECT_FALSE(back.whiteBalance);
    EXPECT_FALSE(back.sensorState);
    EXPECT_FALSE(back.checksumDynamic);
}

TEST(DynamicMxfConverter, NdDensitySentinelAndZeroRationals) {
    DynamicMetadata m{};
    addEmptyCaptureSets(m);
    m.filter->ndFilterDensity = -1.0;
    m.sensorState->exposureTime = "0/0";
    m.sensorState->sensorSampleRate = "0/0";
    const auto capture = DynamicMxfConverter::toFrameCaptureSet(m);
    // The sentinel must turn into a cleared flag. If it were stored as a density, a reader of the
    // state would see -1.0 as a measured value.
    EXPECT_EQ(capture.nd_filter_density_present, 0);
    EXPECT_EQ(capture.exposure_time.den, 0u);

    // toFrameCaptureSet returns only the capture, so it is placed in an otherwise zero state to go
    // through the full reader.
    auto state = zeroState();
    state.capture = capture;
    const auto back = DynamicMxfConverter::toDynamicMetadata(state, 0);
    EXPECT_EQ(back.filter->ndFilterDensity, -1.0);
    EXPECT_EQ(back.sensorState->exposureTime, "0/0");
}

// A source that carries no exposure time or sample rate (empty texts) must still be writable.
TEST(DynamicMxfConverter, EmptyRationalTextsAreWrittenAsZero) {
    // addEmptyCaptureSets is not called, so the capture sets themselves are missing too.
    // toFrameCaptureSet has to cope with that when called directly, whereas toCameraSystemState
    // would mark such a capture absent.
    const DynamicMetadata m{};
    const auto capture = DynamicMxfConverter::toFrameCaptureSet(m);
    EXPECT_EQ(capture.exposure_time.num, 0u);
    EXPECT_EQ(capture.exposure_time.den, 0u);
    EXPECT_EQ(capture.sensor_sample_rate.den, 0u);
}

TEST(DynamicMxfConverter, AncillaryArrayRules) {
    struct Case {
        const char* name;
        // The number of elements to put in the list; nullopt leaves the list itself absent, which
        // is not the same as a list of size 0.
        std::optional<std::size_t> ids;
        std::optional<std::size_t> values;
        const char* error; // nullptr: written
    };
    // The two lists describe the same devices by position, so they must come together, have equal
    // sizes and hold at most ten elements. The row with eleven of each has matching sizes, so only
    // the limit can reject it.
    const Case cases[] = {
        {"ten of each", 10, 10, nullptr},
        {"neither", std::nullopt, std::nullopt, nullptr},
        {"eleven", 11, 11,
         "The size of dynAncDataValue and linkedAncDeviceId need to be smaller or equal than 10"},
        {"sizes differ", 3, 2, "The size of dynAncDataValue and linkedAncDeviceId do not match."},
        {"values only", std::nullopt, 2, "Both dynAncDataValue and linkedAncDeviceId must be present."},
        {"ids only", 2, std::nullopt, "Both dynAncDataValue and linkedAncDeviceId must be present."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DynamicMetadata m{};
        addEmptyCaptureSets(m);
        if (c.ids)
            m.filter->linkedAncDeviceID = std::vector<std::int64_t>(*c.ids, 5);
        if (c.values)
            m.filter->dynAncDataValue = std::vector<double>(*c.values, 0.5);
        if (!c.error) {
            const auto capture = DynamicMxfConverter::toFrameCaptureSet(m);
            // With both lists absent the count is written as 0, which the reader turns back into
            // absent lists.
            EXPECT_EQ(capture.anc_count, c.ids.value_or(0));
            continue;
        }
        const ErrorValue e = catchError([&] { DynamicMxfConverter::toCameraSystemState(m); });
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE);
        EXPECT_STREQ(e.msg(), c.error);
    }
}

// A count from a damaged file above the ten elements the record holds must not read past the arrays.
TEST(DynamicMxfConverter, AncillaryCountIsBoundedByTheRecord) {
    auto state = zeroState();
    // 0xFFFF claims 65535 elements. The reader must cut that to 10 for both lists.
    state.capture.anc_count = 0xFFFF;
    const auto filter = DynamicMxfConverter::toOpticFilter(state.capture);
    ASSERT_TRUE(filter.linkedAncDeviceID);
    EXPECT_EQ(filter.linkedAncDeviceID->size(), 10u);
    EXPECT_EQ(filter.dynAncDataValue->size(), 10u);
}

TEST(DynamicMxfConverter, CoordinateReferenceSystemTheStateCannotHoldIsLeftOut) {
    // One text is plain ASCII but too long with 129 characters; the other is short but holds ß and
    // ü as UTF-8 bytes outside ASCII.
    const std::string cases[] = {std::string(129, 'A'), "Gau\xC3\x9F-Kr\xC3\xBCger"};
    for (const std::string& crs : cases) {
        DynamicMetadata m{};
        m.positional.position = Positional::PositionClass{crs, 1.0, 2.0, std::nullopt};
        const auto set = DynamicMxfConverter::toPositionAndOrientationSet(m);
        EXPECT_EQ(set.coordinate_reference_system_present, 0);
        // Only the name is dropped. The write does not fail, and the coordinates are still stored.
        EXPECT_EQ(set.x_present, 1);
    }
}

TEST(DynamicMxfConverter, ItemlessLensMembersAreNotWritten) {
    DynamicMetadata m{};
    // The state has no items for these two members, so they are lost without an error and the lens
    // state reads back equal to an empty one.
    m.lensState.lensHorizontalFOV = 40.0;
    m.lensState.lensNearFocusDistanceMetric = 100;
    auto state = DynamicMxfConverter::toCameraSystemState(m);
    EXPECT_EQ(DynamicMxfConverter::toLensState(state.lens), Optic::LensState{});
}

TEST(DynamicMxfConverter, BadRationalTextFails) {
    DynamicMetadata m{};
    addEmptyCaptureSets(m);
    m.sensorState->exposureTime = "fast";
    const ErrorValue e = catchError([&] { DynamicMxfConverter::toCameraSystemState(m); });
    // Only the failure is fixed here, not its code, so the parser of rational texts may choose
    // which error it reports.
    EXPECT_NE(e.errorCode(), ErrorCode::SUCCESS);
}

TEST(DynamicMxfConverter, NonAsciiCoordinateSystemInAFileFailsTheRead) {
    auto state = zeroState();
    // A coordinate is marked present so that the state holds a position for the name to belong to.
    // Reading is stricter than writing: a name outside ASCII is an error here, while the writer
    // just leaves it out.
    state.position.x_present = 1;
    state.position.coordinate_reference_system_present = 1;
    state.position.coordinate_reference_system.length = 2;
    state.position.coordinate_reference_system.text[0] = 0x00;
    state.position.coordinate_reference_system.text[1] = 0xE9; // é
    const ErrorValue e = catchError([&] { DynamicMxfConverter::toDynamicMetadata(state, 0); });
    EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE);
}
