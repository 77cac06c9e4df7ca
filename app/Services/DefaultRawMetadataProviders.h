// The providers a registry holds when it is made without a list.
#pragma once

#include "Services/RawMetadataProvider.h"

#include <memory>
#include <vector>

namespace kb::DefaultRawMetadataProviders {

// Made afresh on every call.
std::vector<std::shared_ptr<const RawMetadataProvider>> make();

} // namespace kb::DefaultRawMetadataProviders
