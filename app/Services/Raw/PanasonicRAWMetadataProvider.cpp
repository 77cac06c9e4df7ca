// The Panasonic provider.
#include "Services/Raw/PanasonicRAWMetadataProvider.h"

#include "GenericRawKit/KitText.h"
#include "PanasonicRawKit/PanasonicRawLibrary.h"
#include "Services/Raw/ProviderSearchText.h"
#include "Services/Raw/RawFormatLibraryMetadataProvider.h"

namespace kb {

SDKAvailabilityStatus PanasonicRAWMetadataProvider::availabilityStatus() const {
    return RawFormatLibraryMetadataProvider::status(PanasonicRawLibrary(findTool_).availability());
}

bool PanasonicRAWMetadataProvider::canHandle(const std::filesystem::path& file,
                                             const MetadataContext& context) const {
    if (!RawMetadataProvider::canHandle(file, context))
        return false;
    // The clip's full path is left out: a folder such as ".../Vlogs/..." would otherwise make every
    // clip below it a Panasonic clip, and this provider's values override camera and format.
    const auto& clip = context.existingClip;
    const std::string text = providerSearchText({kittext::fileName(file), context.detectedMake,
                                                 context.detectedModel, context.codec, clip.raw.format,
                                                 clip.recording.pictureProfile, clip.recording.videoFormat},
                                                context);
    for (const char* word : {"panasonic", "lumix", "varicam", "v-log", "vlog", "v-gamut", "vgamut", "v-raw",
                             "vraw", "avc-intra", "avcintra", "avc-ultra", "avcultra"})
        if (kittext::contains(text, word))
            return true;
    return false;
}

RawSDKMetadata PanasonicRAWMetadataProvider::extractRawMetadata(const std::filesystem::path& file) const {
    RawSDKMetadata record =
        RawFormatLibraryMetadataProvider::record(PanasonicRawLibrary(findTool_).extractMetadata(file), id());
    record.decodeGamma.reset();
    record.decodeGamut.reset();
    return record;
}

} // namespace kb
