// The records of the metadata-extraction JSON document's envelope (header, clip-based and
// descriptive set records, frame records) and their JSON forms; the metadata model converts to and
// from them, the validators read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorLib::IoFormat {

// Plain value records that mirror the envelope's JSON: MetadataIoFormat at the top owns the
// header, the two lists of sets and the frame container. Set payloads stay generic JSON members,
// so their content is carried without being interpreted here. Optional fields keep "absent" apart
// from "empty". The conversion functions share the records' namespace because the JSON library
// finds them by argument-dependent lookup.
struct ZorvJsonHeader {
    std::string fileCreationDate;
    std::string jsonSchemaUri;
    std::string mxfFileName;
    std::string osVersion;
    std::string software;
    std::string softwareVersion;
    bool operator==(const ZorvJsonHeader&) const = default;
};

void to_json(nlohmann::json& j, const ZorvJsonHeader& value);
void from_json(const nlohmann::json& j, ZorvJsonHeader& value);

// Members of a set's JSON object, kept in byte order of their keys.
using JsonMembers = nlohmann::json::object_t;

// Holds a payload that is either a JSON object (content) or plain text (contentText); both share
// the one JSON key "content", and the object is written if both are set.
struct OriginalPayloadOptional {
    JsonMembers content;
    std::optional<std::string> contentText;
    std::string contentType;
    bool operator==(const OriginalPayloadOptional&) const = default;
};

struct ClipBasedMetadataSet {
    std::string metadataSetName;
    JsonMembers metadataSetPayload;
    std::string metadataSetSchemaUri;
    // Payloads compare by JSON value: key order in the source text does not matter, and the
    // numbers 24 and 24.0 are equal.
    bool operator==(const ClipBasedMetadataSet&) const = default;
};

struct DescriptiveMetadataSet {
    std::string metadataSetName;
    // Unlike the clip-based record's payload this one may be missing, so test it before
    // dereferencing.
    std::optional<JsonMembers> metadataSetPayload;
    std::string metadataSetSchemaUri;
    std::optional<OriginalPayloadOptional> originalPayload;
    bool operator==(const DescriptiveMetadataSet&) const = default;
};

struct FrameBasedMetadata {
    JsonMembers frameBasedMetadataSets;
    std::int64_t frameNo = 0;
    std::optional<std::string> timecode;
    bool operator==(const FrameBasedMetadata&) const = default;
};

// Frames keep their vector order when written; nothing here sorts them or checks frameNo for
// duplicates.
struct FrameBasedMetadataSets {
    std::vector<FrameBasedMetadata> frames;
    JsonMembers schemaUris;
    bool operator==(const FrameBasedMetadataSets&) const = default;
};

struct MetadataIoFormat {
    ZorvJsonHeader zorvJsonHeader;
    std::vector<ClipBasedMetadataSet> clipBasedMetadataSets;
    std::vector<DescriptiveMetadataSet> descriptiveMetadataSets;
    FrameBasedMetadataSets frameBasedMetadata;
    bool operator==(const MetadataIoFormat&) const = default;
};

void to_json(nlohmann::json& j, const OriginalPayloadOptional& value);
void from_json(const nlohmann::json& j, OriginalPayloadOptional& value);
void to_json(nlohmann::json& j, const ClipBasedMetadataSet& value);
void from_json(const nlohmann::json& j, ClipBasedMetadataSet& value);
void to_json(nlohmann::json& j, const DescriptiveMetadataSet& value);
void from_json(const nlohmann::json& j, DescriptiveMetadataSet& value);
// The frame records and MetadataIoFormat have a writer only, so get<MetadataIoFormat>() does not
// compile.
void to_json(nlohmann::json& j, const FrameBasedMetadata& value);
void to_json(nlohmann::json& j, const FrameBasedMetadataSets& value);
void to_json(nlohmann::json& j, const MetadataIoFormat& value);

} // namespace QorLib::IoFormat
