// Enum text tables of the image SDK and the conversions built on them.
#include "Metadata/Sdk/ToStringSdk.h"

#include "Logger.h"
#include "Result.h"

#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Transform/Names.h>

namespace QorLib {

namespace {

namespace S = ZorvImageSdk::Metadata::Structural;
namespace RawDecoder = ZorvImageSdk::Transform::ZorvRawDecoder;

template <typename E> const SdkTextRow<E>* rowOf(const SdkTextTable<E>& table, E value) {
    for (const auto& row : table)
        if (row.value == value)
            return &row;
    return nullptr;
}

template <typename E> const SdkTextRow<E>* rowOf(const SdkTextTable<E>& table, std::string_view text) {
    for (const auto& row : table)
        if (row.text == text)
            return &row;
    return nullptr;
}

template <typename E> std::string modelToString(const SdkTextTable<E>& table, E value) {
    if (const auto* row = rowOf(table, value))
        return std::string(row->text);
    QORLIB_LOG(LogLevel::Warning, "No Image SDK string value found for enum value with index "
                                      << static_cast<unsigned>(value) << " in toString() conversion.");
    return detail::toJsonString(value);
}

template <typename E> E modelFromString(const SdkTextTable<E>& table, std::string_view text) {
    if (const auto* row = rowOf(table, text))
        return row->value;
    QORLIB_LOG(LogLevel::Warning,
               "No Image SDK string value found for " << text << " in fromString() conversion.");
    return detail::toJsonEnum<E>(text);
}

template <typename E> std::string sdkToString(const SdkTextTable<E>& table, E value, const char* enumName) {
    if (const auto* row = rowOf(table, value))
        return std::string(row->text);
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "toString() fails for invalid " << enumName << " value.");
}

template <typename E>
E sdkFromString(const SdkTextTable<E>& table, std::string_view text, const char* enumName) {
    if (const auto* row = rowOf(table, text))
        return row->value;
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "to" << enumName << "() fails for invalid value: " << text);
}

} // namespace

const SdkTextTable<Clip::ZorvrawPictureEssenceCoding>& zorvrawPictureEssenceCodingSdkMap() {
    using C = Clip::ZorvrawPictureEssenceCoding;
    // The uncompressed coding (0) has no SDK text; the HDE codings are named by the library.
    static const SdkTextTable<C> table{
        {C::Coding12bit, S::PictureEssenceCoding::zorvraw_uncompressed_12bit()},
        {C::Coding12bitReverse, S::PictureEssenceCoding::zorvraw_uncompressed_12bit_reverse()},
        {C::Coding13bit, S::PictureEssenceCoding::zorvraw_uncompressed_13bit()},
        {C::Coding12bitHde, "zorvraw_compressed_12bit_hde"},
        {C::Coding12bitReverseHde, "zorvraw_compressed_12bit_reverse_hde"},
        {C::Coding13bitHde, "zorvraw_compressed_13bit_hde"},
    };
    return table;
}

const SdkTextTable<Processing::Primaries>& colorPrimariesSdkMap() {
    using P = Processing::Primaries;
    static const SdkTextTable<P> table{
        {P::GMX3, S::ColorPrimaries::gmx3()},
        {P::GMX4, S::ColorPrimaries::gmx4()},
        {P::Rec709, S::ColorPrimaries::rec709()},
        {P::Rec2020, S::ColorPrimaries::rec2020()},
        {P::P3, S::ColorPrimaries::p3()},
        {P::AP0, S::ColorPrimaries::ap0()},
        {P::Unset, ""},
    };
    return table;
}

const SdkTextTable<Processing::TransferCurve>& transferCurveSdkMap() {
    using T = Processing::TransferCurve;
    static const SdkTextTable<T> table{
        {T::BT1886, S::TransferCurve::bt1886()}, {T::DCI, S::TransferCurve::dci()},
        {T::HLG, S::TransferCurve::hlg()},       {T::Linear, S::TransferCurve::linear()},
        {T::Kurv3, S::TransferCurve::kurv3()},   {T::Kurv4, S::TransferCurve::kurv4()},
        {T::PQ, S::TransferCurve::pq()},         {T::Unset, ""},
    };
    return table;
}

