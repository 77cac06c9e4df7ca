// Partition packs, the primer pack, header metadata partitions, their in-place update and the random index
// pack as the writer builds them; checked byte for byte and read back with the library's reader.
#include "WriterHarness.h"

#include "write/WriteState.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace mxfwrite;

namespace {

const std::string kMultipleMappings("\x06\x0e\x2b\x34\x04\x01\x01\x03\x0d\x01\x03\x01\x02\x7f\x01\x00", 16);
const std::string kOp1a("\x06\x0e\x2b\x34\x04\x01\x01\x01\x0d\x01\x02\x01\x01\x01\x09\x00", 16);

std::string beBytes(uint64_t v, int n) {
    std::string s(n, '\0');
    for (int i = 0; i < n; ++i)
        s[i] = static_cast<char>(v >> (8 * (n - 1 - i)));
    return s;
}

struct Expected {
    uint8_t kind, status;
    uint32_t kag;
    uint64_t thisPartition, previous, footer, headerBytes, indexBytes;
    uint32_t indexSid;
    uint64_t bodyOffset;
    uint32_t bodySid;
};

std::string packBytes(const Expected& e, const std::vector<std::string>& labels) {
    std::string key("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01", 13);
    key += static_cast<char>(e.kind);
    key += static_cast<char>(e.status);
    key += '\0';
    std::string v = beBytes(1, 2) + beBytes(3, 2) + beBytes(e.kag, 4) + beBytes(e.thisPartition, 8) +
                    beBytes(e.previous, 8) + beBytes(e.footer, 8) + beBytes(e.headerBytes, 8) +
                    beBytes(e.indexBytes, 8) + beBytes(e.indexSid, 4) + beBytes(e.bodyOffset, 8) +
                    beBytes(e.bodySid, 4) + kOp1a + beBytes(labels.size(), 4) + beBytes(16, 4);
    for (const std::string& l : labels)
        v += l;
    return key + "\x83" + beBytes(v.size(), 3) + v;
}

// The labels a pack of this file lists: the multiple-mappings label, then the configured container labels.
std::vector<std::string> fileLabels(zorvmxf_file_t* file) {
    const zw_config& c = zw_state(file)->config;
    std::vector<std::string> labels;
    if (c.essence_container_label_count >= 2)
        labels.push_back(kMultipleMappings);
    for (uint32_t i = 0; i < c.essence_container_label_count; ++i)
        labels.emplace_back(reinterpret_cast<const char*>(c.essence_container_labels[i]->ul), 16);
    return labels;
}

std::string uidOf(const uint8_t umid[32], uint32_t index) {
    uint8_t uid[16];
    zorvmxf_derive_instance_uid(umid, index, uid);
    return std::string(reinterpret_cast<const char*>(uid), 16);
}

} // namespace

TEST(PartitionWrite, PacksAtClipStartAreByteExact) {
    ClipSpec spec;
    spec.frames = 0;
    Writer w(spec);
    ASSERT_EQ(w.configure(), 0);
    ASSERT_EQ(w.start(), 0);
    const std::string& b = w.sink.bytes;
    const std::vector<Pack> packs = partitions(b);
    ASSERT_GE(packs.size(), 2u);
    const std::vector<std::string> labels = fileLabels(w.file);
    ASSERT_EQ(labels.size(), 3u); // multiple mappings, ProRes, supplemental data
    const uint64_t essence = packs[1].at;
    // Header: open incomplete, header bytes up to the essence partition, no footer known yet.
    const std::string header = packBytes({2, 1, 512, 0, 0, 0, essence - 512, 0, 0, 0, 0}, labels);
    EXPECT_EQ(header.size(), 156u);
    EXPECT_TRUE(b.compare(0, header.size(), header) == 0);
    // First essence partition of a variable-size triad file: closed complete, BodySID 1, Body Offset 0.
    const std::string body = packBytes({3, 4, 512, essence, 0, 0, 0, 0, 0, 0, 1}, labels);
    EXPECT_TRUE(b.compare(essence, body.size(), body) == 0);
    EXPECT_EQ(essence % 4096, 0u);
    EXPECT_EQ(w.file->partition_count, 1u);
    EXPECT_EQ(w.file->partition_offsets[0], essence);
    EXPECT_EQ(w.file->partition_flags[0], kZwPartitionHasEssence);
}

