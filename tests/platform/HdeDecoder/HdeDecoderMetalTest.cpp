// HDE stand-in on the simulated GPU: a decode queued on a command queue, refused arguments, a corrupt band.
#include "CodexHde/HdeDecoderMetal.h"
#include "HdeEncoder.h"

#include <ZorvImageSdk/Device.h>
#include <ZorvImageSdk/Platform.h>
#include <ZorvImageSdk/Testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace MTL = ZorvImageSdk::MTL;

namespace {

// 40 x 36 gives 1440 samples; the size is shared by the encoder in SetUp and the band arithmetic
// in the last test.
constexpr std::uint32_t width = 40, height = 36;

// Values stay within 12 bits, 0 to 4095: sample 111 is 4107 % 4096 = 11. As 37 and 4096 have no
// common factor, the 1440 samples are all different, so a misplaced one shows up in the
// comparison.
std::vector<std::uint16_t> picture() {
    std::vector<std::uint16_t> samples(std::size_t(width) * height);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>((i * 37) % 4096);
    return samples;
}

// A simulated Metal device's queue, with the stream in a buffer over host memory the test keeps.
class GpuDecode : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated devices have to be in place before createDevice asks for device 0 of the
        // platform.
        ZorvImageSdk::Testing::setSimulatedDevices(ZorvImageSdk::Platform::Metal::platformId(), {{}});
        ASSERT_TRUE(ZorvImageSdk::deviceManager().createDevice(ZorvImageSdk::Platform::Metal::platformId(), 0,
                                                               m_device));
        // A borrowed pointer: m_device owns the device, which is why TearDown releases the queue
        // and buffers but not this.
        device = static_cast<MTL::Device*>(m_device->nativeHandle());
        queue = device->newCommandQueue();
        parameters = device->newBuffer(64, MTL::ResourceStorageModeShared);
        stream = CodexHde::Testing::encodeHde(expected, width, height, CODEX_HDE_NATIVE_12BIT, 4);
        // The buffer and the context below are both given the address of stream's bytes, so the
        // vector must not be resized or reassigned afterwards.
        input = device->newBuffer(stream.data(), stream.size(), MTL::ResourceStorageModeShared);
        type = codex_hde_native_image_type_to_16bit(CODEX_HDE_NATIVE_12BIT);
        ASSERT_EQ(codex_hde_decode_ctx_new(&ctx, stream.data(), stream.size(), type, 1), CODEX_HDE_OK);
    }
    void TearDown() override {
        codex_hde_decode_destroy(ctx);
        // A command buffer that was never committed finishes at once; committed work ends before.
        MTL::CommandBuffer* last = queue->commandBuffer();
        last->commit();
        // Waits for a decode that is still queued, since the buffers it reads are released next.
        last->waitUntilCompleted();
        last->release();
        input->release();
        parameters->release();
        queue->release();
        ZorvImageSdk::Testing::reset();
    }

    // Status of a command buffer committed after everything queued so far.
    MTL::CommandBufferStatus drain() {
        // An empty command buffer used as a fence: the queue works in commit order, so once this
        // one has completed, the earlier work has ended. The status returned is that of the fence
        // and says nothing about how a decode went.
        MTL::CommandBuffer* after = queue->commandBuffer();
        after->commit();
        after->waitUntilCompleted();
        const auto status = after->status();
        after->release();
        return status;
    }

    ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IComputeDevice> m_device;
    MTL::Device* device = nullptr;
    MTL::CommandQueue* queue = nullptr;
    MTL::Buffer* parameters = nullptr;
    MTL::Buffer* input = nullptr;
    // Initialised with the fixture object and so ready when SetUp encodes it.
    const std::vector<std::uint16_t> expected = picture();
    std::vector<unsigned char> stream;
    std::uint32_t type = 0;
    codex_hde_decode_ctx* ctx = nullptr;
};

} // namespace

