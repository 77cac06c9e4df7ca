// Writes a clip's metadata as the metadata-extraction JSON document.
#pragma once

#include "Output/IMetadataWriter.h"

#include <cstdint>
#include <optional>

namespace QorLib::Output {

class JsonMetadataWriter : public IMetadataWriter {
public:
    void write(std::string_view path, const StaticMetadata& metadata,
               span<const DynamicMetadata> frames) override;
    void write(std::string_view path, const StaticMetadata& metadata) override;
    // Per-frame documents are never shortened.
    void write(std::string_view path, span<const DynamicMetadata> frames,
               const IoFormat::ZorvJsonHeader& header) override;
    void write(std::ostream& stream, const StaticMetadata& metadata,
               span<const DynamicMetadata> frames) override;
    void write(std::ostream& stream, const StaticMetadata& metadata) override;
    void write(std::ostream& stream, span<const DynamicMetadata> frames,
               const IoFormat::ZorvJsonHeader& header) override;

    // Longer string values become their first four characters, "[...]" and their last four. A limit
    // below 4 raises JSON_ERROR and keeps the previous setting; empty removes the limit.
    void configureMaxStringValueSize(const std::optional<std::uint32_t>& size);

private:
    std::optional<std::uint32_t> m_maxStringValueSize;
};

} // namespace QorLib::Output
