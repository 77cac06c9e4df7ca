// Constraints of the decoder parameters and of the pixel-format converter, member for member
// alongside DecoderParameters and PixelFormatConverterParameters.
#pragma once

#include "Metadata/ProcessingSets.h"
#include "Metadata/Sdk/Constraints.h"
#include "Metadata/Sdk/SdkEnums.h"
#include "Utils/PixelFormat.h"

#include <memory>

namespace QorLib::Sdk {

// Declared ahead because the conversions in DecoderConstraints return pointers to these classes,
// which are defined only after it. A pointer needs no complete type.
class ZorvRawDecoderConstraints;
class ZorvCoreDecoderConstraints;

// Each value is constrained on its own. Nothing here ties an offset to a width or height, so a
// rule on their sum cannot be expressed in this record.
struct InputCropConstraints {
    DefaultMinMax<std::uint32_t> displayWidthOverride;
    DefaultMinMax<std::uint32_t> displayHeightOverride;
    DefaultMinMax<std::uint32_t> displayXOffsetOverride;
    DefaultMinMax<std::uint32_t> displayYOffsetOverride;
    bool operator==(const InputCropConstraints&) const = default;
};

struct OutputScalingConstraints {
    DefaultMinMax<std::uint32_t> targetWidth;
    DefaultMinMax<std::uint32_t> targetHeight;
    bool operator==(const OutputScalingConstraints&) const = default;
};

struct Dbq5SwParamsConstraints {
    DefaultMinMax<std::uint32_t> finetuneRed;
    DefaultMinMax<std::uint32_t> finetuneGreen;
    DefaultMinMax<std::uint32_t> finetuneBlue;
    bool operator==(const Dbq5SwParamsConstraints&) const = default;
};

struct DebayerConstraints {
    PossibleValues<DebayerMode> mode;
    // Empty when there are no fine-tuning constraints to report, which differs from constraints
    // that are present with default content.
    std::optional<Dbq5SwParamsConstraints> dbq5SwParams;
    bool operator==(const DebayerConstraints&) const = default;
};

struct PixelCoordinateConstraints {
    DefaultMinMax<std::uint32_t> xPos;
    DefaultMinMax<std::uint32_t> yPos;
    bool operator==(const PixelCoordinateConstraints&) const = default;
};

// UserPixelMask in the parameters holds a list of coordinates, but there is one pair of
// constraints here for all of them and none on the length of the list.
struct UserPixelMaskConstraints {
    PixelCoordinateConstraints pixelCoordinate;
    bool operator==(const UserPixelMaskConstraints&) const = default;
};

// Enum values are constrained by a set of choices and numbers by DefaultMinMax, a split the other
// records here follow too.
struct TextureGen1OverrideConstraints {
    PossibleValues<Processing::NoiseReductionMode> noiseReductionModeOverride;
    DefaultMinMax<float> noiseReductionStrengthOverride;
    DefaultMinMax<float> sharpnessOverride;
    DefaultMinMax<float> detailOverride;
    bool operator==(const TextureGen1OverrideConstraints&) const = default;
};

// What both decoder kinds accept. lensSqueezeOverride and fitAspectMode are the render facade's
// own and are never read from the SDK.
class DecoderConstraints {
public:
    // The declared destructor would suppress the implicit moves, and the declared constructors the
    // implicit default one, so all of them are spelled out. The derived clone methods rely on the
    // copy constructor.
    DecoderConstraints() = default;
    DecoderConstraints(const DecoderConstraints&) = default;
    DecoderConstraints(DecoderConstraints&&) = default;
    DecoderConstraints& operator=(const DecoderConstraints&) = default;
    DecoderConstraints& operator=(DecoderConstraints&&) = default;
    // Virtual because clone hands out derived objects as std::unique_ptr<DecoderConstraints>,
    // which deletes them through this type.
    virtual ~DecoderConstraints();

    // Pure, so only the two derived kinds can be instantiated, whereas DecoderParameters can exist
    // on its own.
    virtual std::unique_ptr<DecoderConstraints> clone() const = 0;
    // Checked downcasts without dynamic_cast: the base answers null and a derived class overrides
    // its own pair. Const and non-const versions must be overridden together, or the answer would
    // depend on the constness of the access.
    virtual ZorvRawDecoderConstraints* toZorvRawDecoderConstraints() { return nullptr; }
    virtual const ZorvRawDecoderConstraints* toZorvRawDecoderConstraints() const { return nullptr; }
    virtual ZorvCoreDecoderConstraints* toZorvCoreDecoderConstraints() { return nullptr; }
    virtual const ZorvCoreDecoderConstraints* toZorvCoreDecoderConstraints() const { return nullptr; }

    // Compares the shared members only, not the dynamic type. Through base references, a raw and a
    // core object with equal shared members compare equal, so convert to the derived type first
    // for a full comparison.
    bool operator==(const DecoderConstraints&) const = default;

    InputCropConstraints inputCrop;
    OutputScalingConstraints outputScaling;
    DefaultMinMax<bool> applyFlip;
    DefaultMinMax<bool> applyFlop;
    DefaultMinMax<std::uint32_t> colorTemperatureOverride;
    DefaultMinMax<float> tintOverride;
    DefaultMinMax<std::uint32_t> exposureIndexOverride;
    DefaultMinMax<float> lensSqueezeOverride;
    PossibleValues<FitAspectMode> fitAspectMode;
};

class ZorvRawDecoderConstraints : public DecoderConstraints {
public:
    std::unique_ptr<DecoderConstraints> clone() const override;
    ZorvRawDecoderConstraints* toZorvRawDecoderConstraints() override { return this; }
    const ZorvRawDecoderConstraints* toZorvRawDecoderConstraints() const override { return this; }

    // Compares the base part first and then the members below, so a field added to this class is
    // included automatically.
    bool operator==(const ZorvRawDecoderConstraints&) const = default;

    DebayerConstraints debayer;
    PossibleValues<InputBinning> inputBinning;
    UserPixelMaskConstraints userPixelMask;
    std::optional<TextureGen1OverrideConstraints> textureGen1Override;
    PossibleValues<Processing::TransferCurve> transferCurveOverride;
};

class ZorvCoreDecoderConstraints : public DecoderConstraints {
public:
    std::unique_ptr<DecoderConstraints> clone() const override;
    ZorvCoreDecoderConstraints* toZorvCoreDecoderConstraints() override { return this; }
    const ZorvCoreDecoderConstraints* toZorvCoreDecoderConstraints() const override { return this; }

    bool operator==(const ZorvCoreDecoderConstraints&) const = default;

    PossibleValues<ZorvCoreProxyMode> proxyMode;
};

// Stands outside the DecoderConstraints hierarchy, so it is copied as a plain value and needs no
// clone.
struct PixelFormatConverterConstraints {
    PossibleValues<PixelFormat> targetPixelFormat;
    bool operator==(const PixelFormatConverterConstraints&) const = default;
};

} // namespace QorLib::Sdk
