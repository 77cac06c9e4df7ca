// Frame writing: per-frame system item fields, index entries, segment boundaries and the partitions they
// bring, the file orders of the layouts, the reserve rules and the busy-buffer protocol.
#include "WriterHarness.h"
// Internal calls and state of the writer (index entries without an index buffer, system item offsets).
#include "write/WriteState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace mxfwrite;
using mxftest::FileHandle;
using mxftest::MemoryFile;
using mxftest::openMemory;

namespace {

class FrameWriteTest : public WriterTest {};

// Big-endian integer of `n` bytes.
uint64_t be(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

const uint8_t* at(const Writer& w, uint64_t offset) {
    return reinterpret_cast<const uint8_t*>(w.sink.bytes.data()) + offset;
}

// The value of the first KLV in [p, p + length) whose key is `record`, or an empty range.
zorvmxf_byte_range_t findKlv(const uint8_t* p, uint64_t length, const char* name) {
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get(name);
    zorvmxf_byte_range_t range{const_cast<uint8_t*>(p), length};
    zorvmxf_byte_range_t value{};
    uint32_t ber = 0;
    if (record == nullptr || zorvmxf_find_section_with_len(nullptr, &value, &ber, &range, record) != 0)
        return {};
    return value;
}

// The system item fields a reader checks: continuity count and package UMID.
struct SystemFields {
    bool found = false;
    uint16_t continuity = 0;
    std::vector<uint8_t> umid;
};

SystemFields systemFields(const uint8_t* package, uint64_t length) {
    SystemFields s;
    const zorvmxf_byte_range_t pack = findKlv(package, length, "System Metadata Pack");
    const zorvmxf_byte_range_t set = findKlv(package, length, "Package Metadata Set");
    if (pack.data == nullptr || pack.length < 7 || set.data == nullptr || set.length < 3 + 32 ||
        set.data[0] != 0x83)
        return s;
    s.found = true;
    s.continuity = static_cast<uint16_t>((pack.data[5] << 8) | pack.data[6]);
    s.umid.assign(set.data + 3, set.data + 3 + 32);
    return s;
}

// The items of an index table segment by local tag.
struct IndexSegment {
    bool found = false;
    uint64_t startPosition = 0;
    uint64_t duration = 0;
    uint32_t editUnitByteCount = 0;
    uint32_t indexSid = 0;
    uint32_t bodySid = 0;
    uint8_t sliceCount = 0;
    uint32_t deltaCount = 0;
    std::vector<uint32_t> deltas;
    uint32_t entrySize = 0;
    std::vector<uint64_t> streamOffsets;
    std::vector<uint32_t> sliceOffsets;
};

IndexSegment parseSegment(const uint8_t* p, uint64_t length) {
    IndexSegment s;
    const zorvmxf_byte_range_t v = findKlv(p, length, "Index Table Segment");
    if (v.data == nullptr)
        return s;
    s.found = true;
    for (uint64_t at = 0; at + 4 <= v.length;) {
        const uint8_t* item = v.data + at;
        const uint16_t tag = static_cast<uint16_t>((item[0] << 8) | item[1]);
        const uint16_t len = static_cast<uint16_t>((item[2] << 8) | item[3]);
        const uint8_t* x = item + 4;
        switch (tag) {
        case 0x3f0c:
            s.startPosition = be(x, 8);
            break;
        case 0x3f0d:
            s.duration = be(x, 8);
            break;
        case 0x3f05:
            s.editUnitByteCount = be(x, 4);
            break;
        case 0x3f06:
            s.indexSid = be(x, 4);
            break;
        case 0x3f07:
            s.bodySid = be(x, 4);
            break;
        case 0x3f08:
            s.sliceCount = x[0];
            break;
        case 0x3f09:
            s.deltaCount = be(x, 4);
            for (uint32_t i = 0; i < s.deltaCount; ++i)
                s.deltas.push_back(be(x + 8 + 6 * i + 2, 4));
            break;
        case 0x3f0a: {
            const uint32_t n = be(x, 4);
            s.entrySize = be(x + 4, 4);
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* e = x + 8 + uint64_t{i} * s.entrySize;
                s.streamOffsets.push_back(be(e + 3, 8));
                if (s.entrySize >= 15)
                    s.sliceOffsets.push_back(be(e + 11, 4));
            }
            break;
        }
        default:
            break;
        }
        at += 4 + len;
    }
    return s;
}

// Reopens the written bytes and compares duration, offsets and lengths with what the writer returned.
void expectReadBack(const Writer& w) {
    MemoryFile written{w.sink.bytes};
    int32_t result = 1;
    // The clip layer's reader flags: ProRes needs the lenient flag.
    FileHandle reader = openMemory(written, ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(reader) << result;
    EXPECT_EQ(result, 0);
    uint64_t duration = 0;
    ASSERT_EQ(zorvmxf_get_duration(reader.get(), &duration), 0);
    EXPECT_EQ(duration, w.offsets.size());
    for (uint64_t i = 0; i < w.offsets.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        uint64_t offset = 0;
        uint32_t length = 0;
        ASSERT_EQ(zorvmxf_get_cp_offset(reader.get(), i, &offset), 0);
        EXPECT_EQ(offset, w.offsets[i]);
        ASSERT_EQ(zorvmxf_get_cp_length(reader.get(), i, &length), 0);
        // The reader measures the last package up to the next partition or the footer, so an index
        // partition written behind it at finalisation counts into its length.
        if (i + 1 < w.offsets.size())
            EXPECT_EQ(length, w.records[i].total_length);
        else
            EXPECT_GE(length, w.records[i].total_length);
    }
}

void addFrames(Writer& w, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(w.addFrame(i), 0) << i;
}

void finalise(Writer& w, uint64_t* size = nullptr) {
    uint64_t s = 0;
    ASSERT_EQ(w.finalise(size != nullptr ? size : &s), 0);
    w.notifyPending();
}

TEST_F(FrameWriteTest, PerFramePathFillsTheSystemItemOfEachPackage) {
    ClipSpec spec = rawSpec();
    spec.layout = 3;
    Writer& w = created(spec);
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(w.file, &sizes), 0);
    ASSERT_GT(sizes.cp_length, 0u);
    uint8_t umid[32];
    fixedUmid(umid);
    uint8_t packageUmid[32];
    ASSERT_EQ(zorvmxf_write_umid(w.file, packageUmid, 2), 0);
    EXPECT_EQ(packageUmid[16], static_cast<uint8_t>(umid[16] + 1));

    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_EQ(w.addFrame(i), 0);
        EXPECT_EQ(w.records.back().total_length, sizes.cp_length);
        // Constant-size packages follow each other without gaps.
        EXPECT_EQ(w.offsets.back(), w.offsets.front() + i * sizes.cp_length);
        const SystemFields s = systemFields(at(w, w.offsets.back()), sizes.cp_length);
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.continuity, i);
        EXPECT_EQ(0, std::memcmp(s.umid.data(), packageUmid, 32));
    }
    finalise(w);
}