const SdkTextTable<Processing::WhitePoint>& whitePointSdkMap() {
    using W = Processing::WhitePoint;
    static const SdkTextTable<W> table{
        {W::D60, S::WhitePoint::d60()},
        {W::D65, S::WhitePoint::d65()},
        {W::DCI, S::WhitePoint::dci()},
        {W::Unset, ""},
    };
    return table;
}

const SdkTextTable<Processing::ColorimetricDataSetIdentifier>& colorimetricDataSetIdentifierSdkMap() {
    using C = Processing::ColorimetricDataSetIdentifier;
    namespace D = S::ColorimetricDataSet;
    static const SdkTextTable<C> table{
        {C::S2Z, D::s2_z()},
        {C::S2ZFsnd, D::s2_z_fsnd()},
        {C::S3RevB, D::s3_rev_b()},
        {C::S3RevBFsnd, D::s3_rev_b_fsnd()},
        {C::S3RevC, D::s3_rev_c()},
        {C::S3RevCFsnd, D::s3_rev_c_fsnd()},
        {C::S3Z, D::s3_z()},
        {C::S4RevA, D::s4_rev_a()},
        {C::S4RevAFsnd, D::s4_rev_a_fsnd()},
        {C::CameraSpecific, D::camera_specific()},
    };
    return table;
}

const SdkTextTable<Processing::NoiseReductionMode>& noiseReductionModeSdkMap() {
    using N = Processing::NoiseReductionMode;
    // "DNZ-2" is the library's own name for the third mode and is what gets written. Decoder-parameter
    // files spell it "dnz2" (the parameters schema admits only that), so that text is read as well.
    static const SdkTextTable<N> table{
        {N::Off, S::NoiseReductionMode::off()},
        {N::Dnz1, S::NoiseReductionMode::dnz1()},
        {Sdk::noiseReductionModeDnz2, "DNZ-2"},
        {Sdk::noiseReductionModeDnz2, "dnz2"},
    };
    return table;
}

const SdkTextTable<Sensor::ColorFilterArrayLayout>& colorFilterArrayLayoutSdkMap() {
    using L = Sensor::ColorFilterArrayLayout;
    namespace C = S::ColorFilterArrayLayout;
    static const SdkTextTable<L> table{
        {L::Bggr, C::bggr()}, {L::Gbrg, C::gbrg()}, {L::Grbg, C::grbg()},
        {L::None, C::none()}, {L::Rggb, C::rggb()},
    };
    return table;
}

const SdkTextTable<Sdk::DebayerMode>& debayerModeSdkMap() {
    using D = Sdk::DebayerMode;
    static const SdkTextTable<D> table{
        {D::dbq5_hw, RawDecoder::DebayerMode::dbq5_hw()},   {D::dbq5_sw, RawDecoder::DebayerMode::dbq5_sw()},
        {D::dbq7_hw, RawDecoder::DebayerMode::dbq7_hw()},   {D::dbq7_sw, RawDecoder::DebayerMode::dbq7_sw()},
        {D::proxy4x4, RawDecoder::DebayerMode::proxy4x4()},
    };
    return table;
}

const SdkTextTable<Sdk::InputBinning>& inputBinningSdkMap() {
    using B = Sdk::InputBinning;
    static const SdkTextTable<B> table{
        {B::off, RawDecoder::InputBinning::off()},
        {B::bin2x2, RawDecoder::InputBinning::bin2x2()},
        {B::bin4x4, RawDecoder::InputBinning::bin4x4()},
    };
    return table;
}

const SdkTextTable<Sdk::BitPackingType>& bitPackingTypeSdkMap() {
    using B = Sdk::BitPackingType;
    static const SdkTextTable<B> table{
        {B::packed, S::BitPackingType::packed()},
        {B::unpacked_LSB_16bit, S::BitPackingType::unpacked_LSB_16bit()},
    };
    return table;
}

const SdkTextTable<Sdk::FitAspectMode>& fitAspectModeSdkMap() {
    using F = Sdk::FitAspectMode;
    static const SdkTextTable<F> table{{F::none, "none"}, {F::boxed, "boxed"}, {F::cropped, "cropped"}};
    return table;
}

