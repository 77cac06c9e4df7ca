// Writing and reading the simple JSON form.
#include "Metadata/SimpleJsonMetadataConverter.h"

#include "Metadata/JsonMetadataConverter.h"
#include "Metadata/MetadataUtils.h"
#include "Result.h"
#include "Json/JsonValidator.h"
#include "Json/SchemaLookup.h"

#include <exception>
#include <utility>

namespace QorLib {

using nlohmann::json;
using S = JsonSchemaLookup;

using FailedSets = std::vector<std::pair<std::string, std::string>>;

namespace {

constexpr const char* kInvalidSets = "invalidSets";
constexpr const char* kFrameBased = "frameBased";

// The first stored text of a set with that display name, or an empty text.
std::string firstFailedText(const FailedSets& failed, const char* name) {
    for (const auto& [setName, text] : failed)
        if (setName == name)
            return text;
    return {};
}

void serializeJsonHeader(json& root, const StaticMetadata& metadata) {
    root[S::zorvJsonHeaderJsonName()] = JsonUtils::toJsonValue(metadata.zorvJsonHeader);
}

// A set the clip does not carry has no member (and so no columns in the CSV text).
template <typename T> void serializePresent(json& object, const char* jsonName, const std::optional<T>& set) {
    if (set)
        object[jsonName] = JsonUtils::toJsonValue(*set);
}

void serializeClipBasedMetadataSets(json& root, const StaticMetadata& metadata) {
    serializePresent(root, S::sensorDeviceJsonName(), metadata.sensorDevice);
    serializePresent(root, S::sensorStateStaticJsonName(), metadata.sensorState);
    root[S::clipInfoJsonName()] = JsonUtils::toJsonValue(metadata.clipInfo);
    root[S::imageSizeJsonName()] = JsonUtils::toJsonValue(metadata.imageSize);
    root[S::projectRateJsonName()] = JsonUtils::toJsonValue(metadata.projectRate);
    serializePresent(root, S::textureJsonName(), metadata.texture);
    serializePresent(root, S::colorJsonName(), metadata.color);
    serializePresent(root, S::whiteBalanceJsonName(), metadata.whiteBalance);
    serializePresent(root, S::processingJsonName(), metadata.processing);
    serializePresent(root, S::audioJsonName(), metadata.audio);
    root[S::checksumStaticJsonName()] = JsonUtils::toJsonValue(metadata.checksumStatic);
}

void serializeFailedJsonString(json& root, const char* jsonName, const std::string& text) {
    root[kInvalidSets][jsonName] = text;
}

void serializeFailedJsonStringArray(json& root, const char* jsonName, const std::vector<std::string>& texts) {
    if (!texts.empty())
        root[kInvalidSets][jsonName] = texts;
}

std::vector<std::string> failedTexts(const FailedSets& failed, const char* name) {
    std::vector<std::string> texts;
    for (const auto& [setName, text] : failed)
        if (setName == name)
            texts.push_back(text);
    return texts;
}

template <typename T>
void serializeDescriptiveMetadataSet(json& root, const std::optional<T>& set, const char* name,
                                     const char* jsonName, const FailedSets& failed) {
    const std::string text = firstFailedText(failed, name);
    if (set)
        root[jsonName] = JsonUtils::toJsonValue(*set);
    else if (!text.empty())
        serializeFailedJsonString(root, jsonName, text);
}

void serializeDescriptiveMetadataSets(json& root, const StaticMetadata& metadata) {
    const auto& d = metadata.descriptiveMetadataSets;
    const auto& failed = d.failedJsonStrings;
    serializeDescriptiveMetadataSet(root, d.cameraDevice, S::cameraDeviceName(), S::cameraDeviceJsonName(),
                                    failed);
    serializeDescriptiveMetadataSet(root, d.lensDevice, S::lensDeviceName(), S::lensDeviceJsonName(), failed);
    serializeDescriptiveMetadataSet(root, d.lensConverter, S::lensConverterName(), S::lensConverterJsonName(),
                                    failed);
    serializeDescriptiveMetadataSet(root, d.frameline, S::frameLineName(), S::frameLineJsonName(), failed);
    serializeDescriptiveMetadataSet(root, d.slateInfo, S::slateInfoName(), S::slateInfoJsonName(), failed);
    serializeDescriptiveMetadataSet(root, d.recordingMedium, S::recordingMediumName(),
                                    S::recordingMediumJsonName(), failed);

    json devices = json::array();
    for (const auto& device : d.ancillaryDevice)
        devices.push_back(JsonUtils::toJsonValue(device));
    if (!devices.empty())
        root[S::ancillaryDeviceJsonName()] = std::move(devices);
    // Failed ancillary-device texts travel too, so a write and read keeps them.
    serializeFailedJsonStringArray(root, S::ancillaryDeviceJsonName(),
                                   failedTexts(failed, S::ancillaryDeviceName()));

    json videoParameters = json::array();
    json designData = json::array();
    for (const auto& design : orEmpty(metadata.color).lut3DDesign) {
        if (design.lut3DDesignZORVVideoParamsV2)
            videoParameters.push_back(JsonUtils::toJsonValue(*design.lut3DDesignZORVVideoParamsV2));
        if (design.lut3DDesignCustom)
            designData.push_back(JsonUtils::toJsonValue(*design.lut3DDesignCustom));
    }
    if (!videoParameters.empty())
        root[S::zorvVideoParamGen2JsonName()] = std::move(videoParameters);
    if (!designData.empty())
        root[S::custom3DLutDesignDataJsonName()] = std::move(designData);

    serializeFailedJsonStringArray(root, S::zorvVideoParamGen2JsonName(),
                                   failedTexts(failed, S::zorvVideoParamGen2Name()));
    serializeFailedJsonStringArray(root, S::custom3DLutDesignDataJsonName(),
                                   failedTexts(failed, S::custom3DLutDesignDataName()));
}

void serializeMxfGenericMetadataSets(json& root, const StaticMetadata& metadata) {
    if (metadata.mxfMetadata)
        root[S::mxfGenericStaticJsonName()] = JsonUtils::toJsonValue(*metadata.mxfMetadata);
}

json staticTree(const StaticMetadata& metadata) {
    json root = json::object();
    serializeJsonHeader(root, metadata);
    serializeClipBasedMetadataSets(root, metadata);
    serializeDescriptiveMetadataSets(root, metadata);
    serializeMxfGenericMetadataSets(root, metadata);
    return root;
}

json serializeFrameBasedMetadataSets(span<const DynamicMetadata> frames) {
    if (frames.empty())
        return nullptr;
    json array = json::array();
    for (const auto& frame : frames) {
        json object = json::object();
        object[S::lensStateJsonName()] = JsonUtils::toJsonValue(frame.lensState);
        serializePresent(object, S::sensorStateDynJsonName(), frame.sensorState);
        serializePresent(object, S::whiteBalanceDynJsonName(), frame.whiteBalance);
        serializePresent(object, S::opticalFilterJsonName(), frame.filter);
        object[S::positionalJsonName()] = JsonUtils::toJsonValue(frame.positional);
        object[S::checksumDynJsonName()] =
            JsonUtils::toJsonValue(frame.checksumDynamic); // null without checksum
        object["pitch"] = static_cast<std::uint64_t>(frame.pitch);
        object["frameNo"] = static_cast<std::uint64_t>(frame.frameNo);
        if (frame.ptpTimestamp)
            object[S::ptpTimestampJsonName()] = JsonUtils::toJsonValue(*frame.ptpTimestamp);
        if (frame.timecode)
            object["timecode"] = timecodeToString(*frame.timecode);
        array.push_back(std::move(object));
    }
    return array;
}

std::string render(const json& tree) {
    return tree.dump(4, ' ', false, json::error_handler_t::strict) + "\n";
}

template <typename Build> std::string renderWrapped(Build&& build) {
    try {
        return render(build());
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Failed to create json string: " << e.what());
    }
}

const json& requireMember(const json& root, const char* key) {
    if (!root.is_object() || !root.contains(key))
        QORLIB_THROW(ErrorCode::JSON_ERROR, "JSON does not contain a required element of " << key);
    return root.at(key);
}

template <typename T> void readRequiredMember(const json& root, const char* key, T& out) {
    requireMember(root, key).get_to(out);
}

// Into the record (made when there is none yet) where the member is there; left as it was where not.
template <typename T> void readPresentMember(const json& object, const char* key, std::optional<T>& out) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return;
    if (!out)
        out.emplace();
    found->get_to(*out);
}

void deserializeClipBasedMetadata(const json& root, StaticMetadata& metadata) {
    readRequiredMember(root, S::zorvJsonHeaderJsonName(), metadata.zorvJsonHeader);
    readPresentMember(root, S::sensorDeviceJsonName(), metadata.sensorDevice);
    readPresentMember(root, S::sensorStateStaticJsonName(), metadata.sensorState);
    readRequiredMember(root, S::clipInfoJsonName(), metadata.clipInfo);
    readRequiredMember(root, S::imageSizeJsonName(), metadata.imageSize);
    readRequiredMember(root, S::projectRateJsonName(), metadata.projectRate);
    readPresentMember(root, S::textureJsonName(), metadata.texture);
    readPresentMember(root, S::colorJsonName(), metadata.color);
    readPresentMember(root, S::whiteBalanceJsonName(), metadata.whiteBalance);
    readPresentMember(root, S::processingJsonName(), metadata.processing);
    if (root.contains(S::audioJsonName()))
        metadata.audio = root.at(S::audioJsonName()).get<Recording::Audio>();
    readRequiredMember(root, S::checksumStaticJsonName(), metadata.checksumStatic);
    if (root.contains(S::mxfGenericStaticJsonName()))
        metadata.mxfMetadata = root.at(S::mxfGenericStaticJsonName()).get<Mxf::GenericMetadata>();
}

void deserializeInvalidDescriptiveMetadataSet(const json& root, const char* jsonName, const char* name,
                                              FailedSets& failed) {
    if (!root.is_object())
        return;
    const auto invalid = root.find(kInvalidSets);
    if (invalid == root.end() || !invalid->is_object())
        return;
    const auto texts = invalid->find(jsonName);
    if (texts == invalid->end())
        return;
    if (texts->is_string())
        failed.emplace_back(name, texts->get<std::string>());
    else if (texts->is_array())
        for (const auto& text : *texts)
            failed.emplace_back(name, text.get<std::string>());
}

template <typename T>
void deserializeDescriptiveMetadataSet(const json& root, const char* jsonName, std::optional<T>& set) {
    if (!root.contains(jsonName))
        return;
    set.emplace();
    try {
        from_json(root.at(jsonName), *set);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Json parsing error: " << e.what());
    }
}

void deserializeDescriptiveMetadataSets(const json& root, StaticMetadata& metadata) {
    auto& d = metadata.descriptiveMetadataSets;
    auto& failed = d.failedJsonStrings;

    if (root.contains(S::zorvVideoParamGen2JsonName()))
        for (auto& parameters :
             root.at(S::zorvVideoParamGen2JsonName()).get<std::vector<Processing::ZorvVideoParametersGen2>>())
            lutDesignsToFill(metadata).emplace_back().lut3DDesignZORVVideoParamsV2 = std::move(parameters);
    deserializeInvalidDescriptiveMetadataSet(root, S::zorvVideoParamGen2JsonName(),
                                             S::zorvVideoParamGen2Name(), failed);
    if (root.contains(S::custom3DLutDesignDataJsonName()))
        for (auto& data : root.at(S::custom3DLutDesignDataJsonName())
                              .get<std::vector<Processing::Custom3DLutDesignData>>())
            lutDesignsToFill(metadata).emplace_back().lut3DDesignCustom = std::move(data);
    deserializeInvalidDescriptiveMetadataSet(root, S::custom3DLutDesignDataJsonName(),
                                             S::custom3DLutDesignDataName(), failed);

    const auto single = [&](const char* jsonName, const char* name, auto& set) {
        deserializeDescriptiveMetadataSet(root, jsonName, set);
        deserializeInvalidDescriptiveMetadataSet(root, jsonName, name, failed);
    };
    single(S::cameraDeviceJsonName(), S::cameraDeviceName(), d.cameraDevice);
    single(S::lensDeviceJsonName(), S::lensDeviceName(), d.lensDevice);
    single(S::lensConverterJsonName(), S::lensConverterName(), d.lensConverter);
    single(S::recordingMediumJsonName(), S::recordingMediumName(), d.recordingMedium);
    single(S::slateInfoJsonName(), S::slateInfoName(), d.slateInfo);
    single(S::frameLineJsonName(), S::frameLineName(), d.frameline);

    if (root.contains(S::ancillaryDeviceJsonName()))
        d.ancillaryDevice = root.at(S::ancillaryDeviceJsonName()).get<std::vector<Optic::AncillaryDevice>>();
    deserializeInvalidDescriptiveMetadataSet(root, S::ancillaryDeviceJsonName(), S::ancillaryDeviceName(),
                                             failed);
}

void deserializeDynamicData(const json& object, DynamicMetadata& frame) {
    object.at(S::lensStateJsonName()).get_to(frame.lensState);
    readPresentMember(object, S::sensorStateDynJsonName(), frame.sensorState);
    readPresentMember(object, S::whiteBalanceDynJsonName(), frame.whiteBalance);
    readPresentMember(object, S::opticalFilterJsonName(), frame.filter);
    object.at(S::positionalJsonName()).get_to(frame.positional);
    Recording::ChecksumDynamic checksum; // null: present, both values absent
    from_json(object.at(S::checksumDynJsonName()), checksum);
    frame.checksumDynamic = checksum;
    frame.pitch = static_cast<std::int64_t>(object.at("pitch").get<std::uint64_t>());
    frame.frameNo = static_cast<std::int64_t>(object.at("frameNo").get<std::uint64_t>());
    if (object.contains("timecode"))
        frame.timecode = timecodeFromString(object.at("timecode").get<std::string>());
    if (object.contains(S::ptpTimestampJsonName()))
        frame.ptpTimestamp = object.at(S::ptpTimestampJsonName()).get<Recording::PtpTimestamp>();
}

json parseStrict(const std::string& text) {
    return json::parse(text, nullptr, true, false);
}

} // namespace

