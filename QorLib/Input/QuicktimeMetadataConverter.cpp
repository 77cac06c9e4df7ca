// Conversion of a camera QuickTime clip's metadata items and sample descriptions into the static
// records of the camera metadata model.
#include "Input/QuicktimeMetadataConverter.h"

#include "Result.h"
#include "Utils/IoUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <numeric>

namespace QorLib::Input {
namespace {

using Converter = QuicktimeMetadataConverter;

// The item is taken out of the map, so each key can be read only once, and an absent key raises
// QUICKTIME_ERROR.
std::string requiredText(QtMetadataMap& map, std::string_view key) {
    return Converter::extractMetadataWithName(map, key).asUtf8();
}
std::int32_t requiredInt(QtMetadataMap& map, std::string_view key) {
    return Converter::extractMetadataWithName(map, key).asInt32();
}
// An absent item gives an empty optional instead of an error, which lets callers assign the result
// straight to an optional field.
std::optional<std::string> optionalText(QtMetadataMap& map, std::string_view key) {
    return Converter::asUtf8(Converter::extractOptionalMetadataWithName(map, key));
}

// An integer item the camera writes either signed or unsigned; 0 for any other type.
std::int64_t signedOrUnsigned(const QtDataAtomPayload& value) {
    // The type decides which accessor is used, so a 32-bit value with its top bit set stays
    // positive when the item is unsigned.
    if (value.type == QtDataType::UnsignedIntBE)
        return value.asUint32();
    if (value.type == QtDataType::SignedIntBE)
        return value.asInt32();
    return 0;
}

// The whole text as an unsigned decimal number, cut to 32 bits.
std::uint32_t photoSiteCount(std::string_view part, std::string_view whole) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character that is not a digit, so the end check refuses
    // trailing text: "2880" passes and "2880 " does not. A sign, an empty part or a number beyond
    // 64 bits is refused too. The message quotes the whole item, not just the failing half.
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size())
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                     "Quicktime reader: unexpected photo sites '" << whole << "'.");
    return static_cast<std::uint32_t>(value);
}

// The prefix gets five suffixes, for example "com.zorv.camera.FramelineRect1A" and ".Width". All
// five items are required, so an incomplete rectangle raises an error instead of giving a partial
// one.
Monitoring::FrameLineRectangle frameLineRect(QtMetadataMap& map, std::string_view prefix) {
    const std::string p(prefix);
    Monitoring::FrameLineRectangle rect;
    rect.framelineRectName = requiredText(map, p + ".Name");
    rect.width = requiredInt(map, p + ".Width");
    rect.height = requiredInt(map, p + ".Height");
    rect.left = requiredInt(map, p + ".Left");
    rect.top = requiredInt(map, p + ".Top");
    return rect;
}

// One row of the lookup in convertMxfGeneric: the item text and the colour description it selects.
// The text is only a view, so it must point at storage that outlives the table, as the string
// literals there do.
struct GammaEntry {
    std::string_view text;
    Processing::ColorSpace colorSpace;
    Mxf::CodingEquations equations;
};

} // namespace

// Adds the error for an absent item to the optional lookup, and so removes the item in the same
// way.
QtDataAtomPayload QuicktimeMetadataConverter::extractMetadataWithName(QtMetadataMap& map,
                                                                      std::string_view name) {
    auto value = extractOptionalMetadataWithName(map, name);
    if (!value)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                     "Quicktime reader: no metadata with name '" << name << "' found.");
    return std::move(*value);
}

std::optional<QtDataAtomPayload>
QuicktimeMetadataConverter::extractOptionalMetadataWithName(QtMetadataMap& map, std::string_view name) {
    const auto it = map.find(name);
    if (it == map.end())
        return std::nullopt;
    // The payload is moved out before the erase, because erasing destroys the map node and makes
    // the iterator invalid.
    QtDataAtomPayload value = std::move(it->second);
    map.erase(it);
    return value;
}

// Passes an absent item through as an empty optional, so a lookup and its conversion can be
// chained without a test between them.
std::optional<std::string>
QuicktimeMetadataConverter::asUtf8(const std::optional<QtDataAtomPayload>& payload) {
    if (!payload)
        return std::nullopt;
    return payload->asUtf8();
}

std::optional<std::int32_t>
QuicktimeMetadataConverter::asInt32(const std::optional<QtDataAtomPayload>& payload) {
    if (!payload)
        return std::nullopt;
    return payload->asInt32();
}

