// File queries: the audio sample arithmetic and the answers of an opened file.
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

using namespace mxftest;

// Each rate is set against 48000 Hz sound. 48000 * 1001 / 24000 is exactly 2002 samples per frame,
// so that rate needs no cycle, while 48000 * 1001 / 30000 is 1601.6 and needs one.
TEST(FileQueries, SampleSequenceOfEditRates) {
    struct Case {
        int32_t num;
        uint32_t den;
        int32_t code;
        // A frame holds base samples, and each set bit of pattern gives one frame of the cycle a
        // sample more. For 30000/1001, 21 is binary 10101, so five frames hold 5 * 1601 + 3 = 8008
        // samples, which is 5 * 1601.6. For 60000/1001, 27 is 11011, and 5 * 800 + 4 = 4004.
        uint32_t base, cycle, pattern;
    } cases[] = {
        {30000, 1001, 0, 1601, 5, 21}, {24000, 1001, 0, 2002, 0, 0}, {25, 1, 0, 1920, 0, 0},
        {60000, 1001, 0, 800, 5, 27},  {120, 1, -2, 0, 0, 0},        {0, 1, -1, 0, 0, 0},
    };
    const zorvmxf_rational audio{48000, 1};
    for (const Case& c : cases) {
        zorvmxf_audio_sample_sequence_t s{};
        const zorvmxf_rational edit{c.num, c.den};
        EXPECT_EQ(zorvmxf_setup_audio_sample_sequence(&s, &audio, &edit), c.code) << c.num;
        // A refused rate is judged by its code alone; the zeros in its row are placeholders and
        // are not compared.
        if (c.code != 0)
            continue;
        EXPECT_EQ(s.base, c.base) << c.num;
        EXPECT_EQ(s.cycle_length, c.cycle) << c.num;
        EXPECT_EQ(s.pattern, c.pattern) << c.num;
    }
}

// 2000 samples of 24 bits take 6000 bytes, and the next multiple of 512 is 6144. A null sequence
// gives 0 rather than an error code.
TEST(FileQueries, ChannelElementSizeIsAligned) {
    initLibrary();
    const zorvmxf_audio_sample_sequence_t s{2000, 0, 0};
    EXPECT_EQ(zorvmxf_audio_channel_offset(&s, 24, 512), 6144u);
    EXPECT_EQ(zorvmxf_audio_channel_offset(nullptr, 24, 512), 0u);
}

