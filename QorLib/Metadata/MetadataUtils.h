// Conversions of the small metadata values: rationals from text, squeeze factors, timecode
// from and to frame counts and text, pixel-format and codec facts; the metadata document header.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/ClipSets.h"
#include "Metadata/RecordingSets.h"
#include "Utils/ImageEssenceType.h"
#include "Utils/PixelFormat.h"
#include "Utils/Rational.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace QorLib {

// "n" or "n/d"; failures raise INVALID_ARGUMENT "Error in conversion from string to rational: ...".
Rational stringToRational(const std::string& text);

// Nearest standard squeeze within 0.01, else the value in thousandths; outside 0.5 to 2.0 raises
// INVALID_VALUE "Squeeze value out of range (0.5 - 2.0).".
Rational bestSqueezeFromFloat(float value);

// Drop-frame timecode exists only at 30000/1001 (two labels dropped a minute) and 60000/1001
// (four); every other rate counts non-drop, x/1001 rates at their nominal rate (24 for 24000/1001).
bool isDropFrameRate(const Rational& rate) noexcept;

Recording::Timecode framecountToTimecodeWODropframe(std::uint64_t frameCount, const Rational& rate);
// Falls back to non-drop counting for rates without drop-frame timecode.
Recording::Timecode framecountToTimecodeWithDropframe(std::uint64_t frameCount, const Rational& rate);
// Drop-frame exactly at the drop-frame rates.
Recording::Timecode framecountToTimecode(std::uint64_t frameCount, const Rational& rate);
// The clip's own drop-frame flag decides; it takes effect only at a drop-frame rate.
Recording::Timecode framecountToTimecode(std::uint64_t frameCount, const Rational& rate, bool dropframe);

std::uint64_t timecodeToFramecount(Recording::Timecode timecode, const Rational& rate);
std::uint64_t timecodeToFramecount(Recording::Timecode timecode, const Rational& rate, bool dropframe);

// "hh:mm:ss:ff", each field at least two digits.
std::string timecodeToString(const Recording::Timecode& timecode);
Recording::Timecode timecodeFromString(std::string_view text);

std::uint8_t channelsPerPixel(PixelFormat format) noexcept;
std::uint8_t bytesPerChannel(PixelFormat format) noexcept;
bool isFloat(PixelFormat format) noexcept;

ImageEssenceType imageEssenceType(Clip::VideoCodec codec) noexcept;
bool isVbeEssence(Clip::VideoCodec codec) noexcept;

// Fills the header record of the metadata: creation time (local ISO with offset), schema
// address, clip file name, operating system and the writing software with the library version.
void fillJsonHeader(StaticMetadata& metadata, std::string_view clipFileName, std::string_view softwareName,
                    std::string_view softwareVersion);

} // namespace QorLib
