// Finalisation: the footer of pure-linear files and the header rewrite of the others, the stages that stop
// while a buffer is out with the caller, footer writes in pieces, I/O alignment and the reserve callback.
#include "WriterHarness.h"

#include "write/WriteState.h"

#include <gtest/gtest.h>

using namespace mxfwrite;

namespace {

// Writes all frames of `spec` but does not finalise.
void writeFrames(Writer& w) {
    ASSERT_EQ(w.configure(), 0);
    ASSERT_EQ(w.start(), 0);
    for (uint32_t i = 0; i < w.spec.frames; ++i)
        ASSERT_EQ(w.addFrame(i), 0) << i;
}

// The file opens for reading and states `frames` as its duration.
void expectFinishedClip(const std::string& bytes, uint64_t frames) {
    mxftest::MemoryFile source{bytes};
    int32_t result = -100;
    mxftest::FileHandle f = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(f) << result;
    uint64_t duration = 0;
    EXPECT_EQ(zorvmxf_get_duration(f.get(), &duration), 0);
    EXPECT_EQ(duration, frames);
}

size_t writesAt(const Sink& s, uint64_t offset) {
    size_t n = 0;
    for (const auto& w : s.writes)
        n += w.first == offset;
    return n;
}

// The sets of a header metadata partition (their key byte 14), from the primer pack to the header byte count.
std::vector<uint8_t> setKinds(const std::string& b, const Pack& p) {
    std::vector<uint8_t> kinds;
    const size_t start = p.at + 512;
    for (const Klv& k : klvs(b, start, start + p.headerBytes))
        if (k.key[4] == 0x02 && k.key[13] == 0x01)
            kinds.push_back(setKind(k));
    return kinds;
}

} // namespace

TEST(Finalise, RefusesWhatCannotBeFinalised) {
    EXPECT_EQ(zorvmxf_finalize_clip(nullptr, nullptr), ZORVMXF_ERR_PARAM);
    // A clip that was never started.
    ClipSpec spec;
    Writer w(spec);
    ASSERT_EQ(w.configure(), 0);
    uint8_t umid[32];
    fixedUmid(umid);
    int32_t result = -100;
    w.file = zorvmxf_file_create(w.builder, umid, &result);
    ASSERT_TRUE(w.file) << result;
    uint64_t size = 77;
    EXPECT_EQ(zorvmxf_finalize_clip(w.file, &size), ZORVMXF_ERR_INVALID);
    EXPECT_EQ(size, 77u);
    EXPECT_TRUE(w.sink.writes.empty());
    // A file opened for reading.
    Writer done(spec);
    ASSERT_EQ(done.writeAll(), 0);
    mxftest::MemoryFile source{done.sink.bytes};
    mxftest::FileHandle reading = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(reading);
    EXPECT_EQ(zorvmxf_finalize_clip(reading.get(), &size), ZORVMXF_ERR_FILE_MODE);
}

// Layout 5 writes purely linearly: the footer holds the final header metadata; offset 0 is written once.
TEST(Finalise, PureLinearFooterHoldsTheHeaderMetadata) {
    for (bool distinguished : {true, false}) {
        SCOPED_TRACE(distinguished);
        ClipSpec spec;
        spec.frames = 5;
        spec.distinguishedOff = !distinguished;
        Writer w(spec);
        uint64_t size = 0;
        ASSERT_EQ(w.writeAll(&size), 0);
        const std::string& b = w.sink.bytes;
        EXPECT_EQ(size, b.size());
        const std::vector<Pack> packs = partitions(b);
        const Pack& header = packs.front();
        const Pack& footer = packs.back();
        EXPECT_EQ(writesAt(w.sink, 0), 1u);
        EXPECT_EQ(header.status, 1); // open incomplete, never rewritten
        EXPECT_EQ(header.footer, 0u);
        ASSERT_EQ(footer.kind, 4);
        EXPECT_EQ(footer.status, distinguished ? 2 : 4);
        EXPECT_EQ(footer.headerBytes, header.headerBytes);
        EXPECT_EQ(footer.thisPartition, footer.at);
        EXPECT_EQ(footer.footer, footer.at);
        EXPECT_EQ(footer.previous, packs[packs.size() - 2].at);
        EXPECT_EQ(footer.at % 4096, 0u);
        EXPECT_EQ(setKinds(b, footer), setKinds(b, header));
        // The footer's index tables take exactly its Index Byte Count; the random index pack follows.
        ASSERT_GT(footer.indexBytes, 0u);
        const size_t ripAt = footer.at + 512 + footer.headerBytes + footer.indexBytes;
        EXPECT_EQ(b.compare(ripAt, 14, "\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x11", 14), 0);
        EXPECT_EQ(ripAt % 4096, 0u);
        // The durations are final: the reader finds the frame count in the footer metadata.
        ASSERT_NO_FATAL_FAILURE(expectFinishedClip(b, spec.frames));
    }
}

