// KLV coding: BER lengths in both directions, masked key comparison, triplet search and local-set coding.
#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using ByteVector = std::vector<uint8_t>;

// Taking int lets the tests write plain hex literals in braces without narrowing errors. The cast
// keeps the low eight bits of each value.
ByteVector ul(std::initializer_list<int> bytes) {
    ByteVector b;
    for (int v : bytes)
        b.push_back(static_cast<uint8_t>(v));
    return b;
}

// A triplet with a BER length of the given field size.
ByteVector triplet(const uint8_t* key, size_t value_length, uint32_t ber_size = 0, uint8_t fill = 0xAB) {
    // Copies exactly 16 bytes, so key must point to a full label. The result is key, length field,
    // then value_length copies of fill.
    ByteVector out(key, key + 16);
    uint8_t ber[9];
    // The size argument works both ways: on entry it asks for a field size, with 0 leaving the
    // choice to the writer, and on return it holds the bytes used. The insert below depends on the
    // returned value.
    uint32_t size = ber_size;
    // EXPECT is used because the fatal ASSERT macros can't be used in a function that returns a
    // value.
    EXPECT_EQ(zorvmxf_write_ber_length(ber, value_length, &size), 0);
    out.insert(out.end(), ber, ber + size);
    out.insert(out.end(), value_length, fill);
    return out;
}

TEST(KlvTest, BerRoundTripsForEveryFieldSize) {
    struct Case {
        uint64_t value;
        uint32_t size; // 0 = choose
        uint32_t expected_size;
    };
    // The values sit on either side of each step in the automatic choice: 127 fits one byte, 128
    // needs two, 256 goes straight to four and 0x1000000 to eight. Sizes such as 5 are reached by
    // asking for them, and a small value in a wide field is padded with leading zeros.
    const Case cases[] = {
        {0, 0, 1},
        {127, 0, 1},
        {128, 0, 2},
        {255, 0, 2},
        {256, 0, 4},
        {0xFFFFFF, 0, 4},
        {0x1000000, 0, 8},
        {0xFFFFFFFFull, 0, 8},
        {(1ull << 56) - 1, 0, 8},
        {5, 2, 2},
        {5, 4, 4},
        {0xFFFFFFFFull, 5, 5},
        {300, 5, 5},
        {0x1234, 8, 8},
    };
    for (const auto& c : cases) {
        uint8_t buf[9] = {};
        uint32_t size = c.size;
        ASSERT_EQ(zorvmxf_write_ber_length(buf, c.value, &size), 0) << c.value;
        EXPECT_EQ(size, c.expected_size) << c.value;
        // Both outputs start at values that no case expects, so a parser that left them untouched
        // would fail. The zero in read_size also tells the parser to take the field size from the
        // first byte.
        uint64_t back = ~0ull;
        uint32_t read_size = 0;
        ASSERT_EQ(zorvmxf_parse_length(buf, &back, &read_size), 0) << c.value;
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(read_size, c.expected_size);
    }
}

TEST(KlvTest, BerWriterEncodingsAndRejections) {
    uint8_t buf[9] = {};
    uint32_t size = 0;
    ASSERT_EQ(zorvmxf_write_ber_length(buf, 200, &size), 0);
    EXPECT_EQ(ByteVector(buf, buf + 2), ul({0x81, 0xC8}));
    // The previous call stored 2 in size. Without the reset that would be a request for a two-byte
    // field, which can't hold 70000.
    size = 0;
    ASSERT_EQ(zorvmxf_write_ber_length(buf, 70000, &size), 0);
    // 0x83 announces three length bytes, and 70000 is 0x011170, written high byte first.
    EXPECT_EQ(ByteVector(buf, buf + 4), ul({0x83, 0x01, 0x11, 0x70}));
    size = 0;
    ASSERT_EQ(zorvmxf_write_ber_length(buf, 1u << 24, &size), 0);
    EXPECT_EQ(ByteVector(buf, buf + 8), ul({0x87, 0, 0, 0, 1, 0, 0, 0}));

    // Two reasons for refusal are mixed here. Sizes 3, 6, 7 and 9 are not supported even for the
    // value 5, while the other rows ask for a supported size that is too small: one byte ends at
    // 127, two at 255 and five at 2^32 - 1.
    const struct {
        uint64_t value;
        uint32_t size;
    } bad[] = {{200, 1}, {5, 3}, {5, 6}, {5, 7}, {5, 9}, {0x10000, 2}, {1ull << 32, 5}};
    for (const auto& b : bad) {
        uint32_t s = b.size;
        EXPECT_EQ(zorvmxf_write_ber_length(buf, b.value, &s), -2) << b.value << "/" << b.size;
    }
    size = 0;
    // The widest field has seven length bytes, so 2^56 is the first value that can't be coded. The
    // size must stay 0 on this failure.
    EXPECT_EQ(zorvmxf_write_ber_length(buf, 1ull << 56, &size), ZORVMXF_ERR_RANGE);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(zorvmxf_write_ber_length(nullptr, 1, &size), ZORVMXF_ERR_PARAM);
}

