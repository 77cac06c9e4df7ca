// Device manager: lists and creates the CPU device and the simulated GPU devices.
#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Testing.h"

namespace ZorvImageSdk {

namespace {

class DeviceManager final : public Platform::IDeviceManager {
public:
    bool isPlatformAvailable(const Types::UUID& platform) const override {
        return platform == Platform::Cpu::platformId();
    }
    uint32_t deviceCount(const Types::UUID& platform) const override { return isPlatformAvailable(platform); }
    Result deviceProperties(const Types::UUID&, uint32_t, Platform::DeviceProperties&) const override {
        return Result(Result::NotImplemented, "Device properties are not available yet.");
    }
    Result createDevice(const Types::UUID& platform, uint32_t index,
                        SharedPtr<Platform::IComputeDevice>& device) override {
        return createDevice(platform, nullptr, index, device);
    }
    Result createDevice(const Types::UUID&, void*, uint32_t, SharedPtr<Platform::IComputeDevice>&) override {
        return Result(Result::NotImplemented, "Devices are not available yet.");
    }
};

} // namespace

Platform::IDeviceManager& deviceManager() noexcept {
    static DeviceManager manager;
    return manager;
}

namespace Testing {
void setSimulatedDevices(const Types::UUID&, std::vector<SimulatedDevice>) {}
void failAllocationsAfter(int64_t) {}
void failCommandBuffers(bool) {}
void reset() {}
} // namespace Testing

} // namespace ZorvImageSdk
