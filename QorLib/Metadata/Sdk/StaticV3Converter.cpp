// Raw frame-file header and look-LUT block to static metadata.
#include "Metadata/Sdk/StaticV3Converter.h"

#include "Logger.h"
#include "Metadata/EnumText.h"
#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/SdkError.h"
#include "Metadata/Sdk/StaticSdkConverter.h"
#include "Utils/IoUtils.h"
#include "Utils/Rational.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace QorLib {

namespace {

using ZorvRawMeta::ZorvFileHeaderV3;

constexpr std::uint32_t kUnset32 = 0xFFFFFFFF;
constexpr std::uint16_t kUnset16 = 0xFFFF;

bool isSet(std::uint32_t value) {
    return value != kUnset32;
}

std::string text(const ZorvFileHeaderV3& h, std::size_t offset, std::size_t size) {
    return arrayToString(h.field(offset, size));
}

std::optional<std::string> optText(const ZorvFileHeaderV3& h, std::size_t offset, std::size_t size) {
    return arrayToOptString(h.field(offset, size));
}

// Lower-case hexadecimal without leading zeros.
std::string hexText(std::uint64_t value) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return buffer;
}

bool firstByteHoldsText(const ZorvFileHeaderV3& h, std::size_t offset) {
    const std::uint8_t first = h.u8(offset);
    return first != 0x00 && first != 0xFF;
}

// Look-LUT block layout.
constexpr std::size_t kRootSize = 192;
constexpr std::size_t kChunkHeaderSize = 12;
constexpr std::uint32_t kMeshPoints = 33;
constexpr std::uint32_t kScalingFactor = 65535;
constexpr std::size_t kLutDataSize = std::size_t{kMeshPoints} * kMeshPoints * kMeshPoints * 3 * 2;

std::uint32_t blockU32(ByteSpan block, std::size_t offset) {
    return std::uint32_t(block[offset]) | std::uint32_t(block[offset + 1]) << 8 |
           std::uint32_t(block[offset + 2]) << 16 | std::uint32_t(block[offset + 3]) << 24;
}

std::uint16_t blockU16(ByteSpan block, std::size_t offset) {
    return static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8);
}

// Every range the root names must lie inside the block before a byte of it is read.
void requireInside(ByteSpan block, std::uint64_t offset, std::uint64_t size, const char* what) {
    if (offset > block.size() || size > block.size() - offset)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "LookLutData " << what << " at offset " << offset << " with "
                                                              << size << " bytes lies outside the "
                                                              << block.size() << " bytes of the block.");
}

Processing::ColorSpace lutTarget(const std::string& lutName) {
    using P = Processing::Primaries;
    using W = Processing::WhitePoint;
    using T = Processing::TransferCurve;
    const auto has = [&](const char* part) { return lutName.find(part) != std::string::npos; };
    if (has("rec1886"))
        return {P::Rec709, W::D65, T::BT1886};
    if (has("rec2020"))
        return {P::Rec2020, W::D65, T::BT1886};
    if (has("dci.p3") || has("p3.dci"))
        return {P::P3, W::DCI, T::DCI};
    if (has("dci.d65") || has("p3.d65"))
        return {P::P3, W::D65, T::DCI};
    if (has("dci.d60") || has("p3.d60"))
        return {P::P3, W::D60, T::DCI};
    if (has("rec2100.d65.pq"))
        return {P::Rec2020, W::D65, T::PQ};
    if (has("rec2100.d65.hlg"))
        return {P::Rec2020, W::D65, T::HLG};
    return {P::GMX3, W::D65, T::Kurv3};
}