// A pure-linear file of layout 4 states the index repetition in its footer before it knows its own length;
// the index tables still take exactly the stated bytes.
TEST(Finalise, PureLinearLayoutFourFooterIndexMatchesItsByteCount) {
    ClipSpec spec;
    spec.layout = 4;
    spec.essence = Essence::ZorvcoreVbe;
    spec.constraintFlags = 6;
    spec.partitionDuration = 1;
    spec.frames = 61;
    Writer w(spec);
    ASSERT_EQ(w.writeAll(), 0);
    const std::string& b = w.sink.bytes;
    const Pack footer = partitions(b).back();
    ASSERT_EQ(footer.kind, 4);
    ASSERT_GT(footer.indexBytes, 0u);
    const size_t indexAt = footer.at + 512 + footer.headerBytes;
    const std::vector<Klv> index = klvs(b, indexAt, indexAt + footer.indexBytes);
    size_t segments = 0;
    for (const Klv& k : index)
        segments += k.key[13] == 0x10;
    EXPECT_EQ(segments, 3u);
    const size_t ripAt = indexAt + footer.indexBytes;
    EXPECT_EQ(b.compare(ripAt, 14, "\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x11", 14), 0);
    EXPECT_EQ(ripAt + 12 * (partitions(b).size() - 2) + 48, b.size());
}

// A pure-linear footer without index tables: with an I/O alignment the random index pack still follows the
// footer's header metadata at once (the rounding goes behind it), so that a reader finds it there.
TEST(Finalise, PureLinearFooterWithoutIndexKeepsTheRipBehindItsMetadata) {
    const struct {
        uint32_t layout;
        Essence essence;
        uintptr_t io;
    } cases[] = {
        {2, Essence::ZorvcoreCbe, 512}, {2, Essence::ZorvcoreCbe, 4096}, {3, Essence::ZorvcoreVbe, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.layout) + " io " + std::to_string(c.io));
        ClipSpec spec;
        spec.layout = c.layout;
        spec.essence = c.essence;
        spec.constraintFlags = 6;
        spec.ioAlignment = c.io;
        spec.partitionDuration = 1;
        spec.frames = 30;
        Writer w(spec);
        uint64_t size = 0;
        ASSERT_EQ(w.writeAll(&size), 0);
        const std::string b = w.sink.bytes.substr(0, size);
        const std::vector<Pack> packs = partitions(b);
        const Pack& footer = packs.back();
        ASSERT_EQ(footer.kind, 4);
        EXPECT_EQ(footer.indexBytes, 0u);
        const size_t ripAt = footer.at + 512 + footer.headerBytes;
        EXPECT_EQ(b.compare(ripAt, 14, "\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x11", 14), 0);
        EXPECT_EQ(ripAt + 12 * (packs.size() - 2) + 48, b.size());
        ASSERT_NO_FATAL_FAILURE(expectFinishedClip(b, spec.frames));
    }
}

