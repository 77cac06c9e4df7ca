// Writes a clip's metadata as CSV: one line per frame, static columns repeated.
#pragma once

#include "Output/IMetadataWriter.h"

namespace QorLib::Output {

class CsvMetadataWriter : public IMetadataWriter {
public:
    void write(std::string_view path, const StaticMetadata& metadata,
               span<const DynamicMetadata> frames) override;
    void write(std::string_view path, const StaticMetadata& metadata) override;
    // The header has no place in CSV.
    void write(std::string_view path, span<const DynamicMetadata> frames,
               const IoFormat::ZorvJsonHeader& header) override;
    void write(std::ostream& stream, const StaticMetadata& metadata,
               span<const DynamicMetadata> frames) override;
    void write(std::ostream& stream, const StaticMetadata& metadata) override;
    void write(std::ostream& stream, span<const DynamicMetadata> frames,
               const IoFormat::ZorvJsonHeader& header) override;
};

} // namespace QorLib::Output
