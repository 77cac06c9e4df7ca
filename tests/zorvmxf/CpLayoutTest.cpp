// Content-package layout of written clips: sizes per essence type, the structure of one package, the frame
// size estimate, sound element headers and trailers, and capacity.
#include "BuilderTestSupport.h"
#include "MxfAssembler.h"
#include "MxfTestSource.h"
#include "WriterHarness.h"

#include "Klv.h"

#include <gtest/gtest.h>

using namespace buildertest;
using namespace mxftest;

namespace {

// Builds a clip configuration from a BuildSpec, asks the library for package sizes, estimates,
// structure bytes or capacity, and compares the answers with numbers worked out by hand. The
// helpers make specs for three kinds of essence and turn size records and 16-byte keys into values
// gtest can compare. Structure tests let the library write headers and fill into a caller's
// buffer, then parse that buffer back. The last two tests carry the layout on into files. Tests
// that call configure run initLibrary first, and most expected numbers depend on BuildSpec's
// defaults.
BuildSpec zorvraw4k() {
    BuildSpec s;
    s.coding = &zorvmxf_key_zorvraw_essence_12_bit_coding;
    s.width = 4096;
    s.height = 2160;
    s.depth = 12;
    s.vbe = false;
    return s;
}

// Coding, picture size and bit rate stay at BuildSpec's defaults, and the tests below expect
// ProRes keys and a 220 Mbit/s estimate from them. Changing those defaults therefore changes
// results here. With streams at 0 the package has no sound part.
BuildSpec prores(uint32_t streams, zorvmxf_rational rate, uint32_t flags) {
    BuildSpec s;
    s.soundStreams = streams;
    s.rate = rate;
    s.constraints.flags = flags;
    return s;
}

// The picture payload size is given directly instead of being derived from width, height and
// depth. A size of 0 acts as a missing size, which one test uses on purpose.
BuildSpec zorvcoreCbe(uint64_t size, uint32_t streams) {
    BuildSpec s;
    s.coding = &zorvmxf_key_zorvcore_cbe_standard_profile;
    s.vbe = false;
    s.cbeSize = size;
    s.soundStreams = streams;
    return s;
}

// Flattens the record so that one comparison covers all eleven fields. The order here is the order
// of the expected lists in the size table, with picture_start last, so the two must be changed
// together.
std::vector<uint32_t> fields(const zorvmxf_cp_sizes_t& s) {
    return {s.cp_length,      s.system_length, s.picture_length_size, s.video_hdr,
            s.picture_length, s.sound_offset,  s.sound_header_length, s.sound_slot_length,
            s.sound_length,   s.data_length,   s.picture_start};
}

// Copies exactly 16 bytes, so zero bytes inside a key do not cut the string short. There is no
// bounds check: the caller must have at least 16 bytes from at onwards.
std::string keyAt(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 16);
}

// Makes the key expected in a written package: byte 13 takes the element count and byte 15 the
// element number, while byte 14 and the rest stay as in the table key. The second of two sound
// elements is thus count 2, number 1.
std::string keyOf(const zorvmxf_match_key_t& k, uint8_t count, uint8_t number) {
    std::string s(reinterpret_cast<const char*>(k.ul), 16);
    s[13] = static_cast<char>(count);
    s[15] = static_cast<char>(number);
    return s;
}

} // namespace