TEST_F(GpuDecode, DecodesOnTheQueueAfterTheContextIsGone) {
    EXPECT_EQ(codex_hde_decode_metal_sizeof_parameter_buffer(ctx), 32u);
    EXPECT_EQ(codex_hde_decode_metal_sizeof_parameter_buffer(nullptr), 0u);
    // The decode writes here after the call has returned, so the vector has to stay in place until
    // drain() is done.
    std::vector<std::uint16_t> out(expected.size());
    ASSERT_EQ(codex_hde_decode_metal_do(ctx, queue, parameters, input, 0, out.data(), 0), CODEX_HDE_OK);
    codex_hde_decode_destroy(ctx);
    // TearDown destroys ctx as well; without this reset the context would be destroyed twice.
    ctx = nullptr;
    EXPECT_EQ(drain(), MTL::CommandBufferStatus::Completed);
    EXPECT_EQ(out, expected);
}

TEST_F(GpuDecode, RefusesArgumentsThatDoNotDescribeTheContextsStream) {
    std::vector<std::uint16_t> out(expected.size());
    // One byte short of the 32 that the context asks for in the test above.
    MTL::Buffer* shortParameters = device->newBuffer(31, MTL::ResourceStorageModeShared);
    // The same bytes at another address: the input is expected to be the context's own stream, not
    // merely equal to it.
    std::vector<unsigned char> copy = stream;
    MTL::Buffer* otherBytes = device->newBuffer(copy.data(), copy.size(), MTL::ResourceStorageModeShared);
    struct Case {
        const char* what;
        MTL::CommandQueue* queue;
        MTL::Buffer* parameters;
        MTL::Buffer* input;
        std::size_t offset;
        std::uint64_t flags;
        // The expected detail code repeats the offending number where there is one, 31 for the
        // short buffer and 8 for the offset, and is 0 otherwise.
        std::uint64_t detail;
    };
    const Case cases[] = {
        {"no queue", nullptr, parameters, input, 0, 0, 0},
        {"no parameters", queue, nullptr, input, 0, 0, 0},
        {"short parameters", queue, shortParameters, input, 0, 0, 31},
        {"flags", queue, parameters, input, 0, 1, 0},
        {"equal bytes elsewhere", queue, parameters, otherBytes, 0, 0, 0},
        {"offset past the stream", queue, parameters, input, 8, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            codex_hde_decode_metal_do(ctx, c.queue, c.parameters, c.input, c.offset, out.data(), c.flags),
            CODEX_HDE_ERR_ARGUMENT);
        EXPECT_EQ(codex_hde_error_detail_code(), c.detail);
    }
    // The output pointer has no column in the table, so a null one is tried separately.
    EXPECT_EQ(codex_hde_decode_metal_do(ctx, queue, parameters, input, 0, nullptr, 0),
              CODEX_HDE_ERR_ARGUMENT);
    // The refused calls must leave the queue usable.
    EXPECT_EQ(drain(), MTL::CommandBufferStatus::Completed);
    otherBytes->release();
    shortParameters->release();
}

TEST_F(GpuDecode, ACorruptBandFoundOnTheGpuIsNotSeenByLaterCommandBuffers) {
    // The header and band table pass the host's checks; the first band's codes do not.
    const std::size_t firstBand = 24 + 4 * ((height + 3) / 4);
    std::memset(stream.data() + firstBand, 0xFF, 4);
    std::vector<std::uint16_t> out(expected.size());
    // The call reports success because the damage comes to light when the GPU runs the decode, not
    // while it is being queued.
    ASSERT_EQ(codex_hde_decode_metal_do(ctx, queue, parameters, input, 0, out.data(), 0), CODEX_HDE_OK);
    // Work committed behind it still completes: the caller cannot tell from its own command buffers.
    EXPECT_EQ(drain(), MTL::CommandBufferStatus::Completed);
    // The picture itself is what gives the failure away here.
    EXPECT_NE(out, expected);
}
