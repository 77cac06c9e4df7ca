// Rationals from text, squeeze factors, timecode and pixel-format facts, the document header.
#include "Metadata/MetadataUtils.h"

#include "QorLibVersion.h"
#include "Result.h"
#include "Utils/IoUtils.h"
#include "Json/SchemaLookup.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace QorLib {

namespace {

// One row of the table below, found by the numeric value of a PixelFormat.
struct PixelFormatFacts {
    std::uint8_t channels;
    std::uint8_t bytesPerChannel;
    bool isFloat;
};

// The rows must stay in the order of the PixelFormat values: an enumerator inserted in the middle
// shifts the meaning of all rows after it. Row 0 has the same zeros that the lookups return for a
// value beyond the table.
constexpr std::array<PixelFormatFacts, 12> kPixelFormatFacts = {{
    {0, 0, false},
    {1, 2, false},
    {1, 4, true},
    {1, 2, false},
    {1, 2, false},
    {1, 2, false},
    {1, 2, false},
    {4, 2, false},
    {4, 4, true},
    {3, 2, false},
    {3, 4, true},
    {4, 2, false},
}};

// Indexed by the numeric value of Clip::VideoCodec. isVbeEssence tests the same positions as plain
// numbers, so change both together.
constexpr std::array<ImageEssenceType, 10> kCodecEssence = {
    ImageEssenceType::ProRes,      ImageEssenceType::ProRes,      ImageEssenceType::ProRes,
    ImageEssenceType::ProRes,      ImageEssenceType::ProRes,      ImageEssenceType::ProRes,
    ImageEssenceType::ZorvCoreCbe, ImageEssenceType::ZorvCoreVbe, ImageEssenceType::ZorvRawHde,
    ImageEssenceType::ZorvRaw,
};

// Built on first use and then shared. The entries need no sorting, because bestSqueezeFromFloat
// looks at all of them.
const std::vector<Rational>& pixelSqueezeTable() {
    static const std::vector<Rational> table = {
        Rational(10, 13), Rational(3, 4), Rational(2, 3),   Rational(1, 1), Rational(5, 4), Rational(6, 5),
        Rational(4, 3),   Rational(3, 2), Rational(33, 20), Rational(9, 5), Rational(2, 1),
    };
    return table;
}

// Whole frames per second of a rate; a x/1001 rate counts its nominal rate, so 24000/1001 labels
// 24 frames a second (not 23) also when it is counted without drop-frame.
std::uint64_t nominalFrameRate(const Rational& rate) {
    std::uint64_t fps = 0;
    if (rate.numerator() > 0) {
        const auto num = static_cast<std::uint64_t>(rate.numerator());
        // Plain integer division would give 23 for 24000/1001. Here 24000 * 1001 + 1001 =
        // 24025001, and dividing by 1000000 gives 24; 30000 gives 30 the same way. Other
        // denominators round down.
        fps = rate.denominator() == 1001 ? (num * 1001 + 1001) / 1000000 : num / rate.denominator();
    }
    // Reached for a zero or negative numerator and for rates below one frame per second, such as
    // 1/2. The callers divide by this number or scale by it, so zero must not get through.
    if (fps == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Frame rate " << rate.asString() << " has no whole frames per second.");
    return fps;
}

// Labels dropped at the start of every minute not divisible by ten.
std::uint64_t droppedLabelsPerMinute(const Rational& rate) {
    // Just 30000/1001 and 60000/1001 drop labels. 24000/1001 does not, nor does 30/1 or a rate
    // spelled 2997/100.
    if (rate.denominator() != 1001)
        return 0;
    if (rate.numerator() == 30000)
        return 2;
    if (rate.numerator() == 60000)
        return 4;
    return 0;
}

// Splits a label number, not a frame count: dropped labels must already be added in. At 30 frames
// a second, label 1802 gives 00:01:00:02. Hours are not wrapped at 24.
Recording::Timecode splitFrameLabel(std::uint64_t label, std::uint64_t fps) {
    Recording::Timecode tc;
    tc.hours = static_cast<std::uint8_t>(label / (3600 * fps));
    tc.minutes = static_cast<std::uint8_t>((label % (3600 * fps)) / (60 * fps));
    tc.seconds = static_cast<std::uint8_t>((label % (60 * fps)) / fps);
    tc.frames = static_cast<std::uint8_t>(label % fps);
    return tc;
}

// Turns a frame count into a label by adding the labels skipped so far. For n = 30 and d = 2, ten
// minutes hold 17982 frames and a dropping minute 1798. Frame 1799 stays label 1799, 00:00:59:29;
// frame 1800 becomes 1802, 00:01:00:02; frame 17982 becomes 18000, 00:10:00:00.
Recording::Timecode countDropFrame(std::uint64_t f, std::uint64_t n, std::uint64_t d) {
    const std::uint64_t framesPerTenMinutes = 600 * n - 9 * d;
    const std::uint64_t framesPerMinute = 60 * n - d;
    const std::uint64_t tens = f / framesPerTenMinutes;
    const std::uint64_t rest = f % framesPerTenMinutes;
    std::uint64_t label = f + 9 * d * tens;
    // The first minute of each ten drops nothing and so is d frames longer, which the subtraction
    // allows for. The check keeps the unsigned difference from wrapping when rest is below d.
    if (rest >= d)
        label += d * ((rest - d) / framesPerMinute);
    return splitFrameLabel(label, n);
}

// Text that does not start with a number makes stoi throw a standard exception. A field such as
// "-1" does parse, so the lower bound is needed before the callers narrow the value to a byte.
int parseTimecodeField(std::string_view text) {
    const int value = std::stoi(std::string(text));
    if (value < 0 || value > 255)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "error converting timecode value from string for string, invalid value "
                         << value << " must be in range " << 0 << " - " << 255);
    return value;
}

// A semicolon, often used to mark drop-frame timecode, is refused as well.
void expectSeparator(char c) {
    if (c != ':')
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "error converting timecode from string - unexpected character: " << c);
}

} // namespace

