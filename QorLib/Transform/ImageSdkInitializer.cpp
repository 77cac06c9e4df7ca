// Start-up and shut-down of the image SDK for the whole process, and the process's one initializer.
#include "Transform/ImageSdkInitializer.h"

#include "Transform/SdkLogWrapper.h"

#include <ZorvImageSdk/Sdk.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace QorLib::Sdk {

SdkInitializer::SdkInitializer() {
    // A wrapper that cannot be allocated leaves the SDK without a listener, which it tolerates.
    ZorvImageSdk::SharedPtr<ZorvImageSdk::ILogListener> listener =
        ZorvImageSdk::SharedPtr<ZorvImageSdk::ILogListener>::adopt(new (std::nothrow) SdkLogWrapper);
    const ZorvImageSdk::Result result = ZorvImageSdk::initialize(nullptr, 0, listener, "");
    // From here on the SDK alone keeps the wrapper alive.
    listener.reset();
    if (result)
        return;
    ZorvImageSdk::uninitialize();
    std::fprintf(stderr, "Failed to initialize SDK: %s\n", result.msg());
    std::fflush(stderr);
    std::abort();
}

SdkInitializer::~SdkInitializer() {
    ZorvImageSdk::uninitialize();
}

namespace {
const SdkInitializer gSdkInitializer;
} // namespace

} // namespace QorLib::Sdk
