// The application's one list of camera format kits, in the order that decides which kit claims a
// file several kits could read.
#pragma once

#include "GenericRawKit/RawKitEnvironment.h"
#include "GenericRawKit/RawLibraryRegistry.h"

#include <set>
#include <string>

namespace kb::AppRawLibraryRegistry {

// Eight fresh kits: brawkit, r3dkit, zorvrawkit, sonyrawkit, canonrawkit, nikonrawkit,
// panasonicrawkit, proresrawkit. Disabled kits keep their place and are only passed over.
// `environment` is where the kits find the application's resources and tools.
RawLibraryRegistry make(std::set<std::string> disabledLibraryIDs,
                        const RawKitEnvironment& environment = RawKitEnvironment::application());

} // namespace kb::AppRawLibraryRegistry