TEST(KlvTest, ParseLengthFixedAndMalformed) {
    const uint8_t long_form[] = {0x83, 0x01, 0x00, 0x00};
    uint64_t v = 0;
    uint32_t size = 0;
    ASSERT_EQ(zorvmxf_parse_length(long_form, &v, &size), 0);
    EXPECT_EQ(v, 65536u);
    EXPECT_EQ(size, 4u);
    // A non-zero size makes the parser read that many bytes as a plain big-endian number, with no
    // special meaning for the first byte: 0x83 0x01 becomes 0x8301, or 33537.
    size = 2;
    ASSERT_EQ(zorvmxf_parse_length(long_form, &v, &size), 0);
    EXPECT_EQ(v, 33537u);
    EXPECT_EQ(size, 2u);
    // The low seven bits give the number of length bytes that follow: 0 for 0x80, 8 for 0x88 and
    // 127 for 0xFF. None of these is accepted, and each gives -9.
    for (uint8_t first : {uint8_t{0x80}, uint8_t{0x88}, uint8_t{0xFF}}) {
        const uint8_t b[9] = {first};
        size = 0;
        EXPECT_EQ(zorvmxf_parse_length(b, &v, &size), -9) << int(first);
    }
    size = 9;
    EXPECT_EQ(zorvmxf_parse_length(long_form, &v, &size), ZORVMXF_ERR_RANGE);
}

TEST(KlvTest, PartitionKeysMatchUnderMasks) {
    const ByteVector closed_complete_header =
        ul({0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00});
    ByteVector body = closed_complete_header;
    // Byte 13 separates the partition kinds: the header pattern compares it, while the generic
    // pattern lets this value through.
    body[13] = 0x03;
    EXPECT_EQ(zorvmxf_check_key(closed_complete_header.data(), &zorvmxf_key_header_partition_pack), 0);
    EXPECT_EQ(zorvmxf_check_key(body.data(), &zorvmxf_key_header_partition_pack), -6);
    EXPECT_EQ(zorvmxf_check_key(body.data(), &zorvmxf_key_generic_partition_pack), 0);
    // Byte 14 carries the partition status, and the header pattern must accept each value from 0
    // to 7 there.
    for (int status = 0; status < 8; ++status) {
        ByteVector k = closed_complete_header;
        k[14] = static_cast<uint8_t>(status);
        EXPECT_EQ(zorvmxf_check_key(k.data(), &zorvmxf_key_header_partition_pack), 0) << status;
    }
    // A byte under a zero mask does not count; a broken SMPTE header is -7, not -6.
    ByteVector any_version(zorvmxf_key_primer_pack.ul, zorvmxf_key_primer_pack.ul + 16);
    any_version[7] = 0x7f;
    EXPECT_EQ(zorvmxf_check_key(any_version.data(), &zorvmxf_key_primer_pack), 0);
    ByteVector foreign = closed_complete_header;
    foreign[0] = 0x07;
    EXPECT_EQ(zorvmxf_check_key(foreign.data(), &zorvmxf_key_header_partition_pack), -7);
    EXPECT_EQ(zorvmxf_check_key(nullptr, &zorvmxf_key_header_partition_pack), ZORVMXF_ERR_PARAM);
}

TEST(KlvTest, PrefaceMatchesWhateverItsLengthCoding) {
    ByteVector preface(zorvmxf_key_preface_set.ul, zorvmxf_key_preface_set.ul + 16);
    // Byte 5 tells how a set codes its lengths. Whatever value the stored key has there, this one
    // must match too, and the table search must still reach the preface record before any broader
    // set pattern.
    preface[5] = 0x13;
    EXPECT_EQ(zorvmxf_check_key(preface.data(), &zorvmxf_key_preface_set), 0);
    EXPECT_EQ(zorvmxf_key_from_ul_get(preface.data()), &zorvmxf_key_preface_set);
}

