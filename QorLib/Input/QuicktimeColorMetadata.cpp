// Colour and look items of camera QuickTime clips: CDL, look information, 3D LUTs, video
// parameters and design data, gathered into the colour record of the camera metadata model.
#include "Input/QuicktimeBytes.h"
#include "Input/QuicktimeMetadataConverter.h"
#include "Result.h"

#include <bit>
#include <cstring>

namespace QorLib::Input {
namespace {

using namespace Processing;

// Reinterprets the big-endian word as a float, so 0x3F800000 gives 1.0, then widens it. There is
// no bounds check: every decoder below calls requireBlob for its layout first.
double f32(ByteSpan blob, std::size_t pos) {
    return std::bit_cast<float>(readBe32(blob.data() + pos));
}

Rgb rgb(ByteSpan blob, std::size_t pos) {
    return {f32(blob, pos), f32(blob, pos + 4), f32(blob, pos + 8)};
}

// Takes 24 bytes, six floats in the order red, yellow, green, cyan, blue, magenta.
SaturationByHue saturationByHue(ByteSpan blob, std::size_t pos) {
    SaturationByHue hue;
    hue.red = f32(blob, pos);
    hue.yellow = f32(blob, pos + 4);
    hue.green = f32(blob, pos + 8);
    hue.cyan = f32(blob, pos + 12);
    hue.blue = f32(blob, pos + 16);
    hue.magenta = f32(blob, pos + 20);
    return hue;
}

// A minimum only; longer blobs pass. The 64-bit size lets callers pass computed lengths.
void requireBlob(ByteSpan blob, std::uint64_t size, std::string_view what) {
    if (blob.size() < size)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Quicktime reader: " << what << " too short (" << blob.size()
                                                                      << " bytes, needs " << size << ").");
}

// The payload has to stay alive while the span is read; convertColor keeps each one in a named
// variable for that.
ByteSpan valueBytes(const QtDataAtomPayload& payload) {
    return payload.data;
}

// Used both as the scene encoding of the clip and as the source colour space of each 3D LUT.
constexpr ColorSpace kCameraNative{Primaries::GMX3, WhitePoint::D65, TransferCurve::Kurv3};

} // namespace

Cdl QuicktimeMetadataConverter::getCdlParameters(ByteSpan blob) {
    // The last triple, power, starts at 32 and takes 12 bytes, hence 44. The first 4 bytes are not
    // interpreted.
    requireBlob(blob, 44, "CDL");
    Cdl cdl;
    cdl.cdlSaturation = f32(blob, 4);
    cdl.cdlSlope = rgb(blob, 8);
    cdl.cdlOffset = rgb(blob, 20);
    cdl.cdlPower = rgb(blob, 32);
    return cdl;
}

LookInfo QuicktimeMetadataConverter::getLookInfo(ByteSpan blob) {
    constexpr const char* sizeMessage = "Quicktime reader: size of look info does not match buffer size.";
    requireBlob(blob, 4, "look info");
    // The blob states its own total size, this word included, and must match exactly. The 4-byte
    // check above makes this read possible, and the 76-byte check below covers the fixed part.
    const std::uint32_t total = readBe32(blob.data());
    if (total != blob.size())
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, sizeMessage);
    requireBlob(blob, 76, "look info");
    LookInfo info;
    info.lookModified = readBe16(blob.data() + 6) != 0;
    const std::uint16_t nameLength = readBe16(blob.data() + 8);
    // The name field spans bytes 10 to 73. A longer name would run into the note length at 74.
    if (nameLength > 64)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Quicktime reader: look file name of "
                                                     << nameLength << " characters exceeds its field.");
    if (nameLength > 0)
        info.lookFilename = readChars(blob, 10, nameLength);
    const std::uint16_t noteLength = readBe16(blob.data() + 74);
    // total equals blob.size() and is at least 76 here, so the subtraction cannot wrap. A blob of
    // 100 bytes leaves room for a note of 24.
    if (noteLength > total - 76)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, sizeMessage);
    if (noteLength > 0)
        info.lookNote = readChars(blob, 76, noteLength);
    return info;
}

The3DLut QuicktimeMetadataConverter::get3DLut(ByteSpan blob) {
    requireBlob(blob, 28, "3D LUT");
    const std::uint8_t* p = blob.data();
    The3DLut lut;
    lut.lut3DID = readChars(blob, 4, 4);
    lut.lut3DScalingFactor = readBe32(p + 12);
    lut.lut3DNormalization = {f32(blob, 16), f32(blob, 20)};
    const std::uint64_t mesh = readBe16(p + 24);
    lut.lut3DMeshPoints = static_cast<std::int64_t>(mesh);
    const std::size_t idLength = readBe16(p + 26);
    // The identifier has a variable length, so a second check is needed once that length is known.
    requireBlob(blob, 28 + idLength, "3D LUT target colour space");
    // An empty identifier leaves the target unset, whereas toColorSpace would throw for it. An
    // unlisted one makes the whole LUT fail.
    if (idLength > 0)
        lut.lut3DTargetColorSpace =
            toColorSpace(std::string_view(reinterpret_cast<const char*>(p) + 28, idLength));
    lut.lut3DSourceColorSpace = kCameraNative;
    // The samples begin at the next multiple of 4 after the identifier: with 38 characters it ends
    // at 66, and the data starts at 68.
    const std::uint64_t dataStart = (28 + idLength + 3) / 4 * 4;
    // 64-bit: M up to 65535 makes M³ × 6 far larger than 32 bits can hold.
    const std::uint64_t values = mesh * mesh * mesh * 3;
    // The first comparison protects the subtraction in the second, as the padding may reach past
    // the end of the blob. A mesh of 33 has 33 * 33 * 33 * 3 = 107811 values and needs 215622
    // bytes. The buffer is sized only after this check.
    if (blob.size() < dataStart || blob.size() - dataStart < values * 2)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                     "Quicktime reader error: size of the 3D LUT does not match the mesh point count.");
    lut.lut3DData.resize(values * 2);
    for (std::uint64_t i = 0; i < values; ++i) {
        // Samples are big-endian in the blob and stored in host byte order. memcpy writes them
        // into the byte buffer without alignment demands.
        const std::uint16_t value = readBe16(p + dataStart + 2 * i);
        std::memcpy(lut.lut3DData.data() + 2 * i, &value, 2);
    }
    return lut;
}

