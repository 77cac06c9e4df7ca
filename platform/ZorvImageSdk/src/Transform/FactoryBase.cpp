// Common factory behaviour: every accepted change re-resolves status and output capability.
#include "FactoryBase.h"

#include <exception>
#include <new>

namespace ZorvImageSdk::Transform {

namespace {

// The sequence of a transform that is a single step.
class SingleStep final : public Object<ITransformAbstractionSequence> {
public:
    // Shares ownership of both, so the sequence stays usable after the factory is reconfigured and
    // drops its own capability.
    SingleStep(SharedPtr<ITransformAbstraction> step, SharedPtr<const Metadata::IMetaElement> output)
        : step_(std::move(step)), output_(std::move(output)) {}
    std::size_t transformsCount() const override { return 1; }
    Result transform(std::size_t index, SharedPtr<ITransformAbstraction>& abstraction,
                     SharedPtr<const Metadata::IMetaElement>& output) const override {
        // The out parameters are left untouched on failure.
        if (index != 0)
            return Result(Result::OutOfBounds, "Transform index is out of bounds.");
        abstraction = step_;
        output = output_;
        return Result::ok();
    }

private:
    SharedPtr<ITransformAbstraction> step_;
    SharedPtr<const Metadata::IMetaElement> output_;
};

// Turns what the subclass hooks throw into a Result. The bad_alloc handler must come before the
// one for std::exception, its base class, or it would never be reached.
template <class F> Result guarded(F&& f) {
    try {
        return f();
    } catch (const Result& failed) {
        return failed;
    } catch (const std::bad_alloc&) {
        return Result(Result::GeneralError, "Out of memory");
    } catch (const std::exception& e) {
        return Result(Result::GeneralError, e.what());
    }
}

} // namespace

// Success means the metadata was accepted, not that a transform is possible: a failure from
// configure lands in status_ and is reported by outputCapability.
Result FactoryBase::setMetadata(SharedPtr<const Metadata::IMetaElement> metadata) {
    if (!metadata)
        return Result(Result::MissingMetadata, "Missing Metadata");
    return guarded([&] {
        // Runs before anything is stored, so when it throws, the previous metadata, status and
        // capability remain in place.
        acceptInput(*metadata);
        metadata_ = std::move(metadata);
        reconfigure();
        return Result::ok();
    });
}

// An empty pointer stands both for no metadata yet and for constraints that could not be built;
// the reason is not passed on.
SharedPtr<Metadata::Reflect::IMetaDescriptor> FactoryBase::parametersConstraints() const {
    if (!metadata_)
        return {};
    try {
        return constraints();
    } catch (const Result&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

// A null element is handed on as a null pointer, so acceptParameters must cope with it. Parameters
// may be set before the metadata: the call succeeds and status_ reports the missing metadata.
Result FactoryBase::setParameters(SharedPtr<const Metadata::IMetaElement> parameters) {
    return guarded([&] {
        acceptParameters(parameters.get());
        parameters_ = std::move(parameters);
        reconfigure();
        return Result::ok();
    });
}

void FactoryBase::reconfigure() {
    // Dropped first, so that a capability resolved from earlier settings is no longer accepted by
    // createTransform, even if configure fails.
    capability_ = {};
    if (!metadata_) {
        status_ = Result(Result::MissingMetadata, "Missing Metadata");
        return;
    }
    // configure fills a local, which is published only on success; a half-built description never
    // becomes visible.
    SharedPtr<Metadata::IMetaElement> capability;
    status_ = guarded([&] { return configure(capability); });
    if (status_)
        capability_ = std::move(capability);
}

Result FactoryBase::outputCapability(std::size_t index, SharedPtr<Metadata::IMetaElement>& capability) const {
    // When configuring failed, its own error is returned; the missing metadata error covers a
    // success status without a capability.
    if (!capability_)
        return status_ ? Result(Result::MissingMetadata, "Missing Metadata") : status_;
    if (index != 0)
        return Result(Result::OutOfBounds, "Output capability index is out of bounds.");
    capability = capability_;
    return Result::ok();
}

Result FactoryBase::createTransform(const Metadata::IMetaElement& capability,
                                    SharedPtr<ITransformAbstraction>& abstraction) {
    // Compared by address, not by content: the caller must pass the very element that
    // outputCapability returned since the last change. An equal copy is refused.
    if (!capability_ || &capability != capability_.get())
        return Result(Result::InvalidCapability, "Invalid outputCapability");
    return guarded([&] {
        auto made = makeAbstraction();
        if (!made)
            return Result(Result::GeneralError, "Out of memory creating a transform abstraction");
        abstraction = std::move(made);
        return Result::ok();
    });
}

Result FactoryBase::createSubTransformsSequence(const Metadata::IMetaElement& capability,
                                                SharedPtr<ITransformAbstractionSequence>& sequence) {
    SharedPtr<ITransformAbstraction> step;
    // createTransform also checks the capability, so the capability_ used below is known to be the
    // caller's element and not null.
    if (const Result made = createTransform(capability, step); !made)
        return made;
    auto made = makeShared<SingleStep>(std::move(step), capability_);
    if (!made)
        return Result(Result::GeneralError, "Out of memory creating a transform sequence");
    sequence = std::move(made);
    return Result::ok();
}

} // namespace ZorvImageSdk::Transform
