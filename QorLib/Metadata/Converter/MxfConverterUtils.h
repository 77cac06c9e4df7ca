// Single values between the camera metadata model and zorvmxf: labels, codes, label and UMID texts,
// UTF-16 texts, rationals, version numbers and MXF timestamps. Every failure throws ErrorValue.
#pragma once

#include "Metadata/ClipSets.h"
#include "Metadata/MonitoringSets.h"
#include "Metadata/MxfGenericMetadata.h"
#include "Metadata/OpticSets.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/RecordingSets.h"
#include "Metadata/SensorSets.h"
#include "Result.h"
#include "Span.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zorvmxf/zorvmxf.h>

namespace QorLib {

// A label as the library's records hold it (uint8_t[16]) or as std::array.
using UlView = std::span<const std::uint8_t, 16>;

// Label maps: pairs in a fixed order; the first pair that matches wins in both directions. The key
// records belong to the library (or to this unit) and live as long as the process.
template <typename E> using UlMap = std::vector<std::pair<const zorvmxf_match_key_t*, E>>;

// The two labels of a picture colour space, copies of the library's key records.
struct MxfColorSpace {
    zorvmxf_match_key_t colorPrimaries; // for the camera gamuts also names the white point
    zorvmxf_match_key_t transferCharacteristic;
};

const UlMap<Processing::Primaries>& colorPrimariesMap();
const UlMap<Processing::WhitePoint>& whitePointMap();
const UlMap<Processing::TransferCurve>& transferCurveMap();
const UlMap<Mxf::CodingEquations>& codingEquationsMap();
const UlMap<Processing::ColorimetricDataSetIdentifier>& colorimetricDataSetMap();
const UlMap<Sensor::ColorFilterArrayLayout>& colorFilterArrayLayoutMap();
const UlMap<Clip::VideoCodec>& videoCodecMap();
const UlMap<Clip::ZorvrawPictureEssenceCoding>& zorvrawPictureEssenceCodingMap();
const std::vector<std::pair<std::uint8_t, Recording::FrameLayout>>& frameLayoutMap();
const std::vector<std::pair<Optic::LensScaleRawEncoderSource, std::string_view>>&
lensScaleRawEncoderSourceMap();

std::string toUlString(const std::vector<std::uint8_t>& ul);
std::string toUlString(UlView ul);
// The label's item name in the library's key table ("SMPTE 170M Color Primaries"), or its dotted text for a
// label the table does not hold.
std::string ulDisplayText(UlView ul);
// An all-zero label: other writers put it in a label item they do not set.
bool isUnsetUl(UlView ul);

// Exact comparison over all 16 bytes (the key records' match masks play no part): a label that
// differs only in its version byte is not the table's label. None when no pair holds the label.
template <typename E> std::optional<E> findMetadataEnum(const UlMap<E>& map, UlView ul) {
    for (const auto& [key, value] : map) {
        if (std::equal(ul.begin(), ul.end(), key->ul))
            return value;
    }
    return std::nullopt;
}
// As findMetadataEnum, failing where it finds none:
// INVALID_VALUE "Error converting a universal label: invalid Universal Label <ul> for <name>".
template <typename E> E ulToMetadataEnum(const UlMap<E>& map, UlView ul, std::string_view name) {
    if (const std::optional<E> value = findMetadataEnum(map, ul))
        return *value;
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error converting a universal label: invalid Universal Label "
                                               << toUlString(ul) << " for " << name);
}
std::string_view ulToMetadataEnum(const UlMap<std::string_view>& map, UlView ul, std::string_view name);
// INVALID_VALUE "Error converting a universal label: invalid enum value for <name>".
template <typename E>
const zorvmxf_match_key_t* metadataEnumToUl(const UlMap<E>& map, E value, std::string_view name) {
    for (const auto& [key, entry] : map) {
        if (entry == value)
            return key;
    }
    QORLIB_THROW(ErrorCode::INVALID_VALUE,
                 "Error converting a universal label: invalid enum value for " << name);
}

Processing::Primaries toColorPrimaries(UlView ul);
Processing::WhitePoint toWhitePoint(UlView ul);
Processing::TransferCurve toTransferCurve(UlView ul);
Mxf::CodingEquations toCodingEquations(UlView ul);
const zorvmxf_match_key_t* toCodingEquationsUl(Mxf::CodingEquations value);
Processing::ColorimetricDataSetIdentifier toColorimetricDataset(UlView ul);
const zorvmxf_match_key_t* toColorimetricDatasetUl(Processing::ColorimetricDataSetIdentifier value);
Sensor::ColorFilterArrayLayout toColorFilterArrayLayout(UlView ul);
const zorvmxf_match_key_t* toColorFilterArrayLayoutUl(Sensor::ColorFilterArrayLayout value);
Clip::VideoCodec toVideoCodecEnum(UlView ul);
Clip::ZorvrawPictureEssenceCoding toZorvrawPictureEssenceCodingEnum(UlView ul);
// For the raw codecs the coding alone decides the label (NOT_FOUND "For ZORVRAW
// ZORVRAWPictureEssenceCoding must be set" without one); other codecs ignore the coding.
const zorvmxf_match_key_t* toPictureEssenceCodingUl(Clip::VideoCodec codec,
                                                    std::optional<Clip::ZorvrawPictureEssenceCoding> coding);

