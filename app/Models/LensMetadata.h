// The lens facts of a clip.
#pragma once

#include "Support/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// Carries the lens texts of a clip, each of which may be absent. An absent text and an empty one
// are different values and compare unequal.
struct LensMetadata {
    std::optional<std::string> model;
    std::optional<std::string> aperture;

    static std::optional<LensMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const LensMetadata&, const LensMetadata&) = default;
};

nlohmann::json toJson(const LensMetadata& lens);

} // namespace kb
