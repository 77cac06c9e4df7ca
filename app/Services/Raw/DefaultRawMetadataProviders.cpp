// The default provider list.
#include "Services/Raw/DefaultRawMetadataProviders.h"

#include "Services/Raw/AppRawLibraryRegistry.h"
#include "Services/Raw/PanasonicRAWMetadataProvider.h"
#include "Services/Raw/RawFormatLibraryMetadataProvider.h"

namespace kb::DefaultRawMetadataProviders {

std::vector<std::shared_ptr<const RawMetadataProvider>> make(const RawKitEnvironment& environment) {
    const auto kits = AppRawLibraryRegistry::make({}, environment).libraries;
    const auto wrap = [&](std::size_t position, MetadataSource source) {
        return std::make_shared<RawFormatLibraryMetadataProvider>(kits.at(position - 1), source);
    };
    return {
        wrap(1, MetadataSource::blackmagicBRAW),
        wrap(2, MetadataSource::redR3D),
        wrap(3, MetadataSource::zorvMetadata),
        wrap(4, MetadataSource::sonyXOCN),
        wrap(5, MetadataSource::canonRAW),
        wrap(6, MetadataSource::nikonNRAW),
        std::make_shared<PanasonicRAWMetadataProvider>(environment.findTool),
        wrap(8, MetadataSource::proResRAW),
    };
}

} // namespace kb::DefaultRawMetadataProviders
