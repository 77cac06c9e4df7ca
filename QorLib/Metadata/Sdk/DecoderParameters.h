// Decoder parameters: how a clip's frames are to be decoded, for raw frames and for compressed-codec
// frames. Plain values: no validation and no reference to the SDK; the element, XML and JSON forms
// live beside them.
#pragma once

#include "Metadata/ProcessingSets.h"
#include "Metadata/Sdk/SdkEnums.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace QorLib::Sdk {

class ZorvRawDecoderParameters;
class ZorvCoreDecoderParameters;

// Width and height first, then the offsets of the rectangle within the sampled area.
struct InputCrop {
    std::uint32_t displayWidthOverride = 0;
    std::uint32_t displayHeightOverride = 0;
    std::uint32_t displayXOffsetOverride = 0;
    std::uint32_t displayYOffsetOverride = 0;
    bool operator==(const InputCrop&) const = default;
};

struct OutputScaling {
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;
    bool operator==(const OutputScaling&) const = default;
};

struct Dbq5SwParams {
    std::uint32_t finetuneRed = 0;
    std::uint32_t finetuneGreen = 0;
    std::uint32_t finetuneBlue = 0;
    bool operator==(const Dbq5SwParams&) const = default;
};

struct Debayer {
    DebayerMode mode = DebayerMode::dbq5_sw;
    std::optional<Dbq5SwParams> dbq5SwParams;
    bool operator==(const Debayer&) const = default;
};

struct PixelCoordinate {
    std::uint32_t xPos = 0;
    std::uint32_t yPos = 0;
    bool operator==(const PixelCoordinate&) const = default;
};

struct UserPixelMask {
    std::vector<PixelCoordinate> pixelCoordinate;
    bool operator==(const UserPixelMask&) const = default;
};

struct TextureGen1Override {
    std::optional<Processing::NoiseReductionMode> noiseReductionModeOverride;
    std::optional<float> noiseReductionStrengthOverride;
    std::optional<float> sharpnessOverride;
    std::optional<float> detailOverride;
    bool operator==(const TextureGen1Override&) const = default;
};

// Parameters both decoder kinds share. Callers tell the kinds apart with the to...() conversions,
// of which exactly one pair answers non-null in a derived object.
class DecoderParameters {
public:
    DecoderParameters() = default;
    DecoderParameters(const DecoderParameters&) = default;
    DecoderParameters(DecoderParameters&&) = default;
    DecoderParameters& operator=(const DecoderParameters&) = default;
    DecoderParameters& operator=(DecoderParameters&&) = default;
    virtual ~DecoderParameters();

    // A new, exclusively owned copy of the same dynamic type.
    virtual std::unique_ptr<DecoderParameters> clone() const;
    virtual ZorvRawDecoderParameters* toZorvRawDecoderParameters() { return nullptr; }
    virtual const ZorvRawDecoderParameters* toZorvRawDecoderParameters() const { return nullptr; }
    virtual ZorvCoreDecoderParameters* toZorvCoreDecoderParameters() { return nullptr; }
    virtual const ZorvCoreDecoderParameters* toZorvCoreDecoderParameters() const { return nullptr; }

    bool operator==(const DecoderParameters&) const = default;

    std::optional<InputCrop> inputCrop;
    std::optional<OutputScaling> outputScaling;
    std::optional<bool> applyFlip;
    std::optional<bool> applyFlop;
    std::optional<std::uint32_t> colorTemperatureOverride;
    std::optional<float> tintOverride;
    std::optional<std::uint32_t> exposureIndexOverride;
    std::optional<float> lensSqueezeOverride;
    std::optional<FitAspectMode> fitAspectMode;
};

// Parameters of the raw-frame decoder.
class ZorvRawDecoderParameters : public DecoderParameters {
public:
    std::unique_ptr<DecoderParameters> clone() const override;
    ZorvRawDecoderParameters* toZorvRawDecoderParameters() override { return this; }
    const ZorvRawDecoderParameters* toZorvRawDecoderParameters() const override { return this; }

    bool operator==(const ZorvRawDecoderParameters&) const = default;

    std::optional<Debayer> debayer;
    std::optional<InputBinning> inputBinning;
    std::optional<UserPixelMask> userPixelMask;
    std::optional<TextureGen1Override> textureGen1Override;
    std::optional<Processing::TransferCurve> transferCurveOverride;
};

// Parameters of the compressed-codec decoder.
class ZorvCoreDecoderParameters : public DecoderParameters {
public:
    std::unique_ptr<DecoderParameters> clone() const override;
    ZorvCoreDecoderParameters* toZorvCoreDecoderParameters() override { return this; }
    const ZorvCoreDecoderParameters* toZorvCoreDecoderParameters() const override { return this; }

    bool operator==(const ZorvCoreDecoderParameters&) const = default;

    std::optional<ZorvCoreProxyMode> proxyMode;
};

} // namespace QorLib::Sdk