// MPEG essence carries the timecode of each frame in the system item: low byte first, drop-frame bit set
// when the timecode descriptor says so, four zero bytes behind it.
TEST_F(FrameWriteTest, MpegPackagesCarryTheirTimecode) {
    struct Case {
        zorvmxf_rational rate;
        uint8_t drop;
        uint64_t start;
        uint8_t first[4]; // frames, seconds, minutes, hours of the first package
        uint8_t second[4];
    };
    const Case cases[] = {
        {{25, 1}, 0, 90000, {0x00, 0x00, 0x00, 0x01}, {0x01, 0x00, 0x00, 0x01}},
        {{25, 1}, 0, 24, {0x24, 0x00, 0x00, 0x00}, {0x00, 0x01, 0x00, 0x00}},
        // 29.97 drop frame: frame 1800 is 00:01:00;02.
        {{30000, 1001}, 1, 1799, {0x29 | 0x40, 0x59, 0x00, 0x00}, {0x02 | 0x40, 0x00, 0x01, 0x00}},
        // 59.94 drop frame drops four frame numbers a minute: frame 3600 is 00:01:00;04.
        {{60000, 1001}, 1, 3599, {0x59 | 0x40, 0x59, 0x00, 0x00}, {0x04 | 0x40, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ClipSpec spec;
        spec.essence = Essence::MpegLongGop;
        spec.staticVariant = 2;
        spec.dynamicVariant = 2;
        spec.rate = c.rate;
        spec.dropFrame = c.drop;
        Writer& w = created(spec);
        ASSERT_NE(w.file, nullptr);
        const zw_cp_template& t = w.file->write_state->cp_template;
        ASSERT_NE(t.timecode_offset, 0u);
        ASSERT_EQ(zorvmxf_start_clip(w.file, c.start), 0);
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_EQ(w.addFrame(i), 0);
            const uint8_t* stamp = at(w, w.offsets[i] + t.timecode_offset);
            const uint8_t* expected = i == 0 ? c.first : c.second;
            EXPECT_EQ(0, std::memcmp(stamp, expected, 4)) << i;
            EXPECT_EQ(0, std::memcmp(stamp + 4, "\0\0\0\0", 4)) << i;
        }
    }
}

TEST_F(FrameWriteTest, ContinuityCountWrapsAfter65536Frames) {
    ClipSpec spec = rawSpec();
    spec.layout = 3;
    Writer& w = created(spec);
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(w.file, &sizes), 0);
    std::vector<uint8_t> package(sizes.cp_length);
    uint64_t offset = 0;
    uint64_t first = 0;
    for (uint64_t i = 0; i <= 65537; ++i) {
        zorvmxf_cp_data_t frame{};
        frame.cp.data = package.data();
        frame.picture_size = sizes.picture_length;
        ASSERT_EQ(zorvmxf_add_cp_structures(w.file, &frame, 1920), 0);
        ASSERT_EQ(zorvmxf_add_frame(w.file, &frame, &offset, nullptr), 0);
        if (i == 0)
            first = offset;
        if (i >= 65535) {
            const SystemFields s = systemFields(package.data(), package.size());
            ASSERT_TRUE(s.found);
            EXPECT_EQ(s.continuity, static_cast<uint16_t>(i)) << i;
        }
    }
    EXPECT_EQ(offset, first + 65537ull * sizes.cp_length);
}

