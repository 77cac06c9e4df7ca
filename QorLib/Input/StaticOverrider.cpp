// Applies a user's overrides to a clip's static metadata.
#include "Input/StaticOverrider.h"

#include "Metadata/MetadataUtils.h"
#include "Utils/Rational.h"

namespace QorLib::Input {

// Keeps one set of user overrides and writes those that are present over a clip's metadata in
// place; absent ones leave the clip's value as it was. The set starts out empty, is replaced by
// setOverrides() and is only read by override(), so one object can serve many clips.
StaticOverrider::StaticOverrider() : m_overrides(std::make_unique<Static::Overrides>()) {}

StaticOverrider::~StaticOverrider() = default;

// Replaces the whole set: an override missing from the new one no longer applies.
void StaticOverrider::setOverrides(const Static::Overrides& overrides) {
    *m_overrides = overrides;
}

void StaticOverrider::override(StaticMetadata& metadata) const {
    const Static::Overrides& o = *m_overrides;
    auto& descriptive = metadata.descriptiveMetadataSets;
    // Creates the slate set on first use, so a clip without one gets it only when a slate text is
    // really overridden.
    auto slate = [&]() -> Clip::SlateInfo& {
        if (!descriptive.slateInfo)
            descriptive.slateInfo.emplace();
        return *descriptive.slateInfo;
    };
    if (o.cinematographer)
        slate().cinematographer = o.cinematographer;
    if (o.circleTake)
        slate().circleTake = o.circleTake;
    if (o.clipStartFrameNumber)
        metadata.clipInfo.clipStartFrameNumber = *o.clipStartFrameNumber;
    if (o.director)
        slate().director = o.director;
    if (o.episode)
        slate().episode = o.episode;
    // The user's image reversal makes the sensor state of a clip that has none.
    if (o.imageReversal) {
        if (!metadata.sensorState)
            metadata.sensorState.emplace();
        metadata.sensorState->imageReversal = *o.imageReversal;
    }
    if (o.location)
        slate().location = o.location;
    if (o.production)
        slate().production = o.production;
    if (o.productionCompany)
        slate().productionCompany = o.productionCompany;
    if (o.scene)
        slate().scene = o.scene;
    if (o.season)
        slate().season = o.season;
    if (o.shootingDay)
        slate().shootingDay = o.shootingDay;
    if (o.take)
        slate().take = o.take;
    if (o.userInfo)
        slate().userInfo = o.userInfo;
    if (o.lensSqueezeFactor) {
        if (!descriptive.lensDevice)
            descriptive.lensDevice.emplace();
        descriptive.lensDevice->lensSqueezeFactor = o.lensSqueezeFactor;
        auto& display = metadata.imageSize.displayRect;
        // Starts from the rectangle's pixel size, not from the stored aspect ratio, which may
        // already contain a squeeze. For example, 2880 x 2160 with a squeeze of 2 gives (2880 * 2)
        // / (2160 * 1), equal to 8/3.
        const Rational picture(static_cast<std::int32_t>(display.width),
                               static_cast<std::uint32_t>(display.height));
        const Rational squeeze = stringToRational(*o.lensSqueezeFactor);
        const Rational aspect(picture.numerator() * squeeze.numerator(),
                              picture.denominator() * squeeze.denominator());
        // display is a reference, so this changes the clip's metadata itself.
        display.aspectRatio = aspect.asString();
    }
}

} // namespace QorLib::Input
