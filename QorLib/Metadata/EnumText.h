// Text forms of the metadata model's enumerations and of the render and EXR settings, and the
// hexadecimal texts of labels and UMIDs. The texts of the JSON-form enumerations are exactly their
// JSON texts; the others come from a private text table per type.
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
#include "Utils/DataType.h"
#include "Utils/ExrCompression.h"
#include "Utils/PixelFormat.h"
#include "Utils/Platform.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorLib {

// Through the JSON form (INVALID_VALUE "ToString() fails for invalid value: <cause>" both ways):
// PixelFormat, Clip::VideoCodec, Recording::FrameLayout, Recording::ImageChecksumType,
// Processing::ImageProcessingModel, Processing::The3DLutDrtType, Optic::LensScaleRawEncoderSource,
// Monitoring::FrameLineRectangleUsageType, Mxf::CodingEquations.
// Through a text table (INVALID_VALUE "Invalid enum value <n> for <Type>" /
// "Invalid enum value string <text> for <Type>"): Platform, DataType, ExrCompression,
// Mxf::PictureEssenceDescriptorType.
template <typename E> std::string toString(E value);
template <typename E> E fromString(std::string_view text);

// One (text, value) pair per enumerator, in table order; built once, never changed.
template <typename E> using EnumTextTable = std::vector<std::pair<std::string_view, E>>;

const EnumTextTable<Platform>& platformMap();
const EnumTextTable<DataType>& dataTypeMap();
const EnumTextTable<ExrCompression>& exrCompressionMap();
const EnumTextTable<Mxf::PictureEssenceDescriptorType>& pictureEssenceDescriptorTypeMap();

template <typename E>
std::string toStringEnumMap(E value, const EnumTextTable<E>& table, std::string_view typeName) {
    for (const auto& [text, entry] : table) {
        if (entry == value)
            return std::string(text);
    }
    QORLIB_THROW(ErrorCode::INVALID_VALUE,
                 "Invalid enum value " << static_cast<unsigned>(value) << " for " << typeName);
}

// Exact comparison: case matters and nothing is trimmed.
template <typename E>
E fromStringEnumMap(std::string_view text, const EnumTextTable<E>& table, std::string_view typeName) {
    for (const auto& [entryText, entry] : table) {
        if (entryText == text)
            return entry;
    }
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid enum value string " << text << " for " << typeName);
}

namespace detail {

// The enumeration's JSON writer gives the text; a failure of the writer becomes INVALID_VALUE. A
// writer that leaves the value untouched (the pixel format's, for a value without text) has no
// text to give, which is a failure too rather than the text "null".
template <typename E> std::string toJsonString(E value) {
    try {
        nlohmann::json j;
        to_json(j, value);
        if (j.is_null())
            QORLIB_THROW(ErrorCode::INVALID_VALUE,
                         "ToString() fails for invalid value: " << static_cast<unsigned>(value));
        if (j.is_string())
            return j.template get<std::string>();
        return j.dump();
    } catch (const ErrorValue&) {
        throw;
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "ToString() fails for invalid value: " << e.what());
    }
}

// The enumeration's JSON reader maps the text; a failure of the reader becomes INVALID_VALUE.
template <typename E> E toJsonEnum(std::string_view text) {
    try {
        const nlohmann::json j = std::string(text);
        E value{};
        from_json(j, value);
        return value;
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "ToString() fails for invalid value: " << e.what());
    }
}

} // namespace detail

template <> std::string toString<Platform>(Platform value);
template <> Platform fromString<Platform>(std::string_view text);
template <> std::string toString<DataType>(DataType value);
template <> DataType fromString<DataType>(std::string_view text);
template <> std::string toString<ExrCompression>(ExrCompression value);
template <> ExrCompression fromString<ExrCompression>(std::string_view text);
template <> std::string toString<Mxf::PictureEssenceDescriptorType>(Mxf::PictureEssenceDescriptorType value);
template <>
Mxf::PictureEssenceDescriptorType fromString<Mxf::PictureEssenceDescriptorType>(std::string_view text);

// Plain values: no caller should need these; each logs an error-level note before converting.
// Parsing follows the standard string-to-number conversions and fails with their exceptions.
template <> unsigned int fromString<unsigned int>(std::string_view text);
template <> float fromString<float>(std::string_view text);
template <> std::string fromString<std::string>(std::string_view text);

// Two lower-case hex digits per byte, a "." before every fourth byte except the first.
std::string formatByteArrayAsString(span<const std::uint8_t> bytes);
// Exactly 32 bytes, else INVALID_VALUE "Error converting UMID to string: unexpected size of UMID
// vector (<n> instead of 32).".
std::string toUmidString(span<const std::uint8_t> bytes);

} // namespace QorLib