// 25 fps, partition duration 10: a triad of metadata, index and essence partition every 240 frames.
TEST_F(FrameWriteTest, ConstantSizeTriadsEvery240Frames) {
    Writer& w = created();
    ASSERT_EQ(zorvmxf_segment_frames(w.file), 240u);
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(w.file, &sizes), 0);
    addFrames(w, 481);
    const std::vector<uint64_t>& frames = w.offsets;
    // Structure writes: the clip start, then one triad at each of frames 240 and 480.
    ASSERT_EQ(w.sink.writes.size(), 3u);
    for (uint64_t boundary : {240u, 480u}) {
        SCOPED_TRACE(boundary);
        const uint64_t end = frames[boundary - 1] + sizes.cp_length;
        const auto& write = w.sink.writes[boundary / 240];
        EXPECT_EQ(write.first, end);
        EXPECT_EQ(frames[boundary], end + write.second);
        EXPECT_EQ(frames[boundary] % 4096, 0u);
        // Frames inside a segment follow each other.
        EXPECT_EQ(frames[boundary - 1], frames[boundary - 240] + 239ull * sizes.cp_length);
    }
    finalise(w);

    const auto packs = partitions(w.sink.bytes);
    // header, first index, essence; per further segment metadata, index, essence; last metadata; footer.
    const std::vector<std::pair<uint8_t, uint8_t>> kinds = {{2, 1}, {3, 4}, {3, 4}, {3, 1}, {3, 4}, {3, 4},
                                                            {3, 1}, {3, 4}, {3, 4}, {3, 1}, {4, 2}};
    ASSERT_EQ(packs.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(packs[i].kind, kinds[i].first) << i;
        EXPECT_EQ(packs[i].status, kinds[i].second) << i;
    }
    // Essence partitions: BodySID 1 and the stream offset of their first package.
    EXPECT_EQ(packs[2].bodySid, 1u);
    EXPECT_EQ(packs[2].bodyOffset, 0u);
    EXPECT_EQ(packs[5].bodySid, 1u);
    EXPECT_EQ(packs[5].bodyOffset, 240ull * sizes.cp_length);
    EXPECT_EQ(packs[8].bodyOffset, 480ull * sizes.cp_length);
    // Index partitions hold a segment without entries and no essence.
    for (size_t i : {size_t{1}, size_t{4}, size_t{7}}) {
        EXPECT_EQ(packs[i].indexSid, 2u);
        EXPECT_EQ(packs[i].bodySid, 0u);
        const IndexSegment s = parseSegment(at(w, packs[i].at), w.sink.bytes.size() - packs[i].at);
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.duration, 0u);
        EXPECT_EQ(s.editUnitByteCount, sizes.cp_length);
        EXPECT_TRUE(s.streamOffsets.empty());
    }
    expectReadBack(w);
}

