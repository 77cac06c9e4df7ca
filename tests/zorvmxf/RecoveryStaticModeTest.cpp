// Recovery with the library in static memory mode: the collected index segments and the last segment's
// entries live in the slot's index area, whose size bounds what can be recovered.
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

using namespace mxftest;

TEST(RecoveryStaticMode, IndexOfARecoveredFileLivesInTheSlot) {
    const LibraryConfig library({1 << 20, 16384, 4096, 1, 2, 1200});
    ASSERT_EQ(library.result(), 0);
    zorvmxf_log_init(0, [](const char*, zorvmxf_log_level) {});
    ClipSpec spec;
    spec.frames = 23;
    spec.soundStreams = 1;
    spec.unknownDuration = true;
    spec.pictureSize = [](int n) { return 30000u + 97u * static_cast<uint32_t>(n % 7); };
    const AssembledClip clip = assembleTriadClip(spec, 5);
    // Slots hold 1200 / 120 + 1 = 11 partitions: 21 frames in segments of 5 take 13.
    struct Case {
        uint64_t frames;
        int32_t code;
    } cases[] = {{3, 0}, {12, 0}, {21, -12}};
    for (const Case& c : cases) {
        const uint64_t frames = c.frames;
        SCOPED_TRACE(frames);
        MemoryFile source{clip.file.substr(0, clip.cpOffsets[frames] + 10)};
        int32_t result = -100;
        FileHandle file(zorvmxf_open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result,
                                     callbacksFor(source)));
        ASSERT_TRUE(file) << result;
        ASSERT_EQ(result, 1);
        zorvmxf_recovery_info_t info{};
        ASSERT_EQ(zorvmxf_attempt_recovery(file.get(), &info), c.code);
        if (c.code != 0)
            continue;
        // Every complete package is kept.
        EXPECT_EQ(info.frame_count, frames);
        for (uint64_t n = 0; n < frames; ++n) {
            Frame f = readFrame(file.get(), source, n);
            ASSERT_EQ(f.code, 0) << n;
            EXPECT_EQ(pictureOf(file.get(), f, n),
                      picturePayload(static_cast<int>(n), 30000u + 97u * (n % 7)));
        }
    }
    EXPECT_EQ(zorvmxf_exit(), 0);
}
