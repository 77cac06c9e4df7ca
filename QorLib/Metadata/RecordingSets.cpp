// JSON form of the recording sets.
#include "Metadata/RecordingSets.h"

#include "Result.h"
#include "Json/JsonFieldIo.h"

#include <array>

namespace QorLib::Recording {

using namespace JsonFieldIo;

namespace {

std::string checksumToText(std::uint32_t value) {
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return encodeBase64(bytes);
}

// A text that decodes to fewer than four bytes holds no checksum; it is refused rather than read
// past the decoded bytes.
std::optional<std::uint32_t> readChecksum(const json& j, const char* key) {
    const auto text = get_stack_optional<std::string>(j, key);
    if (!text)
        return std::nullopt;
    const auto bytes = decodeBase64(*text);
    if (bytes.size() < 4)
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Checksum value \"" << *text << "\" of \"" << key
                                                                    << "\" decodes to " << bytes.size()
                                                                    << " bytes instead of 4.");
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

void to_json(json& j, const ImageSizeRectangle& value) {
    j = json::object();
    j["height"] = value.height;
    j["width"] = value.width;
}

void from_json(const json& j, ImageSizeRectangle& value) {
    readRequired(j, "height", value.height);
    readRequired(j, "width", value.width);
}

void to_json(json& j, const SampledImageRectangle& value) {
    j = json::object();
    j["height"] = value.height;
    j["left"] = value.left;
    j["top"] = value.top;
    j["width"] = value.width;
}

void from_json(const json& j, SampledImageRectangle& value) {
    readRequired(j, "height", value.height);
    readRequired(j, "left", value.left);
    readRequired(j, "top", value.top);
    readRequired(j, "width", value.width);
}

void to_json(json& j, const DisplayImageRectangle& value) {
    j = json::object();
    j["aspectRatio"] = value.aspectRatio;
    j["height"] = value.height;
    j["left"] = value.left;
    j["top"] = value.top;
    j["width"] = value.width;
}

void from_json(const json& j, DisplayImageRectangle& value) {
    readRequired(j, "aspectRatio", value.aspectRatio);
    readRequired(j, "height", value.height);
    readRequired(j, "left", value.left);
    readRequired(j, "top", value.top);
    readRequired(j, "width", value.width);
}

void to_json(json& j, const ImageSize& value) {
    j = json::object();
    writeOptional(j, "baseImageStoredSize", value.baseImageStoredSize);
    writeOptional(j, "baseImageSampledSize", value.baseImageSampledSize);
    j["displayRect"] = value.displayRect;
    writeOptional(j, "frameLayout", value.frameLayout);
    j["sampledRect"] = value.sampledRect;
    j["storedSize"] = value.storedSize;
}

void from_json(const json& j, ImageSize& value) {
    readOptional(j, "baseImageStoredSize", value.baseImageStoredSize);
    readOptional(j, "baseImageSampledSize", value.baseImageSampledSize);
    readRequired(j, "displayRect", value.displayRect);
    readOptional(j, "frameLayout", value.frameLayout);
    readRequired(j, "sampledRect", value.sampledRect);
    readRequired(j, "storedSize", value.storedSize);
}

void to_json(json& j, const ProjectRate& value) {
    j = json::object();
    j["dropframe"] = value.dropframe;
    j["timebase"] = value.timebase;
}

void from_json(const json& j, ProjectRate& value) {
    readRequired(j, "dropframe", value.dropframe);
    readRequired(j, "timebase", value.timebase);
}

void to_json(json& j, const ChecksumStatic& value) {
    j = json::object();
    writeOptional(j, "checksumType", value.checksumType);
}

void from_json(const json& j, ChecksumStatic& value) {
    readOptional(j, "checksumType", value.checksumType);
}

void to_json(json& j, const ChecksumDynamic& value) {
    j = json::object();
    if (value.checksumValue)
        j["checksumValue"] = checksumToText(*value.checksumValue);
    if (value.secondaryChecksumValue)
        j["secondaryChecksumValue"] = checksumToText(*value.secondaryChecksumValue);
}

void from_json(const json& j, ChecksumDynamic& value) {
    value.checksumValue = readChecksum(j, "checksumValue");
    value.secondaryChecksumValue = readChecksum(j, "secondaryChecksumValue");
}

void to_json(json& j, const PtpTimestamp& value) {
    j = json::object();
    j["nanoSeconds"] = value.nanoSeconds;
    j["seconds"] = value.seconds;
}

void from_json(const json& j, PtpTimestamp& value) {
    readRequired(j, "nanoSeconds", value.nanoSeconds);
    readRequired(j, "seconds", value.seconds);
}

void to_json(json& j, const Audio& value) {
    j = json::object();
    j["audioBitDepth"] = value.audioBitDepth;
    j["audioChannels"] = value.audioChannels;
    j["audioCodec"] = value.audioCodec;
    if (value.audioFileName)
        j["audioFileName"] = json(*value.audioFileName);
    j["audioSampleRate"] = value.audioSampleRate;
}

void from_json(const json& j, Audio& value) {
    readRequired(j, "audioBitDepth", value.audioBitDepth);
    readRequired(j, "audioChannels", value.audioChannels);
    readRequired(j, "audioCodec", value.audioCodec);
    readOptional(j, "audioFileName", value.audioFileName);
    readRequired(j, "audioSampleRate", value.audioSampleRate);
}

void to_json(json& j, const Medium& value) {
    j = json::object();
    writeOptional(j, "mediumCapacity", value.mediumCapacity);
    writeOptional(j, "mediumFirmwareVersion", value.mediumFirmwareVersion);
    writeOptional(j, "mediumManufacturer", value.mediumManufacturer);
    writeOptional(j, "mediumModelName", value.mediumModelName);
    writeOptional(j, "mediumSerialNumber", value.mediumSerialNumber);
    j["mediumType"] = value.mediumType;
}

void from_json(const json& j, Medium& value) {
    readOptional(j, "mediumCapacity", value.mediumCapacity);
    readOptional(j, "mediumFirmwareVersion", value.mediumFirmwareVersion);
    readOptional(j, "mediumManufacturer", value.mediumManufacturer);
    readOptional(j, "mediumModelName", value.mediumModelName);
    readOptional(j, "mediumSerialNumber", value.mediumSerialNumber);
    readRequired(j, "mediumType", value.mediumType);
}

} // namespace QorLib::Recording
