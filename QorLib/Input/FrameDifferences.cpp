// The per-clip result object of comparison and checksum verification.
#include "Input/FrameDifferences.h"

#include "Json/JsonUtils.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace QorLib::Input {

// Builds one JSON object from the findings and, separately, formats a checksum as fixed-width
// text. The ordered JSON type keeps members in insertion order, so the sequence of assignments is
// the sequence of the output. Empty findings leave their member out, whereas a missing second clip
// is written as null.
std::string resultJson(std::string_view clipA, std::optional<std::string_view> clipB,
                       const std::vector<std::string>& staticDiffs, const FrameDiffMap& frameDiffs) {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result["clipA"] = JsonUtils::validUtf8Text(clipA);
    result["clipB"] =
        clipB ? nlohmann::ordered_json(JsonUtils::validUtf8Text(*clipB)) : nlohmann::ordered_json(nullptr);
    if (!staticDiffs.empty())
        result["staticMetadata"] = staticDiffs;
    if (!frameDiffs.empty()) {
        auto frames = nlohmann::ordered_json::array();
        // Map order puts the clip-level key -1 ahead of frame 0.
        for (const auto& [frame, diffs] : frameDiffs) {
            nlohmann::ordered_json entry = nlohmann::ordered_json::object();
            entry["frame"] = frame;
            entry["diffs"] = diffs;
            frames.push_back(std::move(entry));
        }
        result["dynamicMetadata"] = std::move(frames);
    }
    // Paths on Linux are bytes, and cut difference values may end inside a character.
    return result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string checksumText(std::uint32_t value) {
    // Eight digits plus the terminating null; 255 becomes 000000ff.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

} // namespace QorLib::Input
