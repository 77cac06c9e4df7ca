// File creation and clip start: prerequisites and the UMID check, the file's UMID forms, segment lengths,
// the partitions written before the first frame and the reserve rules of the clip start.
#include "WriterHarness.h"
// Internal calls of the writer (UMID forms, segment lengths, the streaming record).
#include "write/FileWriter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mxfwrite;
using mxftest::FileHandle;
using mxftest::MemoryFile;
using mxftest::openMemory;

namespace {

class FileCreateTest : public WriterTest {};

std::vector<uint8_t> umidOf(uint8_t byte16 = 0x20) {
    std::vector<uint8_t> umid(32);
    fixedUmid(umid.data());
    umid[16] = byte16;
    return umid;
}

TEST_F(FileCreateTest, SegmentDurationFollowsTheNominalRate) {
    struct Case {
        int32_t num;
        uint32_t den;
        uint32_t duration;
        uint64_t frames;
    };
    const Case cases[] = {
        {24000, 1001, 10, 240},
        {24, 1, 10, 240},
        {25, 1, 10, 240},
        {30000, 1001, 10, 300},
        {30, 1, 10, 300},
        {48, 1, 10, 480},
        {50, 1, 10, 480},
        {60000, 1001, 10, 600},
        {60, 1, 10, 600},
        {120, 1, 10, 1200},
        {25, 1, 1, 24},
        {50, 1, 4, 192},
        // An implausible rate limits the multiplier to 8; a zero denominator does not divide by zero.
        {1000, 1, 10, 1920},
        {25, 0, 10, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        EXPECT_EQ(zorvmxf_calc_segment_duration(zorvmxf_rational{c.num, c.den}, c.duration), c.frames);
    }
}

TEST_F(FileCreateTest, UmidHeaderIsCheckedExceptVersionAndMethodBytes) {
    Writer& w = configured();
    struct Case {
        int byte;
        int32_t expected;
    };
    const Case cases[] = {{-1, 0}, {1, 0}, {7, 0}, {11, 0}, {0, -9}, {3, -9}, {10, -9}, {12, -9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        auto umid = umidOf();
        if (c.byte >= 0)
            umid[c.byte] ^= 0x20;
        int32_t result = 1;
        FileHandle file(zorvmxf_file_create(w.builder, umid.data(), &result));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(file != nullptr, c.expected == 0);
    }
}

TEST_F(FileCreateTest, RefusesMissingArgumentsAndPrerequisites) {
    Writer& w = configured();
    const auto umid = umidOf();
    int32_t result = 0;
    EXPECT_EQ(zorvmxf_file_create(nullptr, umid.data(), &result), nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(zorvmxf_file_create(w.builder, nullptr, &result), nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(zorvmxf_file_create(w.builder, umid.data(), nullptr), nullptr);

    // Without callbacks the file cannot be created; the builder stays usable.
    ClipSpec noCallbacks = rawSpec();
    noCallbacks.setCallbacks = false;
    Writer& bare = configured(noCallbacks);
    result = 0;
    EXPECT_EQ(zorvmxf_file_create(bare.builder, umid.data(), &result), nullptr);
    EXPECT_EQ(result, -10);
    ASSERT_EQ(zorvmxfb_callbacks(bare.builder, bare.callbacks()), 0);
    FileHandle file(zorvmxf_file_create(bare.builder, umid.data(), &result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(file);

    // A partition duration of 0 gives segments of no frames, which no file can be written with.
    ASSERT_EQ(zorvmxfb_set_partition_duration(bare.builder, 0), 0);
    EXPECT_EQ(zorvmxf_file_create(bare.builder, umid.data(), &result), nullptr);
    EXPECT_EQ(result, -9);

    // Nor does an edit rate without a denominator.
    ClipSpec noRate = rawSpec();
    noRate.rate = zorvmxf_rational{25, 0};
    Writer rateless(noRate);
    rateless.configure();
    ASSERT_NE(rateless.builder, nullptr);
    result = 0;
    EXPECT_EQ(zorvmxf_file_create(rateless.builder, umid.data(), &result), nullptr);
    EXPECT_EQ(result, -9);
}

TEST_F(FileCreateTest, UmidVariants) {
    int32_t result = 1;
    // Static variant 2 set after the constraints: extended package UMIDs.
    ClipSpec extended;
    extended.essence = Essence::ZorvrawConstant;
    extended.staticVariant = 2;
    extended.dynamicVariant = 1;
    const auto umid = umidOf(0xFF);
    Writer& w = configured(extended);
    FileHandle file(zorvmxf_file_create(w.builder, umid.data(), &result));
    ASSERT_EQ(result, 0);
    uint8_t out[32];
    ASSERT_EQ(zorvmxf_write_umid(file.get(), out, 0), 0);
    EXPECT_EQ(0, std::memcmp(out, umid.data(), 32));
    ASSERT_EQ(zorvmxf_write_umid(file.get(), out, 1), 0);
    EXPECT_EQ(out[16], 0x00);
    EXPECT_EQ(out[12], 0x13);
    EXPECT_EQ(0, std::memcmp(out + 17, umid.data() + 17, 15));
    ASSERT_EQ(zorvmxf_write_umid(file.get(), out, 2), 0);
    EXPECT_EQ(out[16], 0x00);
    EXPECT_EQ(out[12], 0x33);
    EXPECT_EQ(zorvmxf_write_umid(file.get(), out, 3), ZORVMXF_ERR_RANGE);
    EXPECT_EQ(zorvmxf_write_umid(nullptr, out, 0), ZORVMXF_ERR_PARAM);

    // The clip writer's variants 3/3: no extended UMIDs, variant 2 keeps the length byte.
    Writer& plain = configured();
    FileHandle file3(zorvmxf_file_create(plain.builder, umid.data(), &result));
    ASSERT_EQ(result, 0);
    ASSERT_EQ(zorvmxf_write_umid(file3.get(), out, 2), 0);
    EXPECT_EQ(out[12], 0x13);
    EXPECT_EQ(out[16], 0x00);
}

TEST_F(FileCreateTest, StreamingFileUsesSegmentsOfOneNominalSecond) {
    Writer& w = configured();
    const auto umid = umidOf();
    int32_t result = 1;
    FileHandle stream(zorvmxf_stream_create(w.builder, umid.data(), &result));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(zorvmxf_segment_frames(stream.get()), 24u);
    zorvmxf_streaming_md_t md{7, 2};
    EXPECT_EQ(zorvmxf_set_streaming_md(stream.get(), &md), 0);

    FileHandle file(zorvmxf_file_create(w.builder, umid.data(), &result));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(zorvmxf_segment_frames(file.get()), 240u);
    EXPECT_EQ(zorvmxf_set_streaming_md(file.get(), &md), -14);
}

// The partitions before the first frame, by layout and index type.
TEST_F(FileCreateTest, ClipStartWritesTheHeaderRegionInOneWrite) {
    struct Case {
        const char* name;
        uint32_t layout;
        Essence essence;
        // Body partitions written at clip start: index bytes non-zero, essence-bearing.
        std::vector<std::pair<bool, bool>> bodies;
    };
    const Case cases[] = {
        {"triads, constant size", 5, Essence::ZorvrawConstant, {{true, false}, {false, true}}},
        {"triads, variable size", 5, Essence::ProRes, {{false, true}}},
        {"single body", 2, Essence::ZorvrawConstant, {{true, true}}},
        {"segmented", 3, Essence::ProRes, {{false, true}}},
        {"index repetition", 4, Essence::ProRes, {{false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.layout = c.layout;
        spec.essence = c.essence;
        Writer& w = created(spec);
        ASSERT_NE(w.file, nullptr);
        ASSERT_EQ(zorvmxf_start_clip(w.file, 90000), 0);

        const Sink& sink = w.sink;
        ASSERT_EQ(sink.writes.size(), 1u);
        EXPECT_EQ(sink.writes[0].first, 0u);
        EXPECT_EQ(sink.writes[0].second, sink.bytes.size());
        EXPECT_NE(sink.tokens[0], nullptr);
        // The first content package starts on the essence alignment.
        EXPECT_EQ(sink.bytes.size() % 4096, 0u);

        const auto packs = partitions(sink.bytes);
        ASSERT_EQ(packs.size(), 1 + c.bodies.size());
        EXPECT_EQ(packs[0].at, 0u);
        EXPECT_EQ(packs[0].kind, 2);
        EXPECT_EQ(packs[0].status, 1); // open incomplete
        EXPECT_GT(packs[0].headerBytes, 0u);
        for (size_t i = 0; i < c.bodies.size(); ++i) {
            const Pack& p = packs[1 + i];
            EXPECT_EQ(p.kind, 3);
            // Triads align partitions; the other layouts align the essence behind the pack reserve.
            EXPECT_EQ((p.at + (c.layout == 5 ? 0 : 512)) % 4096, 0u);
            EXPECT_EQ(p.headerBytes, 0u);
            EXPECT_EQ(p.indexBytes != 0, c.bodies[i].first);
            EXPECT_EQ(p.indexSid, c.bodies[i].first ? 2u : 0u);
            EXPECT_EQ(p.bodySid, c.bodies[i].second ? 1u : 0u);
            EXPECT_EQ(p.bodyOffset, 0u);
        }
        // The first frame lands at the end of that region.
        const uint64_t region = sink.writes[0].second;
        ASSERT_EQ(w.addFrame(0), 0);
        EXPECT_EQ(w.offsets[0], region);
    }
}

TEST_F(FileCreateTest, ClipStartIsRefusedTwiceAndOnReadHandles) {
    Writer& w = created();
    EXPECT_EQ(zorvmxf_start_clip(nullptr, 0), ZORVMXF_ERR_PARAM);
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    EXPECT_EQ(zorvmxf_start_clip(w.file, 0), ZORVMXF_ERR_INVALID);
    EXPECT_EQ(w.sink.writes.size(), 1u);
    ASSERT_EQ(zorvmxf_finalize_clip(w.file, nullptr), 0);

    MemoryFile written{w.sink.bytes};
    int32_t openResult = 1;
    FileHandle reader = openMemory(written, 0, &openResult);
    ASSERT_TRUE(reader) << openResult;
    EXPECT_EQ(zorvmxf_start_clip(reader.get(), 0), -14);
    uint8_t umid[32];
    EXPECT_EQ(zorvmxf_write_umid(reader.get(), umid, 0), -14);
}

TEST_F(FileCreateTest, ReserveRulesOfTheClipStart) {
    Writer& w = created();
    Sink& sink = w.sink;

    // Less than the header region: -12 and nothing written.
    sink.grantLimit = 4096;
    EXPECT_EQ(zorvmxf_start_clip(w.file, 0), -12);
    EXPECT_TRUE(sink.writes.empty());
    ASSERT_EQ(sink.reserveCalls.size(), 1u);
    const int64_t firstWanted = sink.reserveCalls[0];
    EXPECT_EQ(firstWanted % 4096, 0);

    // A refusal left the file as created: a second start asks for the same room and writes the region.
    sink.grantLimit = -1;
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    ASSERT_EQ(sink.reserveCalls.size(), 2u);
    EXPECT_EQ(sink.reserveCalls[1], firstWanted);
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(partitions(sink.bytes).size(), 3u);
    // Room for the first segment: (frames per segment + 5) estimated packages behind the region.
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxf_cp_sizes(w.file, &sizes), 0);
    EXPECT_GE(static_cast<uint64_t>(firstWanted), sink.writes[0].second + 245ull * sizes.cp_length);

    // A negative answer fails with -3.
    Writer& refusing = created();
    refusing.sink.grantAnswer = -1;
    EXPECT_EQ(zorvmxf_start_clip(refusing.file, 0), -3);
    EXPECT_TRUE(refusing.sink.writes.empty());
}

// The clip writer destroys its builder right after the clip start: everything the file needs of it
// (sub-descriptors, descriptive sets, the adopted history, the content-package buffers) must be its own.
TEST_F(FileCreateTest, FileOutlivesItsBuilder) {
    // An earlier generation to adopt.
    ClipSpec firstSpec = rawSpec();
    firstSpec.frames = 1;
    Writer first(firstSpec);
    ASSERT_EQ(first.writeAll(), 0);
    MemoryFile source{first.sink.bytes};
    int32_t openResult = 1;
    FileHandle earlier = openMemory(source, 0, &openResult);
    ASSERT_TRUE(earlier) << openResult;

    auto descriptive = std::make_unique<zorvmxf_descriptive_metadata_t>();
    std::string payload = "{\"clipName\": \"A001C002\"}";
    descriptive->count = 1;
    zorvmxf_dm_set_t& set = descriptive->sets[0];
    zorvmxf_cstr_ascii_to_utf16("ClipInfo", &set.name);
    zorvmxf_cstr_ascii_to_utf16("application/json", &set.media_type);
    set.payload = reinterpret_cast<const uint8_t*>(payload.data());
    set.payload_length = static_cast<uint32_t>(payload.size());
    set.schema_uri_present = 1;
    zorvmxf_cstr_ascii_to_utf16("http://example.com/clip-info", &set.schema_uri);

    ClipSpec spec;
    spec.essence = Essence::ZorvrawConstant;
    spec.descriptive = descriptive.get();
    spec.historySource = earlier.get();
    Writer& w = created(spec);
    ASSERT_NE(w.file, nullptr);
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    // Everything the builder was given goes away with it.
    zorvmxf_builder_destroy(w.builder);
    w.builder = nullptr;
    earlier.reset();
    payload.assign(payload.size(), 'x');
    descriptive.reset();
    for (uint32_t i = 0; i < 30; ++i)
        ASSERT_EQ(w.addFrame(i), 0);
    ASSERT_EQ(zorvmxf_finalize_clip(w.file, nullptr), 0);

    MemoryFile written{w.sink.bytes};
    FileHandle reader = openMemory(written, 0, &openResult);
    ASSERT_TRUE(reader) << openResult;
    uint64_t duration = 0;
    ASSERT_EQ(zorvmxf_get_duration(reader.get(), &duration), 0);
    EXPECT_EQ(duration, 30u);
    uint32_t identifications = 0;
    ASSERT_EQ(zorvmxf_get_number_of_identifications(reader.get(), &identifications), 0);
    EXPECT_EQ(identifications, 2u);
    zorvmxf_descriptive_metadata_t* read = nullptr;
    ASSERT_EQ(zorvmxf_descriptive_metadata_get(reader.get(), &read), 0);
    ASSERT_NE(read, nullptr);
    bool found = false;
    for (uint32_t i = 0; i < read->count; ++i) {
        const zorvmxf_dm_set_t& s = read->sets[i];
        const std::string text(reinterpret_cast<const char*>(s.payload), s.payload_length);
        if (text.find("A001C002") != std::string::npos)
            found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(FileCreateTest, FailedHeaderWriteLeavesTheClipNotStarted) {
    Writer& w = created();
    w.sink.failWriteNumber = 0;
    EXPECT_EQ(zorvmxf_start_clip(w.file, 0), -18);
    EXPECT_EQ(w.addFrame(0), -9);
    ASSERT_EQ(zorvmxf_start_clip(w.file, 0), 0);
    EXPECT_EQ(partitions(w.sink.bytes).size(), 3u);
}

} // namespace