TEST(PartitionWrite, PackSizeFollowsTheListedLabelsAndBadCallsFail) {
    struct Case {
        uint32_t sound;
        uint32_t dynamicVariant;
        size_t size;
    } cases[] = {
        {0, 1, 124}, // picture only (static variant 2: no data stream)
        {0, 3, 156}, // multiple mappings, picture, data
        {1, 1, 156}, // multiple mappings, picture, sound
        {2, 3, 172}, // multiple mappings, picture, sound, data
    };
    for (const Case& c : cases) {
        ClipSpec spec;
        spec.soundStreams = c.sound;
        spec.dynamicVariant = c.dynamicVariant;
        spec.staticVariant = c.dynamicVariant == 3 ? 3 : 2;
        Writer w(spec);
        ASSERT_EQ(w.configure(), 0);
        ASSERT_EQ(w.start(), 0);
        EXPECT_EQ(zorvmxf_partition_pack_size(w.file), c.size);
        std::string buffer(400, '\x55');
        zorvmxf_byte_range_t out{reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()};
        // The reserved room has exactly the pack's size and is zeroed.
        EXPECT_EQ(zorvmxf_write_partition_header(w.file, &out, kZwPartitionReserve, 0, 0, 0, false),
                  static_cast<int64_t>(c.size));
        EXPECT_EQ(buffer.find_first_not_of('\0'), c.size);
        EXPECT_EQ(out.length, buffer.size() - c.size);
        const uint64_t previous = zw_state(w.file)->finalise.previous_partition;
        out = {reinterpret_cast<uint8_t*>(buffer.data()), 145};
        EXPECT_EQ(zorvmxf_write_partition_header(w.file, &out, kZwPartitionFooter, 1, 0, 0, false),
                  ZORVMXF_ERR_NO_SPACE);
        out = {reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()};
        EXPECT_EQ(zorvmxf_write_partition_header(w.file, &out, 7, 1, 0, 0, false), ZORVMXF_ERR_PARAM);
        EXPECT_EQ(zorvmxf_write_partition_header(w.file, nullptr, kZwPartitionFooter, 1, 0, 0, false),
                  ZORVMXF_ERR_PARAM);
        // Refused calls leave the bookkeeping alone.
        EXPECT_EQ(zw_state(w.file)->finalise.previous_partition, previous);
        EXPECT_EQ(out.length, buffer.size());
    }
}

TEST(PartitionWrite, StatusFollowsKindHeaderMetadataAndFileState) {
    ClipSpec spec;
    Writer w(spec);
    ASSERT_EQ(w.configure(), 0);
    ASSERT_EQ(w.start(), 0);
    zorvmxf_write_state* ws = zw_state(w.file);
    struct Case {
        uint8_t kind;
        uint64_t headerBytes;
        bool distinguished, finalising, streaming;
        uint8_t status;
    } cases[] = {
        {2, 100, true, false, false, 1},  {2, 100, false, false, false, 1}, {2, 100, true, true, false, 1},
        {2, 100, false, true, false, 4},  {2, 0, true, true, false, 4},     {3, 100, true, false, false, 1},
        {3, 100, false, false, false, 4}, {3, 0, true, false, false, 4},    {3, 0, false, false, true, 1},
        {3, 0, false, true, true, 4},     {3, 100, true, true, true, 1},    {4, 100, true, true, false, 2},
        {4, 100, false, true, false, 4},  {4, 0, true, true, false, 4},
    };
    for (const Case& c : cases) {
        ws->file.mode &= ~(zw_mode::distinguished_values | zw_mode::streaming);
        if (c.distinguished)
            ws->file.mode |= zw_mode::distinguished_values;
        if (c.streaming)
            ws->file.mode |= zw_mode::streaming;
        ws->finalise.finalising = c.finalising;
        EXPECT_EQ(zorvmxf_partition_status(w.file, c.kind, c.headerBytes), c.status)
            << int(c.kind) << " " << c.headerBytes << " " << c.distinguished << c.finalising << c.streaming;
    }
}