json SimpleJsonMetadataConverter::toNlohmannJson(const StaticMetadata& metadata,
                                                 std::optional<std::uint32_t> maxStringValueSize) {
    try {
        json tree = staticTree(metadata);
        if (maxStringValueSize)
            JsonUtils::shortenStringValues(tree, *maxStringValueSize);
        return tree;
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Failed to create json: " << e.what());
    }
}

json SimpleJsonMetadataConverter::toNlohmannJson(span<const DynamicMetadata> frames) {
    try {
        return serializeFrameBasedMetadataSets(frames);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Failed to create json: " << e.what());
    }
}

std::string SimpleJsonMetadataConverter::toJson(const StaticMetadata& metadata,
                                                span<const DynamicMetadata> frames,
                                                std::optional<std::uint32_t> maxStringValueSize) {
    return renderWrapped([&] {
        json tree = staticTree(metadata);
        tree[kFrameBased] = serializeFrameBasedMetadataSets(frames);
        if (maxStringValueSize)
            JsonUtils::shortenStringValues(tree, *maxStringValueSize);
        return tree;
    });
}

std::string SimpleJsonMetadataConverter::toJson(const StaticMetadata& metadata,
                                                std::optional<std::uint32_t> maxStringValueSize) {
    return renderWrapped([&] {
        json tree = staticTree(metadata);
        if (maxStringValueSize)
            JsonUtils::shortenStringValues(tree, *maxStringValueSize);
        return tree;
    });
}