// Variable-size triads: the index partition of the finished segment comes first; its entries count only
// content-package bytes, and with sound each entry carries the sound item offset as slice offset.
TEST_F(FrameWriteTest, VariableSizeIndexEntriesExcludePartitionBytes) {
    ClipSpec spec;
    spec.essence = Essence::ProRes;
    spec.soundStreams = 2;
    spec.partitionDuration = 1;
    Writer& w = created(spec);
    ASSERT_EQ(zorvmxf_segment_frames(w.file), 24u);
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    addFrames(w, 50);
    const Sink& sink = w.sink;
    // Frame 24 follows the index partition of segment 1, the metadata partition and the essence partition.
    ASSERT_EQ(sink.writes.size(), 5u);
    const uint64_t end23 = w.offsets[23] + w.records[23].total_length;
    EXPECT_EQ(sink.writes[1].first, end23);
    EXPECT_EQ(sink.tokens[1], &w.file->scratch);
    EXPECT_EQ(sink.writes[2].first, end23 + sink.writes[1].second);
    EXPECT_EQ(sink.tokens[2], &w.file->header_metadata);
    EXPECT_EQ(w.offsets[24], sink.writes[2].first + sink.writes[2].second);

    const auto packs = partitions(sink.bytes);
    ASSERT_GE(packs.size(), 5u);
    EXPECT_EQ(packs[2].at, end23);
    EXPECT_EQ(packs[2].indexSid, 2u);
    EXPECT_EQ(packs[2].bodySid, 0u);
    EXPECT_NE(packs[3].headerBytes, 0u);
    EXPECT_EQ(packs[4].bodySid, 1u);

    uint64_t stream = 0;
    std::vector<uint64_t> expected;
    for (const zorvmxf_cp_data_t& f : w.records) {
        expected.push_back(stream);
        stream += f.total_length;
    }
    EXPECT_EQ(packs[4].bodyOffset, expected[24]);
    const IndexSegment first = parseSegment(at(w, packs[2].at), sink.bytes.size() - packs[2].at);
    ASSERT_TRUE(first.found);
    EXPECT_EQ(first.startPosition, 0u);
    EXPECT_EQ(first.duration, 24u);
    EXPECT_EQ(first.editUnitByteCount, 0u);
    EXPECT_EQ(first.sliceCount, 1u);
    EXPECT_EQ(first.entrySize, 15u);
    EXPECT_EQ(first.indexSid, 2u);
    EXPECT_EQ(first.bodySid, 1u);
    // System item, picture, two sound elements and the data element (the last three in slice 1, from the
    // sound item on).
    ASSERT_EQ(first.deltaCount, 5u);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(w.file, &sizes), 0);
    EXPECT_EQ(first.deltas[1], sizes.system_length);
    EXPECT_EQ(first.deltas[2], 0u);
    EXPECT_EQ(first.deltas[3], sizes.sound_slot_length);
    EXPECT_EQ(first.deltas[4], sizes.sound_length);
    ASSERT_EQ(first.streamOffsets.size(), 24u);
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(first.streamOffsets[i], expected[i]) << i;
        EXPECT_EQ(first.sliceOffsets[i], w.records[i].slice_offset) << i;
        EXPECT_EQ(first.sliceOffsets[i], w.records[i].picture_end) << i;
    }

    finalise(w);
    // The second segment's entries continue the stream offsets across the partitions between them.
    const auto all = partitions(w.sink.bytes);
    const auto second =
        std::find_if(all.begin() + 5, all.end(), [](const Pack& p) { return p.indexSid == 2; });
    ASSERT_NE(second, all.end());
    const IndexSegment s2 = parseSegment(at(w, second->at), w.sink.bytes.size() - second->at);
    ASSERT_TRUE(s2.found);
    EXPECT_EQ(s2.startPosition, 24u);
    ASSERT_EQ(s2.streamOffsets.size(), 24u);
    EXPECT_EQ(s2.streamOffsets[0], expected[24]);
    EXPECT_EQ(s2.streamOffsets[23], expected[47]);
    expectReadBack(w);
}