// Shorter layout: the floats start at 4 and there is no gamma, slope or pedestal, so those members
// keep their defaults. The hue block at 16 takes 24 bytes, which gives 40.
ZorvVideoParametersGen2 QuicktimeMetadataConverter::convertVideoParams(ByteSpan blob) {
    requireBlob(blob, 40, "video parameters");
    ZorvVideoParametersGen2 params;
    params.knee = f32(blob, 4);
    params.blackGamma = f32(blob, 8);
    params.saturation = f32(blob, 12);
    params.saturationByHue = saturationByHue(blob, 16);
    return params;
}

// Fields start at 8 here, and the extra gamma at 16 moves saturation to 20. The two layouts
// therefore cannot be read by one another's decoder, although both fill the same type.
ZorvVideoParametersGen2 QuicktimeMetadataConverter::convertVideoParamsGen2(ByteSpan blob) {
    requireBlob(blob, 84, "video parameters");
    ZorvVideoParametersGen2 params;
    params.knee = f32(blob, 8);
    params.blackGamma = f32(blob, 12);
    params.gamma = f32(blob, 16);
    params.saturation = f32(blob, 20);
    params.saturationByHue = saturationByHue(blob, 24);
    params.videoSlope = rgb(blob, 48);
    params.videoGamma = rgb(blob, 60);
    params.videoPedestal = rgb(blob, 72);
    return params;
}

// Absent items are skipped and leave their members at the defaults, but an item that is present
// and malformed throws, and no colour record results.
Color QuicktimeMetadataConverter::convertColor(QtMetadataMap& map) {
    Color color;
    color.sceneColorEncoding = {kCameraNative.primaries, kCameraNative.whitePoint,
                                kCameraNative.transferCurve};
    if (const auto cdl = extractOptionalMetadataWithName(map, "com.apple.proapps.color.asc-cdl"))
        color.cdl = getCdlParameters(valueBytes(*cdl));
    if (const auto look = extractOptionalMetadataWithName(map, "com.zorv.camera.look.information")) {
        color.lookInfo = getLookInfo(valueBytes(*look));
        // A separate look name replaces the file name from the look information. It is looked up
        // only when that information exists.
        if (auto name = asUtf8(extractOptionalMetadataWithName(map, "com.zorv.camera.look.name")))
            color.lookInfo.lookFilename = std::move(name);
    }
    if (const auto design =
            asUtf8(extractOptionalMetadataWithName(map, "com.zorv.camera.look.lut_design_data"))) {
        // The first 64 characters are the key and the rest is the value. The check keeps begin() +
        // 64 inside the text; exactly 64 characters give an empty value.
        if (design->size() < 64)
            QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Quicktime reader: look design data of "
                                                         << design->size() << " characters, needs 64.");
        Custom3DLutDesignData data;
        data.lut3DDesignKey = design->substr(0, 64);
        data.lut3DDesignValue.assign(design->begin() + 64, design->end());
        // Each lut3DDesign entry carries either video parameters or design data, with the other
        // part empty. Several entries can result, in the order of these lookups.
        color.lut3DDesign.push_back({std::nullopt, std::move(data)});
    }
    if (const auto params = extractOptionalMetadataWithName(map, "com.zorv.camera.look.video_param"))
        color.lut3DDesign.push_back({convertVideoParams(valueBytes(*params)), std::nullopt});
    // Both keys share the 84-byte layout, unlike the plain video_param item above.
    for (const char* key :
         {"com.zorv.camera.look.video_param_with_target_colorspace", "com.zorv.camera.look.video_param_v2"})
        if (const auto params = extractOptionalMetadataWithName(map, key))
            color.lut3DDesign.push_back({convertVideoParamsGen2(valueBytes(*params)), std::nullopt});
    if (const auto burnedIn =
            asUtf8(extractOptionalMetadataWithName(map, "com.zorv.camera.LookFileBurnedIn")))
        color.lookApplied = *burnedIn != "No";
    const std::pair<const char*, const char*> luts[] = {
        {"com.zorv.camera.look.lut3d", "zorvmxf_llk_3d_lut_rec709"},
        {"com.zorv.camera.look.lut3d_with_cdl", "zorvmxf_llk_3d_lut_with_cdl_rec709"},
        {"com.zorv.camera.look.lut3d.master", "zorvmxf_llk_3d_lut_master"},
        {"com.zorv.camera.look.lut3d_with_cdl.master", "zorvmxf_llk_3d_lut_with_cdl_master"},
    };
    // The order of the list fixes the order in color.lut3D. The identifier read from the blob is
    // replaced by the one paired with the key, so entries can be told apart by where they came
    // from.
    for (const auto& [key, id] : luts) {
        if (const auto blob = extractOptionalMetadataWithName(map, key)) {
            The3DLut lut = get3DLut(valueBytes(*blob));
            lut.lut3DID = id;
            color.lut3D.push_back(std::move(lut));
        }
    }
    return color;
}

} // namespace QorLib::Input
