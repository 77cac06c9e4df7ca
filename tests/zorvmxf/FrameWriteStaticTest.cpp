// Writing in static memory mode (its own program: the mode is process-wide): the file takes its partition
// tables from its slot, frees its slot and its share of the builder's buffers when closed, and a slot serves
// one clip after another.
#include "MxfWriterHarness.h"

#include <gtest/gtest.h>

using namespace mxftest;

namespace {

TEST(FrameWriteStaticTest, ClipsWrittenOneAfterAnotherReadBack)
{
    zorvmxf_config_t config{};
    config.static_metadata_buffer_size = 1 << 20;
    config.scratch_buffer_size = 16384;
    config.header_byte_count = 4096;
    config.mode = 1;
    config.max_clip_count = 2;
    config.frame_count = 1000;
    ASSERT_EQ(zorvmxf_init(&config), 0);
    zorvmxf_log_init(0, [](const char*, zorvmxf_log_level) {});
    for (auto essence : {ClipSetup::Essence::ZorvrawConstant, ClipSetup::Essence::ProresVariable}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            WriterSink sink;
            ClipSetup setup;
            setup.essence = essence;
            setup.partitionDuration = 1;
            BuilderPtr builder(makeBuilder(setup, sink));
            ASSERT_TRUE(builder);
            const auto umid = testUmid(static_cast<uint8_t>(0x30 + round));
            int32_t result = 1;
            FileHandle file(zorvmxf_file_create(builder.get(), umid.data(), &result));
            ASSERT_EQ(result, 0);
            sink.file = file.get();
            ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
            builder.reset();
            std::vector<uint64_t> offsets;
            for (uint64_t i = 0; i < 60; ++i) {
                FrameResult f = addFrame(file.get(), sink, 5000, i);
                ASSERT_EQ(f.code, 0) << i;
                offsets.push_back(f.offset);
            }
            ASSERT_EQ(zorvmxf_finalize_clip(file.get(), nullptr), 0);
            file.reset();

            MemoryFile written{sink.bytes};
            FileHandle reader(zorvmxf_open(ZORVMXF_OPEN_LENIENT, &result, callbacksFor(written)));
            ASSERT_TRUE(reader) << result;
            uint64_t duration = 0;
            ASSERT_EQ(zorvmxf_get_duration(reader.get(), &duration), 0);
            EXPECT_EQ(duration, offsets.size());
            for (uint64_t i = 0; i < offsets.size(); i += 23) {
                uint64_t offset = 0;
                ASSERT_EQ(zorvmxf_get_cp_offset(reader.get(), i, &offset), 0);
                EXPECT_EQ(offset, offsets[i]) << i;
            }
        }
    }
    EXPECT_EQ(zorvmxf_exit(), 0);
}

} // namespace
