// JSON form of the position and orientation set.
#include "Metadata/PositionalSets.h"

#include "Json/JsonFieldIo.h"

namespace QorLib::Positional {

using namespace JsonFieldIo;

void to_json(json& j, const Orientation& value) {
    j = json::object();
    writeOptional(j, "pan", value.pan);
    writeOptional(j, "roll", value.roll);
    writeOptional(j, "tilt", value.tilt);
}

void from_json(const json& j, Orientation& value) {
    readOptional(j, "pan", value.pan);
    readOptional(j, "roll", value.roll);
    readOptional(j, "tilt", value.tilt);
}

void to_json(json& j, const PositionClass& value) {
    j = json::object();
    writeOptional(j, "posCRS", value.posCRS);
    j["posXCoordinate"] = value.posXCoordinate;
    j["posYCoordinate"] = value.posYCoordinate;
    writeOptional(j, "posZCoordinate", value.posZCoordinate);
}

void from_json(const json& j, PositionClass& value) {
    readOptional(j, "posCRS", value.posCRS);
    readRequired(j, "posXCoordinate", value.posXCoordinate);
    readRequired(j, "posYCoordinate", value.posYCoordinate);
    readOptional(j, "posZCoordinate", value.posZCoordinate);
}

void to_json(json& j, const Position& value) {
    j = json::object();
    writeOptional(j, "orientation", value.orientation);
    writeOptional(j, "position", value.position);
}

void from_json(const json& j, Position& value) {
    readOptional(j, "orientation", value.orientation);
    readOptional(j, "position", value.position);
}

} // namespace QorLib::Positional
