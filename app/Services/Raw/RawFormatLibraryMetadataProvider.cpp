// Kit-backed RAW metadata providers.
#include "Services/Raw/RawFormatLibraryMetadataProvider.h"

namespace kb {

RawFormatLibraryMetadataProvider::RawFormatLibraryMetadataProvider(
    std::shared_ptr<const RawFormatLibrary> library, MetadataSource source)
    : library_(std::move(library)), id_(library_->id()), displayName_(library_->displayName()),
      source_(source), extensions_(library_->supportedExtensions()), utTypes_(library_->supportedUTTypes()) {}

SDKAvailabilityStatus RawFormatLibraryMetadataProvider::status(RawLibraryAvailability availability) {
    switch (availability) {
    case RawLibraryAvailability::available:
        return SDKAvailabilityStatus::installed;
    case RawLibraryAvailability::notInstalled:
        return SDKAvailabilityStatus::notInstalled;
    case RawLibraryAvailability::unsupportedPlatform:
    case RawLibraryAvailability::incompatibleVersion:
        return SDKAvailabilityStatus::unsupportedPlatform;
    case RawLibraryAvailability::failedToLoad:
        return SDKAvailabilityStatus::failedToLoad;
    case RawLibraryAvailability::disabledByUser:
        return SDKAvailabilityStatus::disabledByUser;
    }
    return SDKAvailabilityStatus::notInstalled;
}

SDKAvailabilityStatus RawFormatLibraryMetadataProvider::availabilityStatus() const {
    return status(library_->availability());
}

bool RawFormatLibraryMetadataProvider::isAvailable() const {
    return library_->availability() == RawLibraryAvailability::available;
}

bool RawFormatLibraryMetadataProvider::canHandle(const std::filesystem::path& file,
                                                 const MetadataContext&) const {
    return library_->canHandle(file);
}

RawSDKMetadata RawFormatLibraryMetadataProvider::extractRawMetadata(const std::filesystem::path& file) const {
    return record(library_->extractMetadata(file), id_);
}

RawSDKMetadata RawFormatLibraryMetadataProvider::record(const kit::RawClipMetadata& m,
                                                        const std::string& providerID) {
    RawSDKMetadata r;
    r.providerID = providerID;
    r.cameraManufacturer = m.cameraManufacturer;
    r.cameraModel = m.cameraModel;
    r.sensorMode = m.sensorMode;
    r.codecOrRawFormat = m.rawFormat;
    r.gamma = m.captureGamma;
    r.gamut = m.captureGamut;
    r.colorScience = m.colorScience;
    r.decodeGamma = m.decodeGamma;
    r.decodeGamut = m.decodeGamut;
    r.captureGamma = m.captureGamma;
    r.captureGamut = m.captureGamut;
    r.whiteBalance = m.whiteBalance;
    r.tint = m.tint;
    r.iso = m.iso;
    r.ei = m.ei;
    r.exposureIndex = m.ei ? m.ei : m.iso;
    r.shutter = m.shutter;
    r.aperture = m.aperture;
    r.nd = m.nd;
    r.lens = m.lensModel;
    r.reel = m.reel;
    r.clipName = m.clipName;
    r.startTimecode = m.startTimecode;
    r.timecodeFPS = m.timecodeFPS;
    r.duration = m.duration;
    r.frameRate = m.playbackFPS;
    r.offSpeedFrameRate = m.recordingFPS;
    r.lut = m.lut;
    r.look = m.look;
    r.cdl = m.cdl;
    r.rawPayload = m.rawPayload;
    r.warnings = m.warnings;
    return r;
}

} // namespace kb