std::string SimpleJsonMetadataConverter::toJson(span<const DynamicMetadata> frames,
                                                const IoFormat::ZorvJsonHeader& header) {
    return renderWrapped([&] {
        json tree = json::object();
        tree[kFrameBased] = serializeFrameBasedMetadataSets(frames);
        tree[S::zorvJsonHeaderJsonName()] = JsonUtils::toJsonValue(header);
        return tree;
    });
}

void SimpleJsonMetadataConverter::toStaticMetadata(const std::string& text, StaticMetadata& metadata) {
    try {
        const json root = parseStrict(text);
        deserializeClipBasedMetadata(root, metadata);
        deserializeDescriptiveMetadataSets(root, metadata);
    } catch (const std::exception& e) {
        failWithFindings(JsonValidation::SimpleJsonValidator::validate(text),
                         "Error parsing StaticMetadata from Json file:\n", e);
    }
}

std::vector<DynamicMetadata> SimpleJsonMetadataConverter::toDynamicMetadata(const std::string& text) {
    std::vector<DynamicMetadata> frames;
    try {
        const json root = parseStrict(text);
        const json& array = root.at(kFrameBased);
        frames.reserve(array.size());
        for (const auto& element : array)
            deserializeDynamicData(element, frames.emplace_back());
    } catch (const std::exception& e) {
        failWithFindings(JsonValidation::SimpleJsonValidator::validate(text),
                         "Error parsing DynamicMetadata from Json file:\n", e);
    }
    return frames;
}

void SimpleJsonMetadataConverter::toDynamicMetadata(const std::string& text, std::uint64_t frameNo,
                                                    DynamicMetadata& out) {
    try {
        const json root = parseStrict(text);
        for (const auto& element : root.at(kFrameBased)) {
            if (element.at("frameNo").get<std::uint64_t>() == frameNo) {
                deserializeDynamicData(element, out);
                return;
            }
        }
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Error parsing DynamicMetadata from Json file: " << e.what());
    }
}

} // namespace QorLib
