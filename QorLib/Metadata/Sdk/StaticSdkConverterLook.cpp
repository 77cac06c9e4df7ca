// Embedded look extraction: which of a clip's LUTs make up its look and which is the display rendering.
#include "Metadata/Sdk/StaticSdkConverterLook.h"

#include "Result.h"

#include <ZorvImageSdk/Look/Cdl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace QorLib::Sdk::StaticSdkConverter {

namespace {

using Processing::Custom3DLutDesignData;
using Processing::TransferCurve;

constexpr std::int64_t lutScaling = 65535;
constexpr std::int64_t minLookMeshPoints = 33;

bool isIdentity(const Processing::Cdl& cdl) {
    const Processing::Rgb one{1.0, 1.0, 1.0};
    const Processing::Rgb zero{0.0, 0.0, 0.0};
    return cdl.cdlSlope == one && cdl.cdlOffset == zero && cdl.cdlPower == one && cdl.cdlSaturation == 1.0;
}

// All zero is the model's value for a clip that records no CDL (other writers' files, camera files without
// the item). Applied, its slope and power of 0 would turn every picture white: it is no grade.
bool isUnset(const Processing::Cdl& cdl) {
    return cdl == Processing::Cdl{};
}

// The camera writes its CDL triples blue first; the pipeline writes rendered looks back the same way.
struct BlueFirst {
    double values[3];
    explicit BlueFirst(const Processing::Rgb& rgb) : values{rgb.b, rgb.g, rgb.r} {}
    std::array<float, 3> asFloats() const {
        return {static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2])};
    }
};

// The CDL comes from the clip's metadata (a camera's items, a metadata document anyone can edit): its values
// are checked against the range a look's CDL may hold before they become the look's floats, so a look the
// image SDK would refuse is no look here either, and the message keeps the value as the file holds it.
Cdl toCdl(const Processing::Cdl& cdl) {
    const BlueFirst slope(cdl.cdlSlope), offset(cdl.cdlOffset), power(cdl.cdlPower);
    const ZorvImageSdk::Result check =
        ZorvImageSdk::Look::checkCdl(slope.values, offset.values, power.values, cdl.cdlSaturation);
    if (!check)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Cannot extract look: " << check.msg());
    return Cdl{slope.asFloats(), offset.asFloats(), power.asFloats(), static_cast<float>(cdl.cdlSaturation)};
}

Processing::ColorSpace toColorSpace(const Processing::SceneColorEncoding& scene) {
    return {scene.sceneColorEncodingPrimaries, scene.sceneColorEncodingWhitePoint,
            scene.sceneColorEncodingTransferCurve};
}

// The size product is formed in 64 bits: in 32 bits 6 x 2048^3 wraps to 0, and an empty LUT with
// 2048 mesh points would pass. Fewer than two points per axis is no LUT at all.
bool usableLut(const Processing::The3DLut& entry) {
    const std::int64_t m = entry.lut3DMeshPoints;
    if (m < 2 || m > 65535 || entry.lut3DScalingFactor != lutScaling)
        return false;
    const auto points = static_cast<std::uint64_t>(m);
    return entry.lut3DData.size() == 6 * points * points * points;
}

Lut3d toLut(const Processing::The3DLut& entry) {
    Lut3d lut;
    lut.meshPoints = static_cast<std::uint32_t>(entry.lut3DMeshPoints);
    lut.scalingFactor = static_cast<std::uint32_t>(lutScaling);
    lut.data.resize(entry.lut3DData.size() / 2);
    for (std::size_t i = 0; i < lut.data.size(); ++i)
        lut.data[i] = static_cast<std::uint16_t>(entry.lut3DData[2 * i] | (entry.lut3DData[2 * i + 1] << 8));
    return lut;
}

void applyDesign(Lut3d& lut, const Custom3DLutDesignData* design) {
    if (!design)
        return;
    lut.lutFileName = design->lut3DFilename;
    lut.designKey = design->lut3DDesignKey;
    lut.designData = design->lut3DDesignValue;
}

bool isHdrCurve(TransferCurve curve) {
    return curve == TransferCurve::HLG || curve == TransferCurve::PQ;
}

struct DesignIndex {
    std::optional<std::string> lookLutId;
    std::optional<std::string> builtInDrtId;
    std::vector<std::string> customDrtIds;
    std::map<std::string, const Custom3DLutDesignData*> byId;

