// Providers without a vendor SDK.
#include "Services/Raw/UnavailableRawMetadataProvider.h"

#include "GenericRawKit/KitText.h"
#include "Services/Raw/ProviderSearchText.h"

namespace kb {

namespace {

std::string fileNameOf(const std::filesystem::path& file) {
    return kittext::fileName(file);
}

} // namespace

RawSDKMetadata UnavailableRawMetadataProvider::extractRawMetadata(const std::filesystem::path&) const {
    RawSDKMetadata record;
    record.providerID = id();
    record.warnings = {displayName() + " SDK unavailable; using container/ExifTool metadata only"};
    return record;
}

bool ZORVRAWMetadataProvider::canHandle(const std::filesystem::path& file,
                                        const MetadataContext& context) const {
    const std::string extension = kittext::lowerExtension(file);
    if (!RawMetadataProvider::canHandle(file, context))
        return false;
    if (extension == "mxf" && context.existingClip.raw.format &&
        kittext::contains(kittext::lower(*context.existingClip.raw.format), "prores"))
        return false;
    if (extension == "cvr" || extension == "cvx" || extension == "ale")
        return true;
    const std::string text = providerSearchText(
        {fileNameOf(file), context.filePath, context.detectedMake, context.detectedModel}, context);
    return kittext::containsAny(text, {"zorv", "corven", "zorvraw", "kurv"});
}

bool SonyXOCNMetadataProvider::canHandle(const std::filesystem::path& file,
                                         const MetadataContext& context) const {
    if (kittext::lowerExtension(file) != "mxf")
        return false;
    const std::string text = providerSearchText(
        {fileNameOf(file), context.codec, context.detectedMake, context.detectedModel}, context);
    return kittext::containsAny(text, {"x-ocn", "xocn", "sony raw", "venice", "burano"});
}

bool NikonRAWMetadataProvider::canHandle(const std::filesystem::path& file,
                                         const MetadataContext& context) const {
    const std::string extension = kittext::lowerExtension(file);
    if (extension == "nev")
        return true;
    if (extension != "mov")
        return false;
    const std::string text = providerSearchText(
        {fileNameOf(file), context.codec, context.detectedMake, context.detectedModel}, context);
    return kittext::containsAny(text, {"n-raw", "nraw"});
}

bool ProResRAWMetadataProvider::canHandle(const std::filesystem::path& file,
                                          const MetadataContext& context) const {
    if (kittext::lowerExtension(file) != "mov")
        return false;
    const std::string text = providerSearchText(
        {fileNameOf(file), context.codec, context.existingClip.colorInfo.detectedCodec}, context);
    return kittext::containsAny(text, {"prores raw", "proresraw"});
}

} // namespace kb
