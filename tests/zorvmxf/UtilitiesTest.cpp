// Shared tools: timecode words, rate codes, alignment, UTF-16 texts, JSON escaping, label text,
// time stamps, UUIDs, the write stack and the component depth of picture codings.
#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Packs a label as binary-coded decimal, two digits per byte, with hours in the top byte and
// frames in the lowest: 1:00:02:11 becomes 0x01000211. Each field must be 0 to 99 to fit its byte,
// and no flag bits are set.
uint32_t tc(int h, int m, int s, int f) {
    auto bcd = [](int v) { return static_cast<uint32_t>(((v / 10) << 4) | (v % 10)); };
    return (bcd(h) << 24) | (bcd(m) << 16) | (bcd(s) << 8) | bcd(f);
}

// Counts frame labels the long way: every label of every minute, skipping the dropped ones.
uint32_t reference_tc(uint32_t fps, uint32_t drop, uint32_t frame) {
    uint32_t h = 0, m = 0, s = 0, f = 0;
    // Each call counts up from frame zero, so its cost grows with the frame number; the callers
    // below therefore sample frames in strides.
    for (uint32_t i = 0; i < frame; ++i) {
        if (++f == fps) {
            f = 0;
            if (++s == 60) {
                s = 0;
                if (++m == 60) {
                    m = 0;
                    h = (h + 1) % 24;
                }
                // Runs only as a new minute begins, after any hour carry, so minute 0 of an hour
                // drops nothing. At 30 fps with 2 dropped, the first minute has 1800 labels and
                // the next nine 1798 each, so frame 17982 is 00:10:00:00.
                if (m % 10 != 0)
                    f = drop;
            }
        }
    }
    return tc(static_cast<int>(h), static_cast<int>(m), static_cast<int>(s), static_cast<int>(f));
}

