// Looks to and from metadata-element trees.
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"

#include "Metadata/Sdk/Converter/PropertyAccess.h"
#include "Metadata/Sdk/SdkError.h"

#include <ZorvImageSdk/Look/Names.h>
#include <ZorvImageSdk/Types.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace QorLib::Sdk {

namespace {

namespace Meta = ZorvImageSdk::Metadata;
namespace P = ZorvImageSdk::Look::Properties;
namespace E = ZorvImageSdk::Look::Elements;
using namespace ElementAccess;
using Converter = StaticIMetaElementConverter;
using FloatArray = ZorvImageSdk::Types::FloatArray;
using UInt16Array = ZorvImageSdk::Types::UInt16Array;

// The first N values of a required float list; a shorter list is refused rather than read past.
template <std::size_t N> std::array<float, N> firstValues(const MetaElement& e, const char* name) {
    const FloatArray list = required<FloatArray>(e, name);
    // Only a short list is an error. For N = 3, a list of 2 values is refused with both counts in
    // the message, while a list of 4 passes and its last value is ignored.
    if (list.size() < N)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Element '" << e.name() << "' property '" << name << "' holds "
                                                           << list.size() << " values, " << N
                                                           << " expected.");
    std::array<float, N> values{};
    std::copy_n(list.begin(), N, values.begin());
    return values;
}

// The counterpart of firstValues: the list gets exactly N values, so it passes the length check
// when read back.
template <std::size_t N> FloatArray toList(const std::array<float, N>& values) {
    return FloatArray(values.begin(), values.end());
}

// Mesh points, scaling factor and data are required. The remaining fields may be absent without
// failing the read.
Lut3d readLut(const MetaElement& e) {
    Lut3d lut;
    lut.meshPoints = required<std::uint32_t>(e, P::meshPoints());
    lut.scalingFactor = required<std::uint32_t>(e, P::scalingFactor());
    lut.data = required<UInt16Array>(e, P::data());
    optional(e, P::designKey(), lut.designKey);
    // designData is a plain list without an unset state, so optional() does not fit. The outcome
    // is ignored because a LUT without design data is valid.
    Meta::property_get(e, P::designData(), lut.designData);
    optional(e, P::lutFileName(), lut.lutFileName);
    optional(e, P::lutIntensity(), lut.lutIntensity);
    return lut;
}

MetaElementPtr lutElement(const Lut3d& lut) {
    MetaElementPtr e = Meta::makeMetaElement(E::lut3d());
    set(*e, P::meshPoints(), lut.meshPoints);
    set(*e, P::scalingFactor(), lut.scalingFactor);
    set(*e, P::data(), lut.data);
    setIfPresent(*e, P::designKey(), lut.designKey);
    // Empty stands for no design data, so the property is left out instead of being written as an
    // empty list.
    if (!lut.designData.empty())
        set(*e, P::designData(), lut.designData);
    setIfPresent(*e, P::lutFileName(), lut.lutFileName);
    setIfPresent(*e, P::lutIntensity(), lut.lutIntensity);
    return e;
}

CustomLut3d toCustomLut3d(const MetaElement& e) {
    CustomLut3d custom;
    // Both children are required: a custom LUT is of no use without the color space it leads to.
    custom.lut3d = readLut(*requiredChild(e, E::lut3d()));
    custom.targetColorSpace = Converter::toColorSpace(*requiredChild(e, E::targetColorSpace()));
    return custom;
}

MetaElementPtr customLutElement(const CustomLut3d& custom, bool hdr) {
    // The flag selects only the element name. The content is built alike for both, and
    // readTransform tells them apart by that name.
    MetaElementPtr e = Meta::makeMetaElement(hdr ? E::hdrLut3d() : E::sdrLut3d());
    append(*e, lutElement(custom.lut3d));
    append(*e, Converter::toIMetaElement(custom.targetColorSpace, E::targetColorSpace()));
    return e;
}

ColorSpaceTransform readTransform(const MetaElement& e) {
    // A custom pair is looked for first and wins if a built-in color space is present too. The
    // pair must be whole: with only the SDR or only the HDR LUT the read fails.
    if (const auto pair = e.subElement(E::customDrtLuts())) {
        CustomDrtLuts luts;
        luts.sdrLut = toCustomLut3d(*requiredChild(*pair, E::sdrLut3d()));
        luts.hdrLut3d = toCustomLut3d(*requiredChild(*pair, E::hdrLut3d()));
        return luts;
    }
    if (const auto builtIn = e.subElement(E::zorvColorSpace()))
        return Converter::toColorSpace(*builtIn);
    return CustomDrtLuts{};
}

bool named(const MetaElement& e, const char* name) {
    // Compares the characters, since equal names need not share one address.
    return std::strcmp(e.name(), name) == 0;
}