// Validates the whole block first and changes the colour record only when all of it holds.
void readLookLut(const ZorvFileHeaderV3& header, ByteSpan block, Processing::Color& color) {
    if (block.size() < kRootSize)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "LookLutSize too small, can't even hold an LutRootInformation struct.");
    static constexpr std::array<std::uint8_t, 8> kTag{'C', 'V', 'R', 'L', 'U', 'T', '3', 'D'};
    if (!std::equal(kTag.begin(), kTag.end(), block.begin())) {
        std::uint64_t magic = 0;
        for (std::size_t i = 8; i-- > 0;)
            magic = magic << 8 | block[i];
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid lutRootInfo.MagicNum 0x'" << hexText(magic) << "'.");
    }
    const std::uint32_t lutOffset = blockU32(block, 164);
    const std::uint32_t lutSize = blockU32(block, 168);
    const std::uint32_t designOffset = blockU32(block, 172);
    const std::uint32_t designSize = blockU32(block, 176);
    const std::uint32_t noteOffset = blockU32(block, 180);
    const std::uint32_t noteSize = blockU32(block, 184);
    if (!isSet(lutOffset))
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid LutDataOffset");
    const std::uint64_t required = std::uint64_t{lutOffset} + lutSize +
                                   (isSet(designOffset) ? designSize : 0) +
                                   (isSet(noteOffset) ? noteSize : 0);
    if (required != block.size())
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "LookLutData size discrepancy: v3 Header reads "
                                                   << block.size() << " bytes, but lut root info needs "
                                                   << required << ".");
    requireInside(block, lutOffset, kChunkHeaderSize, "chunk header");
    const std::uint16_t storageFormat = blockU16(block, lutOffset + 10);
    if (storageFormat != 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Unsupported 3D-LUT storage format '" << storageFormat << "'.");
    const std::uint32_t scaling = blockU32(block, lutOffset + 4);
    if (scaling != kScalingFactor)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unsupported 3D-LUT scaling factor '" << scaling << "'.");
    const std::uint32_t meshPoints = blockU32(block, lutOffset);
    if (meshPoints != kMeshPoints)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unexpected 'Meshpoints' value of '"
                                                   << meshPoints << "' in 'LutChunkHeader' of cvr-file.");
    requireInside(block, std::uint64_t{lutOffset} + kChunkHeaderSize, kLutDataSize, "LUT data");
    if (isSet(designOffset))
        requireInside(block, designOffset, designSize, "design data");
    if (isSet(noteOffset))
        requireInside(block, noteOffset, noteSize, "look note");

    Processing::LookInfo lookInfo = color.lookInfo;
    lookInfo.lookFilename = optText(header, 0xCC, 32);
    if (isSet(noteOffset))
        lookInfo.lookNote = std::string(reinterpret_cast<const char*>(block.data()) + noteOffset, noteSize);

    Processing::The3DLut lut;
    const auto data = block.subspan(std::size_t{lutOffset} + kChunkHeaderSize, kLutDataSize);
    lut.lut3DData.assign(data.begin(), data.end());
    lut.lut3DID = std::string();
    lut.lut3DMeshPoints = meshPoints;
    lut.lut3DNormalization = {1.0, 0.0};
    lut.lut3DScalingFactor = scaling;
    lut.lut3DSourceColorSpace = {Processing::Primaries::GMX3, Processing::WhitePoint::D65,
                                 Processing::TransferCurve::Kurv3};
    lut.lut3DTargetColorSpace = lutTarget(arrayToString(block.subspan(100, 64)));

    Processing::Custom3DLutDesignData design;
    design.lut3DCDLApplied = false;
    if (isSet(designOffset)) {
        const auto bytes = block.subspan(designOffset, designSize);
        design.lut3DDesignValue.assign(bytes.begin(), bytes.end());
    }
    design.lut3DFilename = arrayToString(block.subspan(36, 64));

    color.lookInfo = std::move(lookInfo);
    color.lut3D.push_back(std::move(lut));
    color.lut3DDesign.emplace_back().lut3DDesignCustom = std::move(design);
}

