// The decoder-parameter JSON document and the JSON writer of metadata-element trees.
#include "Metadata/Sdk/nlohmannJsonFromTo.h"

#include "Metadata/Sdk/ToStringSdk.h"
#include "Result.h"
#include "Utils/Base64.h"
#include "Json/JsonFieldIo.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Xml.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace QorLib::Sdk {

using nlohmann::get_stack_optional;
using nlohmann::json;

namespace {

std::uint32_t u32At(const json& j, const char* key) {
    return JsonFieldIo::jsonNumber<std::uint32_t>(j.at(key), key);
}

// Enumeration keys: a present key (null included) must hold a text its map accepts.
template <typename E> void readEnum(const json& j, const char* key, std::optional<E>& field) {
    if (j.is_object() && j.contains(key))
        field = fromString<E>(j.at(key).get<std::string>());
}

template <typename T> void readOptional(const json& j, const char* key, std::optional<T>& field) {
    if (auto value = get_stack_optional<T>(j, key))
        field = std::move(*value);
}

template <typename T> void writeOptional(json& j, const char* key, const std::optional<T>& field) {
    if (field)
        j[key] = *field;
}

// The parameters schema names the third noise-reduction mode "dnz2"; a document written with the
// SDK's own "DNZ-2" would not pass it on the way back in.
std::string noiseReductionText(Processing::NoiseReductionMode mode) {
    return mode == noiseReductionModeDnz2 ? std::string("dnz2") : toString(mode);
}

} // namespace

void to_json(json& j, const InputCrop& v) {
    j = json{{"displayWidthOverride", v.displayWidthOverride},
             {"displayHeightOverride", v.displayHeightOverride},
             {"displayXOffsetOverride", v.displayXOffsetOverride},
             {"displayYOffsetOverride", v.displayYOffsetOverride}};
}

void from_json(const json& j, InputCrop& v) {
    v.displayWidthOverride = u32At(j, "displayWidthOverride");
    v.displayHeightOverride = u32At(j, "displayHeightOverride");
    v.displayXOffsetOverride = u32At(j, "displayXOffsetOverride");
    v.displayYOffsetOverride = u32At(j, "displayYOffsetOverride");
}

void to_json(json& j, const OutputScaling& v) {
    j = json{{"targetWidth", v.targetWidth}, {"targetHeight", v.targetHeight}};
}

void from_json(const json& j, OutputScaling& v) {
    v.targetWidth = u32At(j, "targetWidth");
    v.targetHeight = u32At(j, "targetHeight");
}

void to_json(json& j, const Dbq5SwParams& v) {
    j = json{
        {"finetuneRed", v.finetuneRed}, {"finetuneGreen", v.finetuneGreen}, {"finetuneBlue", v.finetuneBlue}};
}

void from_json(const json& j, Dbq5SwParams& v) {
    v.finetuneBlue = u32At(j, "finetuneBlue");
    v.finetuneGreen = u32At(j, "finetuneGreen");
    v.finetuneRed = u32At(j, "finetuneRed");
}

void to_json(json& j, const Debayer& v) {
    j = json::object();
    writeOptional(j, "dbq5SwParams", v.dbq5SwParams);
    j["mode"] = toString(v.mode);
}

void from_json(const json& j, Debayer& v) {
    readOptional(j, "dbq5SwParams", v.dbq5SwParams);
    v.mode = fromString<DebayerMode>(j.at("mode").get<std::string>());
}

void to_json(json& j, const PixelCoordinate& v) {
    j = json{{"xPos", v.xPos}, {"yPos", v.yPos}};
}

void from_json(const json& j, PixelCoordinate& v) {
    v.xPos = u32At(j, "xPos");
    v.yPos = u32At(j, "yPos");
}

void to_json(json& j, const UserPixelMask& v) {
    j = json::object();
    j["pixelCoordinate"] = json::array();
    for (const PixelCoordinate& pixel : v.pixelCoordinate)
        j["pixelCoordinate"].push_back(pixel);
}

void from_json(const json& j, UserPixelMask& v) {
    v.pixelCoordinate = j.at("pixelCoordinate").get<std::vector<PixelCoordinate>>();
}

// The three numbers are always written, null when empty; the mode only when set.
void to_json(json& j, const TextureGen1Override& v) {
    j = json::object();
    const auto number = [](const std::optional<float>& f) { return f ? json(*f) : json(nullptr); };
    j["detailOverride"] = number(v.detailOverride);
    if (v.noiseReductionModeOverride)
        j["noiseReductionModeOverride"] = noiseReductionText(*v.noiseReductionModeOverride);
    j["noiseReductionStrengthOverride"] = number(v.noiseReductionStrengthOverride);
    j["sharpnessOverride"] = number(v.sharpnessOverride);
}

void from_json(const json& j, TextureGen1Override& v) {
    readOptional(j, "detailOverride", v.detailOverride);
    readEnum(j, "noiseReductionModeOverride", v.noiseReductionModeOverride);
    readOptional(j, "noiseReductionStrengthOverride", v.noiseReductionStrengthOverride);
    readOptional(j, "sharpnessOverride", v.sharpnessOverride);
}