TEST(PartitionWrite, BodyPartitionsKeepBodyOffsetsAndTheTable) {
    ClipSpec spec;
    spec.essence = Essence::ZorvcoreCbe; // clip start writes an index partition, then the essence partition
    Writer w(spec);
    ASSERT_EQ(w.configure(), 0);
    ASSERT_EQ(w.start(), 0);
    zorvmxf_file_t* f = w.file;
    zorvmxf_write_state* ws = zw_state(f);
    ASSERT_EQ(f->partition_count, 2u);
    EXPECT_EQ(f->partition_flags[0], kZwPartitionHasIndex);
    EXPECT_EQ(f->partition_flags[1], kZwPartitionHasEssence);
    const uint64_t essenceStart = f->partition_offsets[1];
    EXPECT_TRUE(ws->finalise.has_essence_start);
    EXPECT_EQ(ws->finalise.essence_start, essenceStart);
    const uint32_t reserve = ws->file.partition_pack_reserve;
    EXPECT_EQ(reserve, 512u);

    // After 10 packages of 8192 bytes: a metadata partition, an index partition, an essence partition.
    const uint64_t packages = 10 * 8192;
    const uint64_t metadata = essenceStart + 4096 + packages;
    const uint64_t index = metadata + reserve + 7680;
    const uint64_t essence = index + 4096;
    std::string buffer(512, '\0');
    auto write = [&](uint64_t at, uint64_t headerBytes, uint64_t indexBytes, bool withEssence) {
        zorvmxf_byte_range_t out{reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()};
        EXPECT_GT(zorvmxf_write_partition_header(f, &out, kZwPartitionBody, at, headerBytes, indexBytes,
                                                 withEssence),
                  0);
        return packAt(buffer, [&] {
            Klv k;
            readKlv(buffer, 0, &k);
            return k;
        }());
    };
    Pack p = write(metadata, 7680, 0, false);
    EXPECT_EQ(p.bodySid, 0u);
    EXPECT_EQ(p.bodyOffset, 0u);
    EXPECT_EQ(p.previous, essenceStart);
    EXPECT_EQ(p.status, 1); // holds header metadata, distinguished values
    p = write(index, 0, 3584, false);
    EXPECT_EQ(p.previous, metadata);
    EXPECT_EQ(p.indexSid, 2u);
    EXPECT_EQ(p.status, 4);
    p = write(essence, 0, 0, true);
    EXPECT_EQ(p.bodySid, 1u);
    // Only content-package bytes count: the partition bytes between the packages are left out.
    EXPECT_EQ(p.bodyOffset, packages);
    EXPECT_EQ(p.previous, index);
    ASSERT_EQ(f->partition_count, 5u);
    EXPECT_EQ(f->partition_offsets[2], metadata);
    EXPECT_EQ(f->partition_flags[2], kZwPartitionHasHeader);
    EXPECT_EQ(f->partition_flags[3], kZwPartitionHasIndex);
    EXPECT_EQ(f->partition_offsets[4], essence);
    EXPECT_EQ(f->partition_flags[4], kZwPartitionHasEssence);

    // While finalising, partitions carry neither BodySID nor Body Offset.
    ws->finalise.finalising = true;
    p = write(essence + 8192, 0, 0, true);
    EXPECT_EQ(p.bodySid, 0u);
    EXPECT_EQ(p.bodyOffset, 0u);
    ws->finalise.finalising = false;

    // A full partition table refuses the next body partition.
    const uint32_t capacity = f->partition_capacity;
    f->partition_capacity = f->partition_count;
    const uint64_t overhead = ws->finalise.accumulated_overhead;
    zorvmxf_byte_range_t out{reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()};
    EXPECT_EQ(zorvmxf_write_partition_header(f, &out, kZwPartitionBody, essence + 16384, 0, 0, true),
              ZORVMXF_ERR_NO_SPACE);
    EXPECT_EQ(ws->finalise.accumulated_overhead, overhead); // nothing of the refused partition is counted
    EXPECT_EQ(ws->finalise.previous_partition, essence + 8192);
    f->partition_capacity = capacity;
    // A footer records its offset.
    out = {reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()};
    EXPECT_GT(zorvmxf_write_partition_header(f, &out, kZwPartitionFooter, 999424, 0, 0, false), 0);
    EXPECT_EQ(ws->finalise.footer_offset, 999424u);
    EXPECT_EQ(packAt(buffer, klvs(buffer)[0]).footer, 999424u);
}