void readCameraDevice(const ZorvFileHeaderV3& h, DescriptiveMetadata& sets) {
    auto& camera = sets.cameraDevice.emplace();
    camera.cameraSoftwarePackageVersion = fieldToOptString(h.u32(0x16C));
    camera.cameraSerialNumber = fieldToString(h.u32(0x170));
    camera.cameraSoftwarePackageName = optText(h, 0x2E0, 24);
    camera.cameraModel = text(h, 0x2F8, 20);
    camera.cameraVariant = fieldToOptString(h.u16(0x30E));
}

void readSlate(const ZorvFileHeaderV3& h, DescriptiveMetadata& sets) {
    auto& slate = sets.slateInfo.emplace();
    slate.cameraIndex =
        isSet(h.u32(0x178)) ? std::string(1, static_cast<char>(h.u8(0x178))) : std::string("A");
    slate.cinematographer = optText(h, 0x538, 32);
    if (const std::uint32_t circle = h.u32(0x4F4); isSet(circle))
        slate.circleTake = circle != 0;
    slate.clipName = text(h, 0x6BB, 34);
    slate.director = optText(h, 0x518, 32);
    slate.production = optText(h, 0x558, 32);
    slate.productionCompany = optText(h, 0x578, 32);
    slate.reelName = optText(h, 0x6B0, 11);
    slate.scene = optText(h, 0x500, 16);
    slate.take = optText(h, 0x510, 8);
    if (firstByteHoldsText(h, 0x598))
        slate.userInfo = StaticV3Converter::splitKeyValues(text(h, 0x598, 256));
}

void addFrameLineRect(const ZorvRawMeta::FramelineRect& rect,
                      std::vector<Monitoring::FrameLineRectangle>& out) {
    if (rect.left() == kUnset16 || rect.top() == kUnset16 || rect.width() == kUnset16 ||
        rect.height() == kUnset16)
        return;
    Monitoring::FrameLineRectangle r;
    switch (rect.usage()) {
    case 1:
        r.framelineRectUsage = Monitoring::FrameLineRectangleUsageType::Master;
        break;
    case 2:
        r.framelineRectUsage = Monitoring::FrameLineRectangleUsageType::Aux;
        break;
    default:
        r.framelineRectUsage = Monitoring::FrameLineRectangleUsageType::Inactive;
        break;
    }
    r.framelineRectName = arrayToOptString(rect.name());
    r.left = rect.left();
    r.top = rect.top();
    r.width = rect.width();
    r.height = rect.height();
    out.push_back(std::move(r));
}

void readFrameLine(const ZorvFileHeaderV3& h, DescriptiveMetadata& sets) {
    if (h.isUnset(0x850, 64))
        return;
    auto& frameline = sets.frameline.emplace();
    frameline.framelineFilename = text(h, 0x850, 32);
    if (const std::string second = text(h, 0x870, 32); !second.empty()) {
        if (!frameline.framelineFilename.empty())
            frameline.framelineFilename += '/';
        frameline.framelineFilename += second;
    }
    for (std::size_t k = 0; k < 6; ++k)
        addFrameLineRect(ZorvRawMeta::FramelineRect::at(h, 0x890 + 48 * k), frameline.framelineRect);
}

void readLensConverter(const ZorvFileHeaderV3& h, DescriptiveMetadata& sets) {
    const std::uint32_t length = h.u32(0xA8C);
    if (!isSet(length) || length == 0)
        return;
    auto& converter = sets.lensConverter.emplace();
    converter.converterModel = text(h, 0xA0C, 64);
    converter.converterSerialNumber = text(h, 0xA4C, 64);
    converter.converterPhysicalLength = length;
    converter.converterLightLossFactor = h.u32(0xA90) / 1000.0;
    converter.converterFocalLenMultiplier = h.u32(0xA94) / 1000.0;
}

std::optional<Optic::LensLimits> lensLimits(const ZorvFileHeaderV3& h, std::size_t minOffset) {
    const std::uint16_t min = h.u16(minOffset);
    const std::uint16_t max = h.u16(minOffset + 2);
    if (max == min)
        return std::nullopt;
    return Optic::LensLimits{max, min};
}