// Three rectangles are nested: the stored picture, the sampled area centred in it, and the display
// area centred in the sampled one. Without a clean aperture the display area equals the sampled
// area. The left and top of the sampled argument are ignored and worked out again.
Recording::ImageSize QuicktimeMetadataConverter::convertImageSize(
    const QtStsdVideoAtomPayload& video, const Recording::SampledImageRectangle& sampled,
    const std::optional<Recording::ImageSizeRectangle>& cleanAperture) {
    Recording::ImageSize size;
    size.storedSize = {video.height, video.width};
    size.sampledRect = sampled;
    // Widening to 64 bits first keeps the subtraction signed. A stored width of 2048 with a
    // sampled width of 1920 gives a left edge of 64.
    size.sampledRect.left = (std::int64_t(video.width) - sampled.width) / 2;
    size.sampledRect.top = (std::int64_t(video.height) - sampled.height) / 2;
    auto& display = size.displayRect;
    display.width = cleanAperture ? cleanAperture->width : sampled.width;
    display.height = cleanAperture ? cleanAperture->height : sampled.height;
    // This offset is relative to the sampled area, not the stored picture: a display width of 1280
    // in 1920 sampled pixels gives 320.
    display.left = (sampled.width - display.width) / 2;
    display.top = (sampled.height - display.height) / 2;
    const Rational shape(static_cast<std::int32_t>(display.width),
                         static_cast<std::uint32_t>(display.height));
    // The display shape is multiplied by the pixel shape in 64 bits, since the products may not
    // fit 32. For 1920 by 1080 with 2:1 pixels the result is 32/9.
    std::int64_t num = std::int64_t(shape.numerator()) * video.pixelAspectRatio.numerator();
    std::int64_t den = std::int64_t(shape.denominator()) * video.pixelAspectRatio.denominator();
    // The fraction is reduced before it is narrowed to 32 bits below. The test for more than 1
    // also avoids dividing by the 0 that gcd returns when both values are 0.
    const std::int64_t divisor = std::gcd(num, den);
    if (divisor > 1)
        num /= divisor, den /= divisor;
    display.aspectRatio =
        Rational(static_cast<std::int32_t>(num), static_cast<std::uint32_t>(den)).asString();
    size.frameLayout =
        video.progressive ? Recording::FrameLayout::FullFrame : Recording::FrameLayout::SeparateFields;
    return size;
}

// Codec, duration and creation time come from the arguments; only the identifier is taken from the
// map.
Clip::ClipInfo QuicktimeMetadataConverter::convertClipInfo(const QtStsdVideoAtomPayload& video,
                                                           const QtMvhdVideoAtomPayload& movie,
                                                           std::uint32_t frameCount, std::int64_t startFrame,
                                                           QtMetadataMap& map) {
    Clip::ClipInfo info;
    info.videoCodec = toVideoCodecEnum(video.compressorName);
    info.clipDuration = frameCount;
    info.clipStartFrameNumber = startFrame;
    info.clipCreationTime = timeToString(movie.creationTime);
    if (const auto uuid = extractOptionalMetadataWithName(map, "com.apple.finalcutstudio.media.uuid")) {
        // The identifier may be stored as a number or as text, and a number is written out in
        // decimal. An item of any other type is removed from the map but leaves clipUMID unset.
        if (uuid->type == QtDataType::UnsignedIntBE)
            info.clipUMID = std::to_string(uuid->asUint32());
        else if (uuid->type == QtDataType::Utf8)
            info.clipUMID = uuid->asUtf8();
    }
    return info;
}

Recording::ProjectRate
QuicktimeMetadataConverter::convertProjectRate(const QtStsdTimecodeAtomPayload& timecode) {
    Recording::ProjectRate rate;
    rate.dropframe = timecode.dropFrame;
    // Time scale over frame duration is the frame rate: 24000 and 1001 give 24000/1001, about
    // 23.976 frames per second.
    rate.timebase =
        Rational(static_cast<std::int32_t>(timecode.timeScale), timecode.frameDuration).asString();
    return rate;
}

// All three items are required. The camera model leaves the map here, so later steps that depend
// on it, such as convertSensorDevice, take it as an argument.
Camera::CameraDevice QuicktimeMetadataConverter::convertCameraDevice(QtMetadataMap& map) {
    Camera::CameraDevice device;
    device.cameraModel = requiredText(map, "com.zorv.camera.CameraModel");
    device.cameraSerialNumber = requiredText(map, "com.zorv.camera.CameraSerialNumber");
    device.cameraSoftwarePackageName = requiredText(map, "com.zorv.camera.SupVersion");
    return device;
}

