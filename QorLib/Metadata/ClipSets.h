// Clip sets of the camera metadata model: technical clip information and the slate.
#pragma once

#include "Metadata/OptionalJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Clip {

enum class ZorvrawPictureEssenceCoding : std::uint8_t {
    Uncompressed = 0,
    Coding12bit = 1,
    Coding12bitReverse = 2,
    Coding13bit = 3,
    Coding12bitHde = 4,
    Coding12bitReverseHde = 5,
    Coding13bitHde = 6,
};

enum class VideoCodec : std::uint8_t {
    ProRes422 = 0,
    ProRes422HQ = 1,
    ProRes422LT = 2,
    ProRes422Proxy = 3,
    ProRes4444 = 4,
    ProRes4444XQ = 5,
    ZorvcoreCbeStandard = 6,
    ZorvcoreVbeStandard = 7,
    ZorvrawHde = 8,
    ZorvrawUncompressed = 9,
};

struct ClipInfo {
    std::optional<ZorvrawPictureEssenceCoding> zorvRawPictureEssenceCoding;
    std::string clipCreationTime;
    std::int64_t clipDuration = 0;
    std::int64_t clipStartFrameNumber = 0;
    std::string clipUMID;
    VideoCodec videoCodec = VideoCodec::ProRes422;
    std::optional<std::string> videoCodecVersion;
    bool operator==(const ClipInfo&) const = default;
};

struct UserInfo {
    std::string key;
    std::string value;
    bool operator==(const UserInfo&) const = default;
};

struct SlateInfo {
    std::string cameraIndex;
    std::optional<std::string> cinematographer;
    std::optional<bool> circleTake;
    std::string clipName;
    std::int64_t clipNumber = 0;
    std::optional<std::string> director;
    std::optional<std::string> episode;
    std::optional<std::string> location;
    std::optional<std::string> production;
    std::optional<std::string> productionCompany;
    std::optional<std::string> reelName;
    std::optional<std::int64_t> reelNumber;
    std::optional<std::string> scene;
    std::optional<std::string> season;
    std::optional<std::int64_t> shootingDay;
    std::optional<std::string> take;
    std::optional<std::vector<UserInfo>> userInfo;
    bool operator==(const SlateInfo&) const = default;
};

void to_json(nlohmann::json& j, const ZorvrawPictureEssenceCoding& value);
void from_json(const nlohmann::json& j, ZorvrawPictureEssenceCoding& value);
void to_json(nlohmann::json& j, const VideoCodec& value);
void from_json(const nlohmann::json& j, VideoCodec& value);

void to_json(nlohmann::json& j, const ClipInfo& value);
void from_json(const nlohmann::json& j, ClipInfo& value);
void to_json(nlohmann::json& j, const UserInfo& value);
void from_json(const nlohmann::json& j, UserInfo& value);
void to_json(nlohmann::json& j, const SlateInfo& value);
void from_json(const nlohmann::json& j, SlateInfo& value);

} // namespace QorLib::Clip