TEST(PartitionWrite, PrimerPackListsAndDynamicTags) {
    struct Case {
        uint32_t staticVariant, dynamicVariant;
        uint32_t entries;
    } cases[] = {
        {3, 3, 106 + 3 + 120},         // standard, ProRes, RDD 55
        {1, 1, 106 + 3 + 10 + 4 + 10}, // standard, ProRes, legacy, four LUT entries, legacy once more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staticVariant);
        ClipSpec spec;
        spec.staticVariant = c.staticVariant;
        spec.dynamicVariant = c.dynamicVariant;
        Writer w(spec);
        ASSERT_EQ(w.configure(), 0);
        ASSERT_EQ(w.start(), 0);
        const std::string& b = w.sink.bytes;
        const std::vector<Klv> header = klvs(b, 0, 4096);
        ASSERT_GE(header.size(), 3u);
        const Klv& primer = header[2];
        ASSERT_EQ(primer.key,
                  std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x05\x01\x00", 16));
        EXPECT_EQ(primer.at, 512u); // after the partition pack and a fill to the KAG
        ASSERT_EQ(be(b, primer.value(), 4), c.entries);
        EXPECT_EQ(be(b, primer.value() + 4, 4), 18u);
        EXPECT_EQ(primer.length, 8 + 18 * c.entries);
        std::map<uint16_t, std::string> tags;
        std::set<std::string> uls;
        uint16_t nextDynamic = 0x8000;
        for (uint32_t i = 0; i < c.entries; ++i) {
            const size_t e = primer.value() + 8 + 18 * i;
            const uint16_t tag = static_cast<uint16_t>(be(b, e, 2));
            // A tag names one UL (a record listed twice with its registered tag repeats both).
            const auto known = tags.emplace(tag, b.substr(e + 2, 16));
            EXPECT_EQ(known.first->second, b.substr(e + 2, 16)) << "tag " << std::hex << tag;
            uls.insert(b.substr(e + 2, 16));
            if (tag >= 0x8000) {
                EXPECT_EQ(tag, nextDynamic) << "dynamic tags are handed out in list order";
                ++nextDynamic;
            }
        }
        const std::string first = b.substr(primer.value() + 8, 18);
        EXPECT_EQ(first.substr(0, 2), std::string("\x3c\x0a", 2)); // Instance UID keeps its registered tag
        if (c.staticVariant == 1) {
            // The ten legacy entries appear twice, with different tags; the LUT label with last bytes 0 to 3.
            EXPECT_EQ(uls.size(), c.entries - 10);
            std::string lut(reinterpret_cast<const char*>(zorvmxf_key_zorv_look_3d_lut_data.ul), 16);
            for (char last = 0; last < 4; ++last) {
                lut[15] = last;
                EXPECT_EQ(uls.count(lut), 1u) << int(last);
            }
        } else {
            EXPECT_EQ(uls.size(), c.entries);
        }
    }
}

TEST(PartitionWrite, HeaderMetadataInItsFixedOrderAndRepeatable) {
    for (uint32_t adopted : {0u, 2u}) {
        SCOPED_TRACE(adopted);
        ClipSpec spec;
        spec.adoptedIdentifications = adopted;
        Writer w(spec);
        ASSERT_EQ(w.configure(), 0);
        ASSERT_EQ(w.start(), 0);
        const std::string b = w.sink.bytes;
        const Pack header = partitions(b)[0];
        const size_t end = 512 + header.headerBytes;
        EXPECT_EQ(end % 4096, 0u); // layout 5: the header metadata ends on alignment_size
        std::vector<Klv> sets;
        for (const Klv& k : klvs(b, 512, end))
            if (k.key[13] == 0x01 && k.key[4] == 0x02)
                sets.push_back(k);
        ASSERT_GE(sets.size(), 6 + adopted);
        const uint8_t* umid = zw_state(w.file)->file.umid;
        std::vector<uint8_t> order{0x2f};
        for (uint32_t k = 0; k <= adopted; ++k)
            order.push_back(0x30);
        order.insert(order.end(), {0x18, 0x23, 0x36});
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(setKind(sets[i]), order[i]) << i;
        std::vector<uint32_t> uidIndex{0};
        for (uint32_t k = 0; k <= adopted; ++k)
            uidIndex.push_back(7 + 2 * k);
        uidIndex.insert(uidIndex.end(), {2, 6});
        for (size_t i = 0; i < uidIndex.size(); ++i) {
            const size_t uid = itemValue(b, sets[i], 0x3c0a);
            ASSERT_NE(uid, std::string::npos);
            EXPECT_EQ(b.substr(uid, 16), uidOf(umid, uidIndex[i])) << i;
        }
        // The own identification set comes last and names the adopted ones' product names before it.
        bool sourcePackage = false;
        for (const Klv& k : sets)
            sourcePackage |= setKind(k) == 0x37;
        EXPECT_TRUE(sourcePackage);

        // The same header written again into a buffer gives the same bytes: primer pack, tags and UIDs.
        std::vector<uint8_t> again(w.file->header_metadata_size);
        for (int round = 0; round < 2; ++round) {
            zorvmxf_byte_range_t out{again.data(), again.size()};
            const int64_t length = zorvmxf_write_header(w.file, &out, kZwPartitionHeader);
            ASSERT_EQ(length, static_cast<int64_t>(end));
            EXPECT_TRUE(b.compare(0, end, reinterpret_cast<const char*>(again.data()), end) == 0) << round;
        }
    }
}

// A clip that adopts the metadata history of an earlier file lists that file's identification set before its
// own, with the local tags of its own primer pack, in every header metadata partition.
TEST(PartitionWrite, AdoptedGenerationsComeBeforeTheOwnIdentification) {
    ClipSpec first;
    first.frames = 2;
    Writer earlier(first);
    ASSERT_EQ(earlier.writeAll(), 0);
    mxftest::MemoryFile source{earlier.sink.bytes};
    int32_t result = -100;
    mxftest::FileHandle opened = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(opened) << result;
    std::string room(400, '\0');
    zorvmxf_byte_range_t out{reinterpret_cast<uint8_t*>(room.data()), room.size()};
    EXPECT_EQ(zorvmxf_write_partition_header(opened.get(), &out, kZwPartitionFooter, 0, 0, 0, false),
              ZORVMXF_ERR_FILE_MODE);

    ClipSpec spec;
    spec.frames = 30;
    spec.partitionDuration = 1;
    spec.historySource = opened.get();
    Writer w(spec);
    ASSERT_EQ(w.writeAll(), 0);
    const std::string& b = w.sink.bytes;
    const std::vector<Pack> packs = partitions(b);
    int withMetadata = 0;
    for (const Pack& p : packs) {
        if (p.headerBytes == 0)
            continue;
        ++withMetadata;
        std::vector<Klv> identifications;
        for (const Klv& k : klvs(b, p.at + 512, p.at + 512 + p.headerBytes))
            if (k.key[4] == 0x02 && setKind(k) == 0x30)
                identifications.push_back(k);
        ASSERT_EQ(identifications.size(), 2u) << p.at;
        // The earlier generation's set, copied: same item values as in the earlier file.
        const Klv old = identifications[0];
        const size_t product = itemValue(b, old, 0x3c02);
        ASSERT_NE(product, std::string::npos);
        EXPECT_NE(b.find(std::string("\0z\0o\0r\0v", 8), product), std::string::npos);
    }
    EXPECT_GE(withMetadata, 3); // header, metadata repetitions, footer
    mxftest::MemoryFile written{b};
    mxftest::FileHandle f = mxftest::openMemory(written, ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(f) << result;
    uint32_t count = 0;
    EXPECT_EQ(zorvmxf_get_number_of_identifications(f.get(), &count), 0);
    EXPECT_EQ(count, 2u);
}

TEST(PartitionWrite, HeaderPartitionOfLayoutOneHoldsTheIndexSegment) {
    ClipSpec spec;
    spec.layout = 1;
    spec.essence = Essence::ZorvcoreCbe;
    Writer w(spec);
    ASSERT_EQ(w.configure(), 0);
    ASSERT_EQ(w.start(), 0);
    const std::string& b = w.sink.bytes;
    const std::vector<Pack> packs = partitions(b);
    ASSERT_GE(packs.size(), 2u);
    const Pack& h = packs[0];
    EXPECT_EQ(h.indexSid, 2u);
    ASSERT_GT(h.indexBytes, 0u);
    // Header metadata, then the index table segment, then its fill; the essence after the next pack aligned.
    const size_t metadataEnd = 512 + h.headerBytes;
    EXPECT_EQ(metadataEnd % 512, 0u);
    Klv segment;
    ASSERT_TRUE(readKlv(b, metadataEnd, &segment));
    EXPECT_EQ(segment.key,
              std::string("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x02\x01\x01\x10\x01\x00", 16));
    const size_t partitionEnd = metadataEnd + h.indexBytes;
    EXPECT_EQ(packs[1].at, partitionEnd);
    EXPECT_EQ((partitionEnd + zw_state(w.file)->file.partition_pack_reserve) % 4096, 0u);
    const size_t duration = itemValue(b, segment, 0x3f0d);
    ASSERT_NE(duration, std::string::npos);
    EXPECT_EQ(be(b, duration, 8), 0u);

    // Finalisation rewrites the header partition in place: same length, the segment now spans the clip.
    for (uint32_t i = 0; i < 7; ++i)
        ASSERT_EQ(w.addFrame(i), 0);
    uint64_t size = 0;
    ASSERT_EQ(w.finalise(&size), 0);
    const Pack rewritten = partitions(w.sink.bytes).front();
    EXPECT_EQ(rewritten.headerBytes, h.headerBytes);
    EXPECT_EQ(rewritten.indexBytes, h.indexBytes);
    EXPECT_EQ(rewritten.footer, partitions(w.sink.bytes.substr(0, size)).back().at);
    EXPECT_EQ(be(w.sink.bytes, duration, 8), 7u);
}

TEST(PartitionWrite, UpdateInPlaceSetsOffsetsStatusDatesAndDurations) {
    ClipSpec spec;
    spec.frames = 30;
    spec.partitionDuration = 1;
    spec.adoptedIdentifications = 2;
    Writer w(spec);
    ASSERT_EQ(w.configure(), 0);
    ASSERT_EQ(w.start(), 0);
    for (uint32_t i = 0; i < spec.frames; ++i)
        ASSERT_EQ(w.addFrame(i), 0);
    zorvmxf_file_t* f = w.file;
    zorvmxf_write_state* ws = zw_state(f);
    const Pack original = partitions(w.sink.bytes)[0];
    const size_t length = 512 + original.headerBytes;
    std::string copy = w.sink.bytes.substr(0, length);
    zorvmxf_byte_range_t partition{reinterpret_cast<uint8_t*>(copy.data()), copy.size()};
    ws->finalise.planned_index_bytes = 8192;
    const uint64_t current = ws->file.write_offset;
    const uint64_t lastBody = f->partition_offsets[f->partition_count - 1];
    ASSERT_EQ(zorvmxf_update_header(f, &partition, kZwPartitionFooter), static_cast<int64_t>(length));
    Pack p = packAt(copy, klvs(copy)[0]);
    EXPECT_EQ(p.kind, 4);
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.thisPartition, current);
    EXPECT_EQ(p.footer, current);
    EXPECT_EQ(p.previous, lastBody);
    EXPECT_EQ(p.indexBytes, 8192u);
    EXPECT_EQ(p.indexSid, 2u);
    EXPECT_EQ(p.headerBytes, original.headerBytes);
    EXPECT_EQ(ws->finalise.footer_offset, current);

    const std::string modified(reinterpret_cast<const char*>(ws->file.modification_time), 8);
    const std::string frames = beBytes(spec.frames, 8);
    int durations = 0, dates = 0, identifications = 0;
    for (const Klv& k : klvs(copy, 512, length)) {
        const uint8_t kind = setKind(k);
        if (kind == 0x30 && ++identifications < 3) {
            // Earlier tools' identification sets keep their modification dates.
            const size_t d = itemValue(copy, k, 0x3c06);
            ASSERT_NE(d, std::string::npos);
            EXPECT_EQ(copy.substr(d, 8), w.sink.bytes.substr(d, 8));
            EXPECT_NE(copy.substr(d, 8), modified);
            continue;
        }
        uint16_t size = 0;
        if (kind == 0x0f || kind == 0x11 || kind == 0x14) { // sequence, source clip, timecode component
            // (the static DM track's sequence has no duration)
            const size_t d = itemValue(copy, k, 0x0202, &size);
            if (d != std::string::npos) {
                EXPECT_EQ(copy.substr(d, 8), frames);
                ++durations;
            }
        }
        const uint16_t dateTag = kind == 0x2f                   ? 0x3b02
                                 : kind == 0x30                 ? 0x3c06
                                 : kind == 0x36 || kind == 0x37 ? 0x4404
                                                                : 0;
        if (dateTag) {
            const size_t d = itemValue(copy, k, dateTag, &size);
            ASSERT_NE(d, std::string::npos) << int(kind);
            EXPECT_EQ(copy.substr(d, 8), modified) << int(kind);
            ++dates;
        }
    }
    EXPECT_GE(durations, 6);
    EXPECT_EQ(dates, 4);

    // As a body partition: open incomplete (header metadata, distinguished values), no footer yet.
    ASSERT_GT(zorvmxf_update_header(f, &partition, kZwPartitionBody), 0);
    p = packAt(copy, klvs(copy)[0]);
    EXPECT_EQ(p.kind, 3);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.footer, 0u);
    EXPECT_EQ(ws->finalise.previous_partition, current);

    // As the header partition: the index bytes its pack states (8192 from the footer update) must be in the
    // buffer; without them it is the metadata alone.
    EXPECT_EQ(zorvmxf_update_header(f, &partition, kZwPartitionHeader), ZORVMXF_ERR_INVALID);
    copy.replace(20 + 40, 8, std::string(8, '\0'));
    EXPECT_EQ(zorvmxf_update_header(f, &partition, kZwPartitionHeader), static_cast<int64_t>(length));
    p = packAt(copy, klvs(copy)[0]);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.footer, ws->finalise.footer_offset);

    // Something that is no partition is refused.
    std::string junk(600, '\x01');
    zorvmxf_byte_range_t bad{reinterpret_cast<uint8_t*>(junk.data()), junk.size()};
    EXPECT_EQ(zorvmxf_update_header(f, &bad, kZwPartitionFooter), ZORVMXF_ERR_INVALID);
}

