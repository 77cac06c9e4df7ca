// JSON hooks of the decoder-parameter records (the decoder-parameter document), the generic JSON
// writer of metadata-element trees, and get_stack_optional for optional keys.
//
// Numbers are checked against the field they fill: a value outside an unsigned 32-bit field or a
// float fails with INVALID_VALUE "JSON number <n> of '<key>' is out of range." instead of wrapping.
// Wrong JSON types fail with the JSON library's own type errors.
#pragma once

#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/DecoderParameters.h"
#include "Json/JsonFieldIo.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <type_traits>

namespace QorLib::Sdk {

void decoder_parameters_to_json(nlohmann::json& j, const DecoderParameters& p);
void decoder_parameters_from_json(const nlohmann::json& j, DecoderParameters& p);

void to_json(nlohmann::json& j, const InputCrop& v);
void from_json(const nlohmann::json& j, InputCrop& v);
void to_json(nlohmann::json& j, const OutputScaling& v);
void from_json(const nlohmann::json& j, OutputScaling& v);
void to_json(nlohmann::json& j, const Dbq5SwParams& v);
void from_json(const nlohmann::json& j, Dbq5SwParams& v);
void to_json(nlohmann::json& j, const Debayer& v);
void from_json(const nlohmann::json& j, Debayer& v);
void to_json(nlohmann::json& j, const PixelCoordinate& v);
void from_json(const nlohmann::json& j, PixelCoordinate& v);
void to_json(nlohmann::json& j, const UserPixelMask& v);
void from_json(const nlohmann::json& j, UserPixelMask& v);
void to_json(nlohmann::json& j, const TextureGen1Override& v);
void from_json(const nlohmann::json& j, TextureGen1Override& v);
void to_json(nlohmann::json& j, const ZorvRawDecoderParameters& v);
void from_json(const nlohmann::json& j, ZorvRawDecoderParameters& v);
void to_json(nlohmann::json& j, const ZorvCoreDecoderParameters& v);
void from_json(const nlohmann::json& j, ZorvCoreDecoderParameters& v);

// The element writer: properties and sub-elements keyed by name (the element's own name is not
// written); an element with neither is null.
void to_json(nlohmann::json& j, const MetaElement& element);
// Always fails: NOT_IMPLEMENTED "IMetaElement from JSON not implemented yet.".
void from_json(const nlohmann::json& j, MetaElement& element);

} // namespace QorLib::Sdk

namespace nlohmann {

// Empty when j is no object, lacks the key or holds null there; otherwise the key's value as T.
template <typename T> std::optional<T> get_stack_optional(const json& j, const char* key) {
    if (!j.is_object())
        return std::nullopt;
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
        return QorLib::JsonFieldIo::jsonNumber<T>(*it, key);
    else
        return it->template get<T>();
}

} // namespace nlohmann
