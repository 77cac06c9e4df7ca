// Rationals, squeeze factors, timecode, pixel-format and codec facts.
#include "Metadata/MetadataUtils.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace QorLib;
using Recording::Timecode;

namespace {

// Timecode stores its fields from frames up to hours, the reverse of the usual reading order, so
// this helper takes h, m, s, f and swaps them. Each value is cut to 8 bits: an hour of 256 would
// become 0.
Timecode tc(int h, int m, int s, int f) {
    return Timecode{static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(m),
                    static_cast<std::uint8_t>(h)};
}

// Catches ErrorValue alone; an exception of another type leaves the helper and fails the running
// test. When nothing is thrown it records a failure and returns a SUCCESS value, so the caller's
// checks on code and message still run and fail too.
template <typename F> ErrorValue catchError(F&& f) {
    try {
        f();
    } catch (const ErrorValue& e) {
        return e;
    }
    ADD_FAILURE() << "no ErrorValue raised";
    return ErrorValue(Result(ErrorCode::SUCCESS, "", "", 0));
}

} // namespace

TEST(MetadataUtilsTest, RationalReducesAndInverts) {
    EXPECT_EQ(Rational(50, 2), Rational(25, 1));
    EXPECT_EQ(Rational(50, 2).numerator(), 25);
    EXPECT_EQ(Rational(-6, 4).asString(), "-3/2");
    EXPECT_EQ(Rational(0, 7).asString(), "0/1");
    EXPECT_EQ(Rational(30000, 1001).asString(), "30000/1001");
    // Inverting moves the sign back to the numerator: -3/2 becomes -2/3, not 2/-3.
    EXPECT_EQ(Rational(-3, 2).inv().asString(), "-2/3");
    const auto zero = catchError([] { Rational(1, 0); });
    EXPECT_EQ(zero.errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_STREQ(zero.msg(), "denominator zero");
    // Zero itself is a valid value, but its inverse would have a zero denominator, so inv() has to
    // raise the same code as the constructor.
    EXPECT_EQ(catchError([] { Rational(0, 1).inv(); }).errorCode(), ErrorCode::INVALID_VALUE);
}

TEST(MetadataUtilsTest, StringToRational) {
    // Accepted input is looser than the output: a bare integer gets the denominator 1, a second
    // slash and what follows are ignored, and a leading blank and sign are allowed. Results are
    // reduced, so "48/2" gives 24/1.
    const std::vector<std::pair<std::string, std::string>> good = {
        {"24000/1001", "24000/1001"}, {"25", "25/1"}, {"48/2", "24/1"}, {"1/2/3", "1/2"}, {" -6/4", "-3/2"}};
    for (const auto& [text, expected] : good)
        EXPECT_EQ(stringToRational(text).asString(), expected) << text;

    for (const std::string text : {"24/0", "24/-1"}) {
        const auto e = catchError([&] { stringToRational(text); });
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_ARGUMENT);
        const std::string msg = e.msg();
        // rfind with position 0 can match at the start only, so this is a "starts with" check. The
        // prefix ends at "in file " because the source path that follows depends on the build; the
        // inner error's own text is looked for separately below.
        EXPECT_EQ(msg.rfind("Error in conversion from string to rational: fails for string \"" + text +
                                "\" with: Error "
                                "INVALID_ARGUMENT in file ",
                            0),
                  0u)
            << msg;
        EXPECT_NE(msg.find("\"Denominator must be positive.\""), std::string::npos) << msg;
    }
    // No digits at all, a number beyond the 32-bit range (99999999999 against 2147483647) and a
    // bad numerator must all end in the same error code.
    for (const std::string text : {"", "abc", "99999999999", "x/2"})
        EXPECT_EQ(catchError([&] { stringToRational(text); }).errorCode(), ErrorCode::INVALID_ARGUMENT)
            << text;
}

