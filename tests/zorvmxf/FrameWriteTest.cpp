// Frame writing: per-frame system item fields, index entries, segment boundaries and the partitions they
// bring, the file orders of the layouts, the reserve rules and the busy-buffer protocol.
#include "MxfWriterHarness.h"
// Internal calls and state of the writer (index entries without an index buffer, system item offsets).
#include "../../zorvmxf/src/WriteState.h"

#include <gtest/gtest.h>

#include <map>

using namespace mxftest;

namespace {

class FrameWriteTest : public ::testing::Test {
protected:
    void SetUp() override { initLibrary(); }

    FileHandle create(const ClipSetup& setup, WriterSink& sink, uint8_t seed = 0x40)
    {
        builder_.reset(makeBuilder(setup, sink));
        if (!builder_)
            return nullptr;
        umid_ = testUmid(seed);
        int32_t result = 1;
        FileHandle file(zorvmxf_file_create(builder_.get(), umid_.data(), &result));
        EXPECT_EQ(result, 0);
        sink.file = file.get();
        return file;
    }

    BuilderPtr builder_;
    std::vector<uint8_t> umid_;
};

// The value of the first KLV in [p, p + length) whose key is `record`, or an empty range.
zorvmxf_byte_range_t findKlv(const uint8_t* p, uint64_t length, const char* name)
{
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

SystemFields systemFields(const uint8_t* package, uint64_t length)
{
    SystemFields s;
    const zorvmxf_byte_range_t pack = findKlv(package, length, "System Metadata Pack");
    const zorvmxf_byte_range_t set = findKlv(package, length, "Package Metadata Set");
    if (pack.data == nullptr || pack.length < 7 || set.data == nullptr || set.length < 3 + 32 || set.data[0] != 0x83)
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

IndexSegment parseSegment(const uint8_t* p, uint64_t length)
{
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
        case 0x3f0c: s.startPosition = be64(x); break;
        case 0x3f0d: s.duration = be64(x); break;
        case 0x3f05: s.editUnitByteCount = be32(x); break;
        case 0x3f06: s.indexSid = be32(x); break;
        case 0x3f07: s.bodySid = be32(x); break;
        case 0x3f08: s.sliceCount = x[0]; break;
        case 0x3f09:
            s.deltaCount = be32(x);
            for (uint32_t i = 0; i < s.deltaCount; ++i)
                s.deltas.push_back(be32(x + 8 + 6 * i + 2));
            break;
        case 0x3f0a: {
            const uint32_t n = be32(x);
            s.entrySize = be32(x + 4);
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* e = x + 8 + uint64_t{i} * s.entrySize;
                s.streamOffsets.push_back(be64(e + 3));
                if (s.entrySize >= 15)
                    s.sliceOffsets.push_back(be32(e + 11));
            }
            break;
        }
        default: break;
        }
        at += 4 + len;
    }
    return s;
}

// Notifies every deferred token and finalises, repeating while a buffer is out.
void finalise(zorvmxf_file_t* file, WriterSink& sink, uint64_t* size = nullptr)
{
    for (int round = 0; round < 100; ++round) {
        for (void* token : sink.pending)
            zorvmxf_notify_write_done(file, token);
        sink.pending.clear();
        const int32_t r = zorvmxf_finalize_clip(file, size);
        if (r != -16) {
            ASSERT_EQ(r, 0);
            for (void* token : sink.pending)
                zorvmxf_notify_write_done(file, token);
            sink.pending.clear();
            return;
        }
    }
    FAIL() << "finalisation did not complete";
}

