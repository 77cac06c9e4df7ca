// Identities of the processing platforms and of the command-queue provider interfaces.
#include "ZorvImageSdk/Platform.h"
#include "ZorvImageSdk/Device.h"

namespace ZorvImageSdk::Platform {

Types::UUID Cpu::platformId() noexcept {
    static const Types::UUID id = Types::UUID::fromString("5a1c3e2f-7b84-4d69-9c0e-2f6a8b1d4c01");
    return id;
}
Types::UUID Cuda::platformId() noexcept {
    static const Types::UUID id = Types::UUID::fromString("5a1c3e2f-7b84-4d69-9c0e-2f6a8b1d4c02");
    return id;
}
Types::UUID Metal::platformId() noexcept {
    static const Types::UUID id = Types::UUID::fromString("5a1c3e2f-7b84-4d69-9c0e-2f6a8b1d4c03");
    return id;
}
Types::UUID OpenCl::platformId() noexcept {
    static const Types::UUID id = Types::UUID::fromString("5a1c3e2f-7b84-4d69-9c0e-2f6a8b1d4c04");
    return id;
}

const char* platformName(const Types::UUID& platform) noexcept {
    if (platform == Cpu::platformId())
        return "cpu";
    if (platform == Cuda::platformId())
        return "cuda";
    if (platform == Metal::platformId())
        return "metal";
    if (platform == OpenCl::platformId())
        return "opencl";
    return "unknown";
}

Types::UUID ICpuCommandQueueProvider::interfaceId() {
    return Types::UUID::fromString("353ffc1d-3e6b-4075-9462-b38db743cd1d");
}
Types::UUID ICpuCommandQueueProvider::typeId() const {
    return interfaceId();
}

Types::UUID IMetalCommandQueueProvider::interfaceId() {
    return Types::UUID::fromString("e90aede1-9cb0-4142-94cb-44eb2a9f9f21");
}
Types::UUID IMetalCommandQueueProvider::typeId() const {
    return interfaceId();
}

} // namespace ZorvImageSdk::Platform
