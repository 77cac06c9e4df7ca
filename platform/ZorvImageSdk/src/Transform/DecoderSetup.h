// What the raw and core decoders share: reading the common decoder parameters, their ranges and
// constraint descriptors, and the uncompressed output description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/Reflect.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"

namespace ZorvImageSdk::Transform::DecoderSetup {

struct Rect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The geometry and colour of a decoder's input picture description.
struct PictureGeometry {
    uint32_t storedWidth = 0, storedHeight = 0;
    Rect sampled; // within the stored picture
    Rect display; // within the sampled area
    bool flip = false, flop = false;
    std::string primaries, whitePoint, transferCurve;
};

// Reads the generic picture properties; throws Result when one is missing or inconsistent.
PictureGeometry readGeometry(const Metadata::IMetaElement& input);

// The parameters both decoders take; every one optional.
struct CommonParameters {
    std::optional<Rect> crop; // x, y within the sampled area
    std::optional<uint32_t> targetWidth, targetHeight;
    std::optional<bool> applyFlip, applyFlop;
    std::optional<uint32_t> colorTemperature;
    std::optional<float> tint;
    std::optional<uint32_t> exposureIndex;
};

// Reads the common part of a parameter element; throws Result (InvalidArgument) for a value that
// does not convert. Unknown properties are ignored.
CommonParameters readCommonParameters(const Metadata::IMetaElement& parameters);

// Value ranges of the numeric parameters, shared by the constraint descriptors and the checks.
struct Ranges {
    static constexpr uint32_t minSize = 16, maxTargetSize = 16384;
    static constexpr uint32_t minCropSize = 8;
    static constexpr uint32_t minColorTemperature = 2000, maxColorTemperature = 11000;
    static constexpr float minTint = -50.0f, maxTint = 50.0f;
    static constexpr uint32_t minExposureIndex = 160, maxExposureIndex = 3200;
};

// The resolved common settings: crop in stored coordinates, output size, flips and the colour
// overrides. A value outside its range gives a failing result naming the parameter.
struct CommonSettings {
    Rect crop; // in stored coordinates
    uint32_t outWidth = 0, outHeight = 0;
    bool flip = false, flop = false;
    std::optional<uint32_t> colorTemperature;
    std::optional<float> tint;
    std::optional<uint32_t> exposureIndex;
};

// `reduction` halves the crop's default output size that many times (binning, proxy decoding).
Result resolveCommon(const PictureGeometry& g, const CommonParameters& p, unsigned reduction,
                     CommonSettings& out);

// Adds the common descriptors (inputCrop, outputScaling, the colour overrides, the flips) to `root`.
void addCommonConstraints(Metadata::Reflect::MetaDescriptor& root, const PictureGeometry& g,
                          unsigned reduction);

// Adds an enumerated text property whose entries are `entries`, with `defaultEntry` when given.
void addEnumConstraint(Metadata::Reflect::MetaDescriptor& parent, const char* name,
                       const std::vector<std::string>& entries,
                       const std::optional<std::string>& defaultEntry, bool available = true);

// The uncompressed rgb float description of a decoded picture: the input's generic properties,
// renamed, with the new size, no flips left to apply, the given colour space and pixel format.
SharedPtr<Metadata::IMetaElement> uncompressedDescription(const Metadata::IMetaElement& input, uint32_t width,
                                                          uint32_t height, const PictureGeometry& colour,
                                                          const char* pixelFormat);

// Reads an optional text property; throws Result when it is set but holds no text.
std::optional<std::string> optionalText(const Metadata::IMetaElement& e, const char* name);

} // namespace ZorvImageSdk::Transform::DecoderSetup
