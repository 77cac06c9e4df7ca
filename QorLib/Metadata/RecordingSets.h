// Recording sets of the camera metadata model: image geometry, rate, checksums, time stamps,
// audio, recording medium and the shared timecode value.
#pragma once

#include "Metadata/OptionalJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Recording {

// No drop-frame flag: the frame rate it is used with decides.
struct Timecode {
    std::uint8_t frames = 0;
    std::uint8_t seconds = 0;
    std::uint8_t minutes = 0;
    std::uint8_t hours = 0;
    bool operator==(const Timecode&) const = default;
};

enum class FrameLayout : std::uint8_t {
    FullFrame = 0,
    SeparateFields = 1,
    SingleField = 2,
    MixedField = 3,
    SegmentedFrame = 4,
};

enum class ImageChecksumType : std::uint8_t {
    Crc32c = 0,
    None = 1,
};

struct ImageSizeRectangle {
    std::int64_t height = 0;
    std::int64_t width = 0;
    bool operator==(const ImageSizeRectangle&) const = default;
};

struct SampledImageRectangle {
    std::int64_t height = 0;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    bool operator==(const SampledImageRectangle&) const = default;
};

struct DisplayImageRectangle {
    std::string aspectRatio;
    std::int64_t height = 0;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    bool operator==(const DisplayImageRectangle&) const = default;
};

struct ImageSize {
    std::optional<ImageSizeRectangle> baseImageStoredSize;
    std::optional<SampledImageRectangle> baseImageSampledSize;
    DisplayImageRectangle displayRect;
    std::optional<FrameLayout> frameLayout;
    SampledImageRectangle sampledRect;
    ImageSizeRectangle storedSize;
    bool operator==(const ImageSize&) const = default;
};

struct ProjectRate {
    bool dropframe = false;
    std::string timebase;
    bool operator==(const ProjectRate&) const = default;
};

struct ChecksumStatic {
    std::optional<ImageChecksumType> checksumType;
    bool operator==(const ChecksumStatic&) const = default;
};

struct ChecksumDynamic {
    std::optional<std::uint32_t> checksumValue;
    std::optional<std::uint32_t> secondaryChecksumValue;
    bool operator==(const ChecksumDynamic&) const = default;
};

struct PtpTimestamp {
    std::int64_t nanoSeconds = 0;
    std::int64_t seconds = 0;
    bool operator==(const PtpTimestamp&) const = default;
};

struct Audio {
    std::int64_t audioBitDepth = 0;
    std::int64_t audioChannels = 0;
    std::string audioCodec;
    std::optional<std::vector<std::string>> audioFileName;
    std::int64_t audioSampleRate = 0;
    bool operator==(const Audio&) const = default;
};

struct Medium {
    std::optional<std::int64_t> mediumCapacity;
    std::optional<std::string> mediumFirmwareVersion;
    std::optional<std::string> mediumManufacturer;
    std::optional<std::string> mediumModelName;
    std::optional<std::string> mediumSerialNumber;
    std::string mediumType;
    bool operator==(const Medium&) const = default;
};

void to_json(nlohmann::json& j, const FrameLayout& value);
void from_json(const nlohmann::json& j, FrameLayout& value);
void to_json(nlohmann::json& j, const ImageChecksumType& value);
void from_json(const nlohmann::json& j, ImageChecksumType& value);

void to_json(nlohmann::json& j, const ImageSizeRectangle& value);
void from_json(const nlohmann::json& j, ImageSizeRectangle& value);
void to_json(nlohmann::json& j, const SampledImageRectangle& value);
void from_json(const nlohmann::json& j, SampledImageRectangle& value);
void to_json(nlohmann::json& j, const DisplayImageRectangle& value);
void from_json(const nlohmann::json& j, DisplayImageRectangle& value);
void to_json(nlohmann::json& j, const ImageSize& value);
void from_json(const nlohmann::json& j, ImageSize& value);
void to_json(nlohmann::json& j, const ProjectRate& value);
void from_json(const nlohmann::json& j, ProjectRate& value);
void to_json(nlohmann::json& j, const ChecksumStatic& value);
void from_json(const nlohmann::json& j, ChecksumStatic& value);
// Values travel as base64 of their four bytes, least significant first.
void to_json(nlohmann::json& j, const ChecksumDynamic& value);
void from_json(const nlohmann::json& j, ChecksumDynamic& value);
void to_json(nlohmann::json& j, const PtpTimestamp& value);
void from_json(const nlohmann::json& j, PtpTimestamp& value);
void to_json(nlohmann::json& j, const Audio& value);
void from_json(const nlohmann::json& j, Audio& value);
void to_json(nlohmann::json& j, const Medium& value);
void from_json(const nlohmann::json& j, Medium& value);

} // namespace QorLib::Recording