// Other layouts rewrite the header partition at offset 0 with the final values; the footer is a pack only.
TEST(Finalise, HeaderIsRewrittenWhenNotPureLinear) {
    for (bool distinguished : {true, false}) {
        SCOPED_TRACE(distinguished);
        ClipSpec spec;
        spec.layout = 3;
        spec.frames = 30;
        spec.partitionDuration = 1;
        spec.ioAlignment = 4096;
        spec.distinguishedOff = !distinguished;
        Writer w(spec);
        ASSERT_NO_FATAL_FAILURE(writeFrames(w));
        const std::string before = w.sink.bytes;
        const uint64_t region = zw_state(w.file)->file.header_region_length;
        uint64_t size = 0;
        ASSERT_EQ(w.finalise(&size), 0);
        const std::string& b = w.sink.bytes;
        EXPECT_EQ(writesAt(w.sink, 0), 2u);
        const std::vector<Pack> packs = partitions(b.substr(0, size));
        const Pack& header = packs.front();
        const Pack& footer = packs.back();
        ASSERT_EQ(footer.kind, 4);
        EXPECT_EQ(footer.status, 4);
        EXPECT_EQ(footer.headerBytes, 0u);
        EXPECT_EQ(footer.bodySid, 0u);
        EXPECT_EQ(header.footer, footer.at);
        EXPECT_EQ(header.status, distinguished ? 1 : 4);
        // The rewrite covers whole I/O units and no more than the clip start wrote there.
        const auto rewrite = w.sink.writes.back();
        EXPECT_EQ(rewrite.first, 0u);
        EXPECT_EQ(rewrite.second % 4096, 0u);
        EXPECT_LE(rewrite.second, region);
        const size_t headerEnd = 512 + header.headerBytes;
        EXPECT_EQ(b.substr(headerEnd, region - headerEnd), before.substr(headerEnd, region - headerEnd));
        ASSERT_NO_FATAL_FAILURE(expectFinishedClip(b.substr(0, size), spec.frames));
    }
}

// A streaming file that is not pure-linear builds its partitions in the header buffer: the header rewrite
// must not round into the first body partition from there (it either keeps those bytes or is refused).
TEST(Finalise, HeaderRewriteOfAStreamingFileKeepsTheFirstBodyPartition) {
    ClipSpec spec;
    spec.layout = 3;
    spec.streaming = true;
    spec.frames = 60;
    spec.partitionDuration = 1;
    spec.ioAlignment = 4096;
    Writer w(spec);
    ASSERT_NO_FATAL_FAILURE(writeFrames(w));
    const std::string before = w.sink.bytes;
    const zw_file_state& f = zw_state(w.file)->file;
    const uint64_t headerEnd = f.header_partition_length, region = f.header_region_length;
    ASSERT_NE(headerEnd % 4096, 0u); // the rounding would reach behind the header partition
    uint64_t size = 0;
    const int32_t r = w.finalise(&size);
    EXPECT_TRUE(r == 0 || r == ZORVMXF_ERR_INTERNAL) << r;
    EXPECT_EQ(w.sink.bytes.substr(headerEnd, region - headerEnd),
              before.substr(headerEnd, region - headerEnd));
}

// With a footer buffer shorter than the footer, finalisation writes it in pieces, answering -16 after each,
// and the file is the same as with a footer written at once; also when the caller notifies later.
TEST(Finalise, EarlyFooterWritesGiveTheSameBytes) {
    ClipSpec spec;
    spec.frames = 61;
    spec.partitionDuration = 1;
    spec.ioAlignment = 512;
    spec.useAlloc = true;
    Writer whole(spec);
    uint64_t wholeSize = 0;
    ASSERT_EQ(whole.writeAll(&wholeSize), 0);
    const Pack footer = partitions(whole.sink.bytes).back();
    const uint64_t footerPartition = 512 + footer.headerBytes;

    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous);
        Writer split(spec);
        split.sink.syncNotify = synchronous;
        ASSERT_NO_FATAL_FAILURE(writeFrames(split));
        split.notifyPending();
        // Room for the footer partition and one more I/O unit.
        split.sink.allocCap = footerPartition + 1024;
        split.sink.allocCapArmed = true;
        uint64_t size = 0;
        int busy = 0;
        zw_finalise_state& fs = zw_state(split.file)->finalise;
        std::vector<uint32_t> stages;
        int32_t r = ZORVMXF_ERR_BUSY;
        for (int guard = 0; guard < 100 && r == ZORVMXF_ERR_BUSY; ++guard) {
            r = zorvmxf_finalize_clip(split.file, &size);
            stages.push_back(fs.stage);
            if (r == ZORVMXF_ERR_BUSY) {
                ++busy;
                if (!synchronous) {
                    // Until the footer piece is notified, finalisation keeps answering -16 and changes
                    // nothing.
                    EXPECT_EQ(zorvmxf_finalize_clip(split.file, &size), ZORVMXF_ERR_BUSY);
                }
                split.notifyPending();
            }
        }
        ASSERT_EQ(r, 0);
        EXPECT_GE(busy, 1);
        for (size_t i = 1; i < stages.size(); ++i)
            EXPECT_LE(stages[i - 1], stages[i]);
        EXPECT_EQ(stages.back(), static_cast<uint32_t>(kZwStageDone));
        EXPECT_EQ(size, wholeSize);
        EXPECT_TRUE(split.sink.bytes == whole.sink.bytes);
        // The footer went out in more than one piece, each a whole number of I/O units.
        size_t pieces = 0;
        for (const auto& write : split.sink.writes) {
            if (write.first >= footer.at) {
                ++pieces;
                EXPECT_EQ(write.second % 512, 0u) << write.first;
            }
        }
        EXPECT_GE(pieces, 2u);
        split.notifyPending();
    }
}