// A sound slot holds a 20-byte header, the samples at 3 bytes each and a 20-byte fill header,
// rounded up to the grid. At 25 fps that is 20 + 1920 x 3 + 20 = 5800, giving 8192 on a 4096 grid
// or 6144 on 512. At 29.97 fps the larger frame of 1602 samples counts: 4846 becomes 5120.
TEST(CpLayout, SizesPerEssenceType) {
    initLibrary();
    struct Case {
        const char* name;
        BuildSpec spec;
        // Package length, picture length and sound offset are 0 in the ProRes rows, because they
        // depend on the size of each picture. For constant-size essence they are fixed: 4096 + 24
        // + 1,000,000 = 1,004,120 rounds up to 1,007,616, where the sound starts. Two 8192-byte
        // slots and the 8192-byte data item then end the package at 1,032,192.
        std::vector<uint32_t> expected; // the eleven fields in record order
    } cases[] = {
        // 4096 x 2160 x 12 bits: 13,271,040 payload bytes and an 8-byte length field in layout 5.
        {"ZORVRAW 4K layout 5", zorvraw4k(), {13287424, 4096, 8, 24, 13271040, 0, 0, 0, 0, 8192, 4096}},
        {"ZORVRAW 4K layout 3",
         [] {
             BuildSpec s = zorvraw4k();
             s.layout = 3;
             return s;
         }(),
         {13287424, 4096, 4, 20, 13271040, 0, 0, 0, 0, 8192, 4096}},
        {"ZORVRAW tiny picture keeps a 4-byte length",
         [] {
             BuildSpec s = zorvraw4k();
             s.layout = 3;
             // 8 x 8 x 12 / 8 = 96 payload bytes. The picture ends at 4096 + 20 + 96 = 4212, which
             // rounds up to 8192, and the data item brings the package to 16384.
             s.width = s.height = 8;
             return s;
         }(),
         {16384, 4096, 4, 20, 96, 0, 0, 0, 0, 8192, 4096}},
        {"ZORVRAW with the payload start on 4096",
         [] {
             BuildSpec s = zorvraw4k();
             s.layout = 3;
             // The picture header grows from 20 to 4096 bytes so that the payload starts at 8192.
             // The payload then ends at 13,279,232, already a multiple of 4096, which is why the
             // package is no longer than in the unaligned rows.
             s.constraints.picture_start_alignment = 4096;
             return s;
         }(),
         {13287424, 4096, 4, 4096, 13271040, 0, 0, 0, 0, 8192, 4096}},
        {"ProRes, 2 streams, 25 fps, items on 4096",
         prores(2, {25, 1}, 4),
         {0, 4096, 5, 21, 0, 0, 20, 8192, 16384, 8192, 4096}},
        {"ProRes, 2 streams, 25 fps, items on 512",
         prores(2, {25, 1}, 0),
         {0, 512, 5, 21, 0, 0, 20, 6144, 12288, 8192, 512}},
        {"ProRes, 2 streams, 29.97 fps, items on 512",
         prores(2, {30000, 1001}, 0),
         {0, 512, 5, 21, 0, 0, 20, 5120, 10240, 8192, 512}},
        {"ProRes with the payload aligned",
         [] {
             BuildSpec s = prores(0, {25, 1}, 0x14);
             // Here the system item gives way instead of the picture header: it shrinks to 4075
             // bytes, so the 21-byte picture key and length end exactly at 4096.
             s.constraints.picture_start_alignment = 4096;
             return s;
         }(),
         {0, 4075, 5, 21, 0, 0, 0, 0, 0, 8192, 4096}},
        {"ProRes, variants 1/1 (extended UMID, no data item)",
         [] {
             BuildSpec s = prores(0, {25, 1}, 0);
             // Both variants are set together. The expected row has a data item length of 0, where
             // the other rows have 8192.
             s.staticVariant = s.dynamicVariant = 1;
             return s;
         }(),
         {0, 512, 5, 21, 0, 0, 0, 0, 0, 0, 512}},
        {"constant-size ZORVCORE",
         zorvcoreCbe(1000000, 0),
         {1015808, 4096, 8, 24, 1000000, 0, 0, 0, 0, 8192, 4096}},
        {"constant-size ZORVCORE with sound",
         zorvcoreCbe(1000000, 2),
         {1032192, 4096, 8, 24, 1000000, 1007616, 20, 8192, 16384, 8192, 4096}},
    };
    // A failed ASSERT leaves the whole test and skips the remaining rows, while a wrong size list
    // only marks its own row. The name in the message tells which row it was.
    for (const Case& c : cases) {
        int32_t r = 0;
        BuilderHandle b = configure(c.spec, &r);
        ASSERT_EQ(r, 0) << c.name;
        zorvmxf_cp_sizes_t sizes{};
        ASSERT_EQ(zorvmxfb_cp_sizes(b.get(), &sizes), 0) << c.name;
        EXPECT_EQ(fields(sizes), c.expected) << c.name;
    }
}

// Padding needed for the alignments is recorded in the picture settings as offsets and also
// counted in the picture header: 20 bytes of key and length plus 4076 of padding give the 4096
// expected for video_hdr. At the end, 324,000 leaves 416 over a multiple of 1024, so 608 bytes are
// added.
TEST(CpLayout, PaddingBecomesImageOffsets) {
    initLibrary();
    BuildSpec s = zorvraw4k();
    s.layout = 3;
    s.constraints.picture_start_alignment = 4096;
    s.constraints.picture_end_alignment = 1024;
    s.width = 100; // 100 x 2160 x 12 / 8 = 324,000 bytes
    int32_t r = 0;
    BuilderHandle b = configure(s, &r);
    ASSERT_EQ(r, 0);
    const zw_config& c = config(b.get());
    EXPECT_EQ(c.picture.image_start_offset_present, 1);
    EXPECT_EQ(c.picture.image_start_offset, 4076u); // 4096 + 20 up to 8192
    EXPECT_EQ(c.picture.image_end_offset_present, 1);
    EXPECT_EQ(c.picture.image_end_offset, 1024u - 324000u % 1024u);
    EXPECT_EQ(c.cp_sizes.video_hdr, 4096u);
}

// At 29.97 fps a frame lasts 1601.6 samples at 48 kHz, so whole frames must alternate. Five frames
// need 8008 samples: 5 x 1601 plus three extra ones, matching the three set bits of pattern 21
// (binary 10101). At 25 fps 1920 samples fit exactly and the cycle length is 0.
TEST(CpLayout, SoundSampleSequence) {
    initLibrary();
    int32_t r = 0;
    BuilderHandle b = configure(prores(2, {30000, 1001}, 4), &r);
    ASSERT_EQ(r, 0);
    const zorvmxf_audio_sample_sequence_t& q = config(b.get()).audio_sequence;
    EXPECT_EQ(q.base, 1601u);
    EXPECT_EQ(q.cycle_length, 5u);
    EXPECT_EQ(q.pattern, 21u);

    // The assignment destroys the first builder, and q refers to its configuration. From here on q
    // must not be read, so the configuration is fetched again through b.
    b = configure(prores(2, {25, 1}, 4), &r);
    EXPECT_EQ(config(b.get()).audio_sequence.base, 1920u);
    EXPECT_EQ(config(b.get()).audio_sequence.cycle_length, 0u);
}