TEST(FileQueries, AnswersOfAnOpenedFile) {
    ClipSpec spec;
    spec.frames = 6;
    spec.rateNum = 30000;
    spec.rateDen = 1001;
    spec.soundStreams = 1;
    // The same five-frame cycle as pattern 21 above: 1602, 1601, 1602, 1601, 1602. With six frames
    // the clip runs one frame into the second cycle, so the repetition is tested too.
    spec.samples = [](int n) { return (n % 5) % 2 == 0 ? 1602u : 1601u; };
    AssembledClip clip = assembleClip(spec);
    MemoryFile source{clip.file};
    int32_t result = 0;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file) << result;
    uint64_t duration = 0, start = 0;
    EXPECT_EQ(zorvmxf_get_duration(file.get(), &duration), 0);
    EXPECT_EQ(duration, 6u);
    EXPECT_EQ(zorvmxf_get_start_timecode(file.get(), &start), 0);
    EXPECT_EQ(start, 90000u);
    zorvmxf_timecode_descriptor_t* tc = nullptr;
    ASSERT_EQ(zorvmxf_timecode_descriptor_get(file.get(), &tc), 0);
    EXPECT_EQ(tc->rate.num, 30000);
    EXPECT_EQ(tc->rate.den, 1001u);
    // The nominal base is a whole number: 30000/1001 is about 29.97 and rounds to 30.
    EXPECT_EQ(tc->rounded_timecode_base, 30u);
    uint8_t umid[32];
    ASSERT_EQ(zorvmxf_get_clip_umid(file.get(), umid), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(umid), 32), clip.umid);
    uint32_t samples = 0;
    EXPECT_EQ(zorvmxf_get_audio_samples(file.get(), 0, &samples), -10); // layout not learnt yet
    // Starts at 1 so that the 0 below must come from the call. The packages differ in size with
    // their sample counts, so there is no constant edit unit. This query also separates the
    // refused sample request above from the successful ones below, so its place in the order
    // matters.
    uint64_t unit = 1;
    ASSERT_EQ(zorvmxf_edit_unit_size(file.get(), &unit), 0);
    EXPECT_EQ(unit, 0u);
    const uint32_t expected[] = {1602, 1601, 1602, 1601, 1602, 1602};
    for (uint64_t n = 0; n < 6; ++n) {
        ASSERT_EQ(zorvmxf_get_audio_samples(file.get(), n, &samples), 0);
        EXPECT_EQ(samples, expected[n]) << n;
        uint64_t offset = 0, length = 0;
        ASSERT_EQ(zorvmxf_get_audio_frame_span(file.get(), n, 0, &offset, &length), 0);
        // A 24-bit sample takes three bytes, so a frame of 1602 samples spans 4806 bytes and one
        // of 1601 spans 4803.
        EXPECT_EQ(length, expected[n] * 3u);
        // The offset counts from the start of the file and points at the samples themselves, so
        // the bytes there can be compared directly with the payload.
        EXPECT_EQ(source.bytes.substr(offset, length), soundPayload(static_cast<int>(n), 0, expected[n] * 3));
    }
    // Frames count from 0, so 6 is the first number past the end of a six-frame clip.
    EXPECT_EQ(zorvmxf_get_audio_samples(file.get(), 6, &samples), ZORVMXF_ERR_RANGE);
    zorvmxf_clip_xml_metadata_t* xml = nullptr;
    EXPECT_EQ(zorvmxf_clip_xml_metadata_get(file.get(), &xml), -11);
    zorvmxf_index_data_t index{};
    ASSERT_EQ(zorvmxf_get_index_data(file.get(), 2, &index), 0);
    EXPECT_EQ(index.cp_offset, clip.cpOffsets[2]);
    // Packages lie back to back, so the length of package 2 is the distance to the start of
    // package 3.
    EXPECT_EQ(index.cp_length, clip.cpOffsets[3] - clip.cpOffsets[2]);
    EXPECT_EQ(zorvmxf_get_index_data(file.get(), 6, &index), ZORVMXF_ERR_RANGE);
}

TEST(FileQueries, NullArgumentsAreRefused) {
    EXPECT_EQ(zorvmxf_get_duration(nullptr, nullptr), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_picture_essence_descriptor_get(nullptr, nullptr), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_get_cp_data(nullptr, 0, nullptr), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_get_cp_offset(nullptr, 0, nullptr), ZORVMXF_ERR_PARAM);
}

namespace {

// Puts a zero byte before each character, which is big-endian UTF-16 for ASCII input only: "A"
// becomes 00 41. No terminator is added, so "Slate" gives ten bytes.
Bytes utf16(const std::string& ascii) {
    Bytes b;
    for (char c : ascii) {
        b.push_back('\0');
        b.push_back(c);
    }
    return b;
}

} // namespace

