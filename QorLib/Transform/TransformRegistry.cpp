// Registry of the library's own transform implementations: an ordered map under one mutex.
#include "Transform/TransformRegistry.h"

#include <map>
#include <mutex>
#include <utility>

namespace QorLib::Sdk {

using ZorvImageSdk::Types::UUID;

struct TransformRegistry::Impl {
    std::mutex mutex;
    // Ordered by platform first, then by transform.
    std::map<std::pair<UUID, UUID>, TransformCreator> creators;
};

TransformRegistry::TransformRegistry() : impl_(std::make_unique<Impl>()) {}
TransformRegistry::~TransformRegistry() = default;

void TransformRegistry::registerCreator(const UUID& platformId, const UUID& transformId,
                                        TransformCreator creator) {
    std::lock_guard lock(impl_->mutex);
    impl_->creators[{platformId, transformId}] = std::move(creator);
}

ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformInstance> TransformRegistry::getInstance(
    const UUID& platformId, const UUID& transformId,
    const ZorvImageSdk::SharedPtr<const ZorvImageSdk::Metadata::IMetaElement>& config) {
    std::lock_guard lock(impl_->mutex);
    const auto found = impl_->creators.find({platformId, transformId});
    if (found == impl_->creators.end())
        return {};
    return found->second(config);
}

bool TransformRegistry::isSupported(const UUID& platformId, const UUID& transformId) {
    std::lock_guard lock(impl_->mutex);
    return impl_->creators.contains({platformId, transformId});
}

TransformRegistry& transformRegistryInstance() {
    static TransformRegistry registry;
    return registry;
}

TransformRegistrar::TransformRegistrar(const UUID& platformId, const UUID& transformId,
                                       TransformCreator creator) {
    transformRegistryInstance().registerCreator(platformId, transformId, std::move(creator));
}

} // namespace QorLib::Sdk
