// Descriptor trees of a raw decoder, a compressed-codec decoder, a pixel-format converter and a look
// transform, as a factory would describe them, for the constraint tests.
#pragma once

#include <ZorvImageSdk/Look/Names.h>
#include <ZorvImageSdk/Metadata/Reflect.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Transform/Names.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace ConstraintTrees {

using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Metadata::makePropertyValue;
using ZorvImageSdk::Metadata::Reflect::MetaDescriptor;
using Node = SharedPtr<MetaDescriptor>;

template <typename T>
Node range(const Node& parent, const char* name, T min, T max, std::optional<T> def = {}) {
    Node node = parent->addSubDescriptor(name);
    node->addNumericRange(makePropertyValue(min), makePropertyValue(max));
    if (def)
        node->setDefaultValue(makePropertyValue(*def));
    return node;
}

inline Node choices(const Node& parent, const char* name, std::initializer_list<const char*> texts,
                    const char* def = nullptr) {
    Node node = parent->addSubDescriptor(name);
    std::vector<SharedPtr<ZorvImageSdk::Metadata::IPropertyValue>> entries;
    for (const char* text : texts)
        entries.push_back(makePropertyValue(text));
    node->addEnum(std::move(entries));
    if (def)
        node->setDefaultValue(makePropertyValue(def));
    return node;
}

inline Node length(const Node& parent, const char* name, std::uint64_t min, std::uint64_t max) {
    Node node = parent->addSubDescriptor(name);
    node->addLength(min, max);
    return node;
}

// Fields shared by both decoders; the crop offsets are signed, from -16 to 16.
inline void commonDecoder(const Node& root) {
    namespace P = ZorvImageSdk::Transform::ZorvDecoder::Properties;
    namespace E = ZorvImageSdk::Transform::ZorvDecoder::Elements;
    Node crop = root->addSubDescriptor(E::inputCrop());
    range<std::uint32_t>(crop, P::displayWidthOverride(), 16, 8192, 4096);
    range<std::uint32_t>(crop, P::displayHeightOverride(), 16, 4096);
    range<std::int32_t>(crop, P::displayXOffsetOverride(), -16, 16, -4);
    range<std::int32_t>(crop, P::displayYOffsetOverride(), -16, 16);
    Node scaling = root->addSubDescriptor(E::outputScaling());
    range<std::uint32_t>(scaling, P::targetWidth(), 1, 16384);
    range<std::uint32_t>(scaling, P::targetHeight(), 1, 8192);
    range<std::uint32_t>(root, P::colorTemperatureOverride(), 2000, 11000, 5600);
    range<float>(root, P::tintOverride(), -1.0f, 1.0f, 0.0f);
    range<std::uint32_t>(root, P::exposureIndexOverride(), 100, 12800);
}

inline Node rawDecoder() {
    namespace P = ZorvImageSdk::Transform::ZorvRawDecoder::Properties;
    namespace E = ZorvImageSdk::Transform::ZorvRawDecoder::Elements;
    Node root = ZorvImageSdk::Metadata::Reflect::makeMetaDescriptor(E::zorvRawDecoderParameters());
    commonDecoder(root);
    Node debayer = root->addSubDescriptor(E::debayer());
    choices(debayer, P::debayerMode(), {"DBQ5SW", "DBQ5HW", "DBQ7HW"}, "DBQ5HW");
    Node fineTune = debayer->addSubDescriptor(E::dbq5SwParams());
    range<std::uint32_t>(fineTune, P::finetuneRed(), 0, 100, 50);
    range<std::uint32_t>(fineTune, P::finetuneGreen(), 0, 100);
    range<std::uint32_t>(fineTune, P::finetuneBlue(), 0, 100);
    Node texture = root->addSubDescriptor(E::textureGen1Override());
    choices(texture, P::noiseReductionModeOverride(), {"off", "dnz1", "DNZ-2"}, "off");
    range<float>(texture, P::noiseReductionStrengthOverride(), 0.0f, 1.0f);
    range<float>(texture, P::sharpnessOverride(), 0.0f, 2.0f);
    range<float>(texture, P::detailOverride(), 0.0f, 3.0f);
    choices(root, P::transferCurveOverride(), {"Kurv4", "linear"});
    choices(root, P::inputBinning(), {"off", "bin2x2"}, "off");
    Node pixel = root->addSubDescriptor(E::userPixelMask())->addSubDescriptor(E::pixelCoordinate());
    range<std::uint32_t>(pixel, P::xPos(), 0, 6143);
    range<std::uint32_t>(pixel, P::yPos(), 0, 3071);
    return root;
}