TEST(MetadataUtilsTest, BestSqueezeFromFloat) {
    // The result is a nearby simple fraction, not the exact decimal: 1.333 gives 4/3 and 0.77
    // gives 10/13 (about 0.7692) although 77/100 would be closer. 1.456 finds no such short form
    // and stays at 182/125.
    const std::vector<std::pair<float, std::string>> cases = {
        {1.3f, "13/10"}, {1.333f, "4/3"}, {0.75f, "3/4"}, {0.8f, "4/5"},    {1.456f, "182/125"},
        {2.0f, "2/1"},   {0.5f, "1/2"},   {1.0f, "1/1"},  {1.65f, "33/20"}, {0.77f, "10/13"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(bestSqueezeFromFloat(value).asString(), expected) << value;
    // Both limits belong to the range, as 2.0 and 0.5 pass above. NaN needs its own case because
    // every ordered comparison with it is false, so a plain "below or above" test would let it
    // through.
    for (const float bad : {2.01f, 0.49f, std::nanf("")}) {
        const auto e = catchError([&] { bestSqueezeFromFloat(bad); });
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE);
        EXPECT_STREQ(e.msg(), "Squeeze value out of range (0.5 - 2.0).");
    }
}

TEST(MetadataUtilsTest, FramecountToTimecodeTable) {
    struct Case {
        std::uint64_t frames;
        Rational rate;
        Timecode expected;
    };
    // At 29.97 two labels are skipped each minute except every tenth: frame 1800 is labelled
    // 00:01:00:02, and ten minutes hold 18000 - 9 * 2 = 17982 frames. The last two rows pin the
    // hours: they run on past 23, but as an 8-bit field they wrap after 255, so 256 hours and one
    // frame reads 00:00:00:01.
    const std::vector<Case> cases = {
        {1799, Rational(30000, 1001), tc(0, 0, 59, 29)},
        {1800, Rational(30000, 1001), tc(0, 1, 0, 2)},
        {17982, Rational(30000, 1001), tc(0, 10, 0, 0)},
        {90000, Rational(25, 1), tc(1, 0, 0, 0)},
        // 59.94 drops four labels a minute.
        {3599, Rational(60000, 1001), tc(0, 0, 59, 59)},
        {3600, Rational(60000, 1001), tc(0, 1, 0, 4)},
        {35964, Rational(60000, 1001), tc(0, 10, 0, 0)},
        // 23.976 has no drop-frame timecode and counts 24 labels a second.
        {1440, Rational(24000, 1001), tc(0, 1, 0, 0)},
        {23, Rational(24000, 1001), tc(0, 0, 0, 23)},
        {24ULL * 86400, Rational(24, 1), tc(24, 0, 0, 0)},
        {256ULL * 3600 * 24 + 1, Rational(24, 1), tc(0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(framecountToTimecode(c.frames, c.rate), c.expected)
            << c.frames << " at " << c.rate.asString() << " gave "
            << timecodeToString(framecountToTimecode(c.frames, c.rate));
    }
}

// Without the third argument the rate alone decides, as in the table above. Here the flag
// overrides that for 30000/1001: the same frame 1800 is 00:01:00:00 with false and 00:01:00:02
// with true.
TEST(MetadataUtilsTest, DropFrameFlagOfTheClipDecides) {
    EXPECT_EQ(framecountToTimecode(1800, Rational(30000, 1001), false), tc(0, 1, 0, 0));
    EXPECT_EQ(framecountToTimecode(1800, Rational(30000, 1001), true), tc(0, 1, 0, 2));
    // A drop-frame flag on a rate without drop-frame timecode changes nothing.
    EXPECT_EQ(framecountToTimecode(1440, Rational(24000, 1001), true), tc(0, 1, 0, 0));
    EXPECT_EQ(framecountToTimecode(1500, Rational(25, 1), true), tc(0, 1, 0, 0));
    // The reverse conversion needs the same flag as the forward one, since two different labels
    // stand for frame 1800 here.
    EXPECT_EQ(timecodeToFramecount(tc(0, 1, 0, 0), Rational(30000, 1001), false), 1800u);
    EXPECT_EQ(timecodeToFramecount(tc(0, 1, 0, 2), Rational(30000, 1001), true), 1800u);
    EXPECT_TRUE(isDropFrameRate(Rational(30000, 1001)));
    EXPECT_TRUE(isDropFrameRate(Rational(60000, 1001)));
    EXPECT_FALSE(isDropFrameRate(Rational(24000, 1001)));
    EXPECT_FALSE(isDropFrameRate(Rational(30, 1)));
}

// Both flag values are tried at each rate, also where the flag has no effect, and then the
// overloads that derive it from the rate.
TEST(MetadataUtilsTest, TimecodeRoundTripsAtEveryRate) {
    const std::vector<Rational> rates = {Rational(24, 1),       Rational(25, 1),       Rational(30, 1),
                                         Rational(50, 1),       Rational(24000, 1001), Rational(30000, 1001),
                                         Rational(60000, 1001), Rational(48000, 1001)};
    for (const auto& rate : rates) {
        for (const bool dropframe : {false, true}) {
            // Steps of 7 and 13 share no factor with 24, 25, 30, 48, 50 or 60, so the loops reach
            // every frame number within a second without testing each frame. 200000 frames span
            // several ten-minute drop-frame cycles even at 59.94. ASSERT stops at the first
            // mismatch instead of printing thousands.
            for (std::uint64_t f = 0; f < 200000; f += 7) {
                const auto timecode = framecountToTimecode(f, rate, dropframe);
                ASSERT_EQ(timecodeToFramecount(timecode, rate, dropframe), f)
                    << rate.asString() << " df=" << dropframe << " " << timecodeToString(timecode);
            }
        }
        for (std::uint64_t f = 0; f < 100000; f += 13)
            ASSERT_EQ(timecodeToFramecount(framecountToTimecode(f, rate), rate), f) << rate.asString();
    }
}

TEST(MetadataUtilsTest, ZeroFrameRateIsRefused) {
    EXPECT_EQ(catchError([] { framecountToTimecode(5, Rational(0, 1)); }).errorCode(),
              ErrorCode::INVALID_VALUE);
    // 1/3 is not zero, but it has no whole frame in a second to count labels with, so it is
    // refused like a zero rate.
    EXPECT_EQ(catchError([] { timecodeToFramecount(tc(0, 0, 1, 0), Rational(1, 3)); }).errorCode(),
              ErrorCode::INVALID_VALUE);
}

TEST(MetadataUtilsTest, TimecodeText) {
    EXPECT_EQ(timecodeToString(tc(1, 2, 3, 4)), "01:02:03:04");
    // Two digits are a minimum width, not a limit: hours above 99 are written in full.
    EXPECT_EQ(timecodeToString(tc(200, 0, 0, 0)), "200:00:00:00");
    EXPECT_EQ(timecodeFromString("01:02:03:04"), tc(1, 2, 3, 4));
    // Parsing does not check clock limits; 99 minutes or 99 frames are taken as they stand because
    // they fit the byte fields.
    EXPECT_EQ(timecodeFromString("99:99:99:99"), tc(99, 99, 99, 99));

    const auto separator = catchError([] { timecodeFromString("01:02:03;04"); });
    EXPECT_EQ(separator.errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_STREQ(separator.msg(), "error converting timecode from string - unexpected character: ;");

    const auto size = catchError([] { timecodeFromString("1:02:03:04"); });
    EXPECT_EQ(size.errorCode(), ErrorCode::INVALID_ARGUMENT);
    EXPECT_STREQ(
        size.msg(),
        "error converting timecode from string, unexpected string size 10 for string \"1:02:03:04\"");

    // "-1:02:03:04" has the full 11 characters with the colons in place, so it gets past the size
    // and separator checks and reaches the range check on the value.
    const auto range = catchError([] { timecodeFromString("-1:02:03:04"); });
    EXPECT_EQ(range.errorCode(), ErrorCode::INVALID_ARGUMENT);
    EXPECT_STREQ(
        range.msg(),
        "error converting timecode value from string for string, invalid value -1 must be in range 0 - 255");

    // Text without digits is expected as std::invalid_argument, the type std::stoi throws, so
    // catchError is not used here.
    EXPECT_THROW(timecodeFromString("ab:02:03:04"), std::invalid_argument);
}

TEST(MetadataUtilsTest, PixelFormatAndCodecFacts) {
    EXPECT_EQ(channelsPerPixel(PixelFormat::AycbcrUShortInterleaved), 4);
    EXPECT_EQ(channelsPerPixel(PixelFormat::RgbFloatInterleaved), 3);
    EXPECT_EQ(bytesPerChannel(PixelFormat::RgbaFloatInterleaved), 4);
    EXPECT_EQ(bytesPerChannel(PixelFormat::BayerRggbUShort), 2);
    EXPECT_TRUE(isFloat(PixelFormat::RgbFloatInterleaved));
    EXPECT_TRUE(isFloat(PixelFormat::MonochromeFloat));
    EXPECT_FALSE(isFloat(PixelFormat::AycbcrUShortInterleaved));
    // None and raw numbers cast to the enum must yield zeros and false rather than an exception,
    // so callers can use 0 as "no known layout".
    for (const auto value :
         {PixelFormat::None, static_cast<PixelFormat>(12), static_cast<PixelFormat>(255)}) {
        EXPECT_EQ(channelsPerPixel(value), 0);
        EXPECT_EQ(bytesPerChannel(value), 0);
        EXPECT_FALSE(isFloat(value));
    }

    EXPECT_EQ(imageEssenceType(Clip::VideoCodec::ZorvrawUncompressed), ImageEssenceType::ZorvRaw);
    EXPECT_EQ(imageEssenceType(Clip::VideoCodec::ZorvrawHde), ImageEssenceType::ZorvRawHde);
    EXPECT_EQ(imageEssenceType(Clip::VideoCodec::ProRes422Proxy), ImageEssenceType::ProRes);
    EXPECT_EQ(imageEssenceType(Clip::VideoCodec::ZorvcoreCbeStandard), ImageEssenceType::ZorvCoreCbe);
    EXPECT_EQ(imageEssenceType(static_cast<Clip::VideoCodec>(12)), ImageEssenceType::Unknown);
    // The index is the numeric value of the codec, 0 to 10, so renumbering the enum means
    // reordering this table. A failure prints the index.
    const std::vector<bool> vbe = {true, true, true, true, true, true, false, true, true, false, false};
    for (std::size_t i = 0; i < vbe.size(); ++i)
        EXPECT_EQ(isVbeEssence(static_cast<Clip::VideoCodec>(i)), vbe[i]) << i;
}
