// JSON of the constraint records: write-only, for listing what a transform accepts.
#pragma once

#include "Metadata/Sdk/DecoderConstraints.h"
#include "Metadata/Sdk/LookTransformConstraints.h"

#include <nlohmann/json.hpp>

namespace QorLib::Sdk {

// Adds the keys both decoders share to j, keeping what it holds.
void to_json_decoder_constraints(nlohmann::json& j, const DecoderConstraints& c);

// Each replaces whatever j held.
void to_json(nlohmann::json& j, const ZorvRawDecoderConstraints& c);
void to_json(nlohmann::json& j, const ZorvCoreDecoderConstraints& c);
void to_json(nlohmann::json& j, const LookTransformConstraints& c);
void to_json(nlohmann::json& j, const PixelFormatConverterConstraints& c);

} // namespace QorLib::Sdk
