// JSON form of the clip sets.
#include "Metadata/ClipSets.h"

#include "Json/JsonFieldIo.h"

namespace QorLib::Clip {

using namespace JsonFieldIo;

void to_json(json& j, const ClipInfo& value) {
    j = json::object();
    writeOptional(j, "zorvRawPictureEssenceCoding", value.zorvRawPictureEssenceCoding);
    j["clipCreationTime"] = value.clipCreationTime;
    j["clipDuration"] = value.clipDuration;
    j["clipStartFrameNumber"] = value.clipStartFrameNumber;
    j["clipUMID"] = value.clipUMID;
    j["videoCodec"] = value.videoCodec;
    writeOptional(j, "videoCodecVersion", value.videoCodecVersion);
}

void from_json(const json& j, ClipInfo& value) {
    readOptional(j, "zorvRawPictureEssenceCoding", value.zorvRawPictureEssenceCoding);
    readRequired(j, "clipCreationTime", value.clipCreationTime);
    readRequired(j, "clipDuration", value.clipDuration);
    readRequired(j, "clipStartFrameNumber", value.clipStartFrameNumber);
    readRequired(j, "clipUMID", value.clipUMID);
    readRequired(j, "videoCodec", value.videoCodec);
    readOptional(j, "videoCodecVersion", value.videoCodecVersion);
}

void to_json(json& j, const UserInfo& value) {
    j = json::object();
    j["key"] = value.key;
    j["value"] = value.value;
}

void from_json(const json& j, UserInfo& value) {
    readRequired(j, "key", value.key);
    readRequired(j, "value", value.value);
}

void to_json(json& j, const SlateInfo& value) {
    j = json::object();
    j["cameraIndex"] = value.cameraIndex;
    writeOptional(j, "cinematographer", value.cinematographer);
    writeOptional(j, "circleTake", value.circleTake);
    j["clipName"] = value.clipName;
    j["clipNumber"] = value.clipNumber;
    writeOptional(j, "director", value.director);
    writeOptional(j, "episode", value.episode);
    writeOptional(j, "location", value.location);
    writeOptional(j, "production", value.production);
    writeOptional(j, "productionCompany", value.productionCompany);
    writeOptional(j, "reelName", value.reelName);
    writeOptional(j, "reelNumber", value.reelNumber);
    writeOptional(j, "scene", value.scene);
    writeOptional(j, "season", value.season);
    writeOptional(j, "shootingDay", value.shootingDay);
    writeOptional(j, "take", value.take);
    writeOptional(j, "userInfo", value.userInfo);
}

void from_json(const json& j, SlateInfo& value) {
    readRequired(j, "cameraIndex", value.cameraIndex);
    readOptional(j, "cinematographer", value.cinematographer);
    readOptional(j, "circleTake", value.circleTake);
    readRequired(j, "clipName", value.clipName);
    readRequired(j, "clipNumber", value.clipNumber);
    readOptional(j, "director", value.director);
    readOptional(j, "episode", value.episode);
    readOptional(j, "location", value.location);
    readOptional(j, "production", value.production);
    readOptional(j, "productionCompany", value.productionCompany);
    readOptional(j, "reelName", value.reelName);
    readOptional(j, "reelNumber", value.reelNumber);
    readOptional(j, "scene", value.scene);
    readOptional(j, "season", value.season);
    readOptional(j, "shootingDay", value.shootingDay);
    readOptional(j, "take", value.take);
    readOptional(j, "userInfo", value.userInfo);
}

} // namespace QorLib::Clip
