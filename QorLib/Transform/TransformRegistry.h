// Registry of the library's own transform implementations, keyed by (SDK platform, transform).
#pragma once

#include <ZorvImageSdk/Metadata/MetaElement.h>
#include <ZorvImageSdk/SharedPtr.h>
#include <ZorvImageSdk/Transform/TransformInstance.h>
#include <ZorvImageSdk/Types.h>

#include <functional>
#include <memory>

namespace QorLib::Sdk {

// Makes a transform instance for one platform from the transform's configuration.
using TransformCreator = std::function<ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformInstance>(
    const ZorvImageSdk::SharedPtr<const ZorvImageSdk::Metadata::IMetaElement>&)>;

// Platform implementations register a creator before main; a transform's abstraction asks which
// platforms exist and creates its instances here, so a new platform is one more registrar.
// Thread-safe. Instance creation is serialised process-wide: the lock is held while a creator
// runs, so a creator must not call back into the registry.
class TransformRegistry {
public:
    TransformRegistry();
    ~TransformRegistry();
    TransformRegistry(const TransformRegistry&) = delete;
    TransformRegistry& operator=(const TransformRegistry&) = delete;

    // A second creator under the same key replaces the first.
    void registerCreator(const ZorvImageSdk::Types::UUID& platformId,
                         const ZorvImageSdk::Types::UUID& transformId, TransformCreator creator);
    // Empty when nothing is registered for the pair; a creator's exception passes through.
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformInstance>
    getInstance(const ZorvImageSdk::Types::UUID& platformId, const ZorvImageSdk::Types::UUID& transformId,
                const ZorvImageSdk::SharedPtr<const ZorvImageSdk::Metadata::IMetaElement>& config);
    bool isSupported(const ZorvImageSdk::Types::UUID& platformId,
                     const ZorvImageSdk::Types::UUID& transformId);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process's registry, made on first use (also during static initialisation).
TransformRegistry& transformRegistryInstance();

// Registers a creator with the process's registry when constructed; meant for namespace-scope
// objects beside a platform implementation.
class TransformRegistrar {
public:
    TransformRegistrar(const ZorvImageSdk::Types::UUID& platformId,
                       const ZorvImageSdk::Types::UUID& transformId, TransformCreator creator);
};

} // namespace QorLib::Sdk