// Only the sound part needs a known edit rate, since it needs samples per frame. The failure comes
// back from configure and is met again when the sizes are asked for.
TEST(CpLayout, UnknownEditRateWithSoundFails) {
    initLibrary();
    LogCapture log;
    int32_t r = 0;
    BuilderHandle b = configure(prores(1, {12, 1}, 4), &r);
    EXPECT_EQ(r, -2);
    EXPECT_TRUE(log.has("does not know edit rate 12/1"));
    zorvmxf_cp_sizes_t sizes{};
    EXPECT_EQ(zorvmxfb_cp_sizes(b.get(), &sizes), ZORVMXF_ERR_RANGE);
    // Without sound the rate does not matter.
    b = configure(prores(0, {12, 1}, 4), &r);
    EXPECT_EQ(r, 0);
}

// A missing constant picture size does not make configure fail: it returns 0 and the problem shows
// only in the log. The caller learns of it from cp_sizes, which returns -10, while the frame size
// estimate stays at 0xFFFFFFFF.
TEST(CpLayout, ConstantSizeZorvcoreWithoutImageSize) {
    initLibrary();
    LogCapture log;
    int32_t r = 0;
    BuilderHandle b = configure(zorvcoreCbe(0, 0), &r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(log.has("no CBE video size is set for CBE ZORVCORE"));
    EXPECT_TRUE(log.has("unable to set up content package"));
    EXPECT_EQ(config(b.get()).estimated_frame_size, 0xFFFFFFFFu);
    zorvmxf_cp_sizes_t sizes{};
    EXPECT_EQ(zorvmxfb_cp_sizes(b.get(), &sizes), -10);
}

TEST(CpLayout, CpSizesComputesTheLayoutWhenNeeded) {
    initLibrary();
    BuildSpec s = zorvraw4k();
    // Leaves out the explicit end of configuration, so the layout has not been worked out when the
    // sizes are requested. The request then does that work itself and sets the configuration_done
    // bit, which means that asking for sizes changes the builder.
    s.trigger = false;
    int32_t r = 0;
    BuilderHandle b = configure(s, &r);
    ASSERT_EQ(r, 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxfb_cp_sizes(b.get(), &sizes), 0);
    EXPECT_EQ(sizes.cp_length, 13287424u);
    EXPECT_NE(config(b.get()).essence_state & zw_essence_state::configuration_done, 0u);
    // Prerequisites missing: -10.
    BuilderHandle fresh{zorvmxf_builder_create()};
    EXPECT_EQ(zorvmxfb_cp_sizes(fresh.get(), &sizes), -10);
    EXPECT_EQ(zorvmxfb_cp_data_calculate(fresh.get()), -10);
    EXPECT_EQ(zorvmxfb_cp_sizes(nullptr, &sizes), ZORVMXF_ERR_PARAM);
}

// The estimate is a whole package including padding. For ProRes the sum 4096 + 20 + 1,100,000 +
// 8192 = 1,112,308 rounds up to 1,114,112, and two sound slots add 16,384. For constant-size
// essence it equals the package length. It is read both from the configuration and through the
// public call, which must agree.
TEST(CpLayout, EstimatedFrameSize) {
    initLibrary();
    struct Case {
        const char* name;
        BuildSpec spec;
        uint64_t expected;
    } cases[] = {
        // 220 Mbit/s at 25 fps: 1,100,000 picture bytes + system item + 20, data item, aligned to 4096.
        {"ProRes VBE", prores(0, {25, 1}, 4), 1114112},
        {"ProRes VBE with sound", prores(2, {25, 1}, 4), 1130496},
        {"ZORVRAW 4K", zorvraw4k(), 13287424},
        {"constant-size ZORVCORE", zorvcoreCbe(1000000, 0), 1015808},
        // The payload starts on 4096 and ends on 1024: the estimate is the package length.
        {"ZORVRAW with start and end alignment",
         [] {
             BuildSpec s = zorvraw4k();
             s.layout = 3;
             // 324,000 payload bytes start at 8192 and, with 608 bytes of end padding, finish at
             // 332,800. Rounding to 4096 gives 335,872, and the data item makes 344,064.
             s.width = 100;
             s.constraints.picture_start_alignment = 4096;
             s.constraints.picture_end_alignment = 1024;
             return s;
         }(),
         344064},
    };
    for (const Case& c : cases) {
        int32_t r = 0;
        BuilderHandle b = configure(c.spec, &r);
        ASSERT_EQ(r, 0) << c.name;
        EXPECT_EQ(config(b.get()).estimated_frame_size, c.expected) << c.name;
        uint64_t size = 0;
        ASSERT_EQ(zorvmxfb_estimate_frame_size(b.get(), &size), 0) << c.name;
        EXPECT_EQ(size, c.expected) << c.name;
    }
}

TEST(CpLayout, StructureOfOnePackageWithSound) {
    initLibrary();
    int32_t r = 0;
    BuilderHandle b = configure(prores(2, {25, 1}, 4), &r);
    ASSERT_EQ(r, 0);
    // Larger than the expected 131,072-byte package and filled with a marker byte, so that a write
    // past the end shows. The library adds only structure here; the payload areas keep the marker.
    std::vector<uint8_t> buffer(140000, 0xEE);
    zorvmxf_cp_data_t frame{};
    frame.cp.data = buffer.data();
    frame.picture_size = 100000;
    ASSERT_EQ(zorvmxfb_add_cp_structures(b.get(), &frame, 1920), 0);

    // System item from the template, then picture key and a 5-byte length at 4096.
    const zorvmxf_write_state* ws = b->write_state;
    const uint8_t* tpl = zw_cp_template_header(&ws->cp_template, b->cpbuffers);
    ASSERT_NE(tpl, nullptr);
    ASSERT_EQ(ws->cp_template.header_length, 4096u);
    EXPECT_EQ(std::memcmp(buffer.data(), tpl, 4096), 0);
    EXPECT_EQ(frame.picture.data, buffer.data() + 4096);

    // Walk the items: picture, fill, two sound elements with their fills, up to the data item.
    struct Item {
        std::string key;
        uint64_t length;
    };
    // Only the first 13 bytes of this key are compared below, so a fill key that differs in its
    // last three bytes still passes.
    const std::string fill(reinterpret_cast<const char*>(zorvmxf_key_fill_item.ul), 16);
    std::vector<Item> items;
    size_t at = 4096;
    // Each step moves on by the whole item: key, length field and value. A wrong length makes the
    // next read fail or the walk overshoot, so the check that it stops exactly at 122,880 proves
    // that the items join without gaps. That position is 106,496 plus two slots of 8192.
    while (at < 122880) {
        zorvmxf_klv k{};
        ASSERT_EQ(zorvmxf_klv_read(buffer.data() + at, buffer.size() - at, &k), 0) << at;
        items.push_back({keyAt(buffer, at), k.length});
        at += k.total;
    }
    EXPECT_EQ(at, 122880u);
    const std::string picture = keyOf(zorvmxf_key_picture_essence_element_prores, 1, 0);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].key, picture);
    EXPECT_EQ(items[0].length, 100000u);
    EXPECT_EQ(buffer[4096 + 16], 0x84); // 5-byte length field
    // The fill closes the gap between the picture end (104,117) and the sound item (106,496).
    EXPECT_EQ(items[1].key.substr(0, 13), fill.substr(0, 13));
    EXPECT_EQ(items[1].length, 106496u - 104117u - 20u);
    EXPECT_EQ(items[2].key, keyOf(zorvmxf_key_aes_audio_frame_wrapping, 2, 0));
    EXPECT_EQ(items[2].length, 5760u);
    EXPECT_EQ(items[3].length, 8192u - 5780u - 20u);
    EXPECT_EQ(items[4].key, keyOf(zorvmxf_key_aes_audio_frame_wrapping, 2, 1));
    EXPECT_EQ(items[5].length, 8192u - 5780u - 20u);

    EXPECT_EQ(frame.sound.data, buffer.data() + 106496);
    EXPECT_EQ(frame.picture_end, 106496u);
    EXPECT_EQ(frame.slice_offset, 106496u);
    EXPECT_EQ(frame.data.data, buffer.data() + 122880);
    EXPECT_EQ(frame.data_size, 8192u);
    EXPECT_EQ(frame.total_length, 131072u); // ends right after the sound elements and the data item
    const uint8_t* data = zw_cp_template_data_item(&ws->cp_template, b->cpbuffers);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(buffer.data() + 122880, data, 8192), 0);
    EXPECT_EQ(buffer[131072], 0xEE); // nothing written past the package

    // The same sound position is worked out from the picture size alone, with no buffer attached.
    // A caller can thus learn where sound goes before any structure is written.
    zorvmxf_cp_data_t probe{};
    probe.picture_size = 100000;
    ASSERT_EQ(zorvmxf_frame_audio_offset_from_cpd(&config(b.get()), &probe), 0);
    EXPECT_EQ(probe.picture_end, 106496u);
}