// Accepts "25", giving 25/1, and "24000/1001". The numerator may be negative.
Rational stringToRational(const std::string& text) {
    try {
        const auto slash = text.find('/');
        if (slash == std::string::npos)
            return Rational(std::stoi(text), 1);
        const int numerator = std::stoi(text.substr(0, slash));
        const int denominator = std::stoi(text.substr(slash + 1));
        // Tested while still signed: after the cast a negative denominator would pass as a huge
        // positive one.
        if (denominator < 1)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "Denominator must be positive.");
        return Rational(numerator, static_cast<std::uint32_t>(denominator));
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Error in conversion from string to rational: fails for string \""
                         << text << "\" with: " << e.what());
    }
}

// Snaps to the nearest table ratio when it is less than 0.01 away: 1.33 gives 4/3. Otherwise the
// value is kept in thousandths, so 1.75, which is 0.05 from 9/5, gives 1750 over 1000.
Rational bestSqueezeFromFloat(float value) {
    // NaN needs its own test, since both comparisons are false for it.
    if (std::isnan(value) || value < 0.5f || value > 2.0f)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Squeeze value out of range (0.5 - 2.0).");
    const auto& table = pixelSqueezeTable();
    std::size_t best = 0;
    float bestDistance = 0.0f;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const float entry =
            static_cast<float>(table[i].numerator()) / static_cast<float>(table[i].denominator());
        const float distance = std::fabs(value - entry);
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (bestDistance < 0.01f)
        return table[best];
    return Rational(static_cast<std::int32_t>(value * 1000.0f), 1000);
}

bool isDropFrameRate(const Rational& rate) noexcept {
    return droppedLabelsPerMinute(rate) != 0;
}

Recording::Timecode framecountToTimecodeWODropframe(std::uint64_t frameCount, const Rational& rate) {
    return splitFrameLabel(frameCount, nominalFrameRate(rate));
}

// With a rate that drops no labels this gives the same result as the plain count. At 30000/1001,
// frame 1800 is 00:01:00:02 here and 00:01:00:00 without drop-frame.
Recording::Timecode framecountToTimecodeWithDropframe(std::uint64_t frameCount, const Rational& rate) {
    const std::uint64_t n = nominalFrameRate(rate);
    const std::uint64_t d = droppedLabelsPerMinute(rate);
    if (d == 0)
        return splitFrameLabel(frameCount, n);
    return countDropFrame(frameCount, n, d);
}

Recording::Timecode framecountToTimecode(std::uint64_t frameCount, const Rational& rate) {
    return framecountToTimecodeWithDropframe(frameCount, rate);
}

Recording::Timecode framecountToTimecode(std::uint64_t frameCount, const Rational& rate, bool dropframe) {
    return dropframe ? framecountToTimecodeWithDropframe(frameCount, rate)
                     : framecountToTimecodeWODropframe(frameCount, rate);
}

std::uint64_t timecodeToFramecount(Recording::Timecode timecode, const Rational& rate) {
    return timecodeToFramecount(timecode, rate, true);
}

