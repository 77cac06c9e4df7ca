// Shared readers and writers of look elements.
#include "LookElements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ZorvImageSdk/Look/Names.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"

namespace ZorvImageSdk::Look::detail {

namespace P = Metadata::Structural::Properties;

Result checkLook(const Metadata::IMetaElement& look) {
    if (std::strcmp(look.name(), Elements::lookDescriptor()) != 0)
        return Result(Result::InvalidArgument,
                      std::string("Element '") + look.name() + "' is no " + Elements::lookDescriptor() + ".");
    for (const char* child :
         {Elements::operatorList(), Elements::sourceColorSpace(), Elements::targetColorSpace()})
        if (!look.subElement(child))
            return Result(Result::MissingMetadata, std::string("Look has no '") + child + "' element.");
    return Result::ok();
}

std::optional<ColorSpaceTexts> readColorSpace(const Metadata::IMetaElement& element) {
    // The texts must outlive the views: they are held by the element's immutable values, which
    // the element keeps for as long as it lives.
    ColorSpaceTexts texts;
    std::string_view* fields[] = {&texts.colorPrimaries, &texts.whitePoint, &texts.transferCurve};
    const char* names[] = {P::colorPrimaries(), P::whitePoint(), P::transferCurve()};
    for (int i = 0; i < 3; ++i) {
        struct View final : Metadata::IPropertyValueVisitor {
            std::optional<std::string_view> text;
            void visit(bool) override {}
            void visit(int8_t) override {}
            void visit(uint8_t) override {}
            void visit(int16_t) override {}
            void visit(uint16_t) override {}
            void visit(int32_t) override {}
            void visit(uint32_t) override {}
            void visit(int64_t) override {}
            void visit(uint64_t) override {}
            void visit(const Types::Rational&) override {}
            void visit(float) override {}
            void visit(const char* data, std::size_t size) override { text = std::string_view(data, size); }
            void visit(const Types::Blob&) override {}
            void visit(const Types::BlobArray&) override {}
            void visit(const Types::FloatArray&) override {}
            void visit(const Types::UInt16Array&) override {}
            void visit(const Types::UUID&) override {}
        } view;
        const auto value = element.property(names[i]);
        if (!value)
            return std::nullopt;
        value->accept(view);
        if (!view.text)
            return std::nullopt;
        *fields[i] = *view.text;
    }
    return texts;
}

std::optional<ColorSpaceTexts> toTexts(const Metadata::Structural::ColorSpaceRef& ref) {
    if (!ref.colorPrimaries || !ref.whitePoint || !ref.transferCurve)
        return std::nullopt;
    return ColorSpaceTexts{ref.colorPrimaries, ref.whitePoint, ref.transferCurve};
}

SharedPtr<Metadata::IMetaElement> colorSpaceElement(const char* name, const ColorSpaceTexts& colorSpace) {
    auto e = Metadata::makeMetaElement(name);
    Metadata::property_set(*e, P::colorPrimaries(), colorSpace.colorPrimaries);
    Metadata::property_set(*e, P::whitePoint(), colorSpace.whitePoint);
    Metadata::property_set(*e, P::transferCurve(), colorSpace.transferCurve);
    return e;
}

SharedPtr<Metadata::IMetaElement> findOperator(const Metadata::IMetaElement& look, const char* name,
                                               std::size_t* index) {
    const auto operators = look.subElement(Elements::operatorList());
    if (!operators)
        return {};
    for (std::size_t i = 0; i < operators->subElementCount(); ++i) {
        auto op = operators->subElement(i);
        if (std::strcmp(op->name(), name) == 0) {
            if (index)
                *index = i;
            return op;
        }
    }
    return {};
}

Result readLut3d(const Metadata::IMetaElement& lut, Lut3dData& out) {
    Lut3dData d;
    if (!Metadata::property_get(lut, Properties::meshPoints(), d.meshPoints) ||
        !Metadata::property_get(lut, Properties::scalingFactor(), d.scalingFactor) ||
        !Metadata::property_get(lut, Properties::data(), d.data))
        return Result(Result::MissingMetadata, "3D LUT lacks its mesh points, scaling factor or data.");
    if (d.meshPoints < 2 || d.meshPoints > 256 || d.scalingFactor == 0)
        return Result(Result::InvalidArgument, "3D LUT has " + std::to_string(d.meshPoints) +
                                                   " mesh points and scaling factor " +
                                                   std::to_string(d.scalingFactor) + ".");
    const std::size_t expected = std::size_t{d.meshPoints} * d.meshPoints * d.meshPoints * 3;
    if (d.data.size() != expected)
        return Result(Result::InvalidArgument, "3D LUT holds " + std::to_string(d.data.size()) + " values, " +
                                                   std::to_string(expected) + " expected.");
    out = std::move(d);
    return Result::ok();
}

Result readCdl(const Metadata::IMetaElement& e, Cdl& cdl) {
    const auto sop = e.subElement(Elements::sopNode());
    const auto sat = e.subElement(Elements::satNode());
    Types::FloatArray slope, offset, power;
    Cdl read{};
    if (!sop || !sat || !Metadata::property_get(*sop, Properties::cdlSlope(), slope) ||
        !Metadata::property_get(*sop, Properties::cdlOffset(), offset) ||
        !Metadata::property_get(*sop, Properties::cdlPower(), power) ||
        !Metadata::property_get(*sat, Properties::cdlSaturation(), read.saturation) || slope.size() < 3 ||
        offset.size() < 3 || power.size() < 3)
        return Result(Result::MissingMetadata, "CDL lacks slope, offset, power or saturation.");
    std::copy_n(slope.begin(), 3, read.slope);
    std::copy_n(offset.begin(), 3, read.offset);
    std::copy_n(power.begin(), 3, read.power);
    // Values from a file can be anything: an infinite or huge power turns the CDL's output into inf - inf.
    if (Result r = checkCdl(read.slope, read.offset, read.power, read.saturation); !r)
        return r;
    cdl = read;
    return Result::ok();
}

Result checkCdls(const Metadata::IMetaElement& e) {
    if (std::strcmp(e.name(), Elements::cdl()) == 0) {
        Cdl cdl;
        return readCdl(e, cdl);
    }
    for (std::size_t i = 0; i < e.subElementCount(); ++i)
        if (Result r = checkCdls(*e.subElement(i)); !r)
            return r;
    return Result::ok();
}

void applyCdl(const Cdl& cdl, float* rgb) noexcept {
    for (int c = 0; c < 3; ++c)
        rgb[c] = std::pow(std::max(rgb[c] * cdl.slope[c] + cdl.offset[c], 0.0f), cdl.power[c]);
    const float luma = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
    for (int c = 0; c < 3; ++c)
        rgb[c] = luma + cdl.saturation * (rgb[c] - luma);
}

void sampleLut(const Lut3dData& lut, const float* in, float* out) noexcept {
    const uint32_t n = lut.meshPoints;
    const float top = static_cast<float>(n - 1);
    uint32_t i0[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
        const float x = clampUnit(in[c]) * top;
        i0[c] = std::min(static_cast<uint32_t>(x), n - 2);
        f[c] = x - static_cast<float>(i0[c]);
    }
    const float scale = 1.0f / static_cast<float>(lut.scalingFactor);
    const auto at = [&](uint32_t r, uint32_t g, uint32_t b, int c) {
        return static_cast<float>(lut.data[((std::size_t{b} * n + g) * n + r) * 3 + c]);
    };
    for (int c = 0; c < 3; ++c) {
        float acc = 0.0f;
        for (int corner = 0; corner < 8; ++corner) {
            const uint32_t dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
            const float w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
            acc += w * at(i0[0] + dr, i0[1] + dg, i0[2] + db, c);
        }
        out[c] = acc * scale;
    }
}

} // namespace ZorvImageSdk::Look::detail
