// Writing and reading the metadata-extraction JSON document.
#include "Metadata/JsonMetadataConverter.h"

#include "Logger.h"
#include "Metadata/JsonFieldIo.h"
#include "Result.h"
#include "Utils/MetadataUtils.h"
#include "Json/JsonValidator.h"
#include "Json/SchemaLookup.h"

#include <exception>
#include <utility>

namespace QorLib {

using JsonFieldIo::get_stack_optional;
using nlohmann::json;
using S = JsonSchemaLookup;

namespace IoFormat {

void to_json(json& j, const OriginalPayloadOptional& value) {
    j = json::object();
    j["contentType"] = value.contentType;
    if (!value.content.empty())
        j["content"] = value.content;
    else if (value.contentText)
        j["content"] = *value.contentText;
}

void from_json(const json& j, OriginalPayloadOptional& value) {
    try {
        value.content = j.at("content").get<JsonMembers>();
    } catch (const std::exception&) {
        value.contentText = get_stack_optional<std::string>(j, "content");
    }
    value.contentType = j.at("contentType").get<std::string>();
}

void to_json(json& j, const ClipBasedMetadataSet& value) {
    j = json::object();
    j["metadataSetName"] = value.metadataSetName;
    j["metadataSetPayload"] = json(value.metadataSetPayload);
    j["metadataSetSchemaUri"] = value.metadataSetSchemaUri;
}

void from_json(const json& j, ClipBasedMetadataSet& value) {
    value.metadataSetName = j.at("metadataSetName").get<std::string>();
    value.metadataSetSchemaUri = j.at("metadataSetSchemaUri").get<std::string>();
    value.metadataSetPayload = j.at("metadataSetPayload").get<JsonMembers>();
}

void to_json(json& j, const DescriptiveMetadataSet& value) {
    j = json::object();
    j["metadataSetName"] = value.metadataSetName;
    j["metadataSetSchemaUri"] = value.metadataSetSchemaUri;
    if (value.metadataSetPayload)
        j["metadataSetPayload"] = json(*value.metadataSetPayload);
    if (value.originalPayload)
        j["originalPayload"] = *value.originalPayload;
}

void from_json(const json& j, DescriptiveMetadataSet& value) {
    value.metadataSetName = j.at("metadataSetName").get<std::string>();
    value.metadataSetSchemaUri = j.at("metadataSetSchemaUri").get<std::string>();
    value.metadataSetPayload = get_stack_optional<JsonMembers>(j, "metadataSetPayload");
    value.originalPayload = get_stack_optional<OriginalPayloadOptional>(j, "originalPayload");
}

void to_json(json& j, const FrameBasedMetadata& value) {
    j = json::object();
    j["frameBasedMetadataSets"] = json(value.frameBasedMetadataSets);
    j["frameNo"] = value.frameNo;
    if (value.timecode)
        j["timecode"] = *value.timecode;
}

void to_json(json& j, const FrameBasedMetadataSets& value) {
    j = json::object();
    json frames = json::array();
    for (const auto& frame : value.frames)
        frames.push_back(frame);
    j["frames"] = std::move(frames);
    j["schemaUris"] = json(value.schemaUris);
}

void to_json(json& j, const MetadataIoFormat& value) {
    j = json::object();
    j["zorvJsonHeader"] = value.zorvJsonHeader;
    json clipSets = json::array();
    for (const auto& set : value.clipBasedMetadataSets)
        clipSets.push_back(set);
    j["clipBasedMetadataSets"] = std::move(clipSets);
    json descriptiveSets = json::array();
    for (const auto& set : value.descriptiveMetadataSets)
        descriptiveSets.push_back(set);
    j["descriptiveMetadataSets"] = std::move(descriptiveSets);
    j["frameBasedMetadata"] = value.frameBasedMetadata;
}

} // namespace IoFormat

namespace {

template <typename T>
IoFormat::ClipBasedMetadataSet clipSet(const char* name, const char* schemaUri, const T& record) {
    return {name, JsonUtils::toJsonValue(record).template get<IoFormat::JsonMembers>(), schemaUri};
}

// Every stored text of sets with that display name, in the order they were met.
void addOriginalPayloads(const StaticMetadata& metadata, const char* name, const char* schemaUri,
                         std::vector<IoFormat::DescriptiveMetadataSet>& sets) {
    for (const auto& [setName, text] : metadata.descriptiveMetadataSets.failedJsonStrings)
        if (setName == name)
            addDescriptiveMetadataSetWithOriginalPayload(setName, schemaUri, text, sets);
}

// Explains a failed read by the schema findings on the whole document; the validator's own error
// (text that is not JSON, a document without clip-based sets) is reported instead when it raises.
[[noreturn]] void failWithFindings(const std::string& text, const char* message,
                                   const std::exception& cause) {
    const auto findings = JsonValidation::JsonValidator::validate(text);
    std::string details;
    for (const auto& finding : findings)
        details += finding + "\n";
    if (findings.empty())
        details = cause.what();
    QORLIB_THROW(ErrorCode::INVALID_FORMAT, message << details);
}

std::string serialise(const json& document) {
    try {
        return document.dump(4, ' ', false, json::error_handler_t::strict) + "\n";
    } catch (const json::type_error& e) {
        if (e.id != 316) // invalid UTF-8
            throw;
        QORLIB_LOG(LogLevel::Warning, "Could not convert metadata structures to json: "
                                          << e.what()
                                          << ". Replacing the invalid UTF-8 sequence with 'U+FFFD'.");
    }
    return document.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string writeDocument(const IoFormat::MetadataIoFormat& format,
                          std::optional<std::uint32_t> maxStringValueSize) {
    try {
        json document = format;
        if (maxStringValueSize)
            JsonUtils::shortenStringValues(document, *maxStringValueSize);
        return serialise(document);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Failed to create json string: " << e.what());
    }
}

const json& parseFrames(const json& root) {
    return root.at("frameBasedMetadata").at("frames");
}

void readFrame(const json& element, DynamicMetadata& frame) {
    fillDynamicData(element.at("frameBasedMetadataSets"), frame);
    frame.frameNo = element.at("frameNo").get<std::int64_t>();
    if (element.contains("timecode"))
        frame.timecode = timecodeFromString(element.at("timecode").get<std::string>());
}

template <typename T> T payloadOf(const IoFormat::DescriptiveMetadataSet& set) {
    return json(set.metadataSetPayload.value()).get<T>();
}

template <typename T>
void readOptionalSet(const IoFormat::DescriptiveMetadataSet& set, std::optional<T>& out) {
    if (set.metadataSetPayload)
        out = payloadOf<T>(set);
}

std::string originalText(const IoFormat::OriginalPayloadOptional& original) {
    if (!original.content.empty())
        return json(original.content).dump();
    return original.contentText.value_or("");
}

void readClipSet(const IoFormat::ClipBasedMetadataSet& set, StaticMetadata& metadata) {
    const json payload(set.metadataSetPayload);
    const std::string& name = set.metadataSetName;
    if (name == S::sensorDeviceName())
        payload.get_to(metadata.sensorDevice);
    else if (name == S::sensorStateStaticName())
        payload.get_to(metadata.sensorState);
    else if (name == S::clipInfoName())
        payload.get_to(metadata.clipInfo);
    else if (name == S::imageSizeName())
        payload.get_to(metadata.imageSize);
    else if (name == S::projectRateName())
        payload.get_to(metadata.projectRate);
    else if (name == S::checksumStaticName())
        payload.get_to(metadata.checksumStatic);
    else if (name == S::colorName())
        payload.get_to(metadata.color);
    else if (name == S::processingName())
        payload.get_to(metadata.processing);
    else if (name == S::textureName())
        payload.get_to(metadata.texture);
    else if (name == S::whiteBalanceName())
        payload.get_to(metadata.whiteBalance);
    else if (name == S::audioName())
        metadata.audio = payload.get<Recording::Audio>();
    else if (name == S::mxfGenericStaticName())
        metadata.mxfMetadata = payload.get<Mxf::GenericMetadata>();
}

// Design data opens a LUT-design entry; video parameters join the entry just opened by design
// data, else open one of their own (the order in which entries are written).
void readDescriptiveSets(const std::vector<IoFormat::DescriptiveMetadataSet>& sets,
                         StaticMetadata& metadata) {
    auto& descriptive = metadata.descriptiveMetadataSets;
    auto& designs = metadata.color.lut3DDesign;
    bool designDataJustRead = false;
    for (const auto& set : sets) {
        const std::string& name = set.metadataSetName;
        const bool wasDesignData = designDataJustRead;
        designDataJustRead = false;
        if (name == S::cameraDeviceName())
            readOptionalSet(set, descriptive.cameraDevice);
        else if (name == S::ancillaryDeviceName()) {
            if (set.metadataSetPayload)
                descriptive.ancillaryDevice.push_back(payloadOf<Optic::AncillaryDevice>(set));
        } else if (name == S::lensDeviceName())
            readOptionalSet(set, descriptive.lensDevice);
        else if (name == S::lensConverterName())
            readOptionalSet(set, descriptive.lensConverter);
        else if (name == S::recordingMediumName())
            readOptionalSet(set, descriptive.recordingMedium);
        else if (name == S::slateInfoName())
            readOptionalSet(set, descriptive.slateInfo);
        else if (name == S::frameLineName())
            readOptionalSet(set, descriptive.frameline);
        else if (name == S::custom3DLutDesignDataName()) {
            if (set.metadataSetPayload) {
                designs.emplace_back().lut3DDesignCustom = payloadOf<Processing::Custom3DLutDesignData>(set);
                designDataJustRead = true;
            }
        } else if (name == S::zorvVideoParamGen2Name()) {
            if (set.metadataSetPayload) {
                if (!wasDesignData || designs.empty() || designs.back().lut3DDesignZORVVideoParamsV2)
                    designs.emplace_back();
                designs.back().lut3DDesignZORVVideoParamsV2 =
                    payloadOf<Processing::ZorvVideoParametersGen2>(set);
            }
        }
        if (set.originalPayload)
            descriptive.failedJsonStrings.emplace_back(name, originalText(*set.originalPayload));
    }
}

} // namespace

void addDescriptiveMetadataSetWithOriginalPayload(const std::string& name, const std::string& schemaUri,
                                                  const std::string& text,
                                                  std::vector<IoFormat::DescriptiveMetadataSet>& sets) {
    if (text.empty())
        return;
    IoFormat::DescriptiveMetadataSet set;
    set.metadataSetName = name;
    set.metadataSetSchemaUri = schemaUri;
    IoFormat::OriginalPayloadOptional original;
    original.contentType = "application/json";
    try {
        const json parsed = json::parse(text);
        // A JSON value that is no object travels as text, so nothing of it is lost.
        if (parsed.is_object())
            original.content = parsed.get<IoFormat::JsonMembers>();
        else
            original.contentText = text;
    } catch (const json::exception& e) {
        original.contentText = text;
        QORLIB_LOG(LogLevel::Warning, "The json string is not valid json:  " << e.what());
    }
    set.originalPayload = std::move(original);
    sets.push_back(std::move(set));
}

std::vector<IoFormat::ClipBasedMetadataSet> convertClipBasedMetadataSets(const StaticMetadata& metadata) {
    std::vector<IoFormat::ClipBasedMetadataSet> sets;
    sets.push_back(clipSet(S::sensorDeviceName(), S::sensorDeviceSchema(), metadata.sensorDevice));
    sets.push_back(clipSet(S::sensorStateStaticName(), S::sensorStateStaticSchema(), metadata.sensorState));
    sets.push_back(clipSet(S::clipInfoName(), S::clipInfoSchema(), metadata.clipInfo));
    sets.push_back(clipSet(S::imageSizeName(), S::imageSizeSchema(), metadata.imageSize));
    sets.push_back(clipSet(S::projectRateName(), S::projectRateSchema(), metadata.projectRate));
    sets.push_back(clipSet(S::checksumStaticName(), S::checksumStaticSchema(), metadata.checksumStatic));
    sets.push_back(clipSet(S::colorName(), S::colorSchema(), metadata.color));
    sets.push_back(clipSet(S::processingName(), S::processingSchema(), metadata.processing));
    sets.push_back(clipSet(S::textureName(), S::textureSchema(), metadata.texture));
    sets.push_back(clipSet(S::whiteBalanceName(), S::whiteBalanceSchema(), metadata.whiteBalance));
    if (metadata.audio)
        sets.push_back(clipSet(S::audioName(), S::audioSchema(), *metadata.audio));
    if (metadata.mxfMetadata)
        sets.push_back(
            clipSet(S::mxfGenericStaticName(), S::mxfGenericStaticSchema(), *metadata.mxfMetadata));
    return sets;
}

std::vector<IoFormat::DescriptiveMetadataSet> convertDescriptiveMetadataSets(const StaticMetadata& metadata) {
    const auto& d = metadata.descriptiveMetadataSets;
    std::vector<IoFormat::DescriptiveMetadataSet> sets;
    const auto single = [&](const char* name, const char* schemaUri, const auto& record) {
        addDescriptiveMetadataSetWithPayload(name, schemaUri, record, sets);
        addOriginalPayloads(metadata, name, schemaUri, sets);
    };
    single(S::cameraDeviceName(), S::cameraDeviceSchema(), d.cameraDevice);
    for (const auto& device : d.ancillaryDevice)
        addDescriptiveMetadataSetWithPayload(S::ancillaryDeviceName(), S::ancillaryDeviceSchema(),
                                             std::optional<Optic::AncillaryDevice>(device), sets);
    addOriginalPayloads(metadata, S::ancillaryDeviceName(), S::ancillaryDeviceSchema(), sets);
    single(S::lensDeviceName(), S::lensDeviceSchema(), d.lensDevice);
    single(S::lensConverterName(), S::lensConverterSchema(), d.lensConverter);
    single(S::recordingMediumName(), S::recordingMediumSchema(), d.recordingMedium);
    single(S::slateInfoName(), S::slateInfoSchema(), d.slateInfo);
    single(S::frameLineName(), S::frameLineSchema(), d.frameline);
    for (const auto& design : metadata.color.lut3DDesign) {
        addDescriptiveMetadataSetWithPayload(S::custom3DLutDesignDataName(), S::custom3DLutDesignDataSchema(),
                                             design.lut3DDesignCustom, sets);
        addDescriptiveMetadataSetWithPayload(S::zorvVideoParamGen2Name(), S::zorvVideoParamGen2Schema(),
                                             design.lut3DDesignZORVVideoParamsV2, sets);
    }
    addOriginalPayloads(metadata, S::custom3DLutDesignDataName(), S::custom3DLutDesignDataSchema(), sets);
    addOriginalPayloads(metadata, S::zorvVideoParamGen2Name(), S::zorvVideoParamGen2Schema(), sets);
    return sets;
}

IoFormat::FrameBasedMetadataSets convertFrameBasedMetadataSets(span<const DynamicMetadata> frames) {
    IoFormat::FrameBasedMetadataSets result;
    if (frames.empty())
        return result;
    auto& uris = result.schemaUris;
    uris[S::positionalName()] = S::positionalSchema();
    uris[S::lensStateName()] = S::lensStateSchema();
    uris[S::sensorStateDynName()] = S::sensorStateDynSchema();
    uris[S::whiteBalanceDynName()] = S::whiteBalanceDynSchema();
    uris[S::opticalFilterName()] = S::opticalFilterSchema();
    uris[S::checksumDynName()] = S::checksumDynSchema();
    if (frames.front().ptpTimestamp)
        uris[S::ptpTimestampName()] = S::ptpTimestampSchema();
    result.frames.reserve(frames.size());
    for (const auto& frame : frames) {
        IoFormat::FrameBasedMetadata out;
        out.frameNo = frame.frameNo;
        if (frame.timecode)
            out.timecode = timecodeToString(*frame.timecode);
        auto& sets = out.frameBasedMetadataSets;
        sets[S::positionalName()] = JsonUtils::toJsonValue(frame.positional);
        sets[S::lensStateName()] = JsonUtils::toJsonValue(frame.lensState);
        sets[S::sensorStateDynName()] = JsonUtils::toJsonValue(frame.sensorState);
        sets[S::whiteBalanceDynName()] = JsonUtils::toJsonValue(frame.whiteBalance);
        sets[S::opticalFilterName()] = JsonUtils::toJsonValue(frame.filter);
        sets[S::checksumDynName()] = JsonUtils::toJsonValue(frame.checksumDynamic); // null without checksum
        if (frame.ptpTimestamp)
            sets[S::ptpTimestampName()] = JsonUtils::toJsonValue(*frame.ptpTimestamp);
        result.frames.push_back(std::move(out));
    }
    return result;
}

void fillDynamicData(const json& sets, DynamicMetadata& frame) {
    sets.at(S::opticalFilterName()).get_to(frame.filter);
    sets.at(S::lensStateName()).get_to(frame.lensState);
    sets.at(S::positionalName()).get_to(frame.positional);
    sets.at(S::sensorStateDynName()).get_to(frame.sensorState);
    sets.at(S::whiteBalanceDynName()).get_to(frame.whiteBalance);
    if (sets.contains(S::ptpTimestampName()))
        frame.ptpTimestamp = sets.at(S::ptpTimestampName()).get<Recording::PtpTimestamp>();
    if (sets.contains(S::checksumDynName())) {
        Recording::ChecksumDynamic checksum; // null: present, both values absent
        from_json(sets.at(S::checksumDynName()), checksum);
        frame.checksumDynamic = checksum;
    }
}

std::string JsonMetadataConverter::toJson(const StaticMetadata& metadata, span<const DynamicMetadata> frames,
                                          std::optional<std::uint32_t> maxStringValueSize) {
    IoFormat::MetadataIoFormat format;
    try {
        format.zorvJsonHeader = metadata.zorvJsonHeader;
        format.clipBasedMetadataSets = convertClipBasedMetadataSets(metadata);
        format.descriptiveMetadataSets = convertDescriptiveMetadataSets(metadata);
        format.frameBasedMetadata = convertFrameBasedMetadataSets(frames);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Failed to create json string: " << e.what());
    }
    return writeDocument(format, maxStringValueSize);
}

std::string JsonMetadataConverter::toJson(const StaticMetadata& metadata,
                                          std::optional<std::uint32_t> maxStringValueSize) {
    return toJson(metadata, span<const DynamicMetadata>(), maxStringValueSize);
}

std::string JsonMetadataConverter::toJson(span<const DynamicMetadata> frames,
                                          const IoFormat::ZorvJsonHeader& header) {
    IoFormat::MetadataIoFormat format;
    try {
        format.zorvJsonHeader = header;
        format.frameBasedMetadata = convertFrameBasedMetadataSets(frames);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Failed to create json string: " << e.what());
    }
    return writeDocument(format, std::nullopt);
}

void JsonMetadataConverter::toStaticMetadata(const std::string& text, StaticMetadata& metadata) {
    try {
        const json root = json::parse(text, nullptr, true, false);
        root.at(S::zorvJsonHeaderJsonName()).get_to(metadata.zorvJsonHeader);
        for (const auto& set :
             root.at("clipBasedMetadataSets").get<std::vector<IoFormat::ClipBasedMetadataSet>>())
            readClipSet(set, metadata);
        const auto descriptive = get_stack_optional<std::vector<IoFormat::DescriptiveMetadataSet>>(
            root, "descriptiveMetadataSets");
        if (descriptive)
            readDescriptiveSets(*descriptive, metadata);
    } catch (const std::exception& e) {
        failWithFindings(text, "Error parsing StaticMetadata from Json file:\n", e);
    }
}

std::vector<DynamicMetadata> JsonMetadataConverter::toDynamicMetadata(const std::string& text) {
    std::vector<DynamicMetadata> result;
    try {
        const json root = json::parse(text, nullptr, true, false);
        const json& frames = parseFrames(root);
        result.reserve(frames.size());
        for (const auto& element : frames)
            readFrame(element, result.emplace_back());
    } catch (const std::exception& e) {
        failWithFindings(text, "Error parsing DynamicMetadata from Json file:\n", e);
    }
    return result;
}

void JsonMetadataConverter::toDynamicMetadata(const std::string& text, std::uint64_t index,
                                              DynamicMetadata& out) {
    json frames;
    try {
        frames = parseFrames(json::parse(text, nullptr, true, false));
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Error parsing DynamicMetadata from Json file: " << e.what());
    }
    json frame;
    try {
        frame = frames.at(static_cast<json::size_type>(index));
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Error getting frame with index " << index << " from JSON: " << e.what());
    }
    try {
        readFrame(frame, out);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Error parsing DynamicMetadata from Json file: " << e.what());
    }
}

} // namespace QorLib