// Reopens the written bytes and compares duration, offsets and lengths with what the writer returned.
void expectReadBack(const WriterSink& sink, const std::vector<FrameResult>& frames)
{
    MemoryFile written{sink.bytes};
    int32_t result = 1;
    // The clip layer's reader flags: ProRes needs the lenient flag.
    FileHandle reader = openMemory(written, ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(reader) << result;
    EXPECT_EQ(result, 0);
    uint64_t duration = 0;
    ASSERT_EQ(zorvmxf_get_duration(reader.get(), &duration), 0);
    EXPECT_EQ(duration, frames.size());
    for (uint64_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        uint64_t offset = 0;
        uint32_t length = 0;
        ASSERT_EQ(zorvmxf_get_cp_offset(reader.get(), i, &offset), 0);
        EXPECT_EQ(offset, frames[i].offset);
        ASSERT_EQ(zorvmxf_get_cp_length(reader.get(), i, &length), 0);
        // The reader measures the last package up to the next partition or the footer, so an index
        // partition written behind it at finalisation counts into its length.
        if (i + 1 < frames.size())
            EXPECT_EQ(length, frames[i].frame.total_length);
        else
            EXPECT_GE(length, frames[i].frame.total_length);
    }
}

uint32_t pictureBytesOf(uint64_t i)
{
    return 3000 + static_cast<uint32_t>((i * 7919) % 9000);
}

TEST_F(FrameWriteTest, PerFramePathFillsTheSystemItemOfEachPackage)
{
    WriterSink sink;
    ClipSetup setup;
    setup.layout = 3;
    FileHandle file = create(setup, sink);
    ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(file.get(), &sizes), 0);
    ASSERT_GT(sizes.cp_length, 0u);
    uint8_t packageUmid[32];
    ASSERT_EQ(zorvmxf_write_umid(file.get(), packageUmid, 2), 0);
    EXPECT_EQ(packageUmid[16], static_cast<uint8_t>(umid_[16] + 1));

    std::vector<FrameResult> frames;
    for (uint64_t i = 0; i < 5; ++i) {
        frames.push_back(addFrame(file.get(), sink, 0, i));
        ASSERT_EQ(frames.back().code, 0);
        EXPECT_EQ(frames.back().frame.total_length, sizes.cp_length);
        // Constant-size packages follow each other without gaps.
        EXPECT_EQ(frames.back().offset, frames.front().offset + i * sizes.cp_length);
        const SystemFields s = systemFields(sink.at(frames.back().offset), sizes.cp_length);
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.continuity, i);
        EXPECT_EQ(0, std::memcmp(s.umid.data(), packageUmid, 32));
    }
    finalise(file.get(), sink);
}

// MPEG essence carries the timecode of each frame in the system item: low byte first, drop-frame bit set
// when the timecode descriptor says so, four zero bytes behind it.
TEST_F(FrameWriteTest, MpegPackagesCarryTheirTimecode)
{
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
        WriterSink sink;
        ClipSetup setup;
        setup.essence = ClipSetup::Essence::MpegLongGop;
        setup.staticVariant = 2;
        setup.dynamicVariant = 2;
        setup.rate = c.rate;
        setup.dropFrame = c.drop;
        FileHandle file = create(setup, sink);
        ASSERT_TRUE(file);
        const zw_cp_template& t = file->write_state->cp_template;
        ASSERT_NE(t.timecode_offset, 0u);
        ASSERT_EQ(zorvmxf_start_clip(file.get(), c.start), 0);
        for (int i = 0; i < 2; ++i) {
            FrameResult f = addFrame(file.get(), sink, 4000, i);
            ASSERT_EQ(f.code, 0);
            const uint8_t* stamp = f.package.data() + t.timecode_offset;
            const uint8_t* expected = i == 0 ? c.first : c.second;
            EXPECT_EQ(0, std::memcmp(stamp, expected, 4)) << i;
            EXPECT_EQ(0, std::memcmp(stamp + 4, "\0\0\0\0", 4)) << i;
        }
    }
}

