// Common decoder parameters: reading, range checks, constraint descriptors, output description.
#include "DecoderSetup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Transform/Names.h"

namespace ZorvImageSdk::Transform::DecoderSetup {

namespace {

namespace S = Metadata::Structural;
namespace DP = ZorvDecoder::Properties;
namespace DE = ZorvDecoder::Elements;
using Metadata::IMetaElement;
using Metadata::makePropertyValue;
using Metadata::property_get;
using Metadata::Reflect::MetaDescriptor;

// An absent property gives nullopt, while one that is present but does not convert makes
// property_get throw a Result. Callers can so tell "not given" from "given wrongly".
template <class T> std::optional<T> optionalValue(const IMetaElement& e, const char* name) {
    if (!e.property(name))
        return std::nullopt;
    return property_get<T>(e, name);
}

std::string text(uint32_t v) {
    return std::to_string(v);
}

Result outside(const char* name, const std::string& value, const std::string& low, const std::string& high) {
    return Result(Result::InvalidArgument, std::string("Parameter '") + name + "' value " + value +
                                               " is outside " + low + ".." + high);
}

// Leaving def empty adds the range without a default value, which is how the colour overrides are
// described. T also fixes the type of the stored bounds, so callers name it explicitly.
template <class T>
void addRange(MetaDescriptor& parent, const char* name, T low, T high, std::optional<T> def) {
    auto d = parent.addSubDescriptor(name);
    d->addNumericRange(makePropertyValue(low), makePropertyValue(high));
    if (def)
        d->setDefaultValue(makePropertyValue(*def));
}

// Halves by shifting, rounding down, and never returns 0: 4001 with reduction 1 gives 2000, and 5
// with reduction 3 gives 1 instead of 0. The reduction must stay below 32, the width of the
// shifted type.
uint32_t reduce(uint32_t size, unsigned reduction) {
    return std::max<uint32_t>(size >> reduction, 1);
}

} // namespace

std::optional<std::string> optionalText(const IMetaElement& e, const char* name) {
    return optionalValue<std::string>(e, name);
}

// Reads everything first and checks the areas last, so a missing property is reported before an
// inconsistent size. The areas nest: sampled offsets count from the stored picture, display
// offsets from the sampled area. resolveCommon and addCommonConstraints rely on the limits
// enforced here.
PictureGeometry readGeometry(const IMetaElement& input) {
    PictureGeometry g;
    g.storedWidth = property_get<uint32_t>(input, S::Properties::storedWidth());
    g.storedHeight = property_get<uint32_t>(input, S::Properties::storedHeight());
    g.sampled = {property_get<uint32_t>(input, S::Properties::sampledXOffset()),
                 property_get<uint32_t>(input, S::Properties::sampledYOffset()),
                 property_get<uint32_t>(input, S::Properties::sampledWidth()),
                 property_get<uint32_t>(input, S::Properties::sampledHeight())};
    g.display = {property_get<uint32_t>(input, S::Properties::displayXOffset()),
                 property_get<uint32_t>(input, S::Properties::displayYOffset()),
                 property_get<uint32_t>(input, S::Properties::displayWidth()),
                 property_get<uint32_t>(input, S::Properties::displayHeight())};
    // The flags are stored as small integers: nonzero means set, and a picture without them counts
    // as not flipped.
    g.flip = optionalValue<uint8_t>(input, S::Properties::flip()).value_or(0) != 0;
    g.flop = optionalValue<uint8_t>(input, S::Properties::flop()).value_or(0) != 0;
    // The colour space is required, because uncompressedDescription writes these three strings
    // into its output.
    const auto colour = input.subElement(S::Elements::colorSpace());
    if (!colour)
        throw Result(Result::MissingMetadata, std::string("Element '") + input.name() + "' has no '" +
                                                  S::Elements::colorSpace() + "' element.");
    g.primaries = property_get<std::string>(*colour, S::Properties::colorPrimaries());
    g.whitePoint = property_get<std::string>(*colour, S::Properties::whitePoint());
    g.transferCurve = property_get<std::string>(*colour, S::Properties::transferCurve());

    // The parameters are 64 bits wide so that the sum cannot wrap: offset 4294967295 plus size 2
    // stays 4294967297 and is refused, where 32 bits would give 1 and pass. An empty area is
    // refused as well.
    const auto fits = [](uint64_t offset, uint64_t size, uint64_t outer) {
        return size > 0 && offset + size <= outer;
    };
    // The upper limit also bounds the sampled and display areas nested inside, which keeps the
    // int32_t casts in addCommonConstraints in range.
    if (g.storedWidth == 0 || g.storedHeight == 0 || g.storedWidth > 32768 || g.storedHeight > 32768)
        throw Result(Result::InvalidFormat,
                     "Invalid stored size " + text(g.storedWidth) + "x" + text(g.storedHeight));
    if (!fits(g.sampled.x, g.sampled.width, g.storedWidth) ||
        !fits(g.sampled.y, g.sampled.height, g.storedHeight))
        throw Result(Result::InvalidFormat, "The sampled area does not fit the stored picture");
    // Measured against the sampled size, not the stored one: with a sampled width of 4096, a
    // display area at x 96 may be at most 4000 wide, wherever the sampled area itself starts.
    if (!fits(g.display.x, g.display.width, g.sampled.width) ||
        !fits(g.display.y, g.display.height, g.sampled.height))
        throw Result(Result::InvalidFormat, "The display area does not fit the sampled area");
    return g;
}

CommonParameters readCommonParameters(const IMetaElement& e) {
    CommonParameters p;
    // The crop is optional as a whole, but once the element exists all four of its values are read
    // as required ones.
    if (const auto crop = e.subElement(DE::inputCrop())) {
        // Read as signed 64-bit values so that a negative offset arrives here as negative and is
        // refused, instead of turning into a large unsigned number. Accepted offsets are 0 to
        // 2147483647, so the casts to uint32_t below lose nothing.
        const auto x = property_get<int64_t>(*crop, DP::displayXOffsetOverride());
        const auto y = property_get<int64_t>(*crop, DP::displayYOffsetOverride());
        if (x < 0 || y < 0 || x > INT32_MAX || y > INT32_MAX)
            throw Result(Result::InvalidArgument, "inputCrop offsets must not be negative");
        p.crop = Rect{uint32_t(x), uint32_t(y), property_get<uint32_t>(*crop, DP::displayWidthOverride()),
                      property_get<uint32_t>(*crop, DP::displayHeightOverride())};
    }
    // As with the crop, giving this element means giving both sizes.
    if (const auto scaling = e.subElement(DE::outputScaling())) {
        p.targetWidth = property_get<uint32_t>(*scaling, DP::targetWidth());
        p.targetHeight = property_get<uint32_t>(*scaling, DP::targetHeight());
    }
    // The flips stay optional here because resolveCommon treats an explicit false differently from
    // no value. Ranges are not checked at this point either; that is left to resolveCommon, which
    // knows the picture.
    p.applyFlip = optionalValue<bool>(e, DP::applyFlip());
    p.applyFlop = optionalValue<bool>(e, DP::applyFlop());
    p.colorTemperature = optionalValue<uint32_t>(e, DP::colorTemperatureOverride());
    p.tint = optionalValue<float>(e, DP::tintOverride());
    p.exposureIndex = optionalValue<uint32_t>(e, DP::exposureIndexOverride());
    return p;
}

// Combines the picture's own values with the given overrides and stops at the first value out of
// range. Since out is filled between the checks, its contents count only when the result is a
// success.
Result resolveCommon(const PictureGeometry& g, const CommonParameters& p, unsigned reduction,
                     CommonSettings& out) {
    using R = Ranges;
    // Without an inputCrop the display area is used. Both are relative to the sampled area, so the
    // checks below apply to either one.
    const Rect rel = p.crop.value_or(g.display);
    if (rel.width < R::minCropSize || rel.height < R::minCropSize)
        return Result(Result::InvalidArgument, "Parameter 'inputCrop' " + text(rel.width) + "x" +
                                                   text(rel.height) + " is smaller than " +
                                                   text(R::minCropSize) + "x" + text(R::minCropSize));
    // The limit is the sampled area, not the display area, so a crop may reach past what is
    // normally shown: with 4096 sampled columns and a display area at x 96, a crop at x 0 that is
    // 4096 wide is accepted. The sums are made in 64 bits so that they cannot wrap.
    if (uint64_t(rel.x) + rel.width > g.sampled.width || uint64_t(rel.y) + rel.height > g.sampled.height)
        return Result(Result::InvalidArgument, "Parameter 'inputCrop' " + text(rel.width) + "x" +
                                                   text(rel.height) + " at " + text(rel.x) + "," +
                                                   text(rel.y) + " does not fit the sampled area of " +
                                                   text(g.sampled.width) + "x" + text(g.sampled.height));
    // Moves the crop from sampled to stored coordinates: a sampled area at x 64 and a crop at x 96
    // give a stored x of 160.
    out.crop = {g.sampled.x + rel.x, g.sampled.y + rel.y, rel.width, rel.height};
    // Width and height resolve independently, and a given target is used as is, without the
    // reduction. Otherwise a crop 4000 wide with reduction 2 gives 1000. Only given targets are
    // held to the range below; a size derived from the crop is not.
    out.outWidth = p.targetWidth.value_or(reduce(rel.width, reduction));
    out.outHeight = p.targetHeight.value_or(reduce(rel.height, reduction));
    if (p.targetWidth && (*p.targetWidth < R::minSize || *p.targetWidth > R::maxTargetSize))
        return outside(DP::targetWidth(), text(*p.targetWidth), text(R::minSize), text(R::maxTargetSize));
    if (p.targetHeight && (*p.targetHeight < R::minSize || *p.targetHeight > R::maxTargetSize))
        return outside(DP::targetHeight(), text(*p.targetHeight), text(R::minSize), text(R::maxTargetSize));
    if (p.colorTemperature &&
        (*p.colorTemperature < R::minColorTemperature || *p.colorTemperature > R::maxColorTemperature))
        return outside(DP::colorTemperatureOverride(), text(*p.colorTemperature),
                       text(R::minColorTemperature), text(R::maxColorTemperature));
    // Written so that a NaN fails too.
    if (p.tint && !(*p.tint >= R::minTint && *p.tint <= R::maxTint))
        return outside(DP::tintOverride(), std::to_string(*p.tint), "-50", "50");
    if (p.exposureIndex && (*p.exposureIndex < R::minExposureIndex || *p.exposureIndex > R::maxExposureIndex))
        return outside(DP::exposureIndexOverride(), text(*p.exposureIndex), text(R::minExposureIndex),
                       text(R::maxExposureIndex));
    // An explicit false wins over the picture's flag, so a picture marked as flipped can be
    // decoded without applying the flip.
    out.flip = p.applyFlip.value_or(g.flip);
    out.flop = p.applyFlop.value_or(g.flop);
    out.colorTemperature = p.colorTemperature;
    out.tint = p.tint;
    out.exposureIndex = p.exposureIndex;
    return Result::ok();
}

// Describes the values that resolveCommon checks, from the same Ranges. The reduction must be the
// one later passed to resolveCommon, or the advertised default output size will differ from the
// resolved one.
void addCommonConstraints(MetaDescriptor& root, const PictureGeometry& g, unsigned reduction) {
    using R = Ranges;
    auto crop = root.addSubDescriptor(DE::inputCrop());
    // The max keeps the range from inverting when the sampled area is narrower than the smallest
    // crop: 4 columns give 8..8 instead of 8..4.
    addRange<uint32_t>(*crop, DP::displayWidthOverride(), R::minCropSize,
                       std::max(g.sampled.width, R::minCropSize), g.display.width);
    addRange<uint32_t>(*crop, DP::displayHeightOverride(), R::minCropSize,
                       std::max(g.sampled.height, R::minCropSize), g.display.height);
    // The highest offset still leaves room for the smallest crop: 4096 columns give 0..4088. The
    // inner min makes a sampled width below 8 give 0 instead of wrapping. Each descriptor bounds
    // one value alone; x 4088 with width 4096 passes both ranges, and resolveCommon refuses the
    // pair.
    addRange<int32_t>(*crop, DP::displayXOffsetOverride(), 0,
                      int32_t(g.sampled.width - std::min(g.sampled.width, R::minCropSize)),
                      int32_t(g.display.x));
    addRange<int32_t>(*crop, DP::displayYOffsetOverride(), 0,
                      int32_t(g.sampled.height - std::min(g.sampled.height, R::minCropSize)),
                      int32_t(g.display.y));
    auto scaling = root.addSubDescriptor(DE::outputScaling());
    // This default equals what resolveCommon picks when neither crop nor target is given. With a
    // crop, the resolved size follows the crop instead.
    addRange<uint32_t>(*scaling, DP::targetWidth(), R::minSize, R::maxTargetSize,
                       reduce(g.display.width, reduction));
    addRange<uint32_t>(*scaling, DP::targetHeight(), R::minSize, R::maxTargetSize,
                       reduce(g.display.height, reduction));
    // No defaults for the colour overrides: without one, each frame keeps the values it was shot with.
    addRange<uint32_t>(root, DP::colorTemperatureOverride(), R::minColorTemperature, R::maxColorTemperature,
                       std::nullopt);
    addRange<float>(root, DP::tintOverride(), R::minTint, R::maxTint, std::nullopt);
    addRange<uint32_t>(root, DP::exposureIndexOverride(), R::minExposureIndex, R::maxExposureIndex,
                       std::nullopt);
    // A range from false to true allows both values; what matters is the default, taken from the
    // picture's own flag.
    addRange<bool>(root, DP::applyFlip(), false, true, g.flip);
    addRange<bool>(root, DP::applyFlop(), false, true, g.flop);
}

// An unavailable property is still added with its entries and default, and is only marked as such.
// The default is not compared with the entries, so the caller must pass one of them.
void addEnumConstraint(MetaDescriptor& parent, const char* name, const std::vector<std::string>& entries,
                       const std::optional<std::string>& defaultEntry, bool available) {
    auto d = parent.addSubDescriptor(name);
    std::vector<SharedPtr<Metadata::IPropertyValue>> values;
    for (const auto& entry : entries)
        values.push_back(makePropertyValue(std::string_view(entry)));
    d->addEnum(std::move(values));
    if (defaultEntry)
        d->setDefaultValue(makePropertyValue(std::string_view(*defaultEntry)));
    d->setAvailable(available);
}

SharedPtr<IMetaElement> uncompressedDescription(const IMetaElement& input, uint32_t width, uint32_t height,
                                                const PictureGeometry& colour, const char* pixelFormat) {
    namespace P = S::Properties;
    // All edits go to this copy, so the caller's input description stays as it was.
    SharedPtr<IMetaElement> out = input.copy(S::Elements::uncompressedPictureTrackDescriptor());
    // What only the coded picture had, or what the decoder has already applied.
    for (const char* gone :
         {P::pictureEssenceCoding(), P::colorFilterArrayLayout(), P::bitPackingType(),
          P::minimumRequiredImageProcessingVersion(), P::tbccForwardDataSets(), P::tbccForwardFilterMap(),
          P::imageProcessingModelParametersDataArray(), P::maxSampleValue(), P::flip(), P::flop(),
          P::baseImageSampledWidth(), P::baseImageSampledHeight(), P::baseImageSampledXOffset(),
          P::baseImageSampledYOffset(), P::baseImageStoredWidth(), P::baseImageStoredHeight(),
          P::unitCalibrationData()})
        out->removeProperty(gone);
    // The new picture has no border: sampled and display areas both start at 0 and cover the whole
    // stored size. Offsets left over from the input would no longer fit inside the new size and
    // would fail the checks in readGeometry.
    Metadata::property_set(*out, P::storedWidth(), width);
    Metadata::property_set(*out, P::storedHeight(), height);
    for (const char* zero :
         {P::sampledXOffset(), P::sampledYOffset(), P::displayXOffset(), P::displayYOffset()})
        Metadata::property_set(*out, zero, uint32_t(0));
    Metadata::property_set(*out, P::sampledWidth(), width);
    Metadata::property_set(*out, P::sampledHeight(), height);
    Metadata::property_set(*out, P::displayWidth(), width);
    Metadata::property_set(*out, P::displayHeight(), height);
    out->setProperty(P::pixelFormat(), makePropertyValue(pixelFormat));
    // Walks backwards because removing an element shifts the ones after it, and those have been
    // visited already. Every colour space of the input goes, so the one created below is the only
    // one.
    for (std::size_t i = out->subElementCount(); i-- > 0;)
        if (std::strcmp(out->subElement(i)->name(), S::Elements::colorSpace()) == 0)
            out->removeSubElement(i);
    // Only the three colour strings of the geometry argument are used; its sizes and flips play no
    // part here.
    auto cs = out->createSubElement(S::Elements::colorSpace());
    cs->setProperty(P::colorPrimaries(), makePropertyValue(std::string_view(colour.primaries)));
    cs->setProperty(P::whitePoint(), makePropertyValue(std::string_view(colour.whitePoint)));
    cs->setProperty(P::transferCurve(), makePropertyValue(std::string_view(colour.transferCurve)));
    return out;
}

} // namespace ZorvImageSdk::Transform::DecoderSetup
