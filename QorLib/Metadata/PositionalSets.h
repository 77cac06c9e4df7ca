// Position and orientation of the camera per frame.
#pragma once

#include "Metadata/OptionalJson.h"

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Positional {

struct Orientation {
    std::optional<double> pan;
    std::optional<double> roll;
    std::optional<double> tilt;
    bool operator==(const Orientation&) const = default;
};

struct PositionClass {
    std::optional<std::string> posCRS;
    double posXCoordinate = 0.0;
    double posYCoordinate = 0.0;
    std::optional<double> posZCoordinate;
    bool operator==(const PositionClass&) const = default;
};

struct Position {
    std::optional<Orientation> orientation;
    std::optional<PositionClass> position;
    bool operator==(const Position&) const = default;
};

void to_json(nlohmann::json& j, const Orientation& value);
void from_json(const nlohmann::json& j, Orientation& value);
void to_json(nlohmann::json& j, const PositionClass& value);
void from_json(const nlohmann::json& j, PositionClass& value);
void to_json(nlohmann::json& j, const Position& value);
void from_json(const nlohmann::json& j, Position& value);

} // namespace QorLib::Positional
