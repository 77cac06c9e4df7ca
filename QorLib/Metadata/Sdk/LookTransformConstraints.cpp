// Look-transform constraints read from the SDK's reflection descriptors.
#include "Metadata/Sdk/LookTransformConstraints.h"

#include "Metadata/Sdk/ColorSpace.h"
#include "Metadata/Sdk/ParameterConstraints.h"
#include "Metadata/Sdk/SdkError.h"

#include <ZorvImageSdk/Look/Names.h>
#include <ZorvImageSdk/Metadata/Structural.h>

namespace QorLib::Sdk {

namespace {

namespace M = ZorvImageSdk::Metadata;
namespace Look = ZorvImageSdk::Look;
namespace Structural = ZorvImageSdk::Metadata::Structural;
using M::PropertyAccessor;
using M::SubElementAccessor;

// Every supported combination of the three allowed lists, primaries slowest and transfer curve
// fastest; what the SDK lists twice appears twice.
PossibleValues<Processing::ColorSpace> colorSpaceList(const M::ElementAccessor& element) {
    const auto primaries = getPossibleEnumValues<Processing::Primaries>(
        PropertyAccessor(element, Structural::Properties::colorPrimaries()));
    const auto curves = getPossibleEnumValues<Processing::TransferCurve>(
        PropertyAccessor(element, Structural::Properties::transferCurve()));
    const auto whitePoints = getPossibleEnumValues<Processing::WhitePoint>(
        PropertyAccessor(element, Structural::Properties::whitePoint()));
    PossibleValues<Processing::ColorSpace> list;
    for (const auto p : primaries.entries)
        for (const auto w : whitePoints.entries)
            for (const auto t : curves.entries) {
                const Processing::ColorSpace candidate{p, w, t};
                if (SupportedColorSpaces::match(candidate))
                    list.entries.push_back(candidate);
            }
    return list;
}

// Operators differ by tag, so the descriptor of one kind is reached through an operator of that
// kind added to the scratch operator list.
SubElementAccessor operatorAccessor(const SubElementAccessor& operatorList, const char* tag) {
    const auto list = operatorList.lockElementReference();
    list->createSubElement(tag);
    return SubElementAccessor(operatorList, list->subElementCount() - 1);
}

Lut3dConstraints readLut(const M::ElementAccessor& lut) {
    Lut3dConstraints c;
    const MinMaxBytes data = getMinMaxBytes(PropertyAccessor(lut, Look::Properties::data()));
    c.data = {data.minBytes, data.maxBytes};
    c.lutIntensity = getDefaultMinMaxValue<float>(PropertyAccessor(lut, Look::Properties::lutIntensity()));
    c.meshPoints =
        getDefaultMinMaxValue<std::uint32_t>(PropertyAccessor(lut, Look::Properties::meshPoints()));
    c.scalingFactor =
        getDefaultMinMaxValue<std::uint32_t>(PropertyAccessor(lut, Look::Properties::scalingFactor()));
    c.designKey = getMinMaxBytes(PropertyAccessor(lut, Look::Properties::designKey()));
    c.designData = getMinMaxBytes(PropertyAccessor(lut, Look::Properties::designData()));
    c.lutFileName = getMinMaxBytes(PropertyAccessor(lut, Look::Properties::lutFileName()));
    return c;
}

MinMaxSize sizeOf(const M::ElementAccessor& element, const char* property) {
    const MinMaxBytes bytes = getMinMaxBytes(PropertyAccessor(element, property));
    return {bytes.minBytes, bytes.maxBytes};
}

// Only the intensity range is the custom LUT's own; its other bounds are those of the look's LUT.
CustomLut3dConstraints readCustomLut(const M::ElementAccessor& pair, const char* tag,
                                     const Lut3dConstraints& lut) {
    const SubElementAccessor element(pair, tag);
    CustomLut3dConstraints c;
    c.targetColorSpace = colorSpaceList(SubElementAccessor(element, Look::Elements::targetColorSpace()));
    c.lut3d = lut;
    c.lut3d.lutIntensity = getDefaultMinMaxValue<float>(PropertyAccessor(
        SubElementAccessor(element, Look::Elements::lut3d()), Look::Properties::lutIntensity()));
    return c;
}

LookTransformConstraints readLook(const M::ElementAccessor& root) {
    LookTransformConstraints c;
    const PropertyAccessor description(root, Look::Properties::description());
    if (description.isAvailable())
        c.descriptionLength = getMinMaxBytes(description);
    c.sourceColorSpace = colorSpaceList(SubElementAccessor(root, Look::Elements::sourceColorSpace()));
    c.targetColorSpace = colorSpaceList(SubElementAccessor(root, Look::Elements::targetColorSpace()));

    const SubElementAccessor operators(root, Look::Elements::operatorList());
    const SubElementAccessor cdl = operatorAccessor(operators, Look::Elements::cdl());
    c.operatorList.cdl.satNode.saturation = getDefaultMinMaxValue<float>(PropertyAccessor(
        SubElementAccessor(cdl, Look::Elements::satNode()), Look::Properties::cdlSaturation()));
    const SubElementAccessor sop(cdl, Look::Elements::sopNode());
    c.operatorList.cdl.sopNode.slope = sizeOf(sop, Look::Properties::cdlSlope());
    c.operatorList.cdl.sopNode.offset = sizeOf(sop, Look::Properties::cdlOffset());
    c.operatorList.cdl.sopNode.power = sizeOf(sop, Look::Properties::cdlPower());

    c.operatorList.lut3d = readLut(operatorAccessor(operators, Look::Elements::lut3d()));

    const SubElementAccessor transform = operatorAccessor(operators, Look::Elements::colorSpaceTransform());
    ColorSpaceTransformConstraints& t = c.operatorList.colorSpaceTransform;
    const SubElementAccessor builtIn(transform, Look::Elements::zorvColorSpace());
    if (builtIn.isAvailable())
        t.zorvColorSpace = colorSpaceList(builtIn);
    const SubElementAccessor pair(transform, Look::Elements::customDrtLuts());
    if (pair.isAvailable()) {
        CustomDrtLutsConstraints& luts = t.customDrtLuts.emplace();
        luts.sdrLut = readCustomLut(pair, Look::Elements::sdrLut3d(), c.operatorList.lut3d);
        luts.hdrLut3d = readCustomLut(pair, Look::Elements::hdrLut3d(), c.operatorList.lut3d);
    }
    return c;
}

} // namespace

template <>
LookTransformConstraints
parametersConstraints<LookTransformConstraints>(const ZorvImageSdk::Transform::ITransformFactory& factory) {
    return callSdk([&] {
        const auto root = M::makeAccessor(Look::Elements::lookDescriptor(), factory.parametersConstraints());
        return readLook(root);
    });
}

} // namespace QorLib::Sdk
