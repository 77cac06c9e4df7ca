// AudioMemory and HostMemBlock: the buffers a reader hands to sources and sinks.
#include "HostMemBlock.h"
#include "Input/AudioMemory.h"
#include "MemoryClipSource.h"

#include <gtest/gtest.h>

using namespace QorLib;
using QorLib::Testing::MemoryClipSource;

namespace {

TEST(AudioMemoryTest, OneZeroedBufferSlicedPerTrack) {
    auto source = MemoryClipSource::make(1, 0, 3);
    // Tracks of 4, 0 and 6 bytes. The essence is filled with 9, so bytes copied from the source
    // would show up in the check for zeros below.
    source.audio[0] = {std::vector<std::uint8_t>(4, 9), {}, std::vector<std::uint8_t>(6, 9)};
    Input::AudioMemory memory(source, 0);
    ASSERT_EQ(memory.spans.size(), 3u);
    EXPECT_EQ(memory.spans[0].size(), 4u);
    EXPECT_EQ(memory.spans[1].size(), 0u);
    EXPECT_EQ(memory.spans[2].size(), 6u);
    // The empty track takes no room: the third slice starts right after the 4 bytes of the first,
    // and the three slices together cover 10 bytes.
    EXPECT_EQ(memory.spans[2].data(), memory.spans[0].data() + 4);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(memory.buffer[i], 0) << i;
    EXPECT_TRUE(source.calls.empty()); // sizes only, no essence read
}

TEST(AudioMemoryTest, NoTracksNoBuffer) {
    auto source = MemoryClipSource::make(1);
    EXPECT_EQ(source.audioEssenceType(), AudioEssenceType::None);
    // Without tracks there is nothing to slice, and the buffer stays a null pointer instead of an
    // empty allocation.
    Input::AudioMemory memory(source, 0);
    EXPECT_TRUE(memory.spans.empty());
    EXPECT_EQ(memory.buffer, nullptr);
}

TEST(HostMemBlockTest, HostMemoryWithoutDevice) {
    std::uint8_t bytes[8] = {};
    const auto block = std::make_shared<HostMemBlock>(bytes, sizeof bytes);
    EXPECT_EQ(block->platform(), Platform::Cpu);
    EXPECT_EQ(block->deviceData(), nullptr);
    // Reading through the const interface must reach the same memory as the writable span, not a
    // copy of it.
    const IMemBlock& readOnly = *block;
    EXPECT_EQ(readOnly.span().data(), block->span().data());
    EXPECT_EQ(readOnly.span().size(), 8u);
}

} // namespace