TEST_F(FrameWriteTest, ContinuityCountWrapsAfter65536Frames)
{
    WriterSink sink;
    ClipSetup setup;
    setup.layout = 3;
    FileHandle file = create(setup, sink);
    ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(file.get(), &sizes), 0);
    std::vector<uint8_t> package(sizes.cp_length);
    uint64_t offset = 0;
    uint64_t first = 0;
    for (uint64_t i = 0; i <= 65537; ++i) {
        zorvmxf_cp_data_t frame{};
        frame.cp.data = package.data();
        frame.picture_size = sizes.picture_length;
        ASSERT_EQ(zorvmxf_add_cp_structures(file.get(), &frame, 1920), 0);
        ASSERT_EQ(zorvmxf_add_frame(file.get(), &frame, &offset, nullptr), 0);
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
TEST_F(FrameWriteTest, ConstantSizeTriadsEvery240Frames)
{
    WriterSink sink;
    FileHandle file = create(ClipSetup{}, sink);
    ASSERT_EQ(zorvmxf_segment_frames(file.get()), 240u);
    ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(file.get(), &sizes), 0);
    std::vector<FrameResult> frames;
    for (uint64_t i = 0; i < 481; ++i) {
        frames.push_back(addFrame(file.get(), sink, 0, i));
        ASSERT_EQ(frames.back().code, 0) << i;
        frames.back().package.clear();
    }
    // Structure writes: the clip start, then one triad at each of frames 240 and 480.
    ASSERT_EQ(sink.writes.size(), 3u);
    for (uint64_t boundary : {240u, 480u}) {
        SCOPED_TRACE(boundary);
        const uint64_t end = frames[boundary - 1].offset + sizes.cp_length;
        const auto& w = sink.writes[boundary / 240];
        EXPECT_EQ(w.offset, end);
        EXPECT_EQ(frames[boundary].offset, end + w.length);
        EXPECT_EQ(frames[boundary].offset % 4096, 0u);
        // Frames inside a segment follow each other.
        EXPECT_EQ(frames[boundary - 1].offset, frames[boundary - 240].offset + 239ull * sizes.cp_length);
    }
    finalise(file.get(), sink);

    const auto packs = partitionPacks(sink.bytes);
    // header, first index, essence; per further segment metadata, index, essence; last metadata; footer.
    const std::vector<std::pair<uint8_t, uint8_t>> kinds = {
        {2, 1}, {3, 4}, {3, 4}, {3, 1}, {3, 4}, {3, 4}, {3, 1}, {3, 4}, {3, 4}, {3, 1}, {4, 2}};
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
        const IndexSegment s = parseSegment(sink.at(packs[i].offset), sink.bytes.size() - packs[i].offset);
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.duration, 0u);
        EXPECT_EQ(s.editUnitByteCount, sizes.cp_length);
        EXPECT_TRUE(s.streamOffsets.empty());
    }
    expectReadBack(sink, frames);
}

// Variable-size triads: the index partition of the finished segment comes first; its entries count only
// content-package bytes, and with sound each entry carries the sound item offset as slice offset.
TEST_F(FrameWriteTest, VariableSizeIndexEntriesExcludePartitionBytes)
{
    WriterSink sink;
    ClipSetup setup;
    setup.essence = ClipSetup::Essence::ProresVariable;
    setup.soundStreams = 2;
    setup.partitionDuration = 1;
    FileHandle file = create(setup, sink);
    ASSERT_EQ(zorvmxf_segment_frames(file.get()), 24u);
    ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
    std::vector<FrameResult> frames;
    for (uint64_t i = 0; i < 50; ++i) {
        frames.push_back(addFrame(file.get(), sink, pictureBytesOf(i), i));
        ASSERT_EQ(frames.back().code, 0) << i;
    }
    // Frame 24 follows the index partition of segment 1, the metadata partition and the essence partition.
    ASSERT_EQ(sink.writes.size(), 5u);
    const uint64_t end23 = frames[23].offset + frames[23].frame.total_length;
    EXPECT_EQ(sink.writes[1].offset, end23);
    EXPECT_EQ(sink.writes[1].token, &file->scratch);
    EXPECT_EQ(sink.writes[2].offset, end23 + sink.writes[1].length);
    EXPECT_EQ(sink.writes[2].token, &file->header_metadata);
    EXPECT_EQ(frames[24].offset, sink.writes[2].offset + sink.writes[2].length);

    const auto packs = partitionPacks(sink.bytes);
    ASSERT_GE(packs.size(), 5u);
    EXPECT_EQ(packs[2].offset, end23);
    EXPECT_EQ(packs[2].indexSid, 2u);
    EXPECT_EQ(packs[2].bodySid, 0u);
    EXPECT_EQ(packs[3].headerBytes != 0, true);
    EXPECT_EQ(packs[4].bodySid, 1u);

    uint64_t stream = 0;
    std::vector<uint64_t> expected;
    for (const FrameResult& f : frames) {
        expected.push_back(stream);
        stream += f.frame.total_length;
    }
    EXPECT_EQ(packs[4].bodyOffset, expected[24]);
    const IndexSegment first = parseSegment(sink.at(packs[2].offset), sink.bytes.size() - packs[2].offset);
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
    ASSERT_EQ(zorvmxf_cp_sizes(file.get(), &sizes), 0);
    EXPECT_EQ(first.deltas[1], sizes.system_length);
    EXPECT_EQ(first.deltas[2], 0u);
    EXPECT_EQ(first.deltas[3], sizes.sound_slot_length);
    EXPECT_EQ(first.deltas[4], sizes.sound_length);
    ASSERT_EQ(first.streamOffsets.size(), 24u);
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(first.streamOffsets[i], expected[i]) << i;
        EXPECT_EQ(first.sliceOffsets[i], frames[i].frame.slice_offset) << i;
        EXPECT_EQ(first.sliceOffsets[i], frames[i].frame.picture_end) << i;
    }

    finalise(file.get(), sink);
    // The second segment's entries continue the stream offsets across the partitions between them.
    const auto all = partitionPacks(sink.bytes);
    const auto second = std::find_if(all.begin() + 5, all.end(), [](const PackInfo& p) { return p.indexSid == 2; });
    ASSERT_NE(second, all.end());
    const IndexSegment s2 = parseSegment(sink.at(second->offset), sink.bytes.size() - second->offset);
    ASSERT_TRUE(s2.found);
    EXPECT_EQ(s2.startPosition, 24u);
    ASSERT_EQ(s2.streamOffsets.size(), 24u);
    EXPECT_EQ(s2.streamOffsets[0], expected[24]);
    EXPECT_EQ(s2.streamOffsets[23], expected[47]);
    expectReadBack(sink, frames);
}

