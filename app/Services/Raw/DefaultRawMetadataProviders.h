// The providers a registry holds when it is made without a list.
#pragma once

#include "GenericRawKit/RawKitEnvironment.h"
#include "Services/Raw/RawMetadataProvider.h"

#include <memory>
#include <vector>

namespace kb::DefaultRawMetadataProviders {

// Eight providers, made afresh on every call: the kits of the kit list at positions 1 to 6 and 8,
// each under its own metadata source, and the Panasonic provider in place of the Panasonic kit.
std::vector<std::shared_ptr<const RawMetadataProvider>>
make(const RawKitEnvironment& environment = RawKitEnvironment::application());

} // namespace kb::DefaultRawMetadataProviders