bool isRec709(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
bool isVideoDciD60(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
bool isVideoDciD65(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
bool isVideoDciD65Pq(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
bool isVideoP3(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
bool isVideoItu2020(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
bool isVideoItu2100Hlg(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
bool isVideoItu2100Pq(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
bool isKurv3(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
bool isKurv4(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
// The labels of the triples above; none for any other triple.
std::optional<MxfColorSpace> findMxfColorSpace(Processing::Primaries p, Processing::WhitePoint w,
                                               Processing::TransferCurve t);
// INVALID_VALUE "Unhandled colorspace combination" for any other triple.
MxfColorSpace toMxfColorSpace(Processing::Primaries p, Processing::WhitePoint w, Processing::TransferCurve t);
// No member set: the colour of a clip whose writer recorded none. It is written as all-zero labels (no
// label chosen for it) and read back from them.
bool isUnsetColorSpace(const Processing::ColorSpace& space);

// 0-9, A-F, a-f give 0 to 15; anything else -1.
int hex2int(char c);
// Dotted hexadecimal text of `count` bytes (16 for labels, 32 for UMIDs): groups of eight digits
// with one separator character of any kind between them.
std::vector<std::uint8_t> formatMxfKeyFromString(std::string_view text, std::size_t count);
std::vector<std::uint8_t> toUl(std::string_view text);
void toUl(std::string_view text, std::span<std::uint8_t, 16> out);
std::vector<std::uint8_t> toUmid(std::string_view text);
void toUmid(std::string_view text, std::span<std::uint8_t, 32> out);
// Sets the basic UMID length byte (byte 12) to 0x13 and nothing else.
void repairUmid(std::span<std::uint8_t, 32> umid);

// Two lower-case digits per byte, separated by one space.
std::string dataToString(ByteSpan data);
std::string fixedChannelStatusDataToString(std::span<const std::uint8_t, 24> data);
// The text must be 3 * size - 1 characters; out may be partly written when a digit is bad.
void toData(std::string_view text, std::span<std::uint8_t> out);
void toFixedChannelStatusData(std::string_view text, std::span<std::uint8_t, 24> out);

// Cuts the text at its first NUL.
void reduceToStrLen(std::string& text);
// ASCII only; the library's code is in the message on failure.
std::string utf16ToString(const zorvmxf_utf16_string_t& text);
zorvmxf_utf16_string_t stringToUtf16(const std::string& text);

// A zero denominator gives "0/0"; otherwise the reduced fraction "n/d".
std::string rationalToString(zorvmxf_rational value);
// "0/0" gives 0/0; other texts go through stringToRational.
zorvmxf_rational stringToZorvmxfRational(const std::string& text);

// Major, minor, patch, build, release joined by ".".
void toVersionString(std::string& out, std::span<const std::uint16_t, 5> version);
// Fields missing at the end leave their numbers; a sixth field is MXF_ERROR.
void toVersion(const std::string& text, std::span<std::uint16_t, 5> version);

std::tm zorvmxfTimestampToStdTm(ByteSpan timestamp);
std::vector<std::uint8_t> stdTmToZorvmxfTimestamp(const std::tm& time);
// "YYYY-MM-DDThh:mm:ss.000Z"; no time-zone conversion.
std::string stdTmToString(const std::tm& time);
// An all-zero time stamp (no time) is the empty text, and the empty text the all-zero time stamp.
std::string zorvmxfTimeStampToString(ByteSpan timestamp);
std::vector<std::uint8_t> stringToZorvmxfTimeStamp(const std::string& text);
void stringToZorvmxfTimeStamp(std::span<std::uint8_t, 8> out, const std::string& text);

// The float to six decimals, halves away from zero, so 0.1f reads as 0.1.
double roundFloatToDouble(float value);

Recording::FrameLayout toFrameLayoutEnum(std::uint8_t value);
std::uint8_t toFrameLayoutValue(Recording::FrameLayout layout);
Monitoring::FrameLineRectangleUsageType toFramelineRectUsageEnum(std::uint32_t value);
std::uint32_t toFramelineRectUsageValue(Monitoring::FrameLineRectangleUsageType usage);
Processing::NoiseReductionMode toNoiseReductionModeEnum(std::uint8_t value);
std::uint8_t toNoiseReductionModeValue(Processing::NoiseReductionMode mode);
// The LUT design set's code: 0 no DRT type, 1 the maker's, 2 custom.
std::optional<Processing::The3DLutDrtType> toDrtTypeEnum(std::uint32_t value);
std::uint32_t toDrtTypeValue(std::optional<Processing::The3DLutDrtType> type);
// Case-sensitive, exact.
Optic::LensScaleRawEncoderSource toLensScaleRawEncoderSourceEnum(std::string_view text);
std::string_view toLensScaleRawEncoderSourceValue(Optic::LensScaleRawEncoderSource source);

} // namespace QorLib