// Without sound the fill runs up to the data item. The picture ends at 4096 + 20 + 3072 = 7188, so
// key, length and value of the fill together take 1004 bytes to reach 8192.
TEST(CpLayout, StructureWithoutSoundEndsWithFill) {
    initLibrary();
    BuildSpec s = zorvraw4k();
    s.layout = 3;
    s.width = 64;
    s.height = 32; // 3,072 payload bytes
    int32_t r = 0;
    BuilderHandle b = configure(s, &r);
    ASSERT_EQ(r, 0);
    zorvmxf_cp_sizes_t sizes{};
    ASSERT_EQ(zorvmxfb_cp_sizes(b.get(), &sizes), 0);
    ASSERT_EQ(sizes.cp_length, 16384u);
    std::vector<uint8_t> buffer(20000, 0xEE);
    zorvmxf_cp_data_t frame{};
    frame.cp.data = buffer.data();
    frame.picture_size = 3072;
    ASSERT_EQ(zorvmxfb_add_cp_structures(b.get(), &frame, 0), 0);
    zorvmxf_klv k{};
    ASSERT_EQ(zorvmxf_klv_read(buffer.data() + 4096, buffer.size() - 4096, &k), 0);
    EXPECT_EQ(keyAt(buffer, 4096), keyOf(zorvmxf_key_zorvraw_picture_element, 1, 0));
    EXPECT_EQ(k.length, 3072u);
    EXPECT_EQ(k.ber_size, 4u);
    const size_t fillAt = 4096 + k.total;
    ASSERT_EQ(zorvmxf_klv_read(buffer.data() + fillAt, buffer.size() - fillAt, &k), 0);
    EXPECT_EQ(fillAt + k.total, 8192u);
    EXPECT_EQ(frame.slice_offset, 8192u);
    EXPECT_EQ(frame.total_length, sizes.cp_length);
}