bool squeezeIsSet(const ZorvFileHeaderV3& h) {
    return isSet(h.u32(0xC4)) && !std::isnan(h.f32(0xC4));
}

void readLensDevice(const ZorvFileHeaderV3& h, DescriptiveMetadata& sets) {
    auto& lens = sets.lensDevice.emplace();
    lens.lensModel = optText(h, 0x398, 32);
    lens.lensScaleRawEncoderLimitsFocus = lensLimits(h, 0x3C4);
    lens.lensScaleRawEncoderLimitsFL = lensLimits(h, 0x3C8);
    lens.lensScaleRawEncoderLimitsIris = lensLimits(h, 0x3CC);
    lens.lensMotorRawEncoderLimitsFocus = lensLimits(h, 0x3D0);
    lens.lensMotorRawEncoderLimitsFL = lensLimits(h, 0x3D4);
    lens.lensMotorRawEncoderLimitsIris = lensLimits(h, 0x3D8);
    lens.lensSerialNumber = fieldToOptString(h.u32(0x380));
    if (squeezeIsSet(h))
        lens.lensSqueezeFactor = bestSqueezeFromFloat(h.f32(0xC4)).asString();
}

// Display width times the squeeze over the display height, both as the header's camera gives them.
void readAspectRatio(const ZorvFileHeaderV3& h, StaticMetadata& m) {
    const float squeeze = squeezeIsSet(h) ? h.f32(0xC4) : 1.0f;
    auto& display = m.imageSize.displayRect;
    const long numerator = std::lroundf(static_cast<float>(display.width) * squeeze);
    display.aspectRatio =
        Rational(static_cast<std::int32_t>(numerator), static_cast<std::uint32_t>(display.height)).asString();
}

// BCD date and time words. An unset word, or a nibble above 9, is no time at all: the text would not
// parse back as a timestamp anywhere it is used, so the field stays empty.
void readCreationTime(const ZorvFileHeaderV3& h, StaticMetadata& m) {
    const std::uint32_t date = h.u32(0x17C);
    const std::uint32_t time = h.u32(0x180);
    const auto digit = [](std::uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xF); };
    bool valid = isSet(date) && isSet(time);
    for (int shift = 0; valid && shift < 32; shift += 4)
        valid = digit(date, shift) <= 9 && (shift < 8 || digit(time, shift) <= 9);
    if (!valid) {
        QORLIB_LOG(LogLevel::Warning, "Raw frame header holds no valid creation date and time (0x"
                                          << hexText(date) << ", 0x" << hexText(time) << ").");
        m.clipInfo.clipCreationTime.clear();
        return;
    }
    const int year = 1000 * digit(date, 28) + 100 * digit(date, 24) + 10 * digit(date, 20) + digit(date, 16);
    const int month = 10 * digit(date, 12) + digit(date, 8);
    const int day = 10 * digit(date, 4) + digit(date, 0);
    const int hour = 10 * digit(time, 28) + digit(time, 24);
    const int minute = 10 * digit(time, 20) + digit(time, 16);
    const int second = 10 * digit(time, 12) + digit(time, 8);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", year, month, day, hour, minute,
                  second);
    m.clipInfo.clipCreationTime = buffer;
}

