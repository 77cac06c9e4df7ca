// Text tables of the metadata model's enumerations, their JSON writers and readers, and the
// text conversions built on them.
#include "Metadata/EnumText.h"

#include "Logger.h"
#include "Result.h"

#include <array>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace QorLib {

namespace {

using nlohmann::json;

// The JSON conversions fail as the JSON library's own do, with the standard runtime error and these exact
// texts, which the record readers pass on; toString and fromString turn it into INVALID_VALUE.
constexpr const char* kWriteFailure = "This should not happen";
constexpr const char* kReadFailure = "Input JSON does not conform to schema!";

template <typename E, std::size_t N>
void writeEnum(json& j, E value, const std::array<std::string_view, N>& texts) {
    const auto index = static_cast<std::size_t>(value);
    if (index >= N)
        throw std::runtime_error(kWriteFailure);
    j = std::string(texts[index]);
}

// Exact, case-sensitive comparison; a value that is not a string never matches.
template <typename E, std::size_t N>
bool matchEnum(const json& j, E& value, const std::array<std::string_view, N>& texts) {
    if (!j.is_string())
        return false;
    const auto& text = j.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (text == texts[i]) {
            value = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

template <typename E, std::size_t N>
void readEnum(const json& j, E& value, const std::array<std::string_view, N>& texts) {
    if (!matchEnum(j, value, texts))
        throw std::runtime_error(kReadFailure);
}

constexpr std::array<std::string_view, 5> kColorFilterArrayLayout = {"none", "grbg", "gbrg", "bggr", "rggb"};

constexpr std::array<std::string_view, 7> kPictureEssenceCoding = {
    "ZORVRAW uncompressed",
    "ZORVRAW Picture Coding 12bit",
    "ZORVRAW Picture Coding 12bit reverse",
    "ZORVRAW Picture Coding 13bit",
    "ZORVRAW Picture Coding 12bit HDE",
    "ZORVRAW Picture Coding 12bit reverse HDE",
    "ZORVRAW Picture Coding 13bit HDE",
};
// The clip-info schema spells the HDE codings differently; documents of other writers that
// follow the schema must still read (values 4, 5, 6).
constexpr std::array<std::string_view, 7> kPictureEssenceCodingSchemaSpelling = {
    "",
    "",
    "",
    "",
    "ZORVRAW HDE Picture Coding 12bit",
    "ZORVRAW HDE Picture Coding 12bit reverse",
    "ZORVRAW HDE Picture Coding 13bit",
};

constexpr std::array<std::string_view, 10> kVideoCodec = {
    "Apple ProRes 422",
    "Apple ProRes 422 HQ",
    "Apple ProRes 422 LT",
    "Apple ProRes 422 Proxy",
    "Apple ProRes 4444",
    "Apple ProRes 4444 XQ",
    "ZORVCORE CBE Standard Profile",
    "ZORVCORE VBE Standard Profile",
    "ZORVRAW HDE",
    "ZORVRAW uncompressed",
};

constexpr std::array<std::string_view, 5> kFrameLayout = {"full frame", "separate fields", "single field",
                                                          "mixed field", "segmented frame"};
constexpr std::array<std::string_view, 2> kImageChecksumType = {"CRC32C", "none"};

constexpr std::array<std::string_view, 3> kImageProcessingModel = {
    "ImageProcessingGen1", "ImageProcessingGen2", "ImageProcessingGen3"};
constexpr std::array<std::string_view, 7> kPrimaries = {"",   "AP0",      "GMX3",   "GMX4",
                                                        "P3", "Rec.2020", "Rec.709"};
constexpr std::array<std::string_view, 8> kTransferCurve = {"",       "BT.1886", "DCI",   "HLG",
                                                            "linear", "Kurv3",   "Kurv4", "PQ"};
constexpr std::array<std::string_view, 4> kWhitePoint = {"", "D60", "D65", "DCI"};
constexpr std::array<std::string_view, 10> kColorimetricDataSetIdentifier = {
    "S2Z",         "S2Z-FSND", "S3RevB", "S3RevB-FSND", "S3RevC",
    "S3RevC-FSND", "S3Z",      "S4RevA", "S4RevA-FSND", "cameraSpecific"};
constexpr std::array<std::string_view, 2> kNoiseReductionMode = {"off", "DNZ-1"};
constexpr std::array<std::string_view, 3> kUnitCalibrationDataType = {"combined", "indexed", "noNd"};
constexpr std::array<std::string_view, 2> kDrtType = {"ZORV", "Custom"};
// The design schema admits the lower-case spelling; accept it when reading, keep writing "Custom".
constexpr std::array<std::string_view, 2> kDrtTypeSchemaSpelling = {"", "custom"};

constexpr std::array<std::string_view, 2> kLensScaleRawEncoderSource = {"ENG", "LNK"};
constexpr std::array<std::string_view, 5> kAncillaryDeviceType = {
    "lens-front-element", "lens-rear-element", "nd-internal", "nd-slot-in-single", "slot-in-single"};
constexpr std::array<std::string_view, 8> kUnit = {"bit",  "hertz",  "kelvin", "meter",
                                                   "none", "radian", "second", "volt"};
constexpr std::array<std::string_view, 3> kFrameLineRectangleUsage = {"inactive", "master", "aux"};

constexpr std::array<std::string_view, 12> kPixelFormat = {
    "None",
    "monochrome/ushort",
    "monochrome/float",
    "bayer/grbg/ushort",
    "bayer/gbrg/ushort",
    "bayer/bggr/ushort",
    "bayer/rggb/ushort",
    "rgba/ushort/interleaved",
    "rgba/float/interleaved",
    "rgb/ushort/interleaved",
    "rgb/float/interleaved",
    "aycbcr/ushort/interleaved",
};

// Display names of the two coding-equation labels in the MXF key table.
constexpr std::array<std::string_view, 2> kCodingEquations = {
    "ITU-R BT.709 Coding Equations", "ITU-R BT.2020 Non-Constant Luminance Coding Equations"};

} // namespace

void to_json(json& j, const PixelFormat& value) {
    const auto index = static_cast<std::size_t>(value);
    if (index < kPixelFormat.size())
        j = std::string(kPixelFormat[index]);
}

void from_json(const json& j, PixelFormat& value) {
    if (!matchEnum(j, value, kPixelFormat))
        throw std::runtime_error("Input JSON PixelFormat does not conform to schema!");
}

namespace Sensor {
void to_json(json& j, const ColorFilterArrayLayout& value) {
    writeEnum(j, value, kColorFilterArrayLayout);
}
void from_json(const json& j, ColorFilterArrayLayout& value) {
    readEnum(j, value, kColorFilterArrayLayout);
}
} // namespace Sensor

namespace Clip {
void to_json(json& j, const ZorvrawPictureEssenceCoding& value) {
    writeEnum(j, value, kPictureEssenceCoding);
}
void from_json(const json& j, ZorvrawPictureEssenceCoding& value) {
    if (matchEnum(j, value, kPictureEssenceCoding))
        return;
    if (j.is_string() && !j.get_ref<const std::string&>().empty() &&
        matchEnum(j, value, kPictureEssenceCodingSchemaSpelling))
        return;
    throw std::runtime_error(kReadFailure);
}
void to_json(json& j, const VideoCodec& value) {
    writeEnum(j, value, kVideoCodec);
}
void from_json(const json& j, VideoCodec& value) {
    readEnum(j, value, kVideoCodec);
}
} // namespace Clip

namespace Recording {
void to_json(json& j, const FrameLayout& value) {
    writeEnum(j, value, kFrameLayout);
}
void from_json(const json& j, FrameLayout& value) {
    readEnum(j, value, kFrameLayout);
}
void to_json(json& j, const ImageChecksumType& value) {
    writeEnum(j, value, kImageChecksumType);
}
void from_json(const json& j, ImageChecksumType& value) {
    readEnum(j, value, kImageChecksumType);
}
} // namespace Recording

namespace Processing {
void to_json(json& j, const ImageProcessingModel& value) {
    writeEnum(j, value, kImageProcessingModel);
}
void from_json(const json& j, ImageProcessingModel& value) {
    readEnum(j, value, kImageProcessingModel);
}
void to_json(json& j, const Primaries& value) {
    writeEnum(j, value, kPrimaries);
}
void from_json(const json& j, Primaries& value) {
    readEnum(j, value, kPrimaries);
}
void to_json(json& j, const TransferCurve& value) {
    writeEnum(j, value, kTransferCurve);
}
void from_json(const json& j, TransferCurve& value) {
    readEnum(j, value, kTransferCurve);
}
void to_json(json& j, const WhitePoint& value) {
    writeEnum(j, value, kWhitePoint);
}
void from_json(const json& j, WhitePoint& value) {
    readEnum(j, value, kWhitePoint);
}
void to_json(json& j, const ColorimetricDataSetIdentifier& value) {
    writeEnum(j, value, kColorimetricDataSetIdentifier);
}
void from_json(const json& j, ColorimetricDataSetIdentifier& value) {
    readEnum(j, value, kColorimetricDataSetIdentifier);
}
void to_json(json& j, const NoiseReductionMode& value) {
    writeEnum(j, value, kNoiseReductionMode);
}
void from_json(const json& j, NoiseReductionMode& value) {
    readEnum(j, value, kNoiseReductionMode);
}
void to_json(json& j, const UnitCalibrationDataType& value) {
    const auto index = static_cast<std::size_t>(value);
    if (index >= kUnitCalibrationDataType.size())
        throw std::runtime_error(
            fmt::format("Unexpected value in enumeration \"[object Object]\": {}", index));
    j = std::string(kUnitCalibrationDataType[index]);
}
void from_json(const json& j, UnitCalibrationDataType& value) {
    readEnum(j, value, kUnitCalibrationDataType);
}
void to_json(json& j, const The3DLutDrtType& value) {
    writeEnum(j, value, kDrtType);
}
void from_json(const json& j, The3DLutDrtType& value) {
    if (matchEnum(j, value, kDrtType))
        return;
    if (j.is_string() && !j.get_ref<const std::string&>().empty() &&
        matchEnum(j, value, kDrtTypeSchemaSpelling))
        return;
    throw std::runtime_error(kReadFailure);
}
} // namespace Processing

namespace Optic {
void to_json(json& j, const LensScaleRawEncoderSource& value) {
    writeEnum(j, value, kLensScaleRawEncoderSource);
}
void from_json(const json& j, LensScaleRawEncoderSource& value) {
    readEnum(j, value, kLensScaleRawEncoderSource);
}
void to_json(json& j, const AncillaryDeviceType& value) {
    writeEnum(j, value, kAncillaryDeviceType);
}
void from_json(const json& j, AncillaryDeviceType& value) {
    readEnum(j, value, kAncillaryDeviceType);
}
void to_json(json& j, const Unit& value) {
    writeEnum(j, value, kUnit);
}
void from_json(const json& j, Unit& value) {
    readEnum(j, value, kUnit);
}
} // namespace Optic

namespace Monitoring {
void to_json(json& j, const FrameLineRectangleUsageType& value) {
    writeEnum(j, value, kFrameLineRectangleUsage);
}
void from_json(const json& j, FrameLineRectangleUsageType& value) {
    readEnum(j, value, kFrameLineRectangleUsage);
}
} // namespace Monitoring

namespace Mxf {
void to_json(json& j, const CodingEquations& value) {
    const auto index = static_cast<std::size_t>(value);
    if (index >= kCodingEquations.size())
        throw std::runtime_error(fmt::format("Invalid enum value for Mxf::CodingEquations: {}", index));
    j = std::string(kCodingEquations[index]);
}
void from_json(const json& j, CodingEquations& value) {
    if (!matchEnum(j, value, kCodingEquations))
        throw std::runtime_error("Invalid string value for Mxf::CodingEquations: " + j.dump());
}
} // namespace Mxf

template <typename E> std::string toString(E value) {
    return detail::toJsonString(value);
}

template <typename E> E fromString(std::string_view text) {
    return detail::toJsonEnum<E>(text);
}

#define QORLIB_JSON_TEXT_ENUM(E)                                                                             \
    template std::string toString<E>(E);                                                                     \
    template E fromString<E>(std::string_view);

QORLIB_JSON_TEXT_ENUM(PixelFormat)
QORLIB_JSON_TEXT_ENUM(Clip::VideoCodec)
QORLIB_JSON_TEXT_ENUM(Recording::FrameLayout)
QORLIB_JSON_TEXT_ENUM(Recording::ImageChecksumType)
QORLIB_JSON_TEXT_ENUM(Processing::ImageProcessingModel)
QORLIB_JSON_TEXT_ENUM(Processing::The3DLutDrtType)
QORLIB_JSON_TEXT_ENUM(Optic::LensScaleRawEncoderSource)
QORLIB_JSON_TEXT_ENUM(Monitoring::FrameLineRectangleUsageType)
QORLIB_JSON_TEXT_ENUM(Mxf::CodingEquations)

#undef QORLIB_JSON_TEXT_ENUM

const EnumTextTable<Platform>& platformMap() {
    static const EnumTextTable<Platform> table = {
        {"cpu", Platform::Cpu},
        {"cuda", Platform::Cuda},
        {"opencl", Platform::OpenCl},
        {"metal", Platform::Metal},
    };
    return table;
}

const EnumTextTable<DataType>& dataTypeMap() {
    static const EnumTextTable<DataType> table = {
        {"u16", DataType::U16},
        {"f16", DataType::F16},
        {"f32", DataType::F32},
    };
    return table;
}

const EnumTextTable<ExrCompression>& exrCompressionMap() {
    static const EnumTextTable<ExrCompression> table = {
        {"exr_uncompressed", ExrCompression::Uncompressed},
        {"exr_rle", ExrCompression::Rle},
        {"exr_zips", ExrCompression::Zips},
        {"exr_zip", ExrCompression::Zip},
        {"exr_piz", ExrCompression::Piz},
        {"exr_pxr24_lossy", ExrCompression::Pxr24Lossy},
        {"exr_b44_lossy", ExrCompression::B44Lossy},
        {"exr_b44a_lossy", ExrCompression::B44aLossy},
        {"exr_dwaa_lossy", ExrCompression::DwaaLossy},
        {"exr_dwab_lossy", ExrCompression::DwabLossy},
    };
    return table;
}

const EnumTextTable<Mxf::PictureEssenceDescriptorType>& pictureEssenceDescriptorTypeMap() {
    static const EnumTextTable<Mxf::PictureEssenceDescriptorType> table = {
        {"zorvraw", Mxf::PictureEssenceDescriptorType::Zorvraw},
        {"coded", Mxf::PictureEssenceDescriptorType::Coded},
        {"zorvcore", Mxf::PictureEssenceDescriptorType::Zorvcore},
    };
    return table;
}

#define QORLIB_TABLE_TEXT_ENUM(E, table, typeName)                                                           \
    template <> std::string toString<E>(E value) {                                                           \
        return toStringEnumMap(value, table(), typeName);                                                    \
    }                                                                                                        \
    template <> E fromString<E>(std::string_view text) {                                                     \
        return fromStringEnumMap(text, table(), typeName);                                                   \
    }

QORLIB_TABLE_TEXT_ENUM(Platform, platformMap, "Platform")
QORLIB_TABLE_TEXT_ENUM(DataType, dataTypeMap, "DataType")
QORLIB_TABLE_TEXT_ENUM(ExrCompression, exrCompressionMap, "ExrCompression")
QORLIB_TABLE_TEXT_ENUM(Mxf::PictureEssenceDescriptorType, pictureEssenceDescriptorTypeMap,
                       "PictureEssenceDescriptorType")

#undef QORLIB_TABLE_TEXT_ENUM

template <> unsigned int fromString<unsigned int>(std::string_view text) {
    QORLIB_LOG(LogLevel::Error, "uint fromString(std::string_view) should not be called, only needed for "
                                "linker. Converted string: "
                                    << text);
    return static_cast<unsigned int>(std::stoi(std::string(text)));
}

template <> float fromString<float>(std::string_view text) {
    QORLIB_LOG(LogLevel::Error, "float fromString(std::string_view) should not be called, only needed for "
                                "linker. Converted string: "
                                    << text);
    return std::stof(std::string(text));
}

template <> std::string fromString<std::string>(std::string_view text) {
    QORLIB_LOG(LogLevel::Error, "std::string fromString(std::string_view) should not be called, only "
                                "needed for linker. Converted string: "
                                    << text);
    return std::string(text);
}

std::string formatByteArrayAsString(span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2 + bytes.size() / 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0 && i % 4 == 0)
            text += '.';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

std::string toUmidString(span<const std::uint8_t> bytes) {
    if (bytes.size() != 32)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Error converting UMID to string: unexpected size of UMID vector ("
                         << bytes.size() << " instead of " << 32 << ").");
    return formatByteArrayAsString(bytes);
}

} // namespace QorLib
