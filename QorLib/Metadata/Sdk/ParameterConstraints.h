// Reads what a transform factory accepts (its reflection descriptors) into constraint records.
//
// The reading only reads from the factory: its root descriptor and, for the decoders, its current
// metadata. Every failure leaves as ErrorValue: the SDK's accessor errors (INVALID_VALUE, with the
// SDK's text) and the enum text maps' own errors; no half-filled record is returned.
#pragma once

#include "Metadata/Sdk/DecoderConstraints.h"
#include "Metadata/Sdk/LookTransformConstraints.h"

#include <ZorvImageSdk/Metadata/Accessor.h>
#include <ZorvImageSdk/Transform/TransformFactory.h>

namespace QorLib::Sdk {

template <typename T> T parametersConstraints(const ZorvImageSdk::Transform::ITransformFactory& factory);

template <>
ZorvRawDecoderConstraints
parametersConstraints<ZorvRawDecoderConstraints>(const ZorvImageSdk::Transform::ITransformFactory& factory);
template <>
ZorvCoreDecoderConstraints
parametersConstraints<ZorvCoreDecoderConstraints>(const ZorvImageSdk::Transform::ITransformFactory& factory);
template <>
PixelFormatConverterConstraints parametersConstraints<PixelFormatConverterConstraints>(
    const ZorvImageSdk::Transform::ITransformFactory& factory);
template <>
LookTransformConstraints
parametersConstraints<LookTransformConstraints>(const ZorvImageSdk::Transform::ITransformFactory& factory);

// The helpers below throw the SDK's Result; parametersConstraints turns it into ErrorValue.

// Members shared by both decoders: input crop, output scaling, flip and flop (from the factory's
// metadata), colour temperature, tint and exposure index.
void commonDecoderConstraints(DecoderConstraints* constraints,
                              const ZorvImageSdk::Metadata::ElementAccessor& root,
                              const ZorvImageSdk::Transform::ITransformFactory& factory);

// Entries of the property's enum constraint through E's SDK text map, with the default's position.
// Instantiated for DebayerMode, InputBinning, ZorvCoreProxyMode, NoiseReductionMode, TransferCurve,
// Primaries, WhitePoint and PixelFormat.
template <typename E>
PossibleValues<E> getPossibleEnumValues(const ZorvImageSdk::Metadata::PropertyAccessor& property);

// Default and numeric range of the property, read as Stored and kept as T. Instantiated for
// <uint32_t>, <uint32_t, int32_t> (signed offsets) and <float>.
template <typename T, typename Stored = T>
DefaultMinMax<T> getDefaultMinMaxValue(const ZorvImageSdk::Metadata::PropertyAccessor& property);

// Bounds of the descriptor's length constraint.
MinMaxBytes getMinMaxBytes(const ZorvImageSdk::Metadata::PropertyAccessor& property);

} // namespace QorLib::Sdk
