// The metadata-extraction JSON document: its envelope records (header, clip-based and
// descriptive set records, frame records), the conversions between the metadata model and those
// records, and JsonMetadataConverter, which writes the whole document and reads it back.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Result.h"
#include "Span.h"
#include "Json/JsonUtils.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorLib {

namespace IoFormat {

// Members of a set's JSON object, kept in byte order of their keys.
using JsonMembers = nlohmann::json::object_t;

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
    bool operator==(const ClipBasedMetadataSet&) const = default;
};

struct DescriptiveMetadataSet {
    std::string metadataSetName;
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
void to_json(nlohmann::json& j, const FrameBasedMetadata& value);
void to_json(nlohmann::json& j, const FrameBasedMetadataSets& value);
void to_json(nlohmann::json& j, const MetadataIoFormat& value);

} // namespace IoFormat

// Appends one clip-based set holding the members of the value's JSON object (for an optional, of
// the held value's); a value whose JSON form is no object fails with the JSON library's type error.
template <typename T>
void addClipBasedMetadatSet(const std::string& name, const std::string& schemaUri, const T& record,
                            std::vector<IoFormat::ClipBasedMetadataSet>& sets) {
    IoFormat::ClipBasedMetadataSet set;
    set.metadataSetName = name;
    set.metadataSetPayload = JsonUtils::toJsonValue(record).template get<IoFormat::JsonMembers>();
    set.metadataSetSchemaUri = schemaUri;
    sets.push_back(std::move(set));
}

// Appends one set holding the record's JSON members when the record is present.
template <typename T>
void addDescriptiveMetadataSetWithPayload(const std::string& name, const std::string& schemaUri,
                                          const std::optional<T>& record,
                                          std::vector<IoFormat::DescriptiveMetadataSet>& sets) {
    if (!record)
        return;
    IoFormat::DescriptiveMetadataSet set;
    set.metadataSetName = name;
    set.metadataSetSchemaUri = schemaUri;
    set.metadataSetPayload = JsonUtils::toJsonValue(*record).template get<IoFormat::JsonMembers>();
    sets.push_back(std::move(set));
}

// Appends one set keeping a stored payload text that could not be read into its record: the
// members when the text is a JSON object, else the text itself. Empty texts add nothing.
void addDescriptiveMetadataSetWithOriginalPayload(const std::string& name, const std::string& schemaUri,
                                                  const std::string& text,
                                                  std::vector<IoFormat::DescriptiveMetadataSet>& sets);

// The text a stored payload is kept as among the failed texts of the descriptive metadata: the raw
// text when there is one, else the content object with four-space indentation ("{}" when empty).
std::string originalPayloadText(const IoFormat::OriginalPayloadOptional& payload);

// Reads one descriptive set: a payload into a fresh record that replaces the optional's value, an
// original payload as one more (set name, text) pair of the failed texts. Any failure becomes a
// JSON_ERROR "Json parsing error: ...".
template <typename T>
void readDescriptiveMetadataSet(const IoFormat::DescriptiveMetadataSet& set, std::optional<T>& record,
                                std::vector<std::pair<std::string, std::string>>& failedJsonStrings,
                                void (*reader)(const nlohmann::json&, T&)) {
    try {
        if (set.metadataSetPayload) {
            T value{};
            reader(nlohmann::json(*set.metadataSetPayload), value);
            record = std::move(value);
        }
        if (set.originalPayload)
            failedJsonStrings.emplace_back(set.metadataSetName, originalPayloadText(*set.originalPayload));
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Json parsing error: " << e.what());
    }
}

// Fails a read with INVALID_FORMAT: the message, then the validator's findings on the text, each
// followed by a line feed, or the caught exception's text when there are none. The findings are
// gathered by the caller, so an error of the validator itself reaches the caller in place of this one.
[[noreturn]] void failWithFindings(const std::vector<std::string>& findings, const char* message,
                                   const std::exception& cause);

std::vector<IoFormat::ClipBasedMetadataSet> convertClipBasedMetadataSets(const StaticMetadata& metadata);
std::vector<IoFormat::DescriptiveMetadataSet> convertDescriptiveMetadataSets(const StaticMetadata& metadata);
IoFormat::FrameBasedMetadataSets convertFrameBasedMetadataSets(span<const DynamicMetadata> frames);

// Fills the frame record from one frame's "frameBasedMetadataSets" value; the five sets every
// frame carries are required. A PTP timestamp or dynamic checksum the frame lacks (or holds as
// null) leaves the record's as it was.
void fillDynamicData(const nlohmann::json& sets, DynamicMetadata& frame);

class JsonMetadataConverter {
public:
    static std::string toJson(const StaticMetadata& metadata, span<const DynamicMetadata> frames,
                              std::optional<std::uint32_t> maxStringValueSize = std::nullopt);
    static std::string toJson(const StaticMetadata& metadata,
                              std::optional<std::uint32_t> maxStringValueSize = std::nullopt);
    static std::string toJson(span<const DynamicMetadata> frames, const IoFormat::ZorvJsonHeader& header);

    static void toStaticMetadata(const std::string& text, StaticMetadata& metadata);

    static std::vector<DynamicMetadata> toDynamicMetadata(const std::string& text);
    // Fills out from the frame at that position of "frames"; members the frame does not set keep
    // their values.
    static void toDynamicMetadata(const std::string& text, std::uint64_t index, DynamicMetadata& out);
};

} // namespace QorLib