// The framework set refers to two descriptive sets by their uids, and the reader must list both in
// that order. Only the first has a schema URI, so both values of the presence flag are seen.
TEST(FileQueries, DescriptiveSetsOfRdd55Files) {
    const std::string slate = R"({"clipName" : "A001"})";
    ClipSpec spec;
    spec.frames = 2;
    // The lambda holds slate by reference, so slate has to stay alive until the clip is assembled.
    spec.extraHeader = [&](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>&) {
        h.set("Clip Descriptive Metadata Framework", uid(80),
              {{"Descriptive Metadata", batch({uid(81), uid(82)})}});
        h.set("Clip Descriptive Metadata", uid(81),
              {{"Descriptive Metadata Name", utf16("Slate")},
               {"Descriptive Metadata Media Type", utf16("application/json")},
               {"Descriptive Metadata Payload", slate},
               {"Descriptive Metadata Schema URI", utf16("https://example.invalid/slate")}});
        h.set("Clip Descriptive Metadata", uid(82),
              {{"Descriptive Metadata Name", utf16("Camera Device")},
               {"Descriptive Metadata Media Type", utf16("application/json")},
               {"Descriptive Metadata Payload", Bytes("{}")}});
    };
    MemoryFile source{assembleClip(spec).file};
    int32_t result = 0;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED, &result);
    ASSERT_TRUE(file) << result;
    uint32_t staticVariant = 0, dynamicVariant = 0;
    ASSERT_EQ(zorvmxf_metadata_variants_get(file.get(), &staticVariant, &dynamicVariant), 0);
    EXPECT_EQ(staticVariant, 3u);
    zorvmxf_descriptive_metadata_t* list = nullptr;
    ASSERT_EQ(zorvmxf_descriptive_metadata_get(file.get(), &list), 0);
    ASSERT_EQ(list->count, 2u);
    // The payload is compared by its stated length, not as a terminated string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list->sets[0].payload), list->sets[0].payload_length),
              slate);
    char name[64];
    ASSERT_GE(zorvmxf_metadata_convert_utf16_to_cstr(&list->sets[1].name, name, sizeof name), 0);
    EXPECT_STREQ(name, "Camera Device");
    EXPECT_EQ(list->sets[0].schema_uri_present, 1);
    EXPECT_EQ(list->sets[1].schema_uri_present, 0);
    uint32_t identifications = 0;
    ASSERT_EQ(zorvmxf_get_number_of_identifications(file.get(), &identifications), 0);
    EXPECT_EQ(identifications, 1u);
}

TEST(FileQueries, ContentPackageSizesOfAReadFile) {
    // Learnt from the file on first use: system item, picture header, constant picture size, two sound
    // channels of 1920 24-bit samples without fill, and the edit unit for constant-size packages.
    struct Case {
        bool constantSize;
        // With a constant size the sound starts at 132 + 20 + 1000 = 1152 and the package is 1152
        // + 2 * 5780 = 12712 bytes long. With a variable size these three values are 0, while the
        // header and sound sizes checked below stay known.
        uint32_t cpLength, pictureLength, soundOffset;
    } cases[] = {{false, 0, 0, 0}, {true, 132 + 20 + 1000 + 2 * 5780, 1000, 132 + 20 + 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.constantSize ? "constant size" : "variable size");
        ClipSpec spec;
        spec.frames = 6;
        spec.constantSize = c.constantSize;
        MemoryFile source{assembleClip(spec).file};
        int32_t result = -100;
        FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
        ASSERT_TRUE(file) << result;
        zorvmxf_cp_sizes_t sizes{};
        ASSERT_EQ(zorvmxf_cp_sizes(file.get(), &sizes), 0);
        EXPECT_EQ(sizes.cp_length, c.cpLength);
        EXPECT_EQ(sizes.system_length, 132u);
        EXPECT_EQ(sizes.picture_length_size, 4u);
        // A 16-byte key and the 4-byte length field make up the 20 bytes before the picture.
        EXPECT_EQ(sizes.video_hdr, 20u);
        EXPECT_EQ(sizes.picture_length, c.pictureLength);
        EXPECT_EQ(sizes.sound_offset, c.soundOffset);
        EXPECT_EQ(sizes.sound_header_length, 20u);
        // One sound channel: 1920 samples of 3 bytes are 5760, plus its 20-byte header.
        EXPECT_EQ(sizes.sound_slot_length, 5780u);
        EXPECT_EQ(sizes.sound_length, 2 * 5780u);
        EXPECT_EQ(sizes.data_length, 0u);
        // The picture payload follows the system item and its own header, 132 + 20, and so has the
        // same start in both cases.
        EXPECT_EQ(sizes.picture_start, 152u);
        // The payload lies where the frame split says it does.
        uint64_t relative = 0;
        // This offset counts from the start of the content package, not of the file, so it can
        // equal picture_start.
        ASSERT_EQ(zorvmxf_get_video_relative_offset(file.get(), 0, &relative), 0);
        EXPECT_EQ(relative, sizes.picture_start);
    }
    EXPECT_EQ(zorvmxf_cp_sizes(nullptr, nullptr), ZORVMXF_ERR_PARAM);
}