TEST(KlvTest, FindSectionWalksTripletsAndStopsAtTheRangeEnd) {
    // The fill triplet takes 16 + 1 + 40 = 57 bytes, so the primer key starts at offset 57. Its
    // forced four-byte length field puts the value at 57 + 20 = 77, and the buffer is 377 bytes
    // long.
    ByteVector data = triplet(zorvmxf_key_fill_item.ul, 40);
    const ByteVector primer = triplet(zorvmxf_key_primer_pack.ul, 300, 4, 0x11);
    data.insert(data.end(), primer.begin(), primer.end());

    zorvmxf_byte_range_t range{data.data(), data.size()};
    zorvmxf_byte_range_t value{};
    uint32_t ber = 0;
    ASSERT_EQ(zorvmxf_find_section_with_len(nullptr, &value, &ber, &range, &zorvmxf_key_primer_pack), 0);
    EXPECT_EQ(value.length, 300u);
    EXPECT_EQ(ber, 4u);
    EXPECT_EQ(value.data, data.data() + 40 + 17 + 20);

    // The search receives the range by pointer, so it is rebuilt before each call to give every
    // case a known start.
    range = {data.data(), data.size()};
    uint8_t* key = nullptr;
    ASSERT_EQ(zorvmxf_find_section(nullptr, &key, &range, &zorvmxf_key_primer_pack), 0);
    EXPECT_EQ(key, data.data() + 57);

    // The range ends inside the first triplet's value.
    range = {data.data(), 30};
    EXPECT_EQ(zorvmxf_find_section_with_len(nullptr, &value, &ber, &range, &zorvmxf_key_primer_pack), -6);
    // Fifteen bytes can't hold even a 16-byte key, and the result is the same -6 as for a key that
    // isn't found.
    range = {data.data(), 15};
    EXPECT_EQ(zorvmxf_find_section_with_len(nullptr, &value, &ber, &range, &zorvmxf_key_primer_pack), -6);
    // The matching triplet claims more bytes than the range holds: never handed out.
    range = {data.data(), data.size() - 1};
    EXPECT_EQ(zorvmxf_find_section_with_len(nullptr, &value, &ber, &range, &zorvmxf_key_primer_pack),
              ZORVMXF_ERR_INVALID);
    // A bad BER field on the way.
    ByteVector broken = data;
    // Offset 16 is the length byte of the fill item, ahead of the wanted key. With 0x80 there the
    // next triplet can't be located, so the search fails as invalid instead of reporting a miss.
    broken[16] = 0x80;
    range = {broken.data(), broken.size()};
    EXPECT_EQ(zorvmxf_find_section_with_len(nullptr, &value, &ber, &range, &zorvmxf_key_primer_pack),
              ZORVMXF_ERR_INVALID);
}

TEST(KlvTest, FillHeaderAndLocalSetCoding) {
    uint8_t out[32];
    uint32_t size = 0;
    // The return value is the number of header bytes written, key plus length field, so 16 + 1 =
    // 17. Errors come back through the same value, as the request for size 3 shows.
    EXPECT_EQ(zorvmxf_write_filler_header(out, 100, &size), 17);
    EXPECT_EQ(std::memcmp(out, zorvmxf_key_fill_item.ul, 16), 0);
    EXPECT_EQ(out[16], 100);
    // The call above left 1 in size, and a one-byte field can't hold 200.
    size = 0;
    EXPECT_EQ(zorvmxf_write_filler_header(out, 200, &size), 18);
    EXPECT_EQ(out[16], 0x81);
    size = 4;
    EXPECT_EQ(zorvmxf_write_filler_header(out, 100, &size), 20);
    size = 3;
    EXPECT_EQ(zorvmxf_write_filler_header(out, 100, &size), ZORVMXF_ERR_RANGE);

    // Bits 5 and 6 of byte 5 select the field size: 00 gives 0, 01 gives 1, 10 gives 2 and 11
    // gives 4. So 0x53, or 0101 0011, gives 2. With the top bit set, as in 0x93, the result is -9.
    // A size of 0 fits zorvmxf_parse_length, which then reads the size from the data.
    const struct {
        uint8_t byte5;
        int32_t result;
        uint32_t size;
    } cases[] = {{0x13, 0, 0}, {0x53, 0, 2}, {0x33, 0, 1}, {0x73, 0, 4}, {0x93, -9, 0}};
    for (const auto& c : cases) {
        uint8_t key[16] = {0x06, 0x0e, 0x2b, 0x34, 0x02, c.byte5};
        // 99 is not a valid result, so the 0x13 case proves that 0 was really written and not left
        // over.
        uint32_t s = 99;
        EXPECT_EQ(zorvmxf_local_set_length_length_from_ul(key, &s), c.result) << int(c.byte5);
        if (c.result == 0) {
            EXPECT_EQ(s, c.size) << int(c.byte5);
        }
    }
}

} // namespace