Sensor::Device QuicktimeMetadataConverter::convertSensorDevice(QtMetadataMap& map,
                                                               std::string_view cameraModel) {
    Sensor::Device device;
    // The tests run in order, so a model name containing both "KW" and "83" gets the "KW" sensor.
    // Names with neither, and names too short to hold either, get the default.
    if (cameraModel.size() < 2)
        device.sensorName = "SENVA III";
    else if (cameraModel.find("KW") != std::string_view::npos)
        device.sensorName = "SENVA III S2Z";
    else if (cameraModel.find("83") != std::string_view::npos)
        device.sensorName = "SENVA III S3Z";
    else
        device.sensorName = "SENVA III";
    // Text such as "2880x1620" is split at the first x into 2880 and 1620. Without this item the
    // dimensions are left untouched, but an item that cannot be parsed raises an error.
    if (const auto sites = optionalText(map, "com.zorv.camera.sensor.PhotoSites")) {
        const std::string_view text = *sites;
        const auto x = text.find('x');
        const std::string_view width = x == std::string_view::npos ? text : text.substr(0, x);
        const std::string_view height = x == std::string_view::npos ? text : text.substr(x + 1);
        device.sensorDimensions.width = photoSiteCount(width, text);
        device.sensorDimensions.height = photoSiteCount(height, text);
    }
    return device;
}

// An empty result means the clip has no frame lines, either because the file name is absent or
// because it says off or none in any letter case. The rectangle items are not read in that case
// and stay in the map.
std::optional<Monitoring::FrameLine> QuicktimeMetadataConverter::convertFrameLines(QtMetadataMap& map) {
    const auto fileName = optionalText(map, "com.zorv.camera.FramelineFileName1");
    if (!fileName)
        return std::nullopt;
    const std::string lower = asciiLower(*fileName);
    if (lower == "off" || lower == "none")
        return std::nullopt;
    Monitoring::FrameLine lines;
    lines.framelineFilename = *fileName;
    // Once a file is named, its first rectangle is mandatory, and a missing item ends the
    // conversion with an error.
    lines.framelineRect.push_back(frameLineRect(map, "com.zorv.camera.FramelineRect1A"));
    // The presence of the second name decides whether a second rectangle is read; its items are
    // then required as well.
    if (map.contains(std::string_view("com.zorv.camera.FramelineFileName2")))
        lines.framelineRect.push_back(frameLineRect(map, "com.zorv.camera.FramelineRect2A"));
    return lines;
}

// Camera index and clip name are required, while everything else on the slate may be absent.
Clip::SlateInfo QuicktimeMetadataConverter::convertSlateInfo(QtMetadataMap& map) {
    Clip::SlateInfo slate;
    slate.cameraIndex = requiredText(map, "com.zorv.camera.CameraIndex");
    slate.clipName = requiredText(map, "com.zorv.camera.CameraClipName");
    // Each key is paired with the address of the field it fills, so one loop handles them all. The
    // addresses point into the local slate and are used only while it is alive.
    const std::pair<std::string_view, std::optional<std::string>*> optional[] = {
        {"com.zorv.camera.ProductionInfoCinematographer", &slate.cinematographer},
        {"com.zorv.camera.ProductionInfoDirector", &slate.director},
        {"com.zorv.camera.ProductionInfoLocation", &slate.location},
        {"com.zorv.camera.ProductionInfoProduction", &slate.production},
        {"com.zorv.camera.ProductionInfoCompany", &slate.productionCompany},
        {"com.zorv.camera.ReelName", &slate.reelName},
        {"com.zorv.camera.SceneName", &slate.scene},
        {"com.zorv.camera.TakeName", &slate.take},
    };
    for (const auto& [key, field] : optional)
        if (auto text = optionalText(map, key))
            *field = std::move(text);
    const auto user1 = optionalText(map, "com.zorv.camera.ProductionInfoUser1");
    const auto user2 = optionalText(map, "com.zorv.camera.ProductionInfoUser2");
    // The list is created only when at least one entry exists, so a clip without user info has no
    // list rather than an empty one. If only the second item is present, the list has that single
    // entry.
    if (user1 || user2) {
        slate.userInfo.emplace();
        if (user1)
            slate.userInfo->push_back({"com.zorv.metadata.UserInfo1", *user1});
        if (user2)
            slate.userInfo->push_back({"com.zorv.metadata.UserInfo2", *user2});
    }
    return slate;
}

