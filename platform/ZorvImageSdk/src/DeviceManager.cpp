// Device manager: the CPU device and the simulated GPU devices the test knobs or the environment declare.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "CpuDevice.h"
#include "SimulatedGpuDevice.h"
#include "SimulatedMetal.h"
#include "TestKnobs.h"
#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Testing.h"

namespace ZorvImageSdk {

namespace {

// One declared GPU device; the manager keeps its Metal device so its native handle stays stable.
struct GpuEntry {
    Testing::SimulatedDevice description;
    MTL::Device* device = nullptr; // one reference owned by the entry
};

std::vector<Testing::SimulatedDevice> none() {
    return {};
}

// ZORV_IMAGE_SDK_SIMULATED_GPU="metal,cuda": one device per platform named.
std::map<Types::UUID, std::vector<Testing::SimulatedDevice>> gpusFromEnvironment() {
    std::map<Types::UUID, std::vector<Testing::SimulatedDevice>> result;
    const char* text = std::getenv("ZORV_IMAGE_SDK_SIMULATED_GPU");
    if (!text)
        return result;
    std::stringstream list(text);
    std::string name;
    while (std::getline(list, name, ',')) {
        for (const Types::UUID& platform :
             {Platform::Metal::platformId(), Platform::Cuda::platformId(), Platform::OpenCl::platformId()}) {
            if (name == Platform::platformName(platform))
                result[platform] = {Testing::SimulatedDevice{"Simulated " + name + " GPU"}};
        }
    }
    return result;
}

bool isGpuPlatform(const Types::UUID& platform) {
    return platform == Platform::Metal::platformId() || platform == Platform::Cuda::platformId() ||
           platform == Platform::OpenCl::platformId();
}

class DeviceManager final : public Platform::IDeviceManager {
public:
    DeviceManager() {
        for (auto& [platform, devices] : gpusFromEnvironment())
            declare(platform, std::move(devices));
    }

    bool isPlatformAvailable(const Types::UUID& platform) const override { return deviceCount(platform) > 0; }

    uint32_t deviceCount(const Types::UUID& platform) const override {
        if (platform == Platform::Cpu::platformId())
            return 1;
        std::lock_guard lock(mutex_);
        auto found = gpus_.find(platform);
        return found == gpus_.end() ? 0 : static_cast<uint32_t>(found->second.size());
    }

    Result deviceProperties(const Types::UUID& platform, uint32_t index,
                            Platform::DeviceProperties& properties) const override {
        if (platform == Platform::Cpu::platformId()) {
            if (index != 0)
                return outOfRange(platform, index);
            copyName(detail::cpuDeviceName, properties);
            properties.ranking = 1;
            properties.excluded = 0;
            return Result::ok();
        }
        std::lock_guard lock(mutex_);
        const GpuEntry* entry = nullptr;
        Result found = find(platform, index, entry);
        if (!found)
            return found;
        copyName(entry->description.name.c_str(), properties);
        properties.ranking = entry->description.ranking;
        properties.excluded = entry->description.excluded ? 1 : 0;
        return Result::ok();
    }

    Result createDevice(const Types::UUID& platform, uint32_t index,
                        SharedPtr<Platform::IComputeDevice>& device) override {
        return createDevice(platform, nullptr, index, device);
    }

    Result createDevice(const Types::UUID& platform, void* nativeHandle, uint32_t index,
                        SharedPtr<Platform::IComputeDevice>& device) override {
        SharedPtr<Platform::IComputeDevice> made;
        if (platform == Platform::Cpu::platformId()) {
            if (nativeHandle)
                return Result(Result::InvalidArgument, "The CPU device has no native handle.");
            if (index != 0)
                return outOfRange(platform, index);
            made = detail::makeCpuDevice();
        } else {
            std::lock_guard lock(mutex_);
            const GpuEntry* entry = nullptr;
            if (nativeHandle) {
                Result found = findByHandle(platform, nativeHandle, entry, index);
                if (!found)
                    return found;
            } else {
                Result found = find(platform, index, entry);
                if (!found)
                    return found;
            }
            made = detail::makeSimulatedGpuDevice(platform, index, entry->device);
        }
        if (!made)
            return Result(Result::GeneralError, "Out of memory making a device.");
        device = std::move(made);
        return Result::ok();
    }

