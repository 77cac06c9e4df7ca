// CSV metadata files and streams.
#include "Output/CsvMetadataWriter.h"

#include "Metadata/CsvMetadataConverter.h"

namespace QorLib::Output {

// Turns clip metadata into CSV text with CsvMetadataConverter and delivers it to a file or a
// caller's stream. Each path overload has a stream twin that makes the same converter call, so a
// change to one belongs in the other. No state is kept between calls.
void CsvMetadataWriter::write(std::string_view path, const StaticMetadata& metadata,
                              span<const DynamicMetadata> frames) {
    writeTextFile(path, CsvMetadataConverter::toCsv(metadata, frames));
}

void CsvMetadataWriter::write(std::string_view path, const StaticMetadata& metadata) {
    writeTextFile(path, CsvMetadataConverter::toCsv(metadata));
}

void CsvMetadataWriter::write(std::string_view path, span<const DynamicMetadata> frames,
                              const IoFormat::ZorvJsonHeader&) {
    writeTextFile(path, CsvMetadataConverter::toCsv(frames));
}

// The stream stays the caller's: it is neither flushed nor closed here.
void CsvMetadataWriter::write(std::ostream& stream, const StaticMetadata& metadata,
                              span<const DynamicMetadata> frames) {
    stream << CsvMetadataConverter::toCsv(metadata, frames);
}

void CsvMetadataWriter::write(std::ostream& stream, const StaticMetadata& metadata) {
    stream << CsvMetadataConverter::toCsv(metadata);
}

void CsvMetadataWriter::write(std::ostream& stream, span<const DynamicMetadata> frames,
                              const IoFormat::ZorvJsonHeader&) {
    stream << CsvMetadataConverter::toCsv(frames);
}

} // namespace QorLib::Output