// The file orders of layouts 1 to 4: packs in file order (kind, index bytes, BodySID), and the frames read
// back where they were written.
TEST_F(FrameWriteTest, LayoutFileOrders)
{
    struct Pack {
        uint8_t kind;
        bool index;
        uint32_t bodySid;
    };
    struct Case {
        const char* name;
        uint32_t layout;
        ClipSetup::Essence essence;
        std::vector<Pack> packs;
        uint32_t kag = 512;
    };
    const auto C = ClipSetup::Essence::ZorvrawConstant;
    const auto V = ClipSetup::Essence::ProresVariable;
    const Case cases[] = {
        {"single header", 1, C, {{2, true, 0}, {3, false, 1}, {4, false, 0}}},
        {"single body", 2, C, {{2, false, 0}, {3, true, 1}, {4, false, 0}}},
        // Segmented constant-size clips get their one index table segment in the footer.
        {"segmented, constant", 3, C, {{2, false, 0}, {3, false, 1}, {4, true, 0}}},
        {"segmented, variable", 3, V, {{2, false, 0}, {3, false, 1}, {3, true, 1}, {3, true, 0}, {4, false, 0}}},
        {"index repetition, constant", 4, C, {{2, false, 0}, {3, false, 1}, {4, true, 0}}},
        {"index repetition, variable", 4, V, {{2, false, 0}, {3, false, 1}, {3, true, 1}, {3, true, 0}, {4, true, 0}}},
        // Without a KAG the index follows the pack directly.
        {"segmented, variable, KAG 1", 3, V, {{2, false, 0}, {3, false, 1}, {3, true, 1}, {3, true, 0}, {4, false, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriterSink sink;
        ClipSetup setup;
        setup.layout = c.layout;
        setup.essence = c.essence;
        setup.partitionDuration = 1;
        setup.kag = c.kag;
        FileHandle file = create(setup, sink);
        ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
        std::vector<FrameResult> frames;
        for (uint64_t i = 0; i < 30; ++i) {
            frames.push_back(addFrame(file.get(), sink, pictureBytesOf(i), i));
            ASSERT_EQ(frames.back().code, 0) << i;
        }
        finalise(file.get(), sink);
        const auto packs = partitionPacks(sink.bytes);
        ASSERT_EQ(packs.size(), c.packs.size());
        for (size_t i = 0; i < packs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(packs[i].kind, c.packs[i].kind);
            EXPECT_EQ(packs[i].indexBytes != 0, c.packs[i].index);
            EXPECT_EQ(packs[i].bodySid, c.packs[i].bodySid);
        }
        // Index partitions in the middle of the clip: their Index Byte Count covers everything behind the pack
        // and its fill to the KAG up to the next partition.
        for (size_t i = 1; i + 1 < packs.size(); ++i) {
            if (packs[i].kind != 3 || packs[i].indexBytes == 0 || packs[i].bodySid == 0 ||
                packs[i].offset < frames[0].offset)
                continue;
            uint64_t lead = packs[i].packLength;
            if (c.kag > 1 && lead % c.kag != 0)
                lead += c.kag - lead % c.kag < 20 ? 2 * c.kag - lead % c.kag : c.kag - lead % c.kag;
            EXPECT_EQ(packs[i].offset + lead + packs[i].indexBytes, frames[24].offset) << i;
        }
        if (c.essence == V) {
            // The index partition after the first segment continues the essence at stream offset of frame 24.
            uint64_t stream = 0;
            for (size_t i = 0; i < 24; ++i)
                stream += frames[i].frame.total_length;
            EXPECT_EQ(packs[2].bodyOffset, stream);
            EXPECT_EQ(frames[24].offset % 4096, 0u);
        }
        expectReadBack(sink, frames);
    }
}

// A caller that writes later: a flush whose buffer is still out returns -16 and changes nothing; after the
// notification the same frame is added again. The file equals that of a caller that notifies at once.
TEST_F(FrameWriteTest, BusyBuffersDeferTheFlushUntilNotified)
{
    struct Case {
        const char* name;
        uint32_t layout;
        ClipSetup::Essence essence;
        int refusals; // segment boundaries at frames 24 and 48 whose buffer is still out
    };
    const Case cases[] = {
        {"constant-size triads", 5, ClipSetup::Essence::ZorvrawConstant, 2},
        {"variable-size triads", 5, ClipSetup::Essence::ProresVariable, 2},
        {"segmented", 3, ClipSetup::Essence::ProresVariable, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSetup setup;
        setup.layout = c.layout;
        setup.essence = c.essence;
        setup.partitionDuration = 1;
        auto run = [&](bool defer, int* refusals) {
            WriterSink sink;
            FileHandle file = create(setup, sink);
            sink.deferNotify = defer;
            zorvmxf_creation_time(file.get(), reinterpret_cast<const uint8_t*>("\x07\xe9\x01\x02\x03\x04\x05\x00"));
            zorvmxf_modification_time(file.get(), reinterpret_cast<const uint8_t*>("\x07\xe9\x01\x02\x03\x04\x05\x00"));
            EXPECT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
            for (uint64_t i = 0; i < 60; ++i) {
                FrameResult f = addFrame(file.get(), sink, pictureBytesOf(i), i);
                if (f.code == -16) {
                    ++*refusals;
                    // Hand back one buffer at a time: the frame waits for every buffer its flush needs.
                    while (f.code == -16 && !sink.pending.empty()) {
                        zorvmxf_notify_write_done(file.get(), sink.pending.front());
                        sink.pending.erase(sink.pending.begin());
                        f = addFrame(file.get(), sink, pictureBytesOf(i), i);
                    }
                }
                EXPECT_EQ(f.code, 0) << i;
            }
            finalise(file.get(), sink);
            return sink.bytes;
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
TEST_F(FrameWriteTest, FailedFlushWriteChangesNothing)
{
    for (int failing : {1, 2}) { // the index partition (scratch buffer), then the triad (header buffer)
        SCOPED_TRACE(failing);
        ClipSetup setup;
        setup.essence = ClipSetup::Essence::ProresVariable;
        setup.partitionDuration = 1;
        auto run = [&](int failWrite) {
            WriterSink sink;
            FileHandle file = create(setup, sink);
            sink.failWriteNumber = failWrite;
            EXPECT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
            std::vector<uint64_t> offsets;
            for (uint64_t i = 0; i < 40; ++i) {
                FrameResult f = addFrame(file.get(), sink, pictureBytesOf(i), i);
                if (f.code == -18) {
                    EXPECT_EQ(i, 24u);
                    sink.failWriteNumber = -1;
                    f = addFrame(file.get(), sink, pictureBytesOf(i), i);
                }
                EXPECT_EQ(f.code, 0) << i;
                offsets.push_back(f.offset);
            }
            finalise(file.get(), sink);
            std::vector<std::vector<uint64_t>> packs;
            for (const PackInfo& p : partitionPacks(sink.bytes))
                packs.push_back({p.offset, p.kind, p.status, p.headerBytes, p.indexBytes, p.bodyOffset, p.bodySid});
            return std::make_pair(offsets, packs);
        };
        const auto clean = run(-1);
        const auto failed = run(failing);
        EXPECT_EQ(failed.first, clean.first);
        EXPECT_EQ(failed.second, clean.second);
    }
}

// A streaming file repeats its header metadata with the pending index in a body partition every segment
// (one nominal second), for constant- and variable-size essence alike.
TEST_F(FrameWriteTest, StreamingPartitionsEverySecond)
{
    for (auto essence : {ClipSetup::Essence::ZorvrawConstant, ClipSetup::Essence::ProresVariable}) {
        SCOPED_TRACE(essence == ClipSetup::Essence::ZorvrawConstant ? "constant" : "variable");
        WriterSink sink;
        ClipSetup setup;
        setup.essence = essence;
        builder_.reset(makeBuilder(setup, sink));
        const auto umid = testUmid();
        int32_t result = 1;
        FileHandle file(zorvmxf_stream_create(builder_.get(), umid.data(), &result));
        ASSERT_EQ(result, 0);
        sink.file = file.get();
        ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
        std::vector<FrameResult> frames;
        for (uint64_t i = 0; i < 50; ++i) {
            frames.push_back(addFrame(file.get(), sink, pictureBytesOf(i), i));
            ASSERT_EQ(frames.back().code, 0) << i;
        }
        ASSERT_EQ(sink.writes.size(), 3u);
        for (uint64_t boundary : {24u, 48u}) {
            SCOPED_TRACE(boundary);
            const auto& w = sink.writes[boundary / 24];
            EXPECT_EQ(w.offset, frames[boundary - 1].offset + frames[boundary - 1].frame.total_length);
            EXPECT_EQ(w.token, &file->header_metadata);
            EXPECT_EQ(frames[boundary].offset, w.offset + w.length);
            const auto packs = partitionPacks(sink.bytes.substr(0, w.offset + w.length));
            ASSERT_FALSE(packs.empty());
            const PackInfo& p = packs.back();
            EXPECT_EQ(p.offset, w.offset);
            EXPECT_EQ(p.kind, 3);
            EXPECT_EQ(p.status, 1);
            EXPECT_GT(p.headerBytes, 0u);
            EXPECT_EQ(p.indexSid, 2u);
            EXPECT_EQ(p.bodySid, 1u);
            const IndexSegment s = parseSegment(sink.at(w.offset), w.length);
            ASSERT_TRUE(s.found);
            if (essence == ClipSetup::Essence::ProresVariable) {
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
TEST_F(FrameWriteTest, StreamingPartitionsOfEveryLayoutFitThePartitionTable)
{
    for (uint32_t layout : {2u, 3u}) {
        SCOPED_TRACE(layout);
        WriterSink sink;
        ClipSetup setup;
        setup.layout = layout;
        builder_.reset(makeBuilder(setup, sink));
        const auto umid = testUmid();
        int32_t result = 1;
        FileHandle file(zorvmxf_stream_create(builder_.get(), umid.data(), &result));
        ASSERT_EQ(result, 0);
        sink.file = file.get();
        ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
        zorvmxf_cp_sizes_t sizes{};
        ASSERT_EQ(zorvmxf_cp_sizes(file.get(), &sizes), 0);
        std::vector<uint8_t> package(sizes.cp_length);
        for (uint64_t i = 0; i < 24 * 40 + 1; ++i) {
            zorvmxf_cp_data_t frame{};
            frame.cp.data = package.data();
            frame.picture_size = sizes.picture_length;
            ASSERT_EQ(zorvmxf_add_cp_structures(file.get(), &frame, 1920), 0);
            uint64_t offset = 0;
            ASSERT_EQ(zorvmxf_add_frame(file.get(), &frame, &offset, nullptr), 0) << i;
        }
        EXPECT_EQ(sink.writes.size(), 41u);
        finalise(file.get(), sink);
    }
}

TEST_F(FrameWriteTest, ReserveRefusalFailsTheFrameWithoutCountingIt)
{
    WriterSink sink;
    sink.withReserve = true;
    ClipSetup setup;
    setup.layout = 3;
    setup.partitionDuration = 1;
    FileHandle file = create(setup, sink);
    ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(file.get(), &sizes), 0);
    ASSERT_EQ(sink.reserveCalls.size(), 1u);
    const int64_t granted = sink.reserveCalls.back();

    // Frames within the clip start's grant ask nothing; the first beyond it asks, and an answer below the
    // earlier grant refuses it.
    sink.forceAnswer = true;
    sink.forcedAnswer = granted - 1;
    std::vector<FrameResult> frames;
    FrameResult refused;
    for (;;) {
        refused = addFrame(file.get(), sink, 0, frames.size());
        if (refused.code != 0)
            break;
        frames.push_back(refused);
        ASSERT_LT(frames.size(), 100u);
    }
    EXPECT_EQ(refused.code, -12);
    EXPECT_EQ(sink.reserveCalls.size(), 2u);
    // The grant covered (segment frames + 5) packages behind the header region.
    EXPECT_GE(frames.size(), 28u);
    EXPECT_GT(frames.back().offset + 2 * sizes.cp_length + 512, static_cast<uint64_t>(granted));

    // A negative answer, or the same end again (which does not cover the frame), refuses it as well.
    for (int64_t answer : {int64_t{-5}, granted}) {
        SCOPED_TRACE(answer);
        sink.forcedAnswer = answer;
        EXPECT_EQ(addFrame(file.get(), sink, 0, frames.size(), false).code, -12);
    }
    // Refused frames were not counted and did not move the write offset.
    sink.forceAnswer = false;
    FrameResult next = addFrame(file.get(), sink, 0, frames.size());
    ASSERT_EQ(next.code, 0);
    EXPECT_EQ(next.offset, frames.back().offset + sizes.cp_length);
    const SystemFields s = systemFields(sink.at(next.offset), sizes.cp_length);
    EXPECT_EQ(s.continuity, frames.size());
    // The new grant reaches beyond the frame by about another segment's worth of packages.
    EXPECT_GE(static_cast<uint64_t>(sink.reserveCalls.back()), next.offset + 25ull * sizes.cp_length);
}

TEST_F(FrameWriteTest, RefusedCalls)
{
    WriterSink sink;
    FileHandle file = create(ClipSetup{}, sink);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(file.get(), &sizes), 0);
    std::vector<uint8_t> package(sizes.cp_length);
    zorvmxf_cp_data_t frame{};
    frame.cp.data = package.data();
    frame.picture_size = sizes.picture_length;
    ASSERT_EQ(zorvmxf_add_cp_structures(file.get(), &frame, 1920), 0);
    uint64_t offset = 0;
    EXPECT_EQ(zorvmxf_add_frame(nullptr, &frame, &offset, nullptr), -1);
    EXPECT_EQ(zorvmxf_add_frame(file.get(), nullptr, &offset, nullptr), -1);
    // Before the clip start the offset would lie inside the header region.
    EXPECT_EQ(zorvmxf_add_frame(file.get(), &frame, &offset, nullptr), -9);
    // A constant-size file keeps no index entries.
    EXPECT_EQ(zorvmxf_add_index_entry(file.get(), &frame), -9);
    ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
    ASSERT_EQ(zorvmxf_add_frame(file.get(), &frame, &offset, nullptr), 0);
    finalise(file.get(), sink);
    // After finalisation began, frames would land over the footer.
    EXPECT_EQ(zorvmxf_add_frame(file.get(), &frame, &offset, nullptr), -9);

    MemoryFile written{sink.bytes};
    int32_t result = 1;
    FileHandle reader = openMemory(written, 0, &result);
    ASSERT_TRUE(reader) << result;
    EXPECT_EQ(zorvmxf_add_frame(reader.get(), &frame, &offset, nullptr), -14);
}

} // namespace