// A pure-linear footer is built in the header buffer, where its header metadata already is: the buffers trade
// places, so the footer buffer's fresh memory is never written. A footer buffer given less than planned is
// filled by copying and written in pieces. Both make the same file.
TEST(Finalise, PureLinearFooterIsBuiltInTheHeaderBuffer) {
    ClipSpec spec;
    spec.frames = 7;
    spec.useAlloc = true;
    Writer whole(spec);
    ASSERT_NO_FATAL_FAILURE(writeFrames(whole));
    const uint8_t* header = whole.file->header_metadata.data;
    uint64_t wholeSize = 0;
    ASSERT_EQ(whole.finalise(&wholeSize), 0);
    EXPECT_EQ(whole.file->finalisation.data, header);
    EXPECT_NE(whole.file->header_metadata.data, header);
    ASSERT_NO_FATAL_FAILURE(expectFinishedClip(whole.sink.bytes, spec.frames));

    const Pack footer = partitions(whole.sink.bytes).back();
    Writer copied(spec);
    ASSERT_NO_FATAL_FAILURE(writeFrames(copied));
    const uint8_t* copiedHeader = copied.file->header_metadata.data;
    copied.sink.allocCap = 512 + footer.headerBytes + 1024;
    copied.sink.allocCapArmed = true;
    uint64_t copiedSize = 0;
    ASSERT_EQ(copied.finalise(&copiedSize), 0);
    EXPECT_EQ(copied.file->header_metadata.data, copiedHeader);
    EXPECT_EQ(copiedSize, wholeSize);
    EXPECT_TRUE(copied.sink.bytes == whole.sink.bytes);
}

TEST(Finalise, IoAlignmentAndTheFinalReserveCall) {
    ClipSpec spec;
    spec.frames = 4;
    spec.ioAlignment = 4096;
    Writer w(spec);
    uint64_t size = 0;
    ASSERT_EQ(w.writeAll(&size), 0);
    const auto footerWrite = w.sink.writes.back();
    EXPECT_EQ(footerWrite.second % 4096, 0u);
    EXPECT_EQ(footerWrite.first, partitions(w.sink.bytes).back().at);
    EXPECT_EQ(footerWrite.first + footerWrite.second, w.sink.bytes.size());
    // The last reserve call names the exact file size, the one before it the padded end.
    ASSERT_GE(w.sink.reserveCalls.size(), 2u);
    EXPECT_EQ(static_cast<uint64_t>(w.sink.reserveCalls.back()), size);
    EXPECT_EQ(static_cast<uint64_t>(w.sink.reserveCalls[w.sink.reserveCalls.size() - 2]),
              w.sink.bytes.size());
    EXPECT_NE(size % 4096, 0u);
    EXPECT_EQ(w.sink.bytes.find_first_not_of('\0', size), std::string::npos); // zero padding
    mxftest::MemoryFile source{w.sink.bytes.substr(0, size)};
    int32_t result = -100;
    mxftest::FileHandle f = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
    EXPECT_TRUE(f) << result;
    // Finalising again changes nothing and reports the same size.
    const size_t writes = w.sink.writes.size();
    uint64_t again = 0;
    EXPECT_EQ(zorvmxf_finalize_clip(w.file, &again), 0);
    EXPECT_EQ(again, size);
    EXPECT_EQ(w.sink.writes.size(), writes);
}