void decoder_parameters_to_json(json& j, const DecoderParameters& p) {
    writeOptional(j, "inputCrop", p.inputCrop);
    writeOptional(j, "outputScaling", p.outputScaling);
    writeOptional(j, "applyFlip", p.applyFlip);
    writeOptional(j, "applyFlop", p.applyFlop);
    writeOptional(j, "colorTemperatureOverride", p.colorTemperatureOverride);
    writeOptional(j, "tintOverride", p.tintOverride);
    writeOptional(j, "exposureIndexOverride", p.exposureIndexOverride);
    if (p.fitAspectMode)
        j["fitAspectMode"] = toString(*p.fitAspectMode);
    writeOptional(j, "lensSqueezeOverride", p.lensSqueezeOverride);
}

void decoder_parameters_from_json(const json& j, DecoderParameters& p) {
    readOptional(j, "inputCrop", p.inputCrop);
    readOptional(j, "outputScaling", p.outputScaling);
    readOptional(j, "applyFlip", p.applyFlip);
    readOptional(j, "applyFlop", p.applyFlop);
    readOptional(j, "colorTemperatureOverride", p.colorTemperatureOverride);
    readOptional(j, "tintOverride", p.tintOverride);
    readOptional(j, "exposureIndexOverride", p.exposureIndexOverride);
    readEnum(j, "fitAspectMode", p.fitAspectMode);
    readOptional(j, "lensSqueezeOverride", p.lensSqueezeOverride);
}

void to_json(json& j, const ZorvRawDecoderParameters& v) {
    j = nullptr;
    decoder_parameters_to_json(j, v);
    writeOptional(j, "debayer", v.debayer);
    if (v.inputBinning)
        j["inputBinning"] = toString(*v.inputBinning);
    writeOptional(j, "userPixelMask", v.userPixelMask);
    writeOptional(j, "textureGen1Override", v.textureGen1Override);
    if (v.transferCurveOverride)
        j["transferCurveOverride"] = toString(*v.transferCurveOverride);
}

void from_json(const json& j, ZorvRawDecoderParameters& v) {
    v = ZorvRawDecoderParameters{};
    decoder_parameters_from_json(j, v);
    readOptional(j, "debayer", v.debayer);
    readEnum(j, "inputBinning", v.inputBinning);
    readOptional(j, "userPixelMask", v.userPixelMask);
    readOptional(j, "textureGen1Override", v.textureGen1Override);
    readEnum(j, "transferCurveOverride", v.transferCurveOverride);
}

void to_json(json& j, const ZorvCoreDecoderParameters& v) {
    j = nullptr;
    decoder_parameters_to_json(j, v);
    if (v.proxyMode)
        j["proxyMode"] = toString(*v.proxyMode);
}

void from_json(const json& j, ZorvCoreDecoderParameters& v) {
    v = ZorvCoreDecoderParameters{};
    decoder_parameters_from_json(j, v);
    readEnum(j, "proxyMode", v.proxyMode);
}

namespace {

namespace Meta = ZorvImageSdk::Metadata;

template <typename T> bool castTo(const Meta::IPropertyValue& value, T& out) {
    Meta::detail::PropertyCastVisitor<T> visitor;
    value.accept(visitor);
    if (visitor.converted)
        out = std::move(visitor.value);
    return visitor.converted;
}

// Six decimals in fixed notation, read back as a double: 0.1 stays 0.1 in the text.
double sixDecimals(float value) {
    char text[64];
    const auto printed = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    double result = 0.0;
    std::from_chars(text, printed.ptr, result);
    return result;
}

void writeProperty(json& j, const char* name, const Meta::IPropertyValue& value) {
    std::int64_t integer = 0;
    float real = 0.0f;
    ZorvImageSdk::Types::Blob blob;
    ZorvImageSdk::Types::UInt16Array shorts;
    ZorvImageSdk::Types::FloatArray floats;
    ZorvImageSdk::Types::BlobArray blobs;
    if (castTo(value, integer)) {
        j[name] = integer;
    } else if (castTo(value, real)) {
        j[name] = sixDecimals(real);
    } else if (castTo(value, blob)) {
        j[name] = encodeBase64(span<const std::uint8_t>(blob.data(), blob.size()));
    } else if (castTo(value, shorts)) {
        for (const std::uint16_t s : shorts)
            j[name].push_back(s);
    } else if (castTo(value, floats)) {
        for (const float f : floats)
            j[name].push_back(sixDecimals(f));
    } else if (castTo(value, blobs)) {
        for (const auto& b : blobs)
            j[name].push_back(encodeBase64(span<const std::uint8_t>(b.data(), b.size())));
    } else {
        const ZorvImageSdk::Types::StringWrapper text = Meta::to_string(value, false);
        if (!text.empty())
            j[name] = text.str();
    }
}

} // namespace

void to_json(json& j, const MetaElement& element) {
    j = nullptr;
    for (std::size_t i = 0; i < element.propertyCount(); ++i) {
        const char* name = element.propertyName(i);
        const auto value = element.propertyValue(i);
        if (name && value)
            writeProperty(j, name, *value);
    }
    for (std::size_t i = 0; i < element.subElementCount(); ++i) {
        const auto child = element.subElement(i);
        if (!child)
            continue;
        json& slot = j[child->name()];
        slot = nullptr;
        to_json(slot, *child);
    }
}

void from_json(const json&, MetaElement&) {
    QORLIB_THROW(ErrorCode::NOT_IMPLEMENTED, "IMetaElement from JSON not implemented yet.");
}

} // namespace QorLib::Sdk