inline Node coreDecoder() {
    namespace D = ZorvImageSdk::Transform::ZorvCoreDecoder;
    Node root = ZorvImageSdk::Metadata::Reflect::makeMetaDescriptor(D::Elements::zorvCoreDecoderParameters());
    commonDecoder(root);
    choices(root, D::Properties::proxyMode(), {"none", "fullBase", "halfBase", "quarterBase"}, "none");
    return root;
}

inline Node pixelFormatConverter() {
    namespace C = ZorvImageSdk::Transform::PixelFormatConverter;
    Node root =
        ZorvImageSdk::Metadata::Reflect::makeMetaDescriptor(C::Elements::pixelFormatConverterParameters());
    choices(root, C::Properties::targetPixelFormat(),
            {"rgb/float/interleaved", "aycbcr/ushort/interleaved", "rgba/ushort/interleaved"},
            "aycbcr/ushort/interleaved");
    return root;
}

// A colour-space element allowing the given primaries, white points and transfer curves.
inline Node colorSpace(const Node& parent, const char* name, std::initializer_list<const char*> primaries,
                       std::initializer_list<const char*> whitePoints,
                       std::initializer_list<const char*> curves) {
    namespace S = ZorvImageSdk::Metadata::Structural::Properties;
    Node node = parent->addSubDescriptor(name);
    choices(node, S::colorPrimaries(), primaries);
    choices(node, S::whitePoint(), whitePoints);
    choices(node, S::transferCurve(), curves);
    return node;
}

inline void lutBounds(const Node& lut, float maxIntensity) {
    namespace P = ZorvImageSdk::Look::Properties;
    length(lut, P::data(), 24, 6 * 65 * 65 * 65);
    range<float>(lut, P::lutIntensity(), 0.0f, maxIntensity, 1.0f);
    range<std::uint32_t>(lut, P::meshPoints(), 2, 65, 33);
    range<std::uint32_t>(lut, P::scalingFactor(), 1, 65535);
    length(lut, P::designKey(), 0, 64);
    length(lut, P::designData(), 0, 1 << 20);
    length(lut, P::lutFileName(), 1, 255);
}

inline Node lookTransform() {
    namespace P = ZorvImageSdk::Look::Properties;
    namespace E = ZorvImageSdk::Look::Elements;
    Node root = ZorvImageSdk::Metadata::Reflect::makeMetaDescriptor(E::lookDescriptor());
    length(root, P::description(), 0, 1024);
    colorSpace(root, E::sourceColorSpace(), {"GMX4"}, {"D65"}, {"Kurv4"});
    colorSpace(root, E::targetColorSpace(), {"Rec.709", "GMX4"}, {"D65"}, {"BT.1886", "Kurv4"});
    Node operators = root->addSubDescriptor(E::operatorList());
    Node cdl = operators->addSubDescriptor(E::cdl());
    Node sop = cdl->addSubDescriptor(E::sopNode());
    length(sop, P::cdlSlope(), 3, 3);
    length(sop, P::cdlOffset(), 3, 3);
    length(sop, P::cdlPower(), 3, 3);
    range<float>(cdl->addSubDescriptor(E::satNode()), P::cdlSaturation(), 0.0f, 4.0f, 1.0f);
    lutBounds(operators->addSubDescriptor(E::lut3d()), 1.0f);
    Node transform = operators->addSubDescriptor(E::colorSpaceTransform());
    colorSpace(transform, E::zorvColorSpace(), {"P3"}, {"DCI", "D65"}, {"DCI", "PQ"});
    Node pair = transform->addSubDescriptor(E::customDrtLuts());
    for (const char* half : {E::sdrLut3d(), E::hdrLut3d()}) {
        Node lutElement = pair->addSubDescriptor(half);
        const bool sdr = std::string(half) == E::sdrLut3d();
        colorSpace(lutElement, E::targetColorSpace(), {sdr ? "Rec.709" : "Rec.2020"}, {"D65"},
                   {sdr ? "BT.1886" : "PQ"});
        range<float>(lutElement->addSubDescriptor(E::lut3d()), P::lutIntensity(), 0.0f, sdr ? 0.5f : 0.25f);
    }
    return root;
}

} // namespace ConstraintTrees