TEST(Finalise, ReserveRefusalStopsBeforeTheFooter) {
    struct Case {
        const char* what;
        int32_t code;
    } cases[] = {{"negative answer", ZORVMXF_ERR_ALLOC}, {"short grant", ZORVMXF_ERR_NO_SPACE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipSpec spec;
        spec.frames = 3;
        spec.essence = Essence::ZorvcoreCbe; // no index partition to flush: the footer is the first to ask
        Writer w(spec);
        ASSERT_NO_FATAL_FAILURE(writeFrames(w));
        zorvmxf_write_state* ws = zw_state(w.file);
        if (c.code == ZORVMXF_ERR_ALLOC) {
            w.sink.grantAnswer = -1;
        } else {
            // Room only up to just after the last frame: the grant stays where it was.
            ws->file.granted_end = ws->file.write_offset + 100;
            w.sink.granted = static_cast<int64_t>(ws->file.granted_end);
            w.sink.grantLimit = w.sink.granted;
        }
        uint64_t size = 0;
        EXPECT_EQ(w.finalise(&size), c.code);
        const uint64_t footer = ws->finalise.footer_offset;
        ASSERT_GT(footer, 0u);
        for (const auto& write : w.sink.writes)
            EXPECT_LT(write.first, footer) << "nothing of the footer is written";
        EXPECT_EQ(w.file->finalisation.data, nullptr); // the footer buffer is released
    }
}

// A clip without frames still gets its footer and random index pack.
TEST(Finalise, ClipWithoutFrames) {
    for (Essence essence : {Essence::ProRes, Essence::ZorvcoreCbe}) {
        ClipSpec spec;
        spec.frames = 0;
        spec.essence = essence;
        Writer w(spec);
        uint64_t size = 0;
        ASSERT_EQ(w.writeAll(&size), 0);
        EXPECT_EQ(size, w.sink.bytes.size());
        const std::vector<Pack> packs = partitions(w.sink.bytes);
        ASSERT_GE(packs.size(), 3u);
        EXPECT_EQ(packs.back().kind, 4);
        EXPECT_EQ(be(w.sink.bytes, size - 4, 4), 12 * (packs.size() - 2) + 48);
    }
}

// A streaming file ends after its footer's index table: no random index pack.
TEST(Finalise, StreamingFileHasNoRandomIndexPack) {
    ClipSpec spec;
    spec.streaming = true;
    spec.soundStreams = 2;
    spec.frames = 60; // segments of one nominal second
    Writer w(spec);
    uint64_t size = 0;
    ASSERT_EQ(w.writeAll(&size), 0);
    const std::string& b = w.sink.bytes;
    EXPECT_EQ(size, b.size());
    const std::vector<Klv> all = klvs(b);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().at + all.back().total(), b.size());
    for (const Klv& k : all)
        EXPECT_NE(k.key.compare(0, 15, "\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x11\x01", 15),
                  0);
    const std::vector<Pack> packs = partitions(b);
    const Pack footer = packs.back();
    EXPECT_EQ(footer.kind, 4);
    EXPECT_EQ(footer.status, 2);
    EXPECT_GT(footer.headerBytes, 0u);
    // Every partition ends where the next begins: its header and index bytes are all there.
    for (size_t i = 0; i + 1 < packs.size(); ++i) {
        const Pack& p = packs[i];
        if (p.headerBytes == 0)
            continue;
        EXPECT_LE(p.at + 512 + p.headerBytes + p.indexBytes, packs[i + 1].at) << p.at;
        if (p.indexBytes != 0) {
            Klv segment;
            ASSERT_TRUE(readKlv(b, p.at + 512 + p.headerBytes, &segment));
            EXPECT_EQ(segment.key[13], 0x10) << p.at;
        }
    }
}