TEST(PartitionWrite, RandomIndexPackListsEveryPartitionAndTheReaderAgrees) {
    struct Case {
        uint32_t layout;
        uint32_t frames;
        size_t bodies;
    } cases[] = {
        {5, 3, 3},  // essence, index of the last segment, last metadata partition
        {5, 61, 9}, // three segments: essence, then (index, metadata, essence) twice, then index and metadata
        {3, 61, 3}, // essence, index after segment 1 and 2 (index of the last one at finalisation: 4)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.layout) + " " + std::to_string(c.frames));
        ClipSpec spec;
        spec.layout = c.layout;
        spec.frames = c.frames;
        spec.partitionDuration = 1;
        Writer w(spec);
        uint64_t size = 0;
        ASSERT_EQ(w.writeAll(&size), 0);
        const std::string& b = w.sink.bytes;
        const std::vector<Pack> packs = partitions(b);
        ASSERT_GE(packs.size(), 3u);
        std::vector<Pack> bodies(packs.begin() + 1, packs.end() - 1);
        if (c.layout == 3)
            EXPECT_EQ(bodies.size(), 4u);
        else
            EXPECT_EQ(bodies.size(), c.bodies);
        const size_t total = 12 * bodies.size() + 48;
        ASSERT_GE(b.size(), total);
        const size_t rip = b.size() - total;
        EXPECT_EQ(b.substr(rip, 16),
                  std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x11\x01\x00", 16));
        EXPECT_EQ(be(b, rip + 16, 4), 0x83000000u | (total - 20));
        EXPECT_EQ(be(b, b.size() - 4, 4), total);
        EXPECT_EQ(be(b, rip + 20, 12), 0u); // the header: BodySID 0, offset 0
        for (size_t i = 0; i < bodies.size(); ++i) {
            const size_t e = rip + 32 + 12 * i;
            EXPECT_EQ(be(b, e + 4, 8), bodies[i].at) << i;
            EXPECT_EQ(be(b, e, 4), bodies[i].bodySid) << i;
        }
        const size_t footerEntry = rip + 32 + 12 * bodies.size();
        EXPECT_EQ(be(b, footerEntry, 4), 0u);
        EXPECT_EQ(be(b, footerEntry + 4, 8), packs.back().at);
        EXPECT_EQ(packs.back().kind, 4);

        // The reader takes the same partitions from it.
        mxftest::MemoryFile source{b};
        int32_t result = -100;
        mxftest::FileHandle f = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
        ASSERT_TRUE(f) << result;
        ASSERT_EQ(f->partition_count, bodies.size());
        for (size_t i = 0; i < bodies.size(); ++i)
            EXPECT_EQ(f->partition_offsets[i], bodies[i].at) << i;
    }
}
