// Device manager: platform ids, the CPU device, simulated GPU devices declared by knob or environment,
// device properties, creation by index and by native handle, and the command-queue providers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Sdk.h"
#include "ZorvImageSdk/Testing.h"

#include "ScopedEnvironment.h"

using namespace ZorvImageSdk;
using Platform::DeviceProperties;
using Platform::IComputeDevice;

namespace {

const Types::UUID cpu = Platform::Cpu::platformId();
const Types::UUID metal = Platform::Metal::platformId();
const Types::UUID cuda = Platform::Cuda::platformId();
const Types::UUID openCl = Platform::OpenCl::platformId();

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::reset(); }
    void TearDown() override {
        simulatedGpu.unset();
        Testing::reset();
    }

    // No GPU from the environment unless the test names one; the value before is back at its end.
    kbtest::EnvironmentVariable simulatedGpu{"ZORV_IMAGE_SDK_SIMULATED_GPU", std::nullopt};
};

DeviceProperties propertiesOf(const Types::UUID& platform, uint32_t index) {
    DeviceProperties properties;
    std::memset(&properties, 0, sizeof properties);
    Result result = deviceManager().deviceProperties(platform, index, properties);
    EXPECT_TRUE(result) << result.msg();
    return properties;
}

} // namespace

TEST_F(DeviceManagerTest, PlatformIdsAreDistinctStableAndNeedNoStartUp) {
    ASSERT_FALSE(isInitialized());
    const std::set<Types::UUID> ids{cpu, metal, cuda, openCl};
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(Platform::Metal::platformId(), metal);
    EXPECT_FALSE(cpu.isNil());
    for (auto [id, name] : {std::pair{cpu, "cpu"}, {metal, "metal"}, {cuda, "cuda"}, {openCl, "opencl"}})
        EXPECT_STREQ(Platform::platformName(id), name);
    EXPECT_STREQ(Platform::platformName(Types::UUID()), "unknown");
}

TEST_F(DeviceManagerTest, WithoutKnobsOnlyTheCpuExists) {
    auto& manager = deviceManager();
    EXPECT_TRUE(manager.isPlatformAvailable(cpu));
    EXPECT_EQ(manager.deviceCount(cpu), 1u);
    const DeviceProperties properties = propertiesOf(cpu, 0);
    EXPECT_STREQ(properties.name, "CPU");
    EXPECT_GT(properties.ranking, 0u);
    EXPECT_EQ(properties.excluded, 0);

    SharedPtr<IComputeDevice> device;
    ASSERT_TRUE(manager.createDevice(cpu, 0, device));
    EXPECT_EQ(device->platformId(), cpu);
    EXPECT_STREQ(device->name(), "CPU");

    for (const Types::UUID& gpu : {metal, cuda, openCl}) {
        EXPECT_FALSE(manager.isPlatformAvailable(gpu));
        EXPECT_EQ(manager.deviceCount(gpu), 0u);
    }
    SharedPtr<IComputeDevice> none;
    struct Refusal {
        Types::UUID platform;
        void* handle;
        uint32_t index;
        int32_t code;
    };
    int handle = 0;
    for (const Refusal& refusal :
         {Refusal{metal, nullptr, 0, Result::UnsupportedPlatform},
          Refusal{Types::UUID(), nullptr, 0, Result::UnsupportedPlatform},
          Refusal{cpu, nullptr, 1, Result::OutOfBounds}, Refusal{cpu, &handle, 0, Result::InvalidArgument}}) {
        Result result = manager.createDevice(refusal.platform, refusal.handle, refusal.index, none);
        EXPECT_EQ(result.code(), refusal.code) << result.msg();
        EXPECT_NE(std::string(result.msg()), "");
    }
    EXPECT_FALSE(none);
    DeviceProperties untouched{};
    EXPECT_EQ(manager.deviceProperties(cpu, 1, untouched).code(), Result::OutOfBounds);
}