const SdkTextTable<Sdk::ZorvCoreProxyMode>& proxyModeSdkMap() {
    using P = Sdk::ZorvCoreProxyMode;
    static const SdkTextTable<P> table{
        {P::none, S::ProxyMode::none()},
        {P::quarterBase, S::ProxyMode::quarterBase()},
        {P::halfBase, S::ProxyMode::halfBase()},
        {P::fullBase, S::ProxyMode::fullBase()},
    };
    return table;
}

#define QORLIB_MODEL_ENUM(E, table)                                                                          \
    template <> std::string toString<E>(E value) {                                                           \
        return modelToString(table(), value);                                                                \
    }                                                                                                        \
    template <> E fromString<E>(std::string_view text) {                                                     \
        return modelFromString(table(), text);                                                               \
    }

QORLIB_MODEL_ENUM(Clip::ZorvrawPictureEssenceCoding, zorvrawPictureEssenceCodingSdkMap)
QORLIB_MODEL_ENUM(Processing::Primaries, colorPrimariesSdkMap)
QORLIB_MODEL_ENUM(Processing::TransferCurve, transferCurveSdkMap)
QORLIB_MODEL_ENUM(Processing::WhitePoint, whitePointSdkMap)
QORLIB_MODEL_ENUM(Processing::ColorimetricDataSetIdentifier, colorimetricDataSetIdentifierSdkMap)
QORLIB_MODEL_ENUM(Processing::NoiseReductionMode, noiseReductionModeSdkMap)
QORLIB_MODEL_ENUM(Sensor::ColorFilterArrayLayout, colorFilterArrayLayoutSdkMap)

#undef QORLIB_MODEL_ENUM

#define QORLIB_SDK_ENUM(E, table, name)                                                                      \
    template <> std::string toString<E>(E value) {                                                           \
        return sdkToString(table(), value, name);                                                            \
    }                                                                                                        \
    template <> E fromString<E>(std::string_view text) {                                                     \
        return sdkFromString(table(), text, name);                                                           \
    }

QORLIB_SDK_ENUM(Sdk::DebayerMode, debayerModeSdkMap, "DebayerMode")
QORLIB_SDK_ENUM(Sdk::InputBinning, inputBinningSdkMap, "InputBinning")
QORLIB_SDK_ENUM(Sdk::BitPackingType, bitPackingTypeSdkMap, "BitPackingType")
QORLIB_SDK_ENUM(Sdk::FitAspectMode, fitAspectModeSdkMap, "FitAspectMode")
QORLIB_SDK_ENUM(Sdk::ZorvCoreProxyMode, proxyModeSdkMap, "ZorvCoreProxyMode")

#undef QORLIB_SDK_ENUM

template <> Processing::ColorSpace fromString<Processing::ColorSpace>(std::string_view text) {
    const auto first = text.find('/');
    const auto second = first == std::string_view::npos ? std::string_view::npos : text.find('/', first + 1);
    if (first == std::string_view::npos || first + 1 == text.size() || second == std::string_view::npos ||
        second + 1 == text.size())
        QORLIB_THROW(
            ErrorCode::INVALID_VALUE,
            "Invalid ColorSpace string '"
                << text
                << "'. ColorSpace string must be in format 'colorPrimaries/whitePoint/transferCurve'.");
    Processing::ColorSpace result;
    result.primaries = fromString<Processing::Primaries>(text.substr(0, first));
    result.whitePoint = fromString<Processing::WhitePoint>(text.substr(first + 1, second - first - 1));
    result.transferCurve = fromString<Processing::TransferCurve>(text.substr(second + 1));
    return result;
}

template <> std::string toString<Processing::ColorSpace>(Processing::ColorSpace value) {
    std::string text = toString(value.primaries);
    text += '/';
    text += toString(value.whitePoint);
    text += '/';
    text += toString(value.transferCurve);
    return text;
}

template <> Processing::SceneColorEncoding fromString<Processing::SceneColorEncoding>(std::string_view text) {
    const auto space = fromString<Processing::ColorSpace>(text);
    return {space.primaries, space.whitePoint, space.transferCurve};
}

template <> std::string toString<Processing::SceneColorEncoding>(Processing::SceneColorEncoding value) {
    return toString(Processing::ColorSpace{value.sceneColorEncodingPrimaries,
                                           value.sceneColorEncodingWhitePoint,
                                           value.sceneColorEncodingTransferCurve});
}

} // namespace QorLib
