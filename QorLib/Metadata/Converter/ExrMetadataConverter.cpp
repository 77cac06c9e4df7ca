// The camera metadata as OpenEXR header attributes: standard names, the ASC CDL names and the
// camera maker's own "com.zorv." names.
#include "Metadata/Converter/ExrMetadataConverter.h"

#include "Metadata/EnumText.h"
#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "Result.h"
#include "Utils/Rational.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfLineOrderAttribute.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>

namespace QorLib {

namespace {

// Unit factors as 32-bit floats, applied after the integer became a float.
constexpr float kThousand = 1000.0f;
// The writers multiply by this and the readers divide by it, so a focal length of 50000 goes out
// as 50.0 and comes back as 50000.
constexpr float kMilli = 0.001f;
constexpr float kThouToMetre = 0.0000254f; // thousandths of an inch to metres

// Header::insert replaces the value of an attribute that already has this name and type, and
// throws when the name exists with another type. Later calls therefore win over earlier ones.
void putString(Imf::Header& h, const char* name, const std::string& value) {
    h.insert(name, Imf::StringAttribute(value));
}
void putStringIfNotEmpty(Imf::Header& h, const char* name, const std::string& value) {
    if (!value.empty())
        putString(h, name, value);
}
// An unset text and an empty one both write nothing, so a reader of the header cannot tell the two
// apart.
void putStringIfNotEmpty(Imf::Header& h, const char* name, const std::optional<std::string>& value) {
    if (value && !value->empty())
        putString(h, name, *value);
}
// The attribute holds 32 bits, so larger values keep their low 32 bits: 4294967295 is stored as
// -1.
void putInt(Imf::Header& h, const char* name, std::int64_t value) {
    h.insert(name, Imf::IntAttribute(static_cast<int>(static_cast<std::int32_t>(value))));
}
// Float attributes have single precision, so a double is rounded to the nearest float here and
// does not come back with its full digits.
void putFloat(Imf::Header& h, const char* name, double value) {
    h.insert(name, Imf::FloatAttribute(static_cast<float>(value)));
}
// Both corners belong to the box, as OpenEXR windows require. Callers pass the last column and
// row, not the width and height.
void putBox(Imf::Header& h, const char* name, std::int64_t x0, std::int64_t y0, std::int64_t x1,
            std::int64_t y1) {
    h.insert(name, Imf::Box2iAttribute(Imath::Box2i(Imath::V2i(static_cast<int>(x0), static_cast<int>(y0)),
                                                    Imath::V2i(static_cast<int>(x1), static_cast<int>(y1)))));
}
void putV3d(Imf::Header& h, const char* name, const Processing::Rgb& rgb) {
    h.insert(name, Imf::V3dAttribute(Imath::V3d(rgb.r, rgb.g, rgb.b)));
}
// Writes both limits or neither. The number becomes a float before the factor is applied, and a
// second call with the same two names replaces what the first one wrote.
void putLimits(Imf::Header& h, const char* minName, const char* maxName,
               const std::optional<Optic::LensLimits>& limits, float factor = 1.0f) {
    if (!limits)
        return;
    h.insert(minName, Imf::FloatAttribute(static_cast<float>(limits->min) * factor));
    h.insert(maxName, Imf::FloatAttribute(static_cast<float>(limits->max) * factor));
}
// Tests whether a value is present, not whether it is zero: a count of 0 is written, an unset one
// is not.
void putRawInt(Imf::Header& h, const char* name, const std::optional<std::int64_t>& value) {
    if (value)
        putInt(h, name, *value);
}

// Both parts become doubles before the division, so 24000/1001 gives about 23.976 where an integer
// division would give 23.
double asDouble(const Rational& r) {
    return static_cast<double>(r.numerator()) / static_cast<double>(r.denominator());
}

// An exposure or sample-rate text that holds no rate: frames from sources that could not tell.
bool isUnknownRate(const std::string& text) {
    return text.empty() || text == "0/0";
}

// The colour space of the MXF picture descriptor takes precedence. The scene encoding of the
// colour set is used only when the clip has no MXF metadata or its descriptor names no colour
// space.
Processing::ColorSpace colorEncoding(const StaticMetadata& m) {
    if (m.mxfMetadata && m.mxfMetadata->nativePictureEssenceDescriptor.colorSpace)
        return *m.mxfMetadata->nativePictureEssenceDescriptor.colorSpace;
    const auto& scene = orEmpty(m.color).sceneColorEncoding;
    return {scene.sceneColorEncodingPrimaries, scene.sceneColorEncodingWhitePoint,
            scene.sceneColorEncodingTransferCurve};
}

// Fails for a curve other than linear or for primaries outside the three cases. Nothing is
// inserted here before both checks pass, but addStaticMetadata has written the CDL attributes by
// then, so a header is partly filled when this throws.
void addColor(Imf::Header& h, const StaticMetadata& m) {
    const Processing::ColorSpace encoding = colorEncoding(m);
    if (encoding.transferCurve != Processing::TransferCurve::Linear)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Only scene-linear data supported for EXR.");
    using P = Processing::Primaries;
    Imf::Chromaticities c;
    switch (encoding.primaries) {
    case P::AP0:
        // The pairs are red, green, blue and white, in that order. readStaticMetadata tells the
        // three gamuts apart by the green x value alone (0.0, 0.221 and 0.1424), so a change to
        // these numbers has to be matched there.
        c = Imf::Chromaticities({0.7347f, 0.2653f}, {0.0f, 1.0f}, {0.0001f, -0.077f}, {0.32168f, 0.33767f});
        break;
    case P::GMX3:
        c = Imf::Chromaticities({0.684f, 0.313f}, {0.221f, 0.848f}, {0.0861f, -0.102f}, {0.3127f, 0.329f});
        break;
    case P::GMX4:
        c = Imf::Chromaticities({0.7347f, 0.2653f}, {0.1424f, 0.8576f}, {0.0991f, -0.0308f},
                                {0.3127f, 0.329f});
        break;
    default:
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Only color primaries ap0, GMX3 and GMX4 are supported for EXR.");
    }
    h.insert("chromaticities", Imf::ChromaticitiesAttribute(c));
    // The flag is written in both cases: 1 for AP0 and 0 for the two camera gamuts.
    putInt(h, "acesImageContainerFlag", encoding.primaries == P::AP0 ? 1 : 0);
}

// Picks the digits by position and sets new separators: "2024-03-05T10:20:30.000Z" becomes
// "2024:03:05 10:20:30". The separators appear even when digits are missing, so "2024-03" becomes
// "2024:03: ::".
std::string capDate(const std::string& iso) {
    // YYYY-MM-DDTHH:MM:SS...; a shorter text keeps what it has of that layout.
    auto part = [&](std::size_t at, std::size_t n) {
        // substr throws when the start lies beyond the end of the text, hence the test before the
        // call. A part that is cut off midway returns the characters it has.
        return at < iso.size() ? iso.substr(at, n) : std::string();
    };
    return part(0, 4) + ":" + part(5, 2) + ":" + part(8, 2) + " " + part(11, 2) + ":" + part(14, 2) + ":" +
           part(17, 2);
}

// A squeeze factor from the lens record decides when there is one. Otherwise the ratio is the
// display aspect ratio divided by the width to height ratio of the display rectangle.
float pixelAspectRatio(const StaticMetadata& m) {
    const auto& lens = m.descriptiveMetadataSets.lensDevice;
    if (lens && lens->lensSqueezeFactor)
        return static_cast<float>(asDouble(stringToRational(*lens->lensSqueezeFactor)));
    const auto& display = m.imageSize.displayRect;
    const Rational a = stringToRational(display.aspectRatio);
    const Rational r =
        Rational(static_cast<std::int32_t>(display.width), static_cast<std::uint32_t>(display.height)).inv();
    // For an aspect ratio of 16/9 on a 1920 by 1080 rectangle this is 16/9 times 1080/1920, which
    // gives 1.0 for square pixels.
    const Rational p(a.numerator() * r.numerator(), a.denominator() * r.denominator());
    return static_cast<float>(p.numerator()) / static_cast<float>(p.denominator());
}

// The stored image sits at the origin and the display window is centred on it. Only the size of
// the display rectangle counts here; its left and top are not used.
void addImageGeometry(Imf::Header& h, const StaticMetadata& m) {
    const std::int64_t w = m.imageSize.storedSize.width, hgt = m.imageSize.storedSize.height;
    const std::int64_t dw = m.imageSize.displayRect.width, dh = m.imageSize.displayRect.height;
    // A display narrower than the stored image gives a positive start: 4448 stored and 4096 shown
    // gives -((4096 - 4448) / 2) = 176, so the window runs from 176 to 4271. Integer division
    // drops the half pixel of an odd difference.
    const std::int64_t x0 = -((dw - w) / 2), y0 = -((dh - hgt) / 2);
    putBox(h, "displayWindow", x0, y0, x0 + dw - 1, y0 + dh - 1);
    // The last column and row are inside the window, so a width of w ends at w - 1.
    putBox(h, "dataWindow", 0, 0, w - 1, hgt - 1);
    putBox(h, "originalDataWindow", 0, 0, w - 1, hgt - 1);
    putFloat(h, "pixelAspectRatio", pixelAspectRatio(m));
}

// Each of the four records is optional, and an absent one contributes no attributes at all. Within
// a record, empty texts are left out too, apart from the composed camera identifier.
void addDescriptive(Imf::Header& h, const DescriptiveMetadata& d) {
    if (const auto& camera = d.cameraDevice) {
        putStringIfNotEmpty(h, "cameraFirmwareVersion", camera->cameraSoftwarePackageName);
        // Works on a copy, so the underscores appear only in the identifier. Model "A B" with
        // serial number 123 gives "ZORV_A_B-SN_123", while "cameraModel" below keeps its space.
        std::string model = camera->cameraModel;
        for (char& c : model)
            if (c == ' ')
                c = '_';
        putString(h, "cameraIdentifier", "ZORV_" + model + "-SN_" + camera->cameraSerialNumber);
        putStringIfNotEmpty(h, "cameraModel", camera->cameraModel);
        putStringIfNotEmpty(h, "cameraSerialNumber", camera->cameraSerialNumber);
    }
    if (const auto& slate = d.slateInfo) {
        putStringIfNotEmpty(h, "cameraLabel", slate->cameraIndex);
        putStringIfNotEmpty(h, "com.zorv.clip.Cinematographer", slate->cinematographer);
        // Three states are kept apart: a circled take writes 1, one marked as not circled writes
        // 0, and an unknown one writes nothing.
        if (slate->circleTake)
            putInt(h, "com.zorv.camera.CircleTake", *slate->circleTake ? 1 : 0);
        putStringIfNotEmpty(h, "com.zorv.clip.ClipName", slate->clipName);
        putStringIfNotEmpty(h, "com.zorv.clip.Director", slate->director);
        putStringIfNotEmpty(h, "com.zorv.clip.Location", slate->location);
        putStringIfNotEmpty(h, "owner", slate->production);
        putStringIfNotEmpty(h, "com.zorv.clip.ProductionCompany", slate->productionCompany);
        putStringIfNotEmpty(h, "com.zorv.clip.ReelName", slate->reelName);
        putStringIfNotEmpty(h, "com.zorv.clip.Scene", slate->scene);
        putStringIfNotEmpty(h, "com.zorv.clip.Take", slate->take);
    }
    if (const auto& lens = d.lensDevice) {
        // Any make that contains one of the two names is reduced to that bare name. The search is
        // case-sensitive, the first name wins if both occur, and a make with neither writes no
        // "lensMake".
        if (lens->lensMake) {
            if (lens->lensMake->find("ZORV") != std::string::npos)
                putString(h, "lensMake", "ZORV");
            else if (lens->lensMake->find("Zeiss") != std::string::npos)
                putString(h, "lensMake", "Zeiss");
        }
        putStringIfNotEmpty(h, "lensModel", lens->lensModel);
        putStringIfNotEmpty(h, "lensSerialNumber", lens->lensSerialNumber);
        putStringIfNotEmpty(h, "com.zorv.lens.LensFirmware", lens->lensFirmware);
        // Metric limits go in after the imperial ones, so they win when both exist.
        putLimits(h, "com.zorv.lens.MinFocus", "com.zorv.lens.MaxFocus", lens->lensLimitsFocusImperial,
                  kThouToMetre);
        // Shares its attribute names with the imperial call above, so both factors must lead to
        // metres: 1000 thousandths of an inch give 0.0254 and 450 metric units give 0.45.
        putLimits(h, "com.zorv.lens.MinFocus", "com.zorv.lens.MaxFocus", lens->lensLimitsFocusMetric, kMilli);
        // No factor is passed for the iris, zoom and encoder limits, so the model's numbers go out
        // unscaled.
        putLimits(h, "com.zorv.lens.MinIris", "com.zorv.lens.MaxIris", lens->lensLimitsIris);
        putLimits(h, "com.zorv.MinFocalLength", "com.zorv.MaxFocalLength", lens->lensLimitsZoom);
        // The encoder limits become float attributes, whereas addDynamicMetadata writes the
        // encoder values themselves as integers. A reader has to ask for the matching type.
        putLimits(h, "com.zorv.camera.MtxEncZoomMin", "com.zorv.camera.MtxEncZoomMax",
                  lens->lensMotorRawEncoderLimitsFL);
        putLimits(h, "com.zorv.camera.MtxEncFocusMin", "com.zorv.camera.MtxEncFocusMax",
                  lens->lensMotorRawEncoderLimitsFocus);
        putLimits(h, "com.zorv.camera.MtxEncIrisMin", "com.zorv.camera.MtxEncIrisMax",
                  lens->lensMotorRawEncoderLimitsIris);
        putLimits(h, "com.zorv.camera.LnkEncFocalMin", "com.zorv.camera.LnkEncFocalMax",
                  lens->lensScaleRawEncoderLimitsFL);
        putLimits(h, "com.zorv.camera.LnkEncFocusMin", "com.zorv.camera.LnkEncFocusMax",
                  lens->lensScaleRawEncoderLimitsFocus);
        putLimits(h, "com.zorv.camera.LnkEncIrisMin", "com.zorv.camera.LnkEncIrisMax",
                  lens->lensScaleRawEncoderLimitsIris);
    }
    if (const auto& medium = d.recordingMedium) {
        putStringIfNotEmpty(h, "storageMediaSerialNumber", medium->mediumSerialNumber);
        // A capacity is written only when known, and putInt limits it to 32 bits.
        if (medium->mediumCapacity)
            putInt(h, "com.zorv.camera.MediumCapacity", *medium->mediumCapacity);
        putStringIfNotEmpty(h, "com.zorv.camera.MediumMake", medium->mediumManufacturer);
        putStringIfNotEmpty(h, "com.zorv.camera.MediumModel", medium->mediumModelName);
        putStringIfNotEmpty(h, "com.zorv.camera.MediumType", medium->mediumType);
        putStringIfNotEmpty(h, "com.zorv.camera.MediumFirmwareVersion", medium->mediumFirmwareVersion);
    }
}

// Time code at the nominal integer rate (24 for 24000/1001); above 30 frames a second the frame
// field counts frame pairs and the field phase tells the two apart, as time code does at 50 and 60.
Imf::TimeCode timeCode(const StaticMetadata& m, const DynamicMetadata& d) {
    const Rational rate = stringToRational(m.projectRate.timebase);
    // Both numbers pass through signed 32 bits, so a frame number near the top of the unsigned
    // range counts as negative: 4294967295 is -1, and with a clip start of 100 the count is 99.
    // The absolute value keeps the count from being negative when it becomes unsigned.
    const std::int64_t n = std::llabs(static_cast<std::int64_t>(static_cast<std::int32_t>(d.frameNo)) +
                                      static_cast<std::int32_t>(m.clipInfo.clipStartFrameNumber));
    Recording::Timecode tc =
        framecountToTimecode(static_cast<std::uint64_t>(n), rate, m.projectRate.dropframe);
    // The limit of 30.5 leaves 30 and 30000/1001 whole and catches 48 and above. At 50 frames a
    // second, frame 37 becomes frame 18 with the field phase set, and frame 36 becomes frame 18
    // without it.
    const double real = asDouble(rate);
    bool secondOfPair = false;
    if (real > 30.5) {
        // The parity has to be taken before the division below, which discards it.
        secondOfPair = tc.frames % 2 == 1;
        tc.frames = static_cast<std::uint8_t>(tc.frames / 2);
    }
    Imf::TimeCode code;
    // setHours throws for values above 23, so a count that runs past midnight starts again at 0:
    // hour 25 becomes 1.
    code.setHours(tc.hours % 24);
    code.setMinutes(tc.minutes);
    code.setSeconds(tc.seconds);
    code.setFrame(tc.frames);
    // The project setting alone is not enough: the flag is set only when the rate is also one that
    // has drop-frame counting.
    code.setDropFrame(m.projectRate.dropframe && isDropFrameRate(rate));
    code.setFieldPhase(secondOfPair);
    return code;
}

} // namespace

// The camera sets a clip does not carry write as empty records: the attributes are written always.
void ExrMetadataConverter::addStaticMetadata(Header& h, const StaticMetadata& m) {
    const auto& color = orEmpty(m.color);
    const auto& texture = orEmpty(m.texture);
    const auto& sensorState = orEmpty(m.sensorState);
    const auto& sensorDevice = orEmpty(m.sensorDevice);
    putStringIfNotEmpty(h, "com.zorv.camera.ImageProcessingModel",
                        toString(orEmpty(m.processing).imageProcessingModel));
    // The CDL values are written without a presence test, so a clip without a colour set gets the
    // values of the empty record.
    const auto& cdl = color.cdl;
    putV3d(h, "com.theasc.cdl.Slope", cdl.cdlSlope);
    putV3d(h, "com.theasc.cdl.Offset", cdl.cdlOffset);
    putV3d(h, "com.theasc.cdl.Power", cdl.cdlPower);
    putFloat(h, "com.theasc.cdl.Saturation", cdl.cdlSaturation);
    putStringIfNotEmpty(h, "com.zorv.LookFileName", color.lookInfo.lookFilename);
    addColor(h, m);
    putStringIfNotEmpty(h, "com.zorv.camera.VideoRenderingVersion", color.videoRenderingVersion);
    putInt(h, "com.zorv.camera.TemporalProcessingApplied", texture.temporalProcessingApplied ? 1 : 0);
    putInt(h, "com.zorv.camera.TextureApplied", texture.textureApplied ? 1 : 0);
    if (const auto& gen1 = texture.textureGen1) {
        // Only on or off reaches the header. Any mode other than the zero value of the enum gives
        // 1, so the mode itself cannot be recovered from it.
        putInt(h, "com.zorv.camera.TextureGen1NoiseReductionApplied",
               gen1->textureGen1NoiseReduction.noiseReductionMode != Processing::NoiseReductionMode{} ? 1
                                                                                                      : 0);
        putFloat(h, "com.zorv.camera.TextureGen1ImageDetail", gen1->textureGen1Sharpening.textureGen1Detail);
        putFloat(h, "com.zorv.camera.TextureGen1ImageSharpness",
                 gen1->textureGen1Sharpening.textureGen1Sharpness);
    }
    // Tested separately from the first-generation record above; neither depends on the other being
    // absent.
    if (texture.textureGen2)
        putStringIfNotEmpty(h, "com.zorv.camera.TextureGen2FileName",
                            texture.textureGen2->textureGen2Filename);
    putStringIfNotEmpty(h, "com.zorv.camera.ColorimetricDataSet",
                        toString(orEmpty(m.whiteBalance).colorimetricDataSetIdentifier));
    addImageGeometry(h, m);
    const auto& acq = sensorState.acquisitionRect;
    // Converts left, top and size to inclusive corners. A width of 0 puts the right edge one
    // column before the left one, which Imath regards as an empty box.
    putBox(h, "sensorAcquisitionRectangle", acq.left, acq.top, acq.left + acq.width - 1,
           acq.top + acq.height - 1);
    // Written only when the reversal is known, so an absent attribute means unknown rather than
    // not reversed.
    putRawInt(h, "com.zorv.camera.NeedsFlipping", sensorState.imageReversal.vertical);
    putRawInt(h, "com.zorv.camera.NeedsFlopping", sensorState.imageReversal.horizontal);
    putFloat(h, "sensorPhotositePitch", sensorDevice.sensorPixelPitch);
    h.insert("sensorOverallDimensions",
             Imf::V2fAttribute(Imath::V2f(static_cast<float>(sensorDevice.sensorDimensions.width),
                                          static_cast<float>(sensorDevice.sensorDimensions.height))));
    putStringIfNotEmpty(h, "com.zorv.SensorName", sensorDevice.sensorName);
    // Written even when the creation time is empty; the value is then just the separators, "::
    // ::". readStaticMetadata ignores a text that short.
    putString(h, "capDate", capDate(m.clipInfo.clipCreationTime));
    putStringIfNotEmpty(h, "com.zorv.camera.SmpteUmid", m.clipInfo.clipUMID);
    addDescriptive(h, m.descriptiveMetadataSets);
}

// The exposure attributes must stay at the end, because the function returns early when the
// exposure time or sample rate is unknown. Anything added after that return would be lost for such
// frames.
void ExrMetadataConverter::addDynamicMetadata(Header& h, const DynamicMetadata& d,
                                              std::uint64_t frameNumber) {
    const auto& whiteBalance = orEmpty(d.whiteBalance);
    const auto& sensorState = orEmpty(d.sensorState);
    // Uses the caller's frame number, while timeCode counts from the frame number inside the
    // dynamic metadata. The two may differ.
    putInt(h, "imageCounter", static_cast<std::int64_t>(frameNumber));
    putFloat(h, "com.zorv.camera.NdFilterDensity", orEmpty(d.filter).ndFilterDensity);
    // Each angle is optional by itself, so a header may hold a tilt without a pan.
    if (const auto& o = d.positional.orientation) {
        if (o->pan)
            putFloat(h, "com.zorv.camera.Pan", *o->pan);
        if (o->roll)
            putFloat(h, "com.zorv.camera.Roll", *o->roll);
        if (o->tilt)
            putFloat(h, "com.zorv.camera.Tilt", *o->tilt);
    }
    // The x coordinate is the longitude and the y coordinate the latitude. Only the altitude can
    // be missing from a position that exists.
    if (const auto& p = d.positional.position) {
        putFloat(h, "longitude", p->posXCoordinate);
        putFloat(h, "latitude", p->posYCoordinate);
        if (p->posZCoordinate)
            putFloat(h, "altitude", *p->posZCoordinate);
    }
    putFloat(h, "cameraCCTSetting", static_cast<float>(whiteBalance.colorTemperature));
    putFloat(h, "cameraTintSetting", whiteBalance.whiteBalanceTint);
    const auto& lens = d.lensState;
    // The model holds micrometres; the attributes are millimetres like "nominalFocalLength".
    if (lens.lensEffectiveFocalLength)
        putFloat(h, "effectiveFocalLength", static_cast<float>(*lens.lensEffectiveFocalLength) * kMilli);
    if (lens.lensEntrancePupilOffset)
        putFloat(h, "entrancePupilOffset", static_cast<float>(*lens.lensEntrancePupilOffset) * kMilli);
    if (lens.lensFocalLength)
        putFloat(h, "nominalFocalLength", static_cast<float>(*lens.lensFocalLength) * kMilli);
    // The imperial distance wins when both are set, unlike the focus limits in addDescriptive,
    // where the metric ones do. Either way the result is in metres: 2500 metric units give 2.5.
    if (lens.lensFocusDistanceImperial)
        putFloat(h, "focus", static_cast<float>(*lens.lensFocusDistanceImperial) * kThouToMetre);
    else if (lens.lensFocusDistanceMetric)
        putFloat(h, "focus", static_cast<float>(*lens.lensFocusDistanceMetric) * kMilli);
    // The model holds thousandths of a stop number, so 2800 is written as 2.8.
    if (lens.lensIris)
        putFloat(h, "tStop", static_cast<float>(*lens.lensIris) * kMilli);
    // The encoder values are plain counts and are written as integers without scaling.
    putRawInt(h, "com.zorv.camera.MtxEncZoomRaw", lens.lensMotorRawEncoderValueFL);
    putRawInt(h, "com.zorv.camera.MtxEncFocusRaw", lens.lensMotorRawEncoderValueFocus);
    putRawInt(h, "com.zorv.camera.MtxEncIrisRaw", lens.lensMotorRawEncoderValueIris);
    putRawInt(h, "com.zorv.camera.LnkEncZoomRaw", lens.lensScaleRawEncoderValueFL);
    putRawInt(h, "com.zorv.camera.LnkEncFocusRaw", lens.lensScaleRawEncoderValueFocus);
    putRawInt(h, "com.zorv.camera.LnkEncIrisRaw", lens.lensScaleRawEncoderValueIris);
    putInt(h, "isoSpeed", sensorState.exposureIndex);
    // Sources that cannot tell exposure or sample rate leave the text empty or "0/0": those frames
    // get no exposure attributes rather than failing.
    if (isUnknownRate(sensorState.exposureTime) || isUnknownRate(sensorState.sensorSampleRate))
        return;
    const Rational e = stringToRational(sensorState.exposureTime);
    const Rational s = stringToRational(sensorState.sensorSampleRate);
    putFloat(h, "expTime", static_cast<float>(e.numerator()) / static_cast<float>(e.denominator()));
    // Stored as a ratio rather than a float, so 24000/1001 stays exact.
    h.insert("captureRate", Imf::RationalAttribute(Imf::Rational(s.numerator(), s.denominator())));
    // The exposure time multiplied by the sample rate is the open part of the shutter cycle, and
    // 360 times that is the angle. For 1/48 s at 24/1 this is 24/48, and 24 * 360 / 48 = 180
    // degrees.
    const Rational p(e.numerator() * s.numerator(), e.denominator() * s.denominator());
    putFloat(h, "shutterAngle",
             static_cast<float>(p.numerator() * 360) / static_cast<float>(p.denominator()));
}

// Fills a header for one frame. An unsupported colour encoding throws out of the first call, which
// leaves the header partly filled, so a caller should discard it then.
void ExrMetadataConverter::fillExrHeader(Header& h, const StaticMetadata& m, const DynamicMetadata& d,
                                         std::uint64_t frameNumber) {
    addStaticMetadata(h, m);
    addDynamicMetadata(h, d, frameNumber);
    const Rational rate = stringToRational(m.projectRate.timebase);
    // Time code needs a positive rate. Without one the attribute is left out, while
    // "framesPerSecond" is still written from the same ratio.
    if (asDouble(rate) > 0)
        h.insert("timeCode", Imf::TimeCodeAttribute(timeCode(m, d)));
    h.insert("framesPerSecond", Imf::RationalAttribute(Imf::Rational(rate.numerator(), rate.denominator())));
    // The screen window and the line order are standard header attributes and get fixed values: a
    // window of width 1 around the centre, and rows stored from top to bottom.
    h.insert("screenWindowCenter", Imf::V2fAttribute(Imath::V2f(0, 0)));
    putFloat(h, "screenWindowWidth", 1);
    h.insert("lineOrder", Imf::LineOrderAttribute(Imf::INCREASING_Y));
    putString(h, "cameraMake", "ZORV");
}

namespace {

// Returns null when the attribute is missing and also when it has another type. The readers below
// then leave their field as it was. The pointer refers to the header's own attribute, so the
// header must outlive its use.
template <typename A> const A* find(const Imf::Header& h, const char* name) {
    return h.findTypedAttribute<A>(name);
}
void readString(const Imf::Header& h, const char* name, std::string& out) {
    if (const auto* a = find<Imf::StringAttribute>(h, name))
        out = a->value();
}
void readString(const Imf::Header& h, const char* name, std::optional<std::string>& out) {
    if (const auto* a = find<Imf::StringAttribute>(h, name))
        out = a->value();
}
// The template lets one function fill integers of different widths as well as optional fields,
// which become set only when the attribute exists.
template <typename T> void readInt(const Imf::Header& h, const char* name, T& out) {
    if (const auto* a = find<Imf::IntAttribute>(h, name))
        out = a->value();
}
// Dividing by the factor used for writing restores the model's unit. Rounding is needed because
// 0.001f is not exact: 50.0 / 0.001f can land just below 50000, and truncation would then give
// 49999.
template <typename T> void readFloat(const Imf::Header& h, const char* name, T& out, float divisor = 1.0f) {
    if (const auto* a = find<Imf::FloatAttribute>(h, name))
        out = static_cast<T>(std::llround(a->value() / divisor));
}
// The stored value is a float, so the double receives single precision and no rounding to a
// decimal value takes place.
void readDouble(const Imf::Header& h, const char* name, double& out) {
    if (const auto* a = find<Imf::FloatAttribute>(h, name))
        out = a->value();
}

} // namespace

// The header holds every camera set the file was written with: they are read into records that are there.
void ExrMetadataConverter::readStaticMetadata(const Header& h, StaticMetadata& m) {
    // Must come first: the lines below dereference the colour, sensor device and sensor state
    // records without testing them.
    addEmptyCameraSets(m);
    if (const auto* a = find<Imf::StringAttribute>(h, "capDate")) {
        std::string t = a->value(); // YYYY:MM:DD HH:MM:SS
        // 19 characters are the full date and time. The parts are taken by position, so
        // "2024:03:05 10:20:30" becomes "2024-03-05T10:20:30.000Z"; anything beyond the seconds is
        // replaced by the fixed ending.
        if (t.size() >= 19)
            m.clipInfo.clipCreationTime = t.substr(0, 4) + "-" + t.substr(5, 2) + "-" + t.substr(8, 2) + "T" +
                                          t.substr(11, 8) + ".000Z";
    }
    if (const auto* a = find<Imf::Box2iAttribute>(h, "displayWindow")) {
        const auto& b = a->value();
        // The corners are inclusive, hence the + 1: a window from 176 to 4271 is 4096 wide.
        m.imageSize.displayRect.width = b.max.x - b.min.x + 1;
        m.imageSize.displayRect.height = b.max.y - b.min.y + 1;
        // The offset of the window is not kept. addImageGeometry centres by size alone, so writing
        // the metadata again does not need it.
        m.imageSize.displayRect.left = 0;
        m.imageSize.displayRect.top = 0;
    }
    if (const auto* a = find<Imf::Box2iAttribute>(h, "dataWindow")) {
        const auto& b = a->value();
        m.imageSize.storedSize.width = b.max.x - b.min.x + 1;
        m.imageSize.storedSize.height = b.max.y - b.min.y + 1;
    }
    // Set without looking at the header, because addColor lets only linear data through.
    m.color->sceneColorEncoding.sceneColorEncodingTransferCurve = Processing::TransferCurve::Linear;
    if (const auto* a = find<Imf::ChromaticitiesAttribute>(h, "chromaticities")) {
        // Green x is 0.0 for AP0, 0.221 for GMX3 and 0.1424 for GMX4. The comparisons leave room
        // for float error, and a value that fits neither of the first two is taken as GMX4.
        const float greenX = a->value().green.x;
        using P = Processing::Primaries;
        m.color->sceneColorEncoding.sceneColorEncodingPrimaries =
            greenX < 0.01f ? P::AP0 : (std::fabs(greenX - 0.221f) < 0.001f ? P::GMX3 : P::GMX4);
    }
    if (const auto* a = find<Imf::FloatAttribute>(h, "pixelAspectRatio")) {
        // A ratio outside 0.5 to 2.0 is ignored. One inside it, 1.0 included, becomes the lens
        // squeeze factor and creates the lens record if there is none.
        if (a->value() >= 0.5f && a->value() <= 2.0f) {
            if (!m.descriptiveMetadataSets.lensDevice)
                m.descriptiveMetadataSets.lensDevice.emplace();
            m.descriptiveMetadataSets.lensDevice->lensSqueezeFactor =
                bestSqueezeFromFloat(a->value()).asString();
        }
    }
    if (const auto* a = find<Imf::RationalAttribute>(h, "framesPerSecond"))
        m.projectRate.timebase = Rational(a->value().n, a->value().d).asString();
    readString(h, "com.zorv.SensorName", m.sensorDevice->sensorName);
    readDouble(h, "sensorPhotositePitch", m.sensorDevice->sensorPixelPitch);
    readString(h, "com.zorv.camera.SmpteUmid", m.clipInfo.clipUMID);
    readString(h, "com.zorv.LookFileName", m.color->lookInfo.lookFilename);
    readString(h, "com.zorv.camera.VideoRenderingVersion", m.color->videoRenderingVersion);
    if (const auto* a = find<Imf::IntAttribute>(h, "com.zorv.camera.NeedsFlipping"))
        m.sensorState->imageReversal.vertical = a->value();
    if (const auto* a = find<Imf::IntAttribute>(h, "com.zorv.camera.NeedsFlopping"))
        m.sensorState->imageReversal.horizontal = a->value();
    // The model attribute decides whether a camera record is made or updated. Without it the
    // serial number and firmware version are not read either.
    if (find<Imf::StringAttribute>(h, "cameraModel")) {
        if (!m.descriptiveMetadataSets.cameraDevice)
            m.descriptiveMetadataSets.cameraDevice.emplace();
        readString(h, "cameraModel", m.descriptiveMetadataSets.cameraDevice->cameraModel);
        readString(h, "cameraSerialNumber", m.descriptiveMetadataSets.cameraDevice->cameraSerialNumber);
        readString(h, "cameraFirmwareVersion",
                   m.descriptiveMetadataSets.cameraDevice->cameraSoftwarePackageName);
    }
}

void ExrMetadataConverter::readDynamicMetadata(const Header& h, DynamicMetadata& d) {
    // Must come first: the filter, white balance and sensor state records are dereferenced below
    // without a test.
    addEmptyCaptureSets(d);
    readInt(h, "imageCounter", d.frameNo);
    // The header has no attribute for this field, so a value left from an earlier use of the
    // record is cleared.
    d.pitch = 0;
    readDouble(h, "com.zorv.camera.NdFilterDensity", d.filter->ndFilterDensity);
    // The model keeps the colour temperature as a whole number, so the float is rounded; the tint
    // below stays fractional.
    readFloat(h, "cameraCCTSetting", d.whiteBalance->colorTemperature);
    readDouble(h, "cameraTintSetting", d.whiteBalance->whiteBalanceTint);
    readInt(h, "isoSpeed", d.sensorState->exposureIndex);
    auto& lens = d.lensState;
    // These four divide by the factor addDynamicMetadata multiplied with, so 50.2 returns as
    // 50200. A missing attribute leaves its field unchanged.
    readFloat(h, "effectiveFocalLength", lens.lensEffectiveFocalLength, kMilli);
    readFloat(h, "entrancePupilOffset", lens.lensEntrancePupilOffset, kMilli);
    readFloat(h, "nominalFocalLength", lens.lensFocalLength, kMilli);
    readFloat(h, "tStop", lens.lensIris, kMilli);
    if (const auto* a = find<Imf::RationalAttribute>(h, "captureRate"))
        d.sensorState->sensorSampleRate = Rational(a->value().n, a->value().d).asString();
}

void ExrMetadataConverter::extractFromExrHeader(const Header& h, StaticMetadata& m, DynamicMetadata& d) {
    readStaticMetadata(h, m);
    readDynamicMetadata(h, d);
}

} // namespace QorLib