// Both ends are required here; makeOptionalLimits is the variant for limits a clip may lack.
Optic::LensLimits QuicktimeMetadataConverter::makeLimits(std::string_view minKey, std::string_view maxKey,
                                                         QtMetadataMap& map) {
    Optic::LensLimits limits;
    limits.min = requiredInt(map, minKey);
    limits.max = requiredInt(map, maxKey);
    return limits;
}

std::optional<Optic::LensLimits> QuicktimeMetadataConverter::makeOptionalLimits(std::string_view minKey,
                                                                                std::string_view maxKey,
                                                                                QtMetadataMap& map) {
    // Both items are read before either is tested, so a lone minimum or maximum is still removed
    // from the map. Half a range is not reported.
    const auto min = asInt32(extractOptionalMetadataWithName(map, minKey));
    const auto max = asInt32(extractOptionalMetadataWithName(map, maxKey));
    if (!min || !max)
        return std::nullopt;
    return Optic::LensLimits{*max, *min};
}

// Anything but these two spellings, including an absent item, means metric. The item is removed by
// the read, so callers should keep the answer and pass it on to the record converters as their
// imperial argument.
bool QuicktimeMetadataConverter::useImperialSystem(QtMetadataMap& map) {
    const auto unit = optionalText(map, "com.zorv.camera.UnitPreference");
    return unit && (*unit == "imperial" || *unit == "Imperial");
}

Optic::LensDevice QuicktimeMetadataConverter::convertLensDevice(QtMetadataMap& map,
                                                                const Rational& pixelAspectRatio) {
    Optic::LensDevice lens;
    lens.lensModel = optionalText(map, "com.zorv.camera.LensType");
    // The MtxEnc items fill the motor limits and the LnkEnc items the scale limits, with zoom
    // going to the FL fields. Each pair stands alone, so one missing pair does not affect the
    // others.
    lens.lensMotorRawEncoderLimitsFL =
        makeOptionalLimits("com.zorv.camera.MtxEncZoomMin", "com.zorv.camera.MtxEncZoomMax", map);
    lens.lensMotorRawEncoderLimitsFocus =
        makeOptionalLimits("com.zorv.camera.MtxEncFocusMin", "com.zorv.camera.MtxEncFocusMax", map);
    lens.lensMotorRawEncoderLimitsIris =
        makeOptionalLimits("com.zorv.camera.MtxEncIrisMin", "com.zorv.camera.MtxEncIrisMax", map);
    lens.lensScaleRawEncoderLimitsFL =
        makeOptionalLimits("com.zorv.camera.LnkEncZoomMin", "com.zorv.camera.LnkEncZoomMax", map);
    lens.lensScaleRawEncoderLimitsFocus =
        makeOptionalLimits("com.zorv.camera.LnkEncFocusMin", "com.zorv.camera.LnkEncFocusMax", map);
    lens.lensScaleRawEncoderLimitsIris =
        makeOptionalLimits("com.zorv.camera.LnkEncIrisMin", "com.zorv.camera.LnkEncIrisMax", map);
    lens.lensSerialNumber = optionalText(map, "com.zorv.camera.LensSerialNumber");
    // The squeeze factor comes from the caller's pixel aspect ratio, not from a metadata item.
    lens.lensSqueezeFactor = pixelAspectRatio.asString();
    return lens;
}

// The caller supplies the reversal values to report for a flipped image, and they are used only
// when the orientation item is 12.
Sensor::SensorStateStatic QuicktimeMetadataConverter::convertSensorState(QtMetadataMap& map,
                                                                         std::int64_t horizontalReversal,
                                                                         std::int64_t verticalReversal) {
    Sensor::SensorStateStatic state;
    if (const auto asa = asInt32(extractOptionalMetadataWithName(map, "com.zorv.camera.ExposureIndexAsa")))
        state.exposureIndex = *asa;
    if (const auto orientation = extractOptionalMetadataWithName(map, "com.zorv.camera.ImageOrientation")) {
        const std::int64_t value = signedOrUnsigned(*orientation);
        // An item of neither integer type reads as 0 and so counts as not reversed. Values other
        // than 0, 1 and 12 leave imageReversal unset, as does an absent item.
        if (value == 0 || value == 1)
            state.imageReversal = {0, 0};
        else if (value == 12)
            state.imageReversal = {horizontalReversal, verticalReversal};
    }
    return state;
}