TEST(CpLayout, SuppressedStructureLeavesCallerBytes) {
    initLibrary();
    BuildSpec s = prores(2, {25, 1}, 4);
    // With these bits set the picture header and the sound headers and trailers are left to the
    // caller. Their space is still reserved: the total length stays the same as without
    // suppression.
    s.constraints.suppression = 0x2 | 0x8 | 0x10;
    int32_t r = 0;
    BuilderHandle b = configure(s, &r);
    ASSERT_EQ(r, 0);
    std::vector<uint8_t> buffer(140000, 0xEE);
    zorvmxf_cp_data_t frame{};
    frame.cp.data = buffer.data();
    frame.picture_size = 100000;
    ASSERT_EQ(zorvmxfb_add_cp_structures(b.get(), &frame, 1920), 0);
    EXPECT_EQ(frame.total_length, 131072u);
    const std::string untouched(21, '\xEE');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 4096), 21), untouched);
    // Starts of both sound headers and both sound trailers. The second slot begins 8192 bytes
    // after the first, and a trailer follows 20 header bytes and 5760 sample bytes.
    for (size_t at : {106496u, 106496u + 5780u, 114688u, 114688u + 5780u})
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + at), 20), untouched.substr(0, 20))
            << at;
    // The fill between picture and sound is the library's.
    EXPECT_EQ(buffer[104117], zorvmxf_key_fill_item.ul[0]);
}

TEST(CpLayout, CopyOutCallbackWritesTheStructure) {
    initLibrary();
    BuildSpec s = prores(1, {25, 1}, 4);
    int32_t r = 0;
    BuilderHandle b = configure(s, &r);
    ASSERT_EQ(r, 0);
    zorvmxf_callbacks_t cb = writeCallbacks();
    // A lambda without captures is needed to convert to a plain function pointer, so the target
    // vector travels through the context pointer. Success returns the number of bytes copied; a
    // range beyond the vector returns -1 and copies nothing.
    cb.copy_out = [](zorvmxf_media_buffer_t*, uint64_t offset, const void* source, uint64_t count,
                     void* context) {
        auto* sink = static_cast<std::vector<uint8_t>*>(context);
        if (offset + count > sink->size())
            return int64_t{-1};
        std::memcpy(sink->data() + offset, source, count);
        return static_cast<int64_t>(count);
    };
    ASSERT_EQ(zorvmxfb_callbacks(b.get(), cb), 0);
    std::vector<uint8_t> sink(140000, 0);
    zorvmxf_cp_data_t frame{};
    frame.cp.context = reinterpret_cast<uintptr_t>(&sink); // no memory: only the callback writes
    frame.picture_size = 5000;
    ASSERT_EQ(zorvmxfb_add_cp_structures(b.get(), &frame, 1920), 0);
    EXPECT_EQ(keyAt(sink, 4096), keyOf(zorvmxf_key_picture_essence_element_prores, 1, 0));
    EXPECT_EQ(keyAt(sink, frame.picture_end), keyOf(zorvmxf_key_aes_audio_frame_wrapping, 1, 0));
    EXPECT_EQ(frame.sound.data, nullptr);
    // Without memory there is no sound pointer, but the position is still reported. It equals
    // picture_end because the frame starts out with a zero address.
    EXPECT_EQ(frame.sound.address, frame.picture_end);
}

// In a constant-size package the picture may not run into the sound, which starts at 1,007,616.
// With 4120 bytes before the payload, 1,010,000 bytes would end at 1,014,120 and are refused;
// 1,000,000 end at 1,004,120 and fit. The refused call leaves the total length at 0, and the same
// frame record can be used again.
TEST(CpLayout, PictureLargerThanConstantPackageFails) {
    initLibrary();
    int32_t r = 0;
    BuilderHandle b = configure(zorvcoreCbe(1000000, 2), &r);
    ASSERT_EQ(r, 0);
    std::vector<uint8_t> buffer(1100000, 0);
    zorvmxf_cp_data_t frame{};
    frame.cp.data = buffer.data();
    frame.picture_size = 1010000;
    EXPECT_EQ(zorvmxfb_add_cp_structures(b.get(), &frame, 1920), ZORVMXF_ERR_RANGE);
    EXPECT_EQ(frame.total_length, 0u);
    frame.picture_size = 1000000;
    ASSERT_EQ(zorvmxfb_add_cp_structures(b.get(), &frame, 1920), 0);
    EXPECT_EQ(frame.picture_end, 1007616u);
    EXPECT_EQ(frame.total_length, 1032192u);
}