// An operator element of a name we do not know is refused: read as anything else it would
// silently change the picture.
LookOperator readOperator(const MetaElement& e) {
    // A CDL is spread over two child nodes, saturation in one and slope, offset and power in the
    // other. Both nodes and all four values are required.
    if (named(e, E::cdl())) {
        Cdl cdl;
        cdl.saturation = required<float>(*requiredChild(e, E::satNode()), P::cdlSaturation());
        const auto sop = requiredChild(e, E::sopNode());
        cdl.slope = firstValues<3>(*sop, P::cdlSlope());
        cdl.offset = firstValues<3>(*sop, P::cdlOffset());
        cdl.power = firstValues<3>(*sop, P::cdlPower());
        return cdl;
    }
    // A matrix needs nine values; they are kept in the order of the list.
    if (named(e, E::matrix()))
        return RgbMatrix{firstValues<9>(e, P::data())};
    // Unlike the matrix, a 1D LUT has no fixed length, so the list is taken whole.
    if (named(e, E::lut1d()))
        return Lut1d{required<FloatArray>(e, P::data())};
    if (named(e, E::lut3d()))
        return readLut(e);
    if (named(e, E::colorSpaceTransform()))
        return readTransform(e);
    QORLIB_THROW(ErrorCode::INVALID_VALUE,
                 "Element '" << E::operatorList() << "' has an unknown operator '" << e.name() << "'.");
}

// Turns the operator held by the variant into its element. A new operator type needs an overload
// in Writer and a branch in readOperator; the compiler insists on the first but cannot notice that
// the second is missing.
MetaElementPtr operatorElement(const LookOperator& op) {
    struct Writer {
        MetaElementPtr operator()(const Cdl& cdl) const {
            MetaElementPtr e = Meta::makeMetaElement(E::cdl());
            MetaElementPtr sat = Meta::makeMetaElement(E::satNode());
            set(*sat, P::cdlSaturation(), cdl.saturation);
            append(*e, sat);
            MetaElementPtr sop = Meta::makeMetaElement(E::sopNode());
            set(*sop, P::cdlSlope(), toList(cdl.slope));
            set(*sop, P::cdlOffset(), toList(cdl.offset));
            set(*sop, P::cdlPower(), toList(cdl.power));
            append(*e, sop);
            return e;
        }
        MetaElementPtr operator()(const RgbMatrix& matrix) const {
            MetaElementPtr e = Meta::makeMetaElement(E::matrix());
            set(*e, P::data(), toList(matrix.data));
            return e;
        }
        MetaElementPtr operator()(const Lut1d& lut) const {
            MetaElementPtr e = Meta::makeMetaElement(E::lut1d());
            set(*e, P::data(), lut.data);
            return e;
        }
        MetaElementPtr operator()(const Lut3d& lut) const { return lutElement(lut); }
        MetaElementPtr operator()(const ColorSpaceTransform& transform) const {
            MetaElementPtr e = Meta::makeMetaElement(E::colorSpaceTransform());
            // The transform is a variant of its own. get_if gives null when it holds a built-in
            // color space, which is then written as a single child.
            if (const auto* luts = std::get_if<CustomDrtLuts>(&transform)) {
                MetaElementPtr pair = Meta::makeMetaElement(E::customDrtLuts());
                append(*pair, customLutElement(luts->sdrLut, false));
                append(*pair, customLutElement(luts->hdrLut3d, true));
                append(*e, pair);
            } else {
                append(*e, Converter::toIMetaElement(std::get<Processing::ColorSpace>(transform),
                                                     E::zorvColorSpace()));
            }
            return e;
        }
    };
    return std::visit(Writer{}, op);
}

LookDescriptor readLook(const MetaElement& e) {
    LookDescriptor look;
    optional(e, P::description(), look.description);
    // The list element must exist even for a look without operators; an empty one is accepted.
    const auto operators = requiredChild(e, E::operatorList());
    // Counts all children, whatever their names, so that a foreign element reaches readOperator
    // and is refused there instead of being skipped. The order of the children becomes the order
    // of the operators.
    for (std::size_t i = 0; i < operators->subElementCount(); ++i)
        look.operatorList.push_back(readOperator(*operators->subElement(i)));
    look.sourceColorSpace = Converter::toColorSpace(*requiredChild(e, E::sourceColorSpace()));
    look.targetColorSpace = Converter::toColorSpace(*requiredChild(e, E::targetColorSpace()));
    optional(e, P::videoRenderingVersion(), look.videoRenderingVersion);
    return look;
}

} // namespace

// Failures from any depth of the tree, down to a single LUT property, pass through this one
// callSdk.
LookDescriptor StaticIMetaElementConverter::toLookDescriptor(const MetaElement& e) {
    return callSdk([&] { return readLook(e); });
}

MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const LookDescriptor& look) {
    MetaElementPtr e = Meta::makeMetaElement(E::lookDescriptor());
    setIfPresent(*e, P::description(), look.description);
    // Made and appended even if there are no operators, because readLook requires the element.
    MetaElementPtr operators = Meta::makeMetaElement(E::operatorList());
    for (const LookOperator& op : look.operatorList)
        append(*operators, operatorElement(op));
    append(*e, operators);
    // Both color spaces use the same kind of element, so the name passed in is what lets readLook
    // tell source from target.
    append(*e, toIMetaElement(look.sourceColorSpace, E::sourceColorSpace()));
    append(*e, toIMetaElement(look.targetColorSpace, E::targetColorSpace()));
    setIfPresent(*e, P::videoRenderingVersion(), look.videoRenderingVersion);
    return e;
}

} // namespace QorLib::Sdk