void readClipInfo(const ZorvFileHeaderV3& h, std::uint8_t hde, std::uint64_t frameCount, StaticMetadata& m) {
    m.clipInfo.clipUMID = toUmidString(h.field(0x27C, 32));
    m.clipInfo.videoCodec = hde == 0 ? Clip::VideoCodec::ZorvrawUncompressed : Clip::VideoCodec::ZorvrawHde;
    const std::uint32_t start = h.u32(0x1AC);
    m.clipInfo.clipStartFrameNumber = isSet(start) ? start : 0;
    m.clipInfo.clipDuration = static_cast<std::int64_t>(frameCount);
    using Coding = Clip::ZorvrawPictureEssenceCoding;
    switch (hde) {
    case 0:
        break;
    case 1:
        m.clipInfo.zorvRawPictureEssenceCoding = Coding::Coding12bitHde;
        break;
    case 66:
        m.clipInfo.zorvRawPictureEssenceCoding = Coding::Coding12bitReverseHde;
        break;
    case 68:
        m.clipInfo.zorvRawPictureEssenceCoding = Coding::Coding13bitHde;
        break;
    default:
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid HDE decodedDataType: " << unsigned{hde});
    }
}

void readMedium(const ZorvFileHeaderV3& h, DescriptiveMetadata& sets) {
    auto& medium = sets.recordingMedium.emplace();
    if (auto serial = optText(h, 0x248, 32))
        medium.mediumSerialNumber = std::move(serial);
    else if (!h.isUnset(0x268, 8))
        medium.mediumSerialNumber = std::to_string(h.u32(0x268)) + std::to_string(h.u32(0x26C));
    medium.mediumType = text(h, 0x2A4, 32);
    const std::string lower = asciiLower(medium.mediumType);
    if (!lower.empty() &&
        (lower == "codex compact drive" || lower.find("codex digital") != std::string::npos))
        medium.mediumManufacturer = "X2X Ltd.";
}

void readSensorState(const ZorvFileHeaderV3& h, StaticMetadata& m) {
    auto& state = *m.sensorState;
    const std::uint32_t width = h.u32(0x14);
    const std::uint32_t height = h.u32(0x18);
    state.acquisitionRect.width = isSet(width) ? width : 0;
    state.acquisitionRect.height = isSet(height) ? height : 0;
    state.acquisitionRect.left = h.u16(0x4C) == kUnset16 ? 0 : h.i16(0x4C);
    state.acquisitionRect.top = h.u16(0x4E) == kUnset16 ? 0 : h.i16(0x4E);
    if (const std::uint32_t reversal = h.u32(0xC8); isSet(reversal)) {
        state.imageReversal.horizontal = reversal & 1;
        state.imageReversal.vertical = (reversal >> 1) & 1;
    }
    if (const std::uint32_t mask = h.u32(0x81C); isSet(mask))
        state.userPixelMasking = Sensor::UserPixelMasking{mask != 0, {}};
    // An unset exposure index is no index: 4294967295 would travel on as a real value.
    const std::uint32_t exposureIndex = h.u32(0x74);
    if (isSet(exposureIndex))
        state.exposureIndex = exposureIndex;
    else
        state.exposureIndex.reset();
}

std::string sensorName(std::uint32_t code) {
    switch (code) {
    case 4:
    case 0x01020001:
    case 0x01020102:
        return "SENVA III S3Z";
    case 0x01020003:
    case 0x01020104:
        return "SENVA III S2Z";
    default:
        return "SENVA III";
    }
}

double cdlValue(const ZorvFileHeaderV3& h, std::size_t offset, double fallback) {
    const float value = h.f32(offset);
    return !isSet(h.u32(offset)) || std::isnan(value) ? fallback : static_cast<double>(value);
}

void readCdl(const ZorvFileHeaderV3& h, Processing::Cdl& cdl) {
    cdl.cdlSaturation = cdlValue(h, 0xFC, 1.0);
    cdl.cdlSlope = {cdlValue(h, 0x100, 1.0), cdlValue(h, 0x104, 1.0), cdlValue(h, 0x108, 1.0)};
    cdl.cdlOffset = {cdlValue(h, 0x10C, 0.0), cdlValue(h, 0x110, 0.0), cdlValue(h, 0x114, 0.0)};
    cdl.cdlPower = {cdlValue(h, 0x118, 1.0), cdlValue(h, 0x11C, 1.0), cdlValue(h, 0x120, 1.0)};
}

} // namespace