// A file opened for reading has no write layout, so the structure, sound offset and capacity calls
// each return -14.
TEST(CpLayout, ReadingFileHasNoPackageStructure) {
    ClipSpec spec;
    spec.frames = 2;
    AssembledClip clip = assembleClip(spec);
    MemoryFile source{clip.file};
    int32_t result = 0;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file) << result;
    zorvmxf_cp_data_t frame{};
    LogCapture log;
    EXPECT_EQ(zorvmxf_add_cp_structures(file.get(), &frame, 0), -14);
    EXPECT_TRUE(log.has("zorvmxf_add_cp_structures: file is no write file"));
    EXPECT_EQ(zorvmxf_frame_audio_offset(file.get(), &frame), -14);
    uint64_t frames = 0;
    EXPECT_EQ(zorvmxf_get_remaining_frames(file.get(), 1 << 30, &frames), -14);
}

TEST(CpLayout, AudioElementHeaderAndTrailer) {
    initLibrary();
    BuildSpec s = prores(2, {30000, 1001}, 0);
    // Three slots are reserved although only two streams carry sound, which makes the sound part 3
    // x 5120 = 15,360 bytes.
    s.hwStreams = 3;
    int32_t r = 0;
    BuilderHandle b = configure(s, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(config(b.get()).cp_sizes.sound_slot_length, 5120u);
    ASSERT_EQ(config(b.get()).cp_sizes.sound_length, 15360u);
    uint8_t bytes[32];
    // The length is the room offered on entry and the bytes written on return, here 20. It has to
    // be set again before another call, or that call would see only the room the last one used.
    zorvmxf_byte_range_t out{bytes, sizeof bytes};
    ASSERT_EQ(zorvmxfb_get_audio_header(b.get(), &out, 1, 1), 0);
    EXPECT_EQ(out.length, 20u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16),
              keyOf(zorvmxf_key_aes_audio_frame_wrapping, 2, 1));
    uint64_t value = 0;
    uint32_t ls = 0;
    ASSERT_EQ(zorvmxf_parse_length(bytes + 16, &value, &ls), 0);
    EXPECT_EQ(ls, 4u);
    // The size variable goes back to zero before it is passed to the next parse, so that each one
    // starts as the first did.
    ls = 0;
    EXPECT_EQ(value, 1602u * 3);
    out.length = sizeof bytes;
    ASSERT_EQ(zorvmxfb_get_audio_header(b.get(), &out, 0, 0), 0);
    ASSERT_EQ(zorvmxf_parse_length(bytes + 16, &value, &ls), 0);
    EXPECT_EQ(value, 1601u * 3);
    ls = 0;

    out.length = sizeof bytes;
    // The fill value is what a slot leaves after two 20-byte key and length pairs and the samples:
    // 5120 - 40 - 4803 = 277. For the last stream it is 274 with the longer frame, plus the 5120
    // bytes of the slot without sound, 5394 in all.
    ASSERT_EQ(zorvmxfb_get_audio_trailer(b.get(), &out, 0, 0), 0);
    EXPECT_EQ(bytes[0], zorvmxf_key_fill_item.ul[0]);
    ASSERT_EQ(zorvmxf_parse_length(bytes + 16, &value, &ls), 0);
    EXPECT_EQ(value, 5120u - 40u - 4803u);
    ls = 0;
    out.length = sizeof bytes;
    ASSERT_EQ(zorvmxfb_get_audio_trailer(b.get(), &out, 1, 1), 0);
    ASSERT_EQ(zorvmxf_parse_length(bytes + 16, &value, &ls), 0);
    EXPECT_EQ(value, 5120u - 40u - 4806u + 5120u); // the last element also covers the unused hardware slot

    LogCapture log;
    out.length = 19;
    EXPECT_EQ(zorvmxfb_get_audio_header(b.get(), &out, 0, 0), -12);
    EXPECT_TRUE(log.has("zorvmxfb_get_audio_header: not enough space"));
    BuilderHandle silent = configure(prores(0, {25, 1}, 4), &r);
    // Restores enough room so that the error below comes from the missing sound and not from the
    // space check.
    out.length = sizeof bytes;
    EXPECT_EQ(zorvmxfb_get_audio_trailer(silent.get(), &out, 0, 0), ZORVMXF_ERR_INVALID);
    EXPECT_TRUE(log.has("zorvmxfb_get_audio_trailer: no audio configured"));
    BuilderHandle fresh{zorvmxf_builder_create()};
    EXPECT_EQ(zorvmxfb_get_audio_header(fresh.get(), &out, 0, 0), -10);
}