// The file orders of layouts 1 to 4: packs in file order (kind, index bytes, BodySID), and the frames read
// back where they were written.
TEST_F(FrameWriteTest, LayoutFileOrders) {
    struct Expected {
        uint8_t kind;
        bool index;
        uint32_t bodySid;
    };
    struct Case {
        const char* name;
        uint32_t layout;
        Essence essence;
        std::vector<Expected> packs;
        uint32_t kag = 512;
    };
    const auto C = Essence::ZorvrawConstant;
    const auto V = Essence::ProRes;
    const Case cases[] = {
        {"single header", 1, C, {{2, true, 0}, {3, false, 1}, {4, false, 0}}},
        {"single body", 2, C, {{2, false, 0}, {3, true, 1}, {4, false, 0}}},
        // Segmented constant-size clips get their one index table segment in the footer.
        {"segmented, constant", 3, C, {{2, false, 0}, {3, false, 1}, {4, true, 0}}},
        {"segmented, variable",
         3,
         V,
         {{2, false, 0}, {3, false, 1}, {3, true, 1}, {3, true, 0}, {4, false, 0}}},
        {"index repetition, constant", 4, C, {{2, false, 0}, {3, false, 1}, {4, true, 0}}},
        {"index repetition, variable",
         4,
         V,
         {{2, false, 0}, {3, false, 1}, {3, true, 1}, {3, true, 0}, {4, true, 0}}},
        // Without a KAG the index follows the pack directly.
        {"segmented, variable, KAG 1",
         3,
         V,
         {{2, false, 0}, {3, false, 1}, {3, true, 1}, {3, true, 0}, {4, false, 0}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.layout = c.layout;
        spec.essence = c.essence;
        spec.partitionDuration = 1;
        spec.kag = c.kag;
        Writer& w = created(spec);
        ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
        addFrames(w, 30);
        finalise(w);
        const auto packs = partitions(w.sink.bytes);
        ASSERT_EQ(packs.size(), c.packs.size());
        for (size_t i = 0; i < packs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(packs[i].kind, c.packs[i].kind);
            EXPECT_EQ(packs[i].indexBytes != 0, c.packs[i].index);
            EXPECT_EQ(packs[i].bodySid, c.packs[i].bodySid);
        }
        // Index partitions in the middle of the clip: their Index Byte Count covers everything behind the
        // pack and its fill to the KAG up to the next partition.
        for (size_t i = 1; i + 1 < packs.size(); ++i) {
            if (packs[i].kind != 3 || packs[i].indexBytes == 0 || packs[i].bodySid == 0 ||
                packs[i].at < w.offsets[0])
                continue;
            uint64_t lead = packs[i].total;
            if (c.kag > 1 && lead % c.kag != 0)
                lead += c.kag - lead % c.kag < 20 ? 2 * c.kag - lead % c.kag : c.kag - lead % c.kag;
            EXPECT_EQ(packs[i].at + lead + packs[i].indexBytes, w.offsets[24]) << i;
        }
        if (c.essence == V) {
            // The index partition after the first segment continues the essence at stream offset of frame 24.
            uint64_t stream = 0;
            for (size_t i = 0; i < 24; ++i)
                stream += w.records[i].total_length;
            EXPECT_EQ(packs[2].bodyOffset, stream);
            EXPECT_EQ(w.offsets[24] % 4096, 0u);
        }
        expectReadBack(w);
    }
}

// A caller that writes later: a flush whose buffer is still out returns -16 and changes nothing; after the
// notification the same frame is added again. The file equals that of a caller that notifies at once.
TEST_F(FrameWriteTest, BusyBuffersDeferTheFlushUntilNotified) {
    struct Case {
        const char* name;
        uint32_t layout;
        Essence essence;
        int refusals; // segment boundaries at frames 24 and 48 whose buffer is still out
    };
    const Case cases[] = {
        {"constant-size triads", 5, Essence::ZorvrawConstant, 2},
        {"variable-size triads", 5, Essence::ProRes, 2},
        {"segmented", 3, Essence::ProRes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.layout = c.layout;
        spec.essence = c.essence;
        spec.partitionDuration = 1;
        auto run = [&](bool defer, int* refusals) {
            Writer& w = created(spec);
            w.sink.syncNotify = !defer;
            w.retryBusy = false;
            EXPECT_EQ(zorvmxf_start_clip(w.file, 0), 0);
            for (uint32_t i = 0; i < 60; ++i) {
                int32_t r = w.addFrame(i);
                if (r == -16) {
                    ++*refusals;
                    // Hand back one buffer at a time: the frame waits for every buffer its flush needs.
                    while (r == -16 && !w.sink.pending.empty()) {
                        zorvmxf_notify_write_done(w.file, w.sink.pending.front());
                        w.sink.pending.erase(w.sink.pending.begin());
                        r = w.addFrame(i);
                    }
                }
                EXPECT_EQ(r, 0) << i;
            }
            finalise(w);
            return w.sink.bytes;
        };
        int immediate = 0;
        int deferred = 0;
        const std::string expected = run(false, &immediate);
        const std::string got = run(true, &deferred);
        EXPECT_EQ(immediate, 0);
        EXPECT_EQ(deferred, c.refusals);
        EXPECT_TRUE(got == expected) << "deferred notifications changed the file";
    }
}

// A flush whose write fails changes nothing either: the same frame added again gives the file it would have
// given (partitions, offsets, counts) without the failure.
TEST_F(FrameWriteTest, FailedFlushWriteChangesNothing) {
    for (int failing : {1, 2}) { // the index partition (scratch buffer), then the triad (header buffer)
        SCOPED_TRACE(failing);
        ClipSpec spec;
        spec.essence = Essence::ProRes;
        spec.partitionDuration = 1;
        auto run = [&](int failWrite) {
            Writer& w = created(spec);
            w.sink.failWriteNumber = failWrite;
            EXPECT_EQ(zorvmxf_start_clip(w.file, 0), 0);
            for (uint32_t i = 0; i < 40; ++i) {
                int32_t r = w.addFrame(i);
                if (r == -18) {
                    EXPECT_EQ(i, 24u);
                    w.sink.failWriteNumber = -1;
                    r = w.addFrame(i);
                }
                EXPECT_EQ(r, 0) << i;
            }
            finalise(w);
            std::vector<std::vector<uint64_t>> packs;
            for (const Pack& p : partitions(w.sink.bytes))
                packs.push_back(
                    {p.at, p.kind, p.status, p.headerBytes, p.indexBytes, p.bodyOffset, p.bodySid});
            return std::make_pair(w.offsets, packs);
        };
        const auto clean = run(-1);
        const auto failed = run(failing);
        EXPECT_EQ(failed.first, clean.first);
        EXPECT_EQ(failed.second, clean.second);
    }
}

// A streaming file repeats its header metadata with the pending index in a body partition every segment
// (one nominal second), for constant- and variable-size essence alike.
TEST_F(FrameWriteTest, StreamingPartitionsEverySecond) {
    for (auto essence : {Essence::ZorvrawConstant, Essence::ProRes}) {
        SCOPED_TRACE(essence == Essence::ZorvrawConstant ? "constant" : "variable");
        ClipSpec spec;
        spec.essence = essence;
        spec.streaming = true;
        Writer& w = created(spec);
        ASSERT_NE(w.file, nullptr);
        ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
        addFrames(w, 50);
        const Sink& sink = w.sink;
        ASSERT_EQ(sink.writes.size(), 3u);
        for (uint64_t boundary : {24u, 48u}) {
            SCOPED_TRACE(boundary);
            const auto& write = sink.writes[boundary / 24];
            EXPECT_EQ(write.first, w.offsets[boundary - 1] + w.records[boundary - 1].total_length);
            EXPECT_EQ(sink.tokens[boundary / 24], &w.file->header_metadata);
            EXPECT_EQ(w.offsets[boundary], write.first + write.second);
            const auto packs = partitions(sink.bytes.substr(0, write.first + write.second));
            ASSERT_FALSE(packs.empty());
            const Pack& p = packs.back();
            EXPECT_EQ(p.at, write.first);
            EXPECT_EQ(p.kind, 3);
            EXPECT_EQ(p.status, 1);
            EXPECT_GT(p.headerBytes, 0u);
            EXPECT_EQ(p.indexSid, 2u);
            EXPECT_EQ(p.bodySid, 1u);
            const IndexSegment s = parseSegment(at(w, write.first), write.second);
            ASSERT_TRUE(s.found);
            if (essence == Essence::ProRes) {
                EXPECT_EQ(s.startPosition, boundary - 24);
                EXPECT_EQ(s.streamOffsets.size(), 24u);
            } else {
                EXPECT_TRUE(s.streamOffsets.empty());
            }
        }
    }
}

// A streaming file writes a partition every segment whatever its layout; the partition table has room for
// all of them.
TEST_F(FrameWriteTest, StreamingPartitionsOfEveryLayoutFitThePartitionTable) {
    for (uint32_t layout : {2u, 3u}) {
        SCOPED_TRACE(layout);
        ClipSpec spec = rawSpec();
        spec.layout = layout;
        spec.streaming = true;
        Writer& w = created(spec);
        ASSERT_NE(w.file, nullptr);
        ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
        zorvmxf_cp_sizes_t sizes{};
        ASSERT_EQ(zorvmxf_cp_sizes(w.file, &sizes), 0);
        std::vector<uint8_t> package(sizes.cp_length);
        for (uint64_t i = 0; i < 24 * 40 + 1; ++i) {
            zorvmxf_cp_data_t frame{};
            frame.cp.data = package.data();
            frame.picture_size = sizes.picture_length;
            ASSERT_EQ(zorvmxf_add_cp_structures(w.file, &frame, 1920), 0);
            uint64_t offset = 0;
            ASSERT_EQ(zorvmxf_add_frame(w.file, &frame, &offset, nullptr), 0) << i;
        }
        EXPECT_EQ(w.sink.writes.size(), 41u);
        finalise(w);
    }
}

TEST_F(FrameWriteTest, ReserveRefusalFailsTheFrameWithoutCountingIt) {
    ClipSpec spec = rawSpec();
    spec.layout = 3;
    spec.partitionDuration = 1;
    Writer& w = created(spec);
    Sink& sink = w.sink;
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(w.file, &sizes), 0);
    ASSERT_EQ(sink.reserveCalls.size(), 1u);
    const int64_t granted = sink.reserveCalls.back();

    // Frames within the clip start's grant ask nothing; the first beyond it asks, and an answer below the
    // earlier grant refuses it.
    sink.grantAnswer = granted - 1;
    int32_t refused = 0;
    for (;;) {
        refused = w.addFrame(static_cast<uint32_t>(w.offsets.size()));
        if (refused != 0)
            break;
        ASSERT_LT(w.offsets.size(), 100u);
    }
    EXPECT_EQ(refused, -12);
    EXPECT_EQ(sink.reserveCalls.size(), 2u);
    // The grant covered (segment frames + 5) packages behind the header region.
    EXPECT_GE(w.offsets.size(), 28u);
    EXPECT_GT(w.offsets.back() + 2 * sizes.cp_length + 512, static_cast<uint64_t>(granted));

    // A negative answer, or the same end again (which does not cover the frame), refuses it as well.
    for (int64_t answer : {int64_t{-5}, granted}) {
        SCOPED_TRACE(answer);
        sink.grantAnswer = answer;
        EXPECT_EQ(w.addFrame(static_cast<uint32_t>(w.offsets.size())), -12);
    }
    // Refused frames were not counted and did not move the write offset.
    sink.grantAnswer = 0;
    const uint64_t counted = w.offsets.size();
    ASSERT_EQ(w.addFrame(static_cast<uint32_t>(counted)), 0);
    const uint64_t next = w.offsets.back();
    EXPECT_EQ(next, w.offsets[counted - 1] + sizes.cp_length);
    const SystemFields s = systemFields(at(w, next), sizes.cp_length);
    EXPECT_EQ(s.continuity, counted);
    // The new grant reaches beyond the frame by about another segment's worth of packages.
    EXPECT_GE(static_cast<uint64_t>(sink.reserveCalls.back()), next + 25ull * sizes.cp_length);
}

TEST_F(FrameWriteTest, RefusedCalls) {
    Writer& w = created();
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(w.file, &sizes), 0);
    std::vector<uint8_t> package(sizes.cp_length);
    zorvmxf_cp_data_t frame{};
    frame.cp.data = package.data();
    frame.picture_size = sizes.picture_length;
    ASSERT_EQ(zorvmxf_add_cp_structures(w.file, &frame, 1920), 0);
    uint64_t offset = 0;
    EXPECT_EQ(zorvmxf_add_frame(nullptr, &frame, &offset, nullptr), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_add_frame(w.file, nullptr, &offset, nullptr), ZORVMXF_ERR_PARAM);
    // Before the clip start the offset would lie inside the header region.
    EXPECT_EQ(zorvmxf_add_frame(w.file, &frame, &offset, nullptr), ZORVMXF_ERR_INVALID);
    // A constant-size file keeps no index entries.
    EXPECT_EQ(zorvmxf_add_index_entry(w.file, &frame), ZORVMXF_ERR_INVALID);
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    // Its index states one package length for all frames: a package of another length is refused, not
    // counted.
    for (uint32_t length : {sizes.cp_length + 4096, sizes.cp_length - 1}) {
        zorvmxf_cp_data_t other = frame;
        other.total_length = length;
        EXPECT_EQ(zorvmxf_add_frame(w.file, &other, &offset, nullptr), -2) << length;
    }
    ASSERT_EQ(zorvmxf_add_frame(w.file, &frame, &offset, nullptr), 0);
    EXPECT_EQ(offset, w.sink.writes[0].second);
    finalise(w);
    // After finalisation began, frames would land over the footer.
    EXPECT_EQ(zorvmxf_add_frame(w.file, &frame, &offset, nullptr), ZORVMXF_ERR_INVALID);

    MemoryFile written{w.sink.bytes};
    int32_t result = 1;
    FileHandle reader = openMemory(written, 0, &result);
    ASSERT_TRUE(reader) << result;
    EXPECT_EQ(zorvmxf_add_frame(reader.get(), &frame, &offset, nullptr), -14);
}

} // namespace
