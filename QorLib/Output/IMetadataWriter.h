// Writes a clip's metadata (static, per-frame or both) to a file or a stream.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Span.h"

#include <ostream>
#include <string_view>

namespace QorLib::Output {

class IMetadataWriter {
public:
    virtual ~IMetadataWriter() = default;
    virtual void write(std::string_view path, const StaticMetadata& metadata,
                       span<const DynamicMetadata> frames) = 0;
    virtual void write(std::string_view path, const StaticMetadata& metadata) = 0;
    virtual void write(std::string_view path, span<const DynamicMetadata> frames,
                       const IoFormat::ZorvJsonHeader& header) = 0;
    virtual void write(std::ostream& stream, const StaticMetadata& metadata,
                       span<const DynamicMetadata> frames) = 0;
    virtual void write(std::ostream& stream, const StaticMetadata& metadata) = 0;
    virtual void write(std::ostream& stream, span<const DynamicMetadata> frames,
                       const IoFormat::ZorvJsonHeader& header) = 0;
};

// The whole text into a new file (created or truncated, mode 0644) in one write; a file that cannot
// be created, written or closed raises, so a full disk never leaves a cut document behind as good.
void writeTextFile(std::string_view path, const std::string& text);

} // namespace QorLib::Output