TEST_F(DeviceManagerTest, DeclaredGpuDevicesAreListedDescribedAndCreated) {
    Testing::setSimulatedDevices(metal, {{"Sim A", 5, false, true}, {"Sim B", 9, true, false}});
    auto& manager = deviceManager();
    ASSERT_TRUE(manager.isPlatformAvailable(metal));
    EXPECT_FALSE(manager.isPlatformAvailable(cuda));
    ASSERT_EQ(manager.deviceCount(metal), 2u);

    const DeviceProperties b = propertiesOf(metal, 1);
    EXPECT_STREQ(b.name, "Sim B");
    EXPECT_EQ(b.ranking, 9u);
    EXPECT_EQ(b.excluded, 1);
    EXPECT_EQ(propertiesOf(metal, 0).ranking, 5u);
    DeviceProperties untouched{};
    EXPECT_EQ(manager.deviceProperties(metal, 2, untouched).code(), Result::OutOfBounds);

    SharedPtr<IComputeDevice> byIndex, byHandle, again;
    ASSERT_TRUE(manager.createDevice(metal, 1, byIndex));
    EXPECT_STREQ(byIndex->name(), "Sim B");
    EXPECT_EQ(byIndex->index(), 1u);
    ASSERT_NE(byIndex->nativeHandle(), nullptr);
    auto* native = static_cast<MTL::Device*>(byIndex->nativeHandle());
    EXPECT_FALSE(native->hasUnifiedMemory());

    ASSERT_TRUE(manager.createDevice(metal, byIndex->nativeHandle(), 0, byHandle));
    EXPECT_EQ(byHandle->index(), 1u); // the handle chooses, not the index
    EXPECT_EQ(byHandle->nativeHandle(), byIndex->nativeHandle());
    int stranger = 0;
    EXPECT_EQ(manager.createDevice(metal, &stranger, 0, again).code(), Result::InvalidArgument);

    // Withdrawn devices keep working for those who hold them.
    Testing::setSimulatedDevices(metal, {});
    EXPECT_FALSE(manager.isPlatformAvailable(metal));
    EXPECT_STREQ(byIndex->name(), "Sim B");
    SharedPtr<Platform::ICommandQueueProvider> queue;
    EXPECT_TRUE(byIndex->createCommandQueue(queue));
}

TEST_F(DeviceManagerTest, TheEnvironmentDeclaresOneDevicePerPlatformNamed) {
    simulatedGpu.set("metal,cuda,vulkan");
    Testing::reset();
    auto& manager = deviceManager();
    EXPECT_EQ(manager.deviceCount(metal), 1u);
    EXPECT_EQ(manager.deviceCount(cuda), 1u);
    EXPECT_FALSE(manager.isPlatformAvailable(openCl));
    EXPECT_EQ(propertiesOf(cuda, 0).ranking, 1u);

    simulatedGpu.unset();
    Testing::reset();
    EXPECT_FALSE(manager.isPlatformAvailable(metal));
}

TEST_F(DeviceManagerTest, QueueProvidersShowTheirKindByTypeId) {
    Testing::setSimulatedDevices(metal, {{"Sim M"}});
    Testing::setSimulatedDevices(cuda, {{"Sim C"}});
    SharedPtr<IComputeDevice> cpuDevice, metalDevice, cudaDevice;
    ASSERT_TRUE(deviceManager().createDevice(cpu, 0, cpuDevice));
    ASSERT_TRUE(deviceManager().createDevice(metal, 0, metalDevice));
    ASSERT_TRUE(deviceManager().createDevice(cuda, 0, cudaDevice));
    SharedPtr<Platform::ICommandQueueProvider> cpuQueue, cpuQueue2, metalQueue, cudaQueue;
    ASSERT_TRUE(cpuDevice->createCommandQueue(cpuQueue));
    ASSERT_TRUE(cpuDevice->createCommandQueue(cpuQueue2));
    ASSERT_TRUE(metalDevice->createCommandQueue(metalQueue));
    ASSERT_TRUE(cudaDevice->createCommandQueue(cudaQueue));

    auto cpuProvider = safeCast<Platform::ICpuCommandQueueProvider>(cpuQueue);
    ASSERT_TRUE(cpuProvider);
    EXPECT_EQ(cpuQueue->typeId(), Types::UUID::fromString("353ffc1d-3e6b-4075-9462-b38db743cd1d"));
    EXPECT_EQ(cpuQueue->platformId(), cpu);
    ASSERT_TRUE(cpuProvider->taskExecutor());
    EXPECT_GE(cpuProvider->taskExecutor()->threadCount(), 1u);
    // One executor for all CPU queues, so queues do not multiply the threads.
    EXPECT_EQ(cpuProvider->taskExecutor(),
              safeCast<Platform::ICpuCommandQueueProvider>(cpuQueue2)->taskExecutor());
    EXPECT_FALSE(safeCast<Platform::IMetalCommandQueueProvider>(cpuQueue));

    auto metalProvider = safeCast<Platform::IMetalCommandQueueProvider>(metalQueue);
    ASSERT_TRUE(metalProvider);
    EXPECT_EQ(metalQueue->typeId(), Types::UUID::fromString("e90aede1-9cb0-4142-94cb-44eb2a9f9f21"));
    EXPECT_TRUE(isType<Platform::IMetalCommandQueueProvider>(metalQueue));
    EXPECT_EQ(metalProvider->device(), metalDevice->nativeHandle());
    EXPECT_EQ(metalProvider->commandQueue()->device(), metalProvider->device());

    EXPECT_EQ(cudaQueue->platformId(), cuda);
    EXPECT_FALSE(safeCast<Platform::IMetalCommandQueueProvider>(cudaQueue));
    EXPECT_FALSE(safeCast<Platform::ICpuCommandQueueProvider>(cudaQueue));
}
