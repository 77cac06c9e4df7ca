// The simple JSON form of a clip's metadata: every set is a member of the top-level object under
// its JSON name, the frames are one array under "frameBased", and the texts of sets that could
// not be read travel under "invalidSets".
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Span.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorLib {

class SimpleJsonMetadataConverter {
public:
    // The top-level object without "frameBased"; string values longer than the limit are shortened.
    static nlohmann::json toNlohmannJson(const StaticMetadata& metadata,
                                         std::optional<std::uint32_t> maxStringValueSize = std::nullopt);
    // The value of "frameBased" alone: an array, or null for no frames.
    static nlohmann::json toNlohmannJson(span<const DynamicMetadata> frames);

    static std::string toJson(const StaticMetadata& metadata, span<const DynamicMetadata> frames,
                              std::optional<std::uint32_t> maxStringValueSize = std::nullopt);
    static std::string toJson(const StaticMetadata& metadata,
                              std::optional<std::uint32_t> maxStringValueSize = std::nullopt);
    // "frameBased" and "zorvJsonHeader" only; strings are never shortened.
    static std::string toJson(span<const DynamicMetadata> frames, const IoFormat::ZorvJsonHeader& header);

    // Reads the static members into the caller's record; nothing is cleared first.
    static void toStaticMetadata(const std::string& text, StaticMetadata& metadata);

    static std::vector<DynamicMetadata> toDynamicMetadata(const std::string& text);
    // Fills out from the first frame whose "frameNo" equals frameNo; no such frame leaves out as it is.
    static void toDynamicMetadata(const std::string& text, std::uint64_t frameNo, DynamicMetadata& out);
};

} // namespace QorLib