TEST(CpLayout, BodyFramesFromSize) {
    initLibrary();
    int32_t r = 0;
    BuilderHandle b = configure(prores(0, {25, 1}, 4), &r);
    ASSERT_EQ(r, 0);
    const zw_config& c = config(b.get());
    ASSERT_EQ(c.estimated_frame_size, 1114112u);
    // 240 frames per segment; segment cost 268,513,280 bytes with 1,114,112 bytes of metadata and the index
    // repeated: three whole segments and 173 frames of the rest.
    uint64_t frames = 0;
    ASSERT_EQ(zorvmxf_calc_body_frames_from_size(&c, 512, 1000000000, 1114112, 10, 1, 1114112, &frames), 0);
    EXPECT_EQ(frames, 893u);
    // The builder's capacity: the header reserve (static metadata buffer + 64 KiB) comes off first.
    const uint64_t reserve = (1u << 20) + 65536;
    // The reserve is added on top, so the same 1,000,000,000 bytes remain for the body and the
    // result must again be 3 x 240 + 173 = 893. The reserve happens to equal the estimated frame
    // size, 1,114,112, but the two are unrelated.
    ASSERT_EQ(zorvmxfb_get_remaining_frames(b.get(), 1000000000 + reserve, &frames), 0);
    EXPECT_EQ(frames, 893u);
    // Too small for one frame and its index.
    EXPECT_EQ(zorvmxf_calc_body_frames_from_size(&c, 512, 4096 + 512 + 1114112, 1114112, 10, 1, 0, &frames),
              -12);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(zorvmxfb_get_remaining_frames(b.get(), reserve - 1, &frames), -12);
    EXPECT_EQ(frames, 0u);
}

TEST(CpLayout, RemainingFramesOfConstantSizeEssence) {
    initLibrary();
    BuildSpec s = zorvraw4k();
    s.layout = 1;
    s.width = 64;
    s.height = 32;
    int32_t r = 0;
    BuilderHandle b = configure(s, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(config(b.get()).estimated_frame_size, 16384u);
    const uint64_t reserve = (1u << 20) + 65536;
    uint64_t frames = 0;
    // After the reserve and 512 further bytes, room for exactly ten packages is left. The extra
    // 100 bytes are too few for another one and are ignored.
    ASSERT_EQ(zorvmxfb_get_remaining_frames(b.get(), reserve + 512 + 10 * 16384 + 100, &frames), 0);
    EXPECT_EQ(frames, 10u);

    // Pure linear writing keeps the header twice.
    s.layout = 2;
    s.constraints.flags |= 2;
    b = configure(s, &r);
    ASSERT_EQ(r, 0);
    // Exactly enough for three packages with nothing to spare, so an overhead larger by even one
    // byte would give two. One byte less than the two reserves is already an error.
    ASSERT_EQ(zorvmxfb_get_remaining_frames(b.get(), 2 * reserve + 512 + 3 * 16384, &frames), 0);
    EXPECT_EQ(frames, 3u);
    EXPECT_EQ(zorvmxfb_get_remaining_frames(b.get(), 2 * reserve - 1, &frames), -12);
}

TEST(CpLayout, WritingFileLaysOutPackagesLikeItsBuilder) {
    initLibrary();
    int32_t r = 0;
    BuildSpec s = prores(2, {25, 1}, 4);
    s.subDescriptors = true;
    BuilderHandle b = configure(s, &r);
    ASSERT_EQ(r, 0);
    // Both this buffer and the later one start with the same marker byte. Payload areas are never
    // written, so without equal starting contents the comparison of whole packages would fail
    // there.
    std::vector<uint8_t> fromBuilder(140000, 0xEE);
    zorvmxf_cp_data_t frame{};
    frame.cp.data = fromBuilder.data();
    frame.picture_size = 100000;
    ASSERT_EQ(zorvmxfb_add_cp_structures(b.get(), &frame, 1920), 0);

    uint8_t umid[32] = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05,
                        0x01, 0x01, 0x0d, 0x43, 0x13, 0,    0,    0};
    for (int i = 16; i < 32; ++i)
        umid[i] = static_cast<uint8_t>(i);
    FileHandle file{zorvmxf_file_create(b.get(), umid, &r)};
    ASSERT_TRUE(file) << r;
    // The builder is destroyed before the file is used. The file must therefore hold its own
    // configuration and template buffers, and what follows would break if it still pointed into
    // the builder.
    b.reset();

    std::vector<uint8_t> fromFile(140000, 0xEE);
    zorvmxf_cp_data_t written{};
    written.cp.data = fromFile.data();
    written.picture_size = 100000;
    ASSERT_EQ(zorvmxf_add_cp_structures(file.get(), &written, 1920), 0);
    EXPECT_EQ(written.total_length, frame.total_length);
    EXPECT_EQ(written.slice_offset, frame.slice_offset);
    // The same bytes apart from the per-frame fields of the system item.
    EXPECT_EQ(std::memcmp(fromFile.data() + 4096, fromBuilder.data() + 4096, frame.total_length - 4096), 0);

    zorvmxf_cp_data_t probe{};
    probe.picture_size = 100000;
    ASSERT_EQ(zorvmxf_frame_audio_offset(file.get(), &probe), 0);
    EXPECT_EQ(probe.picture_end, 106496u);

    // Capacity of the file: layout 5 keeps the header buffer for the final header metadata and repeats it
    // per segment.
    const zw_config& c = file->write_state->config;
    const uint64_t bytes = 4000000000ULL;
    uint64_t expected = 0, frames = 0;
    // The header metadata counts twice in different ways: it is taken once from the available
    // bytes and passed again as a cost of each segment. The call on the file has to arrive at the
    // same number from the plain byte count.
    ASSERT_EQ(zorvmxf_calc_body_frames_from_size(&c, c.header_kag, bytes - file->header_metadata_size,
                                                 c.estimated_frame_size, c.partition_duration, 1,
                                                 file->header_metadata_size, &expected),
              0);
    ASSERT_EQ(zorvmxf_get_remaining_frames(file.get(), bytes, &frames), 0);
    EXPECT_EQ(frames, expected);
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(zorvmxf_get_remaining_frames(file.get(), file->header_metadata_size / 2, &frames), -12);
}