Mxf::GenericMetadata QuicktimeMetadataConverter::convertMxfGeneric(QtMetadataMap& map,
                                                                   Clip::VideoCodec videoCodec) {
    using namespace Processing;
    using Mxf::CodingEquations;
    // The table is built once, on the first call. Texts are compared exactly, including case, and
    // several may share one colour space, as "LOG-REC709" and "REC-709" do.
    static const GammaEntry gammaTable[] = {
        {"KUR-V", {Primaries::GMX3, WhitePoint::D65, TransferCurve::Kurv3}, CodingEquations::ItuRBt709},
        {"LOG-REC709",
         {Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886},
         CodingEquations::ItuRBt709},
        {"REC-709", {Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886}, CodingEquations::ItuRBt709},
        {"DCI-P3", {Primaries::P3, WhitePoint::DCI, TransferCurve::DCI}, CodingEquations::ItuRBt709},
        {"dci.p3.gamma26", {Primaries::P3, WhitePoint::DCI, TransferCurve::DCI}, CodingEquations::ItuRBt709},
        {"rec2020.d65.gamma24",
         {Primaries::Rec2020, WhitePoint::D65, TransferCurve::BT1886},
         CodingEquations::ItuRBt2020NonConstantLuminance},
        {"dci.d65.gamma26", {Primaries::P3, WhitePoint::D65, TransferCurve::DCI}, CodingEquations::ItuRBt709},
        {"dci.d60.gamma26", {Primaries::P3, WhitePoint::D60, TransferCurve::DCI}, CodingEquations::ItuRBt709},
    };
    Mxf::GenericMetadata generic;
    auto& picture = generic.nativePictureEssenceDescriptor;
    picture.type = "coded";
    picture.componentDepth = 10;
    auto& coded = picture.coded.emplace();
    // The two 4444 codecs keep chroma at full horizontal resolution, giving a factor of 1. Any
    // other codec is treated as 4:2:2, with a factor of 2.
    const bool fullChroma =
        videoCodec == Clip::VideoCodec::ProRes4444 || videoCodec == Clip::VideoCodec::ProRes4444XQ;
    coded.horizontalSubsampling = fullChroma ? 1 : 2;
    coded.verticalSubsampling = 1;
    auto& mpeg = coded.mpeg.emplace();
    // These are the 10-bit video range levels and go with the component depth of 10 above: black
    // at 64 and white at 940. The range of 897 counts the chroma codes from 64 to 960 inclusive. A
    // change of depth would need all three changed.
    mpeg.blackRefLevel = 64;
    mpeg.whiteRefLevel = 940;
    mpeg.colorRange = 897;
    // Without this item the colour space and coding equations stay unset, but a text missing from
    // the table raises an error rather than falling back to a default.
    if (const auto gamma = optionalText(map, "com.zorv.camera.ColorGammaSxS")) {
        const auto it = std::find_if(std::begin(gammaTable), std::end(gammaTable),
                                     [&](const GammaEntry& e) { return e.text == *gamma; });
        if (it == std::end(gammaTable))
            QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                         "Quicktime reader: unexpected color space '" << *gamma << "' in ColorGammaSxS");
        picture.colorSpace = it->colorSpace;
        coded.codingEquations = it->equations;
    }
    return generic;
}

// The serial number is optional, so a medium is returned even when nothing is known about it.
Recording::Medium QuicktimeMetadataConverter::convertRecordingMedium(QtMetadataMap& map) {
    Recording::Medium medium;
    medium.mediumSerialNumber = optionalText(map, "com.zorv.camera.SxsSerialNumber");
    return medium;
}

Processing::Texture QuicktimeMetadataConverter::convertTexture(QtMetadataMap& map) {
    Processing::Texture texture;
    auto& noise = texture.textureGen1.emplace().textureGen1NoiseReduction;
    const auto denoising = extractOptionalMetadataWithName(map, "com.zorv.camera.ImageDenoising");
    // An absent item, a zero and an item of neither integer type all mean off.
    const bool on = denoising && signedOrUnsigned(*denoising) != 0;
    noise.noiseReductionMode =
        on ? Processing::NoiseReductionMode::Dnz1 : Processing::NoiseReductionMode::Off;
    // Strength follows the same switch as the mode, so the two always agree: 2.5 with Dnz1 and 0
    // with Off.
    noise.noiseReductionStrength = on ? 2.5 : 0.0;
    return texture;
}

} // namespace QorLib::Input