    void declare(const Types::UUID& platform, std::vector<Testing::SimulatedDevice> devices) {
        std::vector<GpuEntry> entries;
        for (auto& description : devices) {
            GpuEntry entry{std::move(description)};
            entry.device = detail::newSimulatedMetalDevice(entry.description.name.c_str(),
                                                           entry.description.unifiedMemory);
            if (entry.device)
                entries.push_back(std::move(entry));
        }
        std::vector<GpuEntry> replaced;
        {
            std::lock_guard lock(mutex_);
            replaced.swap(gpus_[platform]);
            gpus_[platform] = std::move(entries);
        }
        // Devices made earlier hold their own references.
        for (auto& entry : replaced)
            entry.device->release();
    }

    void resetToEnvironment() {
        for (const Types::UUID& platform :
             {Platform::Metal::platformId(), Platform::Cuda::platformId(), Platform::OpenCl::platformId()})
            declare(platform, none());
        for (auto& [platform, devices] : gpusFromEnvironment())
            declare(platform, std::move(devices));
    }

private:
    static void copyName(const char* name, Platform::DeviceProperties& properties) {
        std::strncpy(properties.name, name, sizeof(properties.name) - 1);
        properties.name[sizeof(properties.name) - 1] = '\0';
    }

    static Result outOfRange(const Types::UUID& platform, uint32_t index) {
        return Result(Result::OutOfBounds, "No " + std::string(Platform::platformName(platform)) +
                                               " device " + std::to_string(index) + ".");
    }

    static Result unsupported(const Types::UUID& platform) {
        return Result(Result::UnsupportedPlatform, "Platform " + platform.toString() + " (" +
                                                       Platform::platformName(platform) +
                                                       ") is not available.");
    }

    // Under the lock.
    Result find(const Types::UUID& platform, uint32_t index, const GpuEntry*& entry) const {
        auto found = gpus_.find(platform);
        if (!isGpuPlatform(platform) || found == gpus_.end() || found->second.empty())
            return unsupported(platform);
        if (index >= found->second.size())
            return outOfRange(platform, index);
        entry = &found->second[index];
        return Result::ok();
    }

    Result findByHandle(const Types::UUID& platform, void* handle, const GpuEntry*& entry,
                        uint32_t& index) const {
        auto found = gpus_.find(platform);
        if (!isGpuPlatform(platform) || found == gpus_.end() || found->second.empty())
            return unsupported(platform);
        for (std::size_t i = 0; i < found->second.size(); ++i) {
            if (found->second[i].device == handle) {
                entry = &found->second[i];
                index = static_cast<uint32_t>(i);
                return Result::ok();
            }
        }
        return Result(Result::InvalidArgument, "No " + std::string(Platform::platformName(platform)) +
                                                   " device has that native handle.");
    }

    mutable std::mutex mutex_;
    std::map<Types::UUID, std::vector<GpuEntry>> gpus_;
};

DeviceManager& manager() {
    // Never destroyed: devices and queues may outlive static destruction order.
    static auto* instance = new DeviceManager();
    return *instance;
}

} // namespace

Platform::IDeviceManager& deviceManager() noexcept {
    return manager();
}

namespace Testing {

void setSimulatedDevices(const Types::UUID& platform, std::vector<SimulatedDevice> devices) {
    if (isGpuPlatform(platform))
        manager().declare(platform, std::move(devices));
}

void reset() {
    manager().resetToEnvironment();
    detail::resetFailureKnobs();
}

} // namespace Testing

} // namespace ZorvImageSdk
