// The default provider list.
#include "Services/DefaultRawMetadataProviders.h"

namespace kb::DefaultRawMetadataProviders {

// The kit-backed providers join this list as their kits land.
std::vector<std::shared_ptr<const RawMetadataProvider>> make() {
    return {};
}

} // namespace kb::DefaultRawMetadataProviders
