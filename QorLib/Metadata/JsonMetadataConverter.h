// The metadata-extraction JSON document: the conversions between the metadata model and the
// document's envelope records (Json/IoFormat.h), and JsonMetadataConverter, which writes the whole
// document and reads it back.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Result.h"
#include "Span.h"
#include "Json/IoFormat.h"
#include "Json/JsonUtils.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorLib {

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

// Fills the frame record from one frame's "frameBasedMetadataSets" value; the positional and lens
// sets every frame carries are required. Filter, sensor state, white balance, PTP timestamp or
// dynamic checksum that the frame lacks (or holds as null) leave the record's as they were.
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
