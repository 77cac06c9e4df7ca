// The kit list.
#include "Services/Raw/AppRawLibraryRegistry.h"

#include "BRAWKit/BRAWLibrary.h"
#include "CanonRawKit/CanonRawLibrary.h"
#include "NikonRawKit/NikonRawLibrary.h"
#include "PanasonicRawKit/PanasonicRawLibrary.h"
#include "ProResRawKit/ProResRawLibrary.h"
#include "R3DKit/R3DLibrary.h"
#include "SonyRawKit/SonyRawLibrary.h"
#include "ZORVRAWKit/ZORVRAWLibrary.h"

namespace kb::AppRawLibraryRegistry {

// Builds new kit objects on each call, so two registries share none. The BRAW, R3D and Nikon kits
// take the whole environment, while the other five take only its tool search. A kit inserted in
// the middle would shift the position of those after it.
RawLibraryRegistry make(std::set<std::string> disabledLibraryIDs, const RawKitEnvironment& environment) {
    // The default providers take kits out of this list by position; keep the order.
    std::vector<std::shared_ptr<const RawFormatLibrary>> kits{
        std::make_shared<BRAWLibrary>(environment),
        std::make_shared<R3DLibrary>(environment),
        std::make_shared<ZORVRAWLibrary>(environment.findTool),
        std::make_shared<SonyRawLibrary>(environment.findTool),
        std::make_shared<CanonRawLibrary>(environment.findTool),
        std::make_shared<NikonRawLibrary>(environment),
        std::make_shared<PanasonicRawLibrary>(environment.findTool),
        std::make_shared<ProResRawLibrary>(environment.findTool),
    };
    // The disabled IDs go to the registry instead of thinning out the list here, which keeps the
    // positions fixed.
    return RawLibraryRegistry(std::move(kits), std::move(disabledLibraryIDs));
}

} // namespace kb::AppRawLibraryRegistry