// The inverse of framecountToTimecode for the same rate and flag. At 30000/1001, 00:01:00:02
// counts as label 1802, less two dropped labels, which is frame 1800.
std::uint64_t timecodeToFramecount(Recording::Timecode timecode, const Rational& rate, bool dropframe) {
    const std::uint64_t n = nominalFrameRate(rate);
    const std::uint64_t seconds =
        static_cast<std::uint64_t>(timecode.hours) * 3600 + timecode.minutes * 60ULL + timecode.seconds;
    std::uint64_t frames = n * seconds + timecode.frames;
    const std::uint64_t d = dropframe ? droppedLabelsPerMinute(rate) : 0;
    if (d != 0) {
        const std::uint64_t totalMinutes = static_cast<std::uint64_t>(timecode.hours) * 60 + timecode.minutes;
        // Every minute drops d labels except each tenth one: after 10 minutes 9 have dropped, so d
        // = 2 gives 18. A label that drop-frame skips is not refused; 00:01:00:00 gives 1798, the
        // same as 00:00:59:28.
        const std::uint64_t dropped = d * (totalMinutes - totalMinutes / 10);
        frames = frames >= dropped ? frames - dropped : 0;
    }
    return frames;
}

std::string timecodeToString(const Recording::Timecode& timecode) {
    return fmt::format("{:02}:{:02}:{:02}:{:02}", timecode.hours, timecode.minutes, timecode.seconds,
                       timecode.frames);
}

// Expects exactly HH:MM:SS:FF, four two-character fields and three colons. The length is checked
// first, so the fixed positions below are within the text.
Recording::Timecode timecodeFromString(std::string_view text) {
    if (text.size() != 11)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "error converting timecode from string, unexpected string size "
                         << text.size() << " for string \"" << text << "\"");
    Recording::Timecode tc;
    tc.hours = static_cast<std::uint8_t>(parseTimecodeField(text.substr(0, 2)));
    expectSeparator(text[2]);
    tc.minutes = static_cast<std::uint8_t>(parseTimecodeField(text.substr(3, 2)));
    expectSeparator(text[5]);
    tc.seconds = static_cast<std::uint8_t>(parseTimecodeField(text.substr(6, 2)));
    expectSeparator(text[8]);
    tc.frames = static_cast<std::uint8_t>(parseTimecodeField(text.substr(9, 2)));
    return tc;
}

// A value outside the table gives 0 instead of an error, as this must not throw; callers that
// divide by the result have to allow for that.
std::uint8_t channelsPerPixel(PixelFormat format) noexcept {
    const auto index = static_cast<std::size_t>(format);
    return index < kPixelFormatFacts.size() ? kPixelFormatFacts[index].channels : 0;
}

std::uint8_t bytesPerChannel(PixelFormat format) noexcept {
    const auto index = static_cast<std::size_t>(format);
    return index < kPixelFormatFacts.size() ? kPixelFormatFacts[index].bytesPerChannel : 0;
}

bool isFloat(PixelFormat format) noexcept {
    const auto index = static_cast<std::size_t>(format);
    return index < kPixelFormatFacts.size() && kPixelFormatFacts[index].isFloat;
}

ImageEssenceType imageEssenceType(Clip::VideoCodec codec) noexcept {
    const auto index = static_cast<std::size_t>(codec);
    return index < kCodecEssence.size() ? kCodecEssence[index] : ImageEssenceType::Unknown;
}

// True for the positions of the ProRes codecs and for 7 and 8; false for 6, 9 and anything beyond
// the table.
bool isVbeEssence(Clip::VideoCodec codec) noexcept {
    const auto index = static_cast<std::size_t>(codec);
    return index <= 5 || index == 7 || index == 8;
}

// Overwrites the header fields named here and leaves the rest of the metadata alone. The creation
// date is the time of this call, so call it when the document is about to be written.
void fillJsonHeader(StaticMetadata& metadata, std::string_view clipFileName, std::string_view softwareName,
                    std::string_view softwareVersion) {
    auto& header = metadata.zorvJsonHeader;
    header.fileCreationDate = getCurrentTimeStamp(true, true);
    header.jsonSchemaUri = std::string(JsonSchemaLookup::kSchemaHost) + "/schema/json/metadata_output/v2-1-0";
    header.mxfFileName = std::string(clipFileName);
    header.osVersion = getOsName();
    header.software = std::string(softwareName) + " (using QOR Library version " + version() + ")";
    header.softwareVersion = std::string(softwareVersion);
}

} // namespace QorLib
