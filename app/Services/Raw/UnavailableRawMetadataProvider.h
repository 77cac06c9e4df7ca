// Providers for vendor SDKs that are not part of the application. They read nothing and answer
// with one warning; no default registry holds them, a registry's maker may pass them in its list.
#pragma once

#include "Services/Raw/RawMetadataProvider.h"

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
    std::vector<std::string> supportedFileExtensions() const override { return {"r3d"}; }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
};

class ZORVRAWMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "zorv-raw"; }
    std::string displayName() const override { return "ZORV Metadata"; }
    MetadataSource metadataSource() const override { return MetadataSource::zorvMetadata; }
    std::vector<std::string> supportedFileExtensions() const override {
        return {"cvr", "cvx", "mxf", "mov", "ale", "xml"};
    }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
};

class SonyXOCNMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "sony-xocn"; }
    std::string displayName() const override { return "Sony X-OCN / RAW"; }
    MetadataSource metadataSource() const override { return MetadataSource::sonyXOCN; }
    std::vector<std::string> supportedFileExtensions() const override { return {"mxf"}; }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
};

class CanonRAWMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "canon-raw"; }
    std::string displayName() const override { return "Canon Cinema RAW Light"; }
    MetadataSource metadataSource() const override { return MetadataSource::canonRAW; }
    std::vector<std::string> supportedFileExtensions() const override { return {"crm", "rmf", "mxf"}; }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
};

class NikonRAWMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "nikon-nraw"; }
    std::string displayName() const override { return "Nikon N-RAW"; }
    MetadataSource metadataSource() const override { return MetadataSource::nikonNRAW; }
    std::vector<std::string> supportedFileExtensions() const override { return {"nev", "mov"}; }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
};

class ProResRAWMetadataProvider : public UnavailableRawMetadataProvider {
public:
    std::string id() const override { return "prores-raw"; }
    std::string displayName() const override { return "Apple ProRes RAW"; }
    MetadataSource metadataSource() const override { return MetadataSource::proResRAW; }
    std::vector<std::string> supportedFileExtensions() const override { return {"mov"}; }
    std::vector<std::string> supportedUTTypes() const override { return {"com.apple.prores-raw"}; }
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
};

} // namespace kb
