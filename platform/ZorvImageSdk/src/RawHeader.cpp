// The SDK's reading of a raw frame-file header: one raw picture-track element.
#include <cstdint>
#include <string>

#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Metadata/Structural/RawHeader.h"

namespace ZorvImageSdk::Metadata::Structural {

namespace {

constexpr std::uint32_t kByteOrder = 0x78563412;
constexpr std::uint32_t kUnset = 0xFFFFFFFF;

struct Rect {
    std::uint32_t x, y, width, height;
};

Result invalid(const std::string& message) {
    return Result(Result::InvalidFormat, message);
}

const char* codingText(std::uint32_t code) {
    switch (code) {
    case kUnset:
    case 1:
        return PictureEssenceCoding::zorvraw_uncompressed_12bit();
    case 2:
        return PictureEssenceCoding::zorvraw_uncompressed_12bit_reverse();
    case 3:
        return PictureEssenceCoding::zorvraw_uncompressed_13bit();
    default:
        return nullptr;
    }
}

const char* layoutText(std::uint32_t code) {
    switch (code) {
    case 1:
        return ColorFilterArrayLayout::grbg();
    case 2:
        return ColorFilterArrayLayout::gbrg();
    case 3:
        return ColorFilterArrayLayout::bggr();
    case kUnset:
    case 4:
        return ColorFilterArrayLayout::rggb();
    default:
        return nullptr;
    }
}

const char* colorimetricText(std::uint32_t sensorCode) {
    switch (sensorCode) {
    case 4:
    case 0x01020001:
    case 0x01020102:
        return ColorimetricDataSet::s3_z();
    case 0x01020003:
    case 0x01020104:
        return ColorimetricDataSet::s2_z();
    default:
        return ColorimetricDataSet::camera_specific();
    }
}

SharedPtr<IMetaElement> textureElement(std::uint32_t generation) {
    if (generation == 3) {
        auto texture = makeMetaElement(Elements::textureGen2());
        property_set(*texture, Properties::temporalProcessingApplied(), false);
        property_set(*texture, Properties::textureData(), Types::Blob{});
        return texture;
    }
    auto texture = makeMetaElement(Elements::textureGen1());
    property_set(*texture, Properties::temporalProcessingApplied(), false);
    property_set(*texture, Properties::noiseReductionMode(), std::string(NoiseReductionMode::off()));
    property_set(*texture, Properties::imageSharpness(), 0.0f);
    property_set(*texture, Properties::imageDetail(), 0.0f);
    return texture;
}

} // namespace

Result translateZorvRawPictureTrack(const ZorvRawMeta::ZorvFileHeaderV3& header,
                                    SharedPtr<IMetaElement>& out) {
    if (header.u32(0x04) != kByteOrder)
        return invalid("Raw header has an unsupported byte order.");
    if (header.u32(0x08) != ZorvRawMeta::ZorvFileHeaderV3::size)
        return invalid("Raw header has an unexpected header size.");
    if (header.u32(0x0C) != 3)
        return invalid("Raw header version " + std::to_string(header.u32(0x0C)) + " is not supported.");

    const std::uint32_t width = header.u32(0x14);
    const std::uint32_t height = header.u32(0x18);
    if (width == 0 || height == 0 || width == kUnset || height == kUnset)
        return invalid("Raw header holds no image size.");
    Rect display{0, 0, width, height};
    if (!header.isUnset(0x78, 16)) {
        display = {header.u32(0x78), header.u32(0x7C), header.u32(0x80), header.u32(0x84)};
        // 64-bit sums: a corner near 2^32 must not wrap back into the image.
        if (display.width == 0 || display.height == 0 || std::uint64_t{display.x} + display.width > width ||
            std::uint64_t{display.y} + display.height > height)
            return invalid("Raw header display rectangle lies outside the image.");
    }
    const std::uint32_t codingCode = header.u32(0x88);
    const char* coding = codingText(codingCode);
    const char* layout = layoutText(header.u32(0x8C));
    std::uint32_t generation = header.u32(0x90);
    if (generation == kUnset)
        generation = 2;
    if (!coding || !layout || generation < 1 || generation > 3)
        return invalid("Raw header holds a picture coding, filter layout or processing generation the SDK "
                       "does not know.");
    const std::string model = "ImageProcessingGen" + std::to_string(generation);

    auto element = makeMetaElement(Elements::zorvRawPictureTrackDescriptor());
    IMetaElement& e = *element;
    property_set(e, Properties::storedWidth(), width);
    property_set(e, Properties::storedHeight(), height);
    property_set(e, Properties::sampledXOffset(), 0u);
    property_set(e, Properties::sampledYOffset(), 0u);
    property_set(e, Properties::sampledWidth(), width);
    property_set(e, Properties::sampledHeight(), height);
    property_set(e, Properties::displayXOffset(), display.x);
    property_set(e, Properties::displayYOffset(), display.y);
    property_set(e, Properties::displayWidth(), display.width);
    property_set(e, Properties::displayHeight(), display.height);
    const std::uint32_t startFrame = header.u32(0x1AC);
    property_set(e, Properties::clipStartFrameNumber(), startFrame == kUnset ? 0u : startFrame);
    property_set(e, Properties::sensorName(), std::string());
    property_set(e, Properties::imageProcessingModel(), model);
    auto colorSpace = e.createSubElement(Elements::colorSpace());
    property_set(*colorSpace, Properties::colorPrimaries(), std::string(ColorPrimaries::gmx3()));
    property_set(*colorSpace, Properties::whitePoint(), std::string(WhitePoint::d65()));
    property_set(*colorSpace, Properties::transferCurve(), std::string(TransferCurve::kurv3()));
    if (const std::uint32_t reversal = header.u32(0xC8); reversal != kUnset) {
        property_set(e, Properties::flip(), static_cast<std::uint8_t>((reversal >> 1) & 1));
        property_set(e, Properties::flop(), static_cast<std::uint8_t>(reversal & 1));
    }
    if (const std::uint32_t exposureIndex = header.u32(0x74); exposureIndex != kUnset)
        property_set(e, Properties::exposureIndex(), exposureIndex);
    property_set(e, Properties::maxSampleValue(), codingCode == 3 ? 8191u : 4095u);
    property_set(e, Properties::pictureEssenceCoding(), std::string(coding));
    property_set(e, Properties::colorFilterArrayLayout(), std::string(layout));
    property_set(e, Properties::colorimetricDataSet(), std::string(colorimetricText(header.u32(0x140))));
    property_set(e, Properties::bitPackingType(), std::string(BitPackingType::packed()));
    e.append(textureElement(generation));
    property_set(e, Properties::minimumRequiredImageProcessingVersion(), std::string("2.10.0"));
    out = std::move(element);
    return Result::ok();
}

} // namespace ZorvImageSdk::Metadata::Structural
