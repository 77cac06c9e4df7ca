// Metadata-extraction JSON files and streams.
#include "Output/JsonMetadataWriter.h"

#include "Metadata/JsonMetadataConverter.h"
#include "Result.h"

namespace QorLib::Output {

// Turns clip metadata into one complete JSON string and hands it to a file or a stream. The
// overloads differ only in which metadata they convert and where the text goes. Those taking
// static metadata pass on the limit held in m_maxStringValueSize, so it must be configured before
// the write it is meant for.
void JsonMetadataWriter::write(std::string_view path, const StaticMetadata& metadata,
                               span<const DynamicMetadata> frames) {
    // The text is complete before writeTextFile runs, so a conversion that throws leaves an
    // existing file at this path untouched.
    writeTextFile(path, JsonMetadataConverter::toJson(metadata, frames, m_maxStringValueSize));
}

void JsonMetadataWriter::write(std::string_view path, const StaticMetadata& metadata) {
    writeTextFile(path, JsonMetadataConverter::toJson(metadata, m_maxStringValueSize));
}

void JsonMetadataWriter::write(std::string_view path, span<const DynamicMetadata> frames,
                               const IoFormat::ZorvJsonHeader& header) {
    writeTextFile(path, JsonMetadataConverter::toJson(frames, header));
}

void JsonMetadataWriter::write(std::ostream& stream, const StaticMetadata& metadata,
                               span<const DynamicMetadata> frames) {
    // Nothing reaches the stream if the conversion throws; a failed insertion is recorded in the
    // stream's own state.
    stream << JsonMetadataConverter::toJson(metadata, frames, m_maxStringValueSize);
}

void JsonMetadataWriter::write(std::ostream& stream, const StaticMetadata& metadata) {
    stream << JsonMetadataConverter::toJson(metadata, m_maxStringValueSize);
}

void JsonMetadataWriter::write(std::ostream& stream, span<const DynamicMetadata> frames,
                               const IoFormat::ZorvJsonHeader& header) {
    stream << JsonMetadataConverter::toJson(frames, header);
}

void JsonMetadataWriter::configureMaxStringValueSize(const std::optional<std::uint32_t>& size) {
    // An empty optional skips the check; 4 passes, 3 throws before the assignment.
    if (size && *size < 4)
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Max string size for JSON values must be at least '4'");
    m_maxStringValueSize = size;
}

} // namespace QorLib::Output
