// Records to and from JSON text.
#include "Metadata/Sdk/JsonFromTo.h"

#include "Metadata/Sdk/ConstraintsJson.h"
#include "Metadata/Sdk/Converter/DynamicIMetaElementConverter.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/nlohmannJsonFromTo.h"

namespace QorLib::Sdk {

namespace {

using nlohmann::json;

json parse(std::string_view text) {
    return json::parse(text.begin(), text.end(), nullptr, true, false);
}

std::string dump(const json& j) {
    return j.dump();
}

std::string elementJson(const MetaElementPtr& element) {
    json j;
    to_json(j, *element);
    return dump(j);
}

template <typename T> T elementFromJson(std::string_view text) {
    const json j = parse(text);
    const MetaElementPtr scratch = ZorvImageSdk::Metadata::makeMetaElement("");
    from_json(j, *scratch);
    return T{};
}

template <typename T> std::string recordJson(const T& record) {
    json j;
    to_json(j, record);
    return dump(j);
}

} // namespace

#define QORLIB_SDK_ELEMENT_JSON(T, CONVERTER)                                                                \
    template <> std::string toJson<T>(const T& record) {                                                     \
        return elementJson(CONVERTER::toIMetaElement(record));                                               \
    }                                                                                                        \
    template <> T fromJson<T>(std::string_view text) {                                                       \
        return elementFromJson<T>(text);                                                                     \
    }

QORLIB_SDK_ELEMENT_JSON(ZorvRawFrameCaptureSet, DynamicIMetaElementConverter)
QORLIB_SDK_ELEMENT_JSON(ZorvCoreFrameCaptureSet, DynamicIMetaElementConverter)
QORLIB_SDK_ELEMENT_JSON(UncompressedFrameCaptureSet, DynamicIMetaElementConverter)
QORLIB_SDK_ELEMENT_JSON(ZorvRawPictureTrackDescriptor, StaticIMetaElementConverter)
QORLIB_SDK_ELEMENT_JSON(ZorvCorePictureTrackDescriptor, StaticIMetaElementConverter)
QORLIB_SDK_ELEMENT_JSON(UncompressedPictureTrackDescriptor, StaticIMetaElementConverter)
QORLIB_SDK_ELEMENT_JSON(LookDescriptor, StaticIMetaElementConverter)
QORLIB_SDK_ELEMENT_JSON(PixelFormatConverterParameters, StaticIMetaElementConverter)

#undef QORLIB_SDK_ELEMENT_JSON

template <> std::string toJson<ZorvRawDecoderParameters>(const ZorvRawDecoderParameters& record) {
    return recordJson(record);
}

template <> ZorvRawDecoderParameters fromJson<ZorvRawDecoderParameters>(std::string_view text) {
    return parse(text).get<ZorvRawDecoderParameters>();
}

template <> std::string toJson<ZorvCoreDecoderParameters>(const ZorvCoreDecoderParameters& record) {
    return recordJson(record);
}

template <> ZorvCoreDecoderParameters fromJson<ZorvCoreDecoderParameters>(std::string_view text) {
    return parse(text).get<ZorvCoreDecoderParameters>();
}

template <> std::string toJson<ZorvRawDecoderConstraints>(const ZorvRawDecoderConstraints& record) {
    return recordJson(record);
}

template <> std::string toJson<ZorvCoreDecoderConstraints>(const ZorvCoreDecoderConstraints& record) {
    return recordJson(record);
}

template <> std::string toJson<LookTransformConstraints>(const LookTransformConstraints& record) {
    return recordJson(record);
}

template <>
std::string toJson<PixelFormatConverterConstraints>(const PixelFormatConverterConstraints& record) {
    return recordJson(record);
}

} // namespace QorLib::Sdk
