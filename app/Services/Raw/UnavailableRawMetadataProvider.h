// Providers for vendor SDKs that are not part of the application. They read nothing and answer
// with one warning; no default registry holds them, a registry's maker may pass them in its list.
// Each claims the extensions of the format kit of its camera maker.
#pragma once

#include "CanonRawKit/CanonRawLibrary.h"
#include "NikonRawKit/NikonRawLibrary.h"
#include "ProResRawKit/ProResRawLibrary.h"
#include "R3DKit/R3DLibrary.h"
#include "Services/Raw/RawMetadataProvider.h"
#include "SonyRawKit/SonyRawLibrary.h"
#include "ZORVRAWKit/ZORVRAWLibrary.h"

namespace kb {

class UnavailableRawMetadataProvider : public RawMetadataProvider {
public:
    SDKAvailabilityStatus availabilityStatus() const override { return SDKAvailabilityStatus::notInstalled; }
    // Never throws: the id and "<displayName> SDK unavailable; using container/ExifTool metadata only".
    RawSDKMetadata extractRawMetadata(const std::filesystem::path& file) const override;
};

class REDR3DMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "red-r3d"; }
    std::string displayName() const override { return "RED R3D"; }
    MetadataSource metadataSource() const override { return MetadataSource::redR3D; }
    std::vector<std::string> supportedFileExtensions() const override {
        return {R3DLibrary::kExtensions.begin(), R3DLibrary::kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
};

class ZORVRAWMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "zorv-raw"; }
    std::string displayName() const override { return "ZORV Metadata"; }
    MetadataSource metadataSource() const override { return MetadataSource::zorvMetadata; }
    std::vector<std::string> supportedFileExtensions() const override {
        return {ZORVRAWLibrary::kExtensions.begin(), ZORVRAWLibrary::kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
};

class SonyXOCNMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "sony-xocn"; }
    std::string displayName() const override { return "Sony X-OCN / RAW"; }
    MetadataSource metadataSource() const override { return MetadataSource::sonyXOCN; }
    std::vector<std::string> supportedFileExtensions() const override {
        return {SonyRawLibrary::kExtensions.begin(), SonyRawLibrary::kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
};

class CanonRAWMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "canon-raw"; }
    std::string displayName() const override { return "Canon Cinema RAW Light"; }
    MetadataSource metadataSource() const override { return MetadataSource::canonRAW; }
    std::vector<std::string> supportedFileExtensions() const override {
        return {CanonRawLibrary::kExtensions.begin(), CanonRawLibrary::kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
};

class NikonRAWMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "nikon-nraw"; }
    std::string displayName() const override { return "Nikon N-RAW"; }
    MetadataSource metadataSource() const override { return MetadataSource::nikonNRAW; }
    std::vector<std::string> supportedFileExtensions() const override {
        return {NikonRawLibrary::kExtensions.begin(), NikonRawLibrary::kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
};

class ProResRAWMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "prores-raw"; }
    std::string displayName() const override { return "Apple ProRes RAW"; }
    MetadataSource metadataSource() const override { return MetadataSource::proResRAW; }
    std::vector<std::string> supportedFileExtensions() const override {
        return {ProResRawLibrary::kExtensions.begin(), ProResRawLibrary::kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {"com.apple.prores-raw"}; }
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
};

} // namespace kb
