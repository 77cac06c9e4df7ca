// Recovery of unfinished files: clips cut at many points open with result 1, recover exactly their complete
// frames and then read every one of them; applying a stored result; the in-place entry points; primer pack
// labels the key table does not know.
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mxftest;

namespace {

const Bytes kFooterKey = ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13) + "\x04";

// A triad clip as the writer leaves it while writing: the header does not know the duration yet.
AssembledClip triadClip(bool constantSize, int frames, int segmentFrames, uint32_t pictureBase = 30000) {
    ClipSpec spec;
    spec.frames = frames;
    spec.constantSize = constantSize;
    spec.soundStreams = 2;
    spec.unknownDuration = true;
    if (constantSize)
        spec.pictureSize = [pictureBase](int) { return pictureBase; };
    else
        spec.pictureSize = [pictureBase](int n) { return pictureBase + 97u * static_cast<uint32_t>(n % 7); };
    return assembleTriadClip(spec, segmentFrames);
}

uint64_t completeFrames(const AssembledClip& clip, uint64_t cut) {
    uint64_t n = 0;
    while (n < clip.cpOffsets.size() && clip.cpOffsets[n] + clip.cpLengths[n] <= cut)
        ++n;
    return n;
}

struct Recovered {
    MemoryFile source;
    FileHandle file;
    int32_t openResult = -100;
    int32_t result = -100;
    zorvmxf_recovery_info_t info{};
};

std::unique_ptr<Recovered> openAndRecover(const Bytes& bytes) {
    auto r = std::make_unique<Recovered>();
    r->source.bytes = bytes;
    r->file = openMemory(r->source, 0x5, &r->openResult);
    if (r->file)
        r->result = zorvmxf_attempt_recovery(r->file.get(), &r->info);
    return r;
}

// Every recovered frame reads back with its own picture and sound.
void expectFramesRead(Recovered& r, uint64_t frames, uint32_t pictureBase, bool constantSize) {
    for (uint64_t n = 0; n < frames; ++n) {
        Frame f = readFrame(r.file.get(), r.source, n);
        ASSERT_EQ(f.code, 0) << "frame " << n;
        const uint32_t size = constantSize ? pictureBase : pictureBase + 97u * static_cast<uint32_t>(n % 7);
        ASSERT_EQ(pictureOf(r.file.get(), f, n), picturePayload(static_cast<int>(n), size)) << "frame " << n;
        uint64_t offset = 0;
        ASSERT_EQ(zorvmxf_get_audio_relative_offset(r.file.get(), n, 1, &offset), 0) << n;
        ASSERT_LE(offset + 1920 * 3, f.package.size());
        EXPECT_EQ(f.package.substr(offset, 1920 * 3), soundPayload(static_cast<int>(n), 1, 1920 * 3)) << n;
    }
    Frame past = readFrame(r.file.get(), r.source, frames);
    EXPECT_NE(past.code, 0);
}

} // namespace

TEST(Recovery, TriadClipsCutAnywhereRecoverTheirCompleteFrames) {
    // Cuts inside packages, right after partition packs, inside index and metadata partitions.
    for (bool constantSize : {false, true}) {
        SCOPED_TRACE(constantSize ? "constant size" : "variable size");
        const AssembledClip clip = triadClip(constantSize, 23, 5);
        const size_t footer = clip.file.rfind(kFooterKey);
        ASSERT_NE(footer, std::string::npos);
        std::vector<uint64_t> cuts;
        for (uint64_t c = clip.cpOffsets[0]; c < footer; c += 2011)
            cuts.push_back(c);
        for (size_t at = clip.file.find(ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13), 1);
             at != std::string::npos && at < footer;
             at = clip.file.find(ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13), at + 1)) {
            cuts.push_back(at);       // the partition before it is whole
            cuts.push_back(at + 130); // just behind the pack
            cuts.push_back(at + 700); // inside the pack's partition
        }
        cuts.push_back(footer);
        for (uint64_t cut : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const uint64_t expected = completeFrames(clip, cut);
            auto r = openAndRecover(clip.file.substr(0, cut));
            if (expected == 0) {
                EXPECT_TRUE(!r->file || r->result < 0);
                continue;
            }
            ASSERT_TRUE(r->file) << r->openResult;
            EXPECT_EQ(r->openResult, 1);
            ASSERT_EQ(r->result, 0);
            EXPECT_EQ(r->info.frame_count, expected);
            EXPECT_EQ(Bytes(reinterpret_cast<const char*>(r->info.umid), 32), clip.umid);
            uint64_t duration = 0;
            ASSERT_EQ(zorvmxf_get_duration(r->file.get(), &duration), 0);
            EXPECT_EQ(duration, expected);
            expectFramesRead(*r, expected, 30000, constantSize);
        }
    }
}