// Variable-size ZORVCORE with the constant-size index flag: the package is sized without picture payload, so
// only pictures that fit the room the alignments leave can be written; those read back, larger ones are
// refused before anything is written.
TEST(CpLayout, ConstantIndexOfVariableSizeEssenceHoldsOnlyWhatThePackageLeaves) {
    for (uint32_t layout : {2u, 5u})
        for (uint32_t streams : {0u, 1u})
            [&] {
                SCOPED_TRACE("layout " + std::to_string(layout) + " streams " + std::to_string(streams));
                mxfwrite::ClipSpec spec;
                spec.essence = mxfwrite::Essence::ZorvcoreVbe;
                spec.soundStreams = streams;
                mxfwrite::Writer w(spec);
                ASSERT_EQ(w.configure(), 0);
                ASSERT_EQ(zorvmxfb_vbe_data_set(w.builder, 8000000, 1), 0);
                ASSERT_EQ(zorvmxfb_file_layout(w.builder, layout), 0);
                ASSERT_EQ(zorvmxfb_cp_data_calculate(w.builder), 0);
                ASSERT_EQ(zorvmxfb_essence_configuration_done_trigger(w.builder), 0);
                zorvmxf_cp_sizes_t s{};
                ASSERT_EQ(zorvmxfb_cp_sizes(w.builder, &s), 0);
                EXPECT_EQ(s.picture_length, 0u);
                // The picture area ends where the sound starts, or the data item if there is no
                // sound. What lies between that point and the picture header is the room for
                // payload, although the recorded picture length is 0.
                const uint32_t end = s.cp_length - s.data_length - s.sound_length;
                ASSERT_EQ(s.cp_length % 4096, 0u);
                const uint32_t room = end - s.system_length - s.video_hdr;

                std::vector<uint8_t> buffer(s.cp_length + 4096, 0);
                zorvmxf_cp_data_t frame{};
                frame.cp.data = buffer.data();
                // One byte over the room is the smallest picture that must be refused.
                frame.picture_size = room + 1;
                EXPECT_EQ(zorvmxfb_add_cp_structures(w.builder, &frame, 1920), ZORVMXF_ERR_RANGE);
                EXPECT_EQ(frame.total_length, 0u);

                // The payloads are set on the writer because the room is known only once the
                // layout exists. The first fills the room exactly and needs no fill item; the
                // second, a third as long, leaves a gap that must be filled to keep the package
                // size constant.
                w.spec.payloads = {std::string(room, 'a'), std::string(room / 3, 'b')};
                ASSERT_EQ(w.start(), 0);
                for (uint32_t i = 0; i < spec.frames; ++i)
                    ASSERT_EQ(w.addFrame(i), 0) << i;
                uint64_t size = 0;
                ASSERT_EQ(w.finalise(&size), 0);
                // Cuts the memory file to the size reported by finalising, so the reader finds the
                // end of the file where the writer put it.
                w.sink.bytes.resize(size);
                MemoryFile source{w.sink.bytes};
                int32_t result = -100;
                FileHandle file = openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
                ASSERT_TRUE(file) << result;
                uint64_t unit = 0, duration = 0;
                ASSERT_EQ(zorvmxf_edit_unit_size(file.get(), &unit), 0);
                // One unit size describes the whole clip only if short pictures take as much space
                // as full ones. Reading each frame back by number then shows that the positions
                // derived from it are right.
                EXPECT_EQ(unit, s.cp_length);
                ASSERT_EQ(zorvmxf_get_duration(file.get(), &duration), 0);
                ASSERT_EQ(duration, spec.frames);
                for (uint64_t n = 0; n < duration; ++n) {
                    Frame f = readFrame(file.get(), source, n);
                    ASSERT_EQ(f.code, 0) << n;
                    // Comparing inside EXPECT_TRUE makes a mismatch report just the frame number
                    // rather than print both payloads.
                    EXPECT_TRUE(pictureOf(file.get(), f, n) == w.pictures[n]) << n;
                }
            }();
}
