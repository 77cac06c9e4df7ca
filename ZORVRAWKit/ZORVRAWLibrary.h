// The format kit for the camera maker's own media: ZORVRAW frames (.cvr, .cvx for HDE-coded
// frames), its MXF and QuickTime clips and the ALE and XML files that travel with them.
// Metadata comes from one ExifTool run; colour and recording format are read from its words.
#pragma once

#include "GenericRawKit/KitToolFinder.h"
#include "GenericRawKit/RawFormatLibrary.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kb {

class ZORVRAWLibrary : public RawFormatLibrary {
public:
    // How many leading bytes of an unnamed .mxf/.mov/.xml file the signature test reads.
    static constexpr std::size_t signatureScanLength = 2'000'000;

    explicit ZORVRAWLibrary(KitToolFinder findTool = applicationToolFinder());

    std::string id() const override { return "zorvrawkit"; }
    std::string displayName() const override { return "ZORVRAWKit"; }
    // The extensions the kit claims, for the kit and the application's provider alike.
    static constexpr std::array<std::string_view, 6> kExtensions{"cvr", "cvx", "mxf", "mov", "ale", "xml"};
    std::vector<std::string> supportedExtensions() const override {
        return {kExtensions.begin(), kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {"com.zorv.zorvraw", "public.mxf"}; }
    RawLibraryAvailability availability() const override;
    bool canHandle(const std::filesystem::path& file) const override;
    kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const override;
    RawPreviewImage generatePreview(const std::filesystem::path& file,
                                    const RawPreviewOptions& options) const override;

    // True when the file's first bytes hold "zorv", "corven" or "kurv" in any ASCII letter case.
    // A file that cannot be opened, or is no regular file, gives false.
    static bool fileContainsZORVSignature(const std::filesystem::path& file);
    // The ProRes flavour named by a lower-case metadata text; never empty.
    static std::string zorvProResFormat(std::string_view lowerText);

private:
    KitToolFinder findTool_;
};

} // namespace kb
