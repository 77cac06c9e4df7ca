// Writing in static memory mode: the file takes its partition tables from its slot, frees its slot and its
// share of the builder's buffers when closed, and a slot serves one clip after another.
#include "WriterHarness.h"

#include <gtest/gtest.h>

using namespace mxftest;
using namespace mxfwrite;

namespace {

TEST(FrameWriteStaticTest, ClipsWrittenOneAfterAnotherReadBack) {
    const LibraryConfig library({1 << 20, 16384, 4096, 1, 2, 1000});
    ASSERT_EQ(library.result(), 0);
    zorvmxf_log_init(0, [](const char*, zorvmxf_log_level) {});
    for (auto essence : {Essence::ZorvrawConstant, Essence::ProRes}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ClipSpec spec;
            spec.essence = essence;
            spec.partitionDuration = 1;
            spec.frames = 60;
            std::string bytes;
            std::vector<uint64_t> offsets;
            {
                // The writer destroys the builder after the clip start and closes the file when it goes.
                Writer w(spec);
                ASSERT_EQ(w.writeAll(), 0);
                bytes = w.sink.bytes;
                offsets = w.offsets;
            }
            ASSERT_EQ(offsets.size(), 60u);

            MemoryFile written{bytes};
            int32_t result = 1;
            mxftest::FileHandle reader(zorvmxf_open(ZORVMXF_OPEN_LENIENT, &result, callbacksFor(written)));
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