    explicit DesignIndex(const std::vector<Processing::The3DLutDesign>& designs) {
        for (const auto& design : designs) {
            if (!design.lut3DDesignCustom)
                continue;
            const Custom3DLutDesignData& data = *design.lut3DDesignCustom;
            if (!data.lut3DDrtType)
                lookLutId = data.lut3DID;
            else if (*data.lut3DDrtType == Processing::The3DLutDrtType::Zorv)
                builtInDrtId = data.lut3DID;
            else
                customDrtIds.push_back(data.lut3DID);
            byId[data.lut3DID] = &data;
        }
    }

    const Custom3DLutDesignData* find(const std::string& id) const {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
};

} // namespace

void toLookDescriptor(const StaticMetadata& metadata, LookDescriptor& look) {
    const Processing::Color& color = orEmpty(metadata.color);
    look.description = color.lookInfo.lookNote;
    look.lookFilename = color.lookInfo.lookFilename;
    look.videoRenderingVersion = color.videoRenderingVersion;
    look.sourceColorSpace = toColorSpace(color.sceneColorEncoding);
    look.targetColorSpace = look.sourceColorSpace;

    if (!isIdentity(color.cdl) && !isUnset(color.cdl))
        look.operatorList.emplace_back(toCdl(color.cdl));

    const DesignIndex designs(color.lut3DDesign);
    std::optional<ColorSpaceTransform> transform;
    CustomDrtLuts customPair;

    for (const Processing::The3DLut& entry : color.lut3D) {
        if (!usableLut(entry))
            continue;
        const std::string id = entry.lut3DID.value_or("none");
        const Custom3DLutDesignData* design = designs.find(id);
        const bool cdlApplied = design && design->lut3DCDLApplied.value_or(false);
        const std::int64_t m = entry.lut3DMeshPoints;
        const Processing::ColorSpace& target = entry.lut3DTargetColorSpace;
        const TransferCurve source = entry.lut3DSourceColorSpace.transferCurve;

        if (source == TransferCurve::Kurv4) {
            const bool customDrt = designs.customDrtIds.size() == 2 &&
                                   std::find(designs.customDrtIds.begin(), designs.customDrtIds.end(), id) !=
                                       designs.customDrtIds.end();
            if (designs.lookLutId == id && m >= minLookMeshPoints) {
                Lut3d lut = toLut(entry);
                applyDesign(lut, design);
                if (color.lookInfo.lookIntensity)
                    lut.lutIntensity = static_cast<float>(*color.lookInfo.lookIntensity) / 100.0f;
                look.targetColorSpace = target;
                look.operatorList.emplace_back(std::move(lut));
            } else if (customDrt) {
                CustomLut3d& half =
                    isHdrCurve(target.transferCurve) ? customPair.hdrLut3d : customPair.sdrLut;
                half.lut3d = toLut(entry);
                applyDesign(half.lut3d, design);
                half.targetColorSpace = target;
                if (&half == &customPair.sdrLut)
                    look.targetColorSpace = target;
                transform = customPair;
            } else if (designs.builtInDrtId == id) {
                look.targetColorSpace = target;
                transform = target;
            } else if ((target.transferCurve == TransferCurve::Unset ||
                        target.transferCurve == TransferCurve::Kurv4) &&
                       m >= minLookMeshPoints) {
                Lut3d lut = toLut(entry);
                lut.lutFileName = entry.lut3DID;
                look.targetColorSpace = target;
                look.operatorList.emplace_back(std::move(lut));
            }
        } else if (source == TransferCurve::Kurv3 && m >= minLookMeshPoints && !cdlApplied) {
            // Of more than two Kurv3 LUTs only a set of four is known, of which the camera's
            // look is one not aimed at Rec.709.
            if (color.lut3D.size() > 2 &&
                (color.lut3D.size() != 4 || target.primaries == Processing::Primaries::Rec709))
                continue;
            Lut3d lut = toLut(entry);
            if (entry.lut3DID) {
                for (const auto& d : color.lut3DDesign) {
                    if (d.lut3DDesignCustom && d.lut3DDesignCustom->lut3DID == *entry.lut3DID) {
                        lut.lutFileName = d.lut3DDesignCustom->lut3DFilename;
                        break;
                    }
                }
            }
            look.targetColorSpace = target;
            look.operatorList.emplace_back(std::move(lut));
            break;
        }
    }

    if (transform)
        look.operatorList.emplace_back(std::move(*transform));
    if (look.operatorList.empty())
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Cannot extract look: No valid look present in metadata.");
}

} // namespace QorLib::Sdk::StaticSdkConverter