std::string arrayToString(ByteSpan field) {
    const auto end =
        std::find_if(field.begin(), field.end(), [](std::uint8_t b) { return b == 0x00 || b == 0xFF; });
    return std::string(field.begin(), end);
}

std::optional<std::string> arrayToOptString(ByteSpan field) {
    std::string result = arrayToString(field);
    if (result.empty())
        return std::nullopt;
    return result;
}

std::string fieldToString(std::uint32_t value) {
    return isSet(value) ? std::to_string(value) : std::string("-");
}

std::optional<std::string> fieldToOptString(std::uint32_t value) {
    if (!isSet(value))
        return std::nullopt;
    return std::to_string(value);
}

std::optional<std::string> fieldToOptString(std::uint16_t value) {
    if (value == kUnset16)
        return std::nullopt;
    return std::to_string(value);
}

namespace StaticV3Converter {

void toStaticMetadata(const ZorvFileHeaderV3& header, std::uint8_t hde, ByteSpan lookLut,
                      std::uint64_t frameCount, StaticMetadata& m) {
    m = StaticMetadata();
    addEmptyCameraSets(m); // a raw frame header describes every camera set
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Metadata::IMetaElement> element;
    const ZorvImageSdk::Result translated =
        ZorvImageSdk::Metadata::Structural::translateZorvRawPictureTrack(header, element);
    if (!translated || !element)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                     "Couldn't convert v3 Header into IMetaElement: " << translated.msg());
    Sdk::StaticSdkConverter::toStaticMetadata(
        Sdk::StaticIMetaElementConverter::toZorvRawPictureTrackDescriptor(*element), m);
    element.reset();

    auto& sets = m.descriptiveMetadataSets;
    readCameraDevice(header, sets);
    readSlate(header, sets);
    readFrameLine(header, sets);
    readLensConverter(header, sets);
    readLensDevice(header, sets);
    if (const std::uint32_t checksum = header.u32(0x134); isSet(checksum))
        m.checksumStatic.checksumType =
            checksum == 1 ? Recording::ImageChecksumType::Crc32c : Recording::ImageChecksumType::None;
    readAspectRatio(header, m);
    readCreationTime(header, m);
    readClipInfo(header, hde, frameCount, m);
    if (firstByteHoldsText(header, 0x72C)) {
        m.audio = Recording::Audio();
        m.audio->audioFileName = std::vector<std::string>{text(header, 0x72C, 32)};
    }
    // Bit 31 is the drop-frame flag, the rest the rate in thousandths. An unset word would read as a
    // drop-frame rate of 2147483.647 fps; the rate then stays unknown.
    if (const std::uint32_t rate = header.u32(0x1B0); isSet(rate)) {
        m.projectRate.timebase = Rational(static_cast<std::int32_t>(rate & 0x7FFFFFFF), 1000).asString();
        m.projectRate.dropframe = (rate >> 31) != 0;
    }
    readMedium(header, sets);
    readSensorState(header, m);
    m.sensorDevice->sensorName = sensorName(header.u32(0x140));
    readCdl(header, m.color->cdl);
    if (!lookLut.empty()) {
        try {
            readLookLut(header, lookLut, *m.color);
        } catch (const ErrorValue& e) {
            QORLIB_LOG(LogLevel::Warning, "Invalid LookData: " << e.msg());
        }
    }
}

std::vector<Clip::UserInfo> splitKeyValues(std::string_view text) {
    std::vector<Clip::UserInfo> result;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = std::min(text.find(';', position), text.size());
        const std::string_view segment = text.substr(position, end - position);
        const std::size_t colon = segment.find(':');
        if (segment.empty() || colon == std::string_view::npos)
            break;
        if (colon != 0)
            result.push_back({std::string(segment.substr(0, colon)), std::string(segment.substr(colon + 1))});
        if (end == text.size())
            break;
        position = end + 1;
    }
    return result;
}

} // namespace StaticV3Converter

} // namespace QorLib
