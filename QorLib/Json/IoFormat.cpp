// JSON forms of the extraction document's envelope records.
#include "Json/IoFormat.h"

#include "Json/JsonFieldIo.h"

#include <exception>
#include <utility>

namespace QorLib::IoFormat {

using namespace JsonFieldIo;

// Converts the envelope records to and from JSON through to_json and from_json overloads, which
// the JSON library picks by argument type, so the writer of an outer record assigns its inner
// records and their own writers run. Each writer first resets j to an object. The header and the
// set records can be read back; the frame records and the whole document are only written. Readers
// fill the record member by member, so one that throws leaves it partly filled.
void to_json(json& j, const ZorvJsonHeader& value) {
    j = json::object();
    j["fileCreationDate"] = value.fileCreationDate;
    j["jsonSchemaUri"] = value.jsonSchemaUri;
    j["mxfFileName"] = value.mxfFileName;
    j["osVersion"] = value.osVersion;
    j["software"] = value.software;
    j["softwareVersion"] = value.softwareVersion;
}

void from_json(const json& j, ZorvJsonHeader& value) {
    readRequired(j, "fileCreationDate", value.fileCreationDate);
    readRequired(j, "jsonSchemaUri", value.jsonSchemaUri);
    readRequired(j, "mxfFileName", value.mxfFileName);
    readRequired(j, "osVersion", value.osVersion);
    readRequired(j, "software", value.software);
    readRequired(j, "softwareVersion", value.softwareVersion);
}

void to_json(json& j, const OriginalPayloadOptional& value) {
    j = json::object();
    j["contentType"] = value.contentType;
    // An object payload takes precedence over text. An empty object counts as no content, so with
    // no text either the "content" key is left out.
    if (!value.content.empty())
        j["content"] = value.content;
    else if (value.contentText)
        j["content"] = *value.contentText;
}

void from_json(const json& j, OriginalPayloadOptional& value) {
    // get<JsonMembers>() throws unless "content" is an object. The fallback then takes a string as
    // contentText, leaves it absent for a missing or null key, and lets any other type, such as 5
    // or [1], fail with the library's type error.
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
    // Written even when empty, as {}, because the reader requires this key.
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
    // A present but empty payload is written as {}, while an absent one leaves the key out, so the
    // two stay distinct when read back.
    if (value.metadataSetPayload)
        j["metadataSetPayload"] = json(*value.metadataSetPayload);
    if (value.originalPayload)
        j["originalPayload"] = *value.originalPayload;
}

void from_json(const json& j, DescriptiveMetadataSet& value) {
    value.metadataSetName = j.at("metadataSetName").get<std::string>();
    value.metadataSetSchemaUri = j.at("metadataSetSchemaUri").get<std::string>();
    // Null reads as absent, so a set that held null here is written back without the key.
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
    // Starting from an explicit array makes an empty frame list come out as [] instead of null.
    json frames = json::array();
    for (const auto& frame : value.frames)
        frames.push_back(frame);
    j["frames"] = std::move(frames);
    j["schemaUris"] = json(value.schemaUris);
}

void to_json(json& j, const MetadataIoFormat& value) {
    j = json::object();
    j["zorvJsonHeader"] = value.zorvJsonHeader;
    // push_back runs each set's own to_json; the finished array is then moved in, which spares a
    // copy of the whole tree.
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

} // namespace QorLib::IoFormat
