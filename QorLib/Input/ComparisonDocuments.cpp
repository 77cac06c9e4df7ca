// The JSON documents clips are compared by.
#include "Input/ComparisonDocuments.h"

#include "Metadata/MetadataUtils.h"
#include "Metadata/OptionalJson.h"
#include "Json/SchemaLookup.h"

namespace QorLib {

using nlohmann::json;

// Builds the JSON objects that clips are compared by, one overload per metadata structure. The
// static document nests the descriptive one, which in turn nests the failed strings. Optional sets
// are written when present and otherwise leave no key at all, so a set held by one clip alone
// appears as a missing key, not as a null.
void to_json(json& j, const std::vector<std::pair<std::string, std::string>>& failedJsonStrings) {
    j = json::object();
    for (const auto& [name, text] : failedJsonStrings) {
        // For the pairs (a, 1) and (a, 2) the result is {"a": "1"}; a plain assignment would keep
        // the last text instead.
        if (!j.contains(name))
            j[name] = text;
    }
}

void to_json(json& j, const DescriptiveMetadata& value) {
    using L = JsonSchemaLookup;
    j = json::object();
    if (value.cameraDevice)
        j[L::cameraDeviceJsonName()] = *value.cameraDevice;
    if (value.slateInfo)
        j[L::slateInfoJsonName()] = *value.slateInfo;
    if (value.frameline)
        j[L::frameLineJsonName()] = *value.frameline;
    if (value.lensConverter)
        j[L::lensConverterJsonName()] = *value.lensConverter;
    if (value.lensDevice)
        j[L::lensDeviceJsonName()] = *value.lensDevice;
    if (value.recordingMedium)
        j[L::recordingMediumJsonName()] = *value.recordingMedium;
    json failed;
    // Called by its qualified name because the argument is made of std types: assigning the vector
    // to a json would take the library's own conversion and give an array of pairs, such as
    // [["a","1"]], not an object.
    QorLib::to_json(failed, value.failedJsonStrings);
    // Written even without failures, as an empty object, so the key exists in both documents.
    j["failedJsonStrings"] = std::move(failed);
}

void to_json(json& j, const StaticMetadata& value) {
    using L = JsonSchemaLookup;
    j = json::object();
    if (value.processing)
        j[L::processingJsonName()] = *value.processing;
    if (value.color)
        j[L::colorJsonName()] = *value.color;
    if (value.texture)
        j[L::textureJsonName()] = *value.texture;
    if (value.whiteBalance)
        j[L::whiteBalanceJsonName()] = *value.whiteBalance;
    if (value.audio)
        j[L::audioJsonName()] = *value.audio;
    // The sets assigned without a test are not optional, so their keys are in every static
    // document.
    j[L::checksumStaticJsonName()] = value.checksumStatic;
    j[L::imageSizeJsonName()] = value.imageSize;
    j[L::projectRateJsonName()] = value.projectRate;
    if (value.sensorState)
        j[L::sensorStateStaticJsonName()] = *value.sensorState;
    if (value.sensorDevice)
        j[L::sensorDeviceJsonName()] = *value.sensorDevice;
    j[L::clipInfoJsonName()] = value.clipInfo;
    j[L::applicationJsonName()] = value.application;
    json descriptive;
    QorLib::to_json(descriptive, value.descriptiveMetadataSets);
    j["descriptiveMetadataSets"] = std::move(descriptive);
    if (value.mxfMetadata)
        j[L::mxfGenericStaticJsonName()] = *value.mxfMetadata;
}

void to_json(json& j, const DynamicMetadata& value) {
    using L = JsonSchemaLookup;
    j = json::object();
    if (value.filter)
        j[L::opticalFilterName()] = *value.filter;
    j[L::positionalName()] = value.positional;
    if (value.whiteBalance)
        j[L::whiteBalanceDynName()] = *value.whiteBalance;
    if (value.checksumDynamic)
        j[L::checksumDynName()] = *value.checksumDynamic;
    j[L::lensStateName()] = value.lensState;
    if (value.sensorState)
        j[L::sensorStateDynName()] = *value.sensorState;
    if (value.ptpTimestamp)
        j[L::ptpTimestampName()] = *value.ptpTimestamp;
    j["frameNo"] = value.frameNo;
    j["pitch"] = value.pitch;
    // The timecode enters as text, so values that print alike are equal in the document.
    if (value.timecode)
        j["timecode"] = timecodeToString(*value.timecode);
}

} // namespace QorLib