TEST(UtilitiesTest, TimecodeFromFrames) {
    const struct {
        // Thousandths of a frame per second, so 29970 is 29.97. With 23976 the drop flag changes
        // nothing: frame 1440 is still 00:01:00:00.
        uint32_t rate;
        uint8_t drop;
        uint32_t frame;
        uint32_t expected;
    } cases[] = {
        {29970, 1, 1800, tc(0, 1, 0, 2)},   {29970, 1, 1799, tc(0, 0, 59, 29)},
        {29970, 1, 17982, tc(0, 10, 0, 0)}, {30000, 0, 1800, tc(0, 1, 0, 0)},
        {24000, 0, 24 * 3600 * 24, 0},      {25000, 0, 90061, tc(1, 0, 2, 11)},
        {59940, 1, 3600, tc(0, 1, 0, 4)},   {59940, 1, 3599, tc(0, 0, 59, 59)},
        {23976, 1, 1440, tc(0, 1, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zorvmxf_tc_from_frames(c.rate, c.drop, c.frame), c.expected) << c.rate << " " << c.frame;
    }
    // Zero is also the word for 00:00:00:00, so the result alone does not tell this rate from a
    // first frame.
    EXPECT_EQ(zorvmxf_tc_from_frames(998, 0, 1234), 0u);
}

TEST(UtilitiesTest, DropFrameMatchesLabelCountingOverADay) {
    // The bound is 25 nominal hours. A drop-frame day has 2589408 frames, so the last samples pass
    // midnight and check the wrap to hour 0. The stride shares no factor with 30 or 60, which
    // moves the samples through different seconds and frame numbers.
    for (uint32_t frame = 0; frame < 30 * 3600 * 25; frame += 7919) {
        ASSERT_EQ(zorvmxf_tc_from_frames(29970, 1, frame), reference_tc(30, 2, frame)) << frame;
    }
    for (uint32_t frame = 0; frame < 60 * 3600 * 3; frame += 6133) {
        ASSERT_EQ(zorvmxf_tc_from_frames(59940, 1, frame), reference_tc(60, 4, frame)) << frame;
    }
}

TEST(UtilitiesTest, St326RateCodes) {
    // Code 0 means no match: 120/1 and the zero denominator both expect it, as does the null
    // pointer below.
    const struct {
        int32_t num;
        uint32_t den;
        uint8_t code;
    } cases[] = {{24000, 1001, 3}, {24, 1, 2},        {25, 1, 4},  {30000, 1001, 7}, {30, 1, 6}, {48, 1, 8},
                 {50, 1, 10},      {60000, 1001, 13}, {60, 1, 12}, {120, 1, 0},      {25, 0, 0}};
    for (const auto& c : cases) {
        const zorvmxf_rational r{c.num, c.den};
        EXPECT_EQ(zorvmxf_get_st0326_rate(&r), c.code) << c.num << "/" << c.den;
    }
    EXPECT_EQ(zorvmxf_get_st0326_rate(nullptr), 0);
    EXPECT_EQ(zorvmxf_gcd(48000, 30000), 6000u);
    // A zero second operand returns the first one unchanged.
    EXPECT_EQ(zorvmxf_gcd(7, 0), 7u);
}

TEST(UtilitiesTest, Alignment) {
    // A value that is already aligned stays as it is, whatever the gap. Otherwise the padding must
    // reach at least the gap: 100 rounds to 112, but 12 bytes are fewer than 20, so it goes on to
    // 128. From 109, 128 leaves only 19, so the result is 144. Alignment 0 changes nothing.
    const struct {
        uint32_t value, alignment, gap, expected;
    } sizes[] = {{100, 16, 20, 128}, {109, 16, 20, 144}, {96, 16, 20, 96}, {1, 512, 0, 512}, {5, 0, 0, 5}};
    for (const auto& c : sizes) {
        uint32_t v = c.value;
        zorvmxf_align_size32(&v, c.alignment, c.gap);
        EXPECT_EQ(v, c.expected) << c.value;
        uint64_t v64 = c.value;
        zorvmxf_align_size64(&v64, c.alignment, c.gap);
        EXPECT_EQ(v64, c.expected) << c.value;
    }
    uint64_t pos = 1000;
    uint32_t rem = 99;
    // Offsets round down, unlike sizes, and the distance is handed back: 1000 = 512 + 488.
    zorvmxf_align_offset64(&pos, 512, &rem);
    EXPECT_EQ(pos, 512u);
    EXPECT_EQ(rem, 488u);
    uint32_t pos32 = 1024;
    // rem still holds 488 here, so the 0 expected below shows that it is written even when the
    // offset is already aligned.
    zorvmxf_align_offset32(&pos32, 512, &rem);
    EXPECT_EQ(pos32, 1024u);
    EXPECT_EQ(rem, 0u);
}

TEST(UtilitiesTest, Utf16Conversions) {
    zorvmxf_utf16_string_t s;
    zorvmxf_utf16_string_clear(&s);
    EXPECT_EQ(zorvmxf_cstr_ascii_to_utf16(std::string(128, 'x').c_str(), &s), 0);
    // The length counts bytes, two per character, so 128 characters give 256.
    EXPECT_EQ(s.length, 256u);
    EXPECT_EQ(zorvmxf_cstr_ascii_to_utf16(std::string(129, 'x').c_str(), &s), -12);
    EXPECT_EQ(s.length, 256u);
    // Conversion stops at the first byte outside ASCII and keeps what came before: three
    // characters, 6 bytes.
    EXPECT_EQ(zorvmxf_cstr_ascii_to_utf16("abc\xE9z", &s), ZORVMXF_ERR_INVALID);
    EXPECT_EQ(s.length, 6u);

    ASSERT_EQ(zorvmxf_cstr_ascii_to_utf16("0123456789", &s), 0);
    // Units are stored big-endian, with the high byte first.
    EXPECT_EQ(s.text[0], 0);
    EXPECT_EQ(s.text[1], '0');
    // Room for four characters and ten characters, each with the terminating NUL. The short buffer
    // gets a terminated prefix along with the error.
    char small[5], fits[11];
    EXPECT_EQ(zorvmxf_utf16_to_cstr_ascii(&s, small, sizeof small), -12);
    EXPECT_STREQ(small, "0123");
    EXPECT_EQ(zorvmxf_utf16_to_cstr_ascii(&s, fits, sizeof fits), 0);
    EXPECT_STREQ(fits, "0123456789");
    EXPECT_EQ(zorvmxf_utf16_to_cstr_ascii(&s, fits, 0), -12);

    zorvmxf_utf16_string_t odd = s;
    // Half a unit is refused, and so is a length beyond what the text can hold.
    odd.length = 3;
    EXPECT_EQ(zorvmxf_utf16_to_cstr_ascii(&odd, fits, sizeof fits), ZORVMXF_ERR_INVALID);
    odd.length = 1000;
    EXPECT_EQ(zorvmxf_utf16_to_cstr_ascii(&odd, fits, sizeof fits), ZORVMXF_ERR_INVALID);
    zorvmxf_utf16_string_t wide = s;
    // Byte 4 is the high byte of the third unit, turning '2' (0x0032) into 0x0132. The two
    // characters before it still reach the output.
    wide.text[4] = 0x01; // third unit outside ASCII
    EXPECT_EQ(zorvmxf_utf16_to_cstr_ascii(&wide, fits, sizeof fits), ZORVMXF_ERR_INVALID);
    EXPECT_STREQ(fits, "01");
    // Texts other writers end with a NUL character counted in the length read up to it.
    zorvmxf_utf16_string_t ended = s;
    ended.text[6] = ended.text[7] = 0;
    EXPECT_EQ(zorvmxf_utf16_to_cstr_ascii(&ended, fits, sizeof fits), 0);
    EXPECT_STREQ(fits, "012");

    EXPECT_EQ(zorvmxf_utf16_strcmp(&s, &s), 0);
    // The result tells equal from different but gives no order: -6 comes back both when the second
    // text has the larger unit and when it is merely a shorter prefix.
    EXPECT_EQ(zorvmxf_utf16_strcmp(&s, &wide), -6);
    zorvmxf_utf16_string_t shorter = s;
    shorter.length = 4;
    EXPECT_EQ(zorvmxf_utf16_strcmp(&s, &shorter), -6);
}

TEST(UtilitiesTest, JsonEscapingIsStandardAndReversible) {
    char out[64];
    // The returned count leaves out the terminating NUL.
    EXPECT_EQ(zorvmxf_str_to_json(out, "a\"b", sizeof out), 4);
    EXPECT_STREQ(out, "a\\\"b");
    EXPECT_EQ(zorvmxf_str_to_json(out, "tab\there\nnl \\ /\x01", sizeof out), 25);
    EXPECT_STREQ(out, "tab\\there\\nnl \\\\ \\/\\u0001");
    char back[64];
    EXPECT_EQ(zorvmxf_json_to_str(back, out, sizeof back), 16);
    EXPECT_STREQ(back, "tab\there\nnl \\ /\x01");
    // An escape is never cut in half and the text is always terminated.
    EXPECT_EQ(zorvmxf_str_to_json(out, "a\"b", 3), -12);
    EXPECT_STREQ(out, "a");
    // The first escape becomes two UTF-8 bytes; the surrogate pair joins into one code point of
    // four bytes, 6 in all.
    EXPECT_EQ(zorvmxf_json_to_str(back, "\\u00e9\\ud83d\\ude00", sizeof back), 6);
    EXPECT_STREQ(back, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(zorvmxf_json_to_str(back, "\\uZZZZ", sizeof back), ZORVMXF_ERR_INVALID);
    EXPECT_EQ(zorvmxf_str_to_json(nullptr, "x", 4), ZORVMXF_ERR_PARAM);
}

TEST(UtilitiesTest, LabelTextTimestampAndUuid) {
    EXPECT_STREQ(zorvmxf_ul_pretty_format(zorvmxf_key_fill_item.ul), "060e2b34.01010102.03010210.01000000");
    EXPECT_STREQ(zorvmxf_ul_pretty_format(nullptr), "invalid");
    uint8_t copy[16];
    zorvmxf_ul_copy(copy, zorvmxf_key_fill_item.ul);
    EXPECT_TRUE(zorvmxf_ul_identity_check(copy, zorvmxf_key_fill_item.ul));
    // Flipping one bit of the last byte shows that the comparison covers the full 16 bytes.
    copy[15] ^= 1;
    EXPECT_FALSE(zorvmxf_ul_identity_check(copy, zorvmxf_key_fill_item.ul));
    EXPECT_FALSE(zorvmxf_ul_identity_check(nullptr, copy));

    uint8_t ts[8];
    zorvmxf_unixtime_to_timestamp(ts, 1700000000); // 2023-11-14 22:13:20 UTC
    // The year takes two bytes, high byte first: 0x07E7 is 2023.
    const uint8_t expected[8] = {0x07, 0xE7, 11, 14, 22, 13, 20, 0};
    EXPECT_EQ(std::memcmp(ts, expected, 8), 0);

    uint8_t a[16] = {}, b[16] = {};
    zorvmxf_get_uuid_linux(a);
    zorvmxf_get_uuid_linux(b);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    // The high half of byte 6 holds the UUID version; 1 is the time-based kind.
    EXPECT_EQ(a[6] >> 4, 1);
}

TEST(UtilitiesTest, WriteStackIsLastInFirstOutAndBounded) {
    zorvmxf_file_t* file = zorvmxf_file_alloc(nullptr);
    ASSERT_NE(file, nullptr);
    zorvmxf_write_stack_entry_t e{};
    for (int i = 0; i < 64; ++i) {
        e.key = &zorvmxf_key_preface_set;
        // The same entry is reused for each push, so the distinct indexes popped below show that
        // the stack stores copies.
        e.instance_uid_index = i;
        ASSERT_EQ(zorvmxf_write_stack_push(file, &e), 0);
    }
    e.instance_uid_index = 64;
    // The stack holds 64 entries. A refused push leaves them alone: the first pop still returns
    // index 63.
    EXPECT_EQ(zorvmxf_write_stack_push(file, &e), -12);
    zorvmxf_write_stack_entry_t out{};
    for (int i = 63; i >= 0; --i) {
        ASSERT_EQ(zorvmxf_write_stack_pop(file, &out), 0);
        EXPECT_EQ(out.instance_uid_index, i);
    }
    EXPECT_EQ(zorvmxf_write_stack_pop(file, &out), -11);
    uint8_t buf[16];
    zorvmxf_byte_range_t range{buf, sizeof buf};
    // Processing an empty stack succeeds, whereas popping from one is an error.
    EXPECT_EQ(zorvmxf_write_stack_process(file, &range), 0);
    zorvmxf_release(file);
}

TEST(UtilitiesTest, ComponentDepthFromCoding) {
    zorvmxf_picture_essence_descriptor_t d{};
    std::memcpy(d.picture_essence_coding, zorvmxf_key_zorvraw_essence_12_bit_reverse_coding.ul, 16);
    EXPECT_EQ(zorvmxf_component_depth_from_picture_essence_coding(&d), 0);
    EXPECT_EQ(d.component_depth, 12u);
    std::memcpy(d.picture_essence_coding, zorvmxf_key_zorvcore_vbe_standard_profile.ul, 16);
    EXPECT_EQ(zorvmxf_component_depth_from_picture_essence_coding(&d), 0);
    EXPECT_EQ(d.component_depth, 13u);
    // A marker that no coding above yields. The ProRes label leaves it untouched yet returns 0, so
    // success does not mean that a depth was set.
    d.component_depth = 7;
    std::memcpy(d.picture_essence_coding, zorvmxf_key_prores_picture_coding_422.ul, 16);
    EXPECT_EQ(zorvmxf_component_depth_from_picture_essence_coding(&d), 0);
    EXPECT_EQ(d.component_depth, 7u);
    EXPECT_EQ(zorvmxf_component_depth_from_picture_essence_coding(nullptr), ZORVMXF_ERR_PARAM);
}

} // namespace
