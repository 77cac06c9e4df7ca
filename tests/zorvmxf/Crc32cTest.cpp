// CRC-32C: check value on both paths, agreement of the instruction and table paths over lengths and
// alignments (around the stream block sizes too), chaining, and use before the explicit initialisation.
#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 0x12345678u;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// Runs first in this program: nothing has initialised the tables yet.
TEST(Crc32cTest, WorksBeforeExplicitInitialisation) {
    EXPECT_EQ(zorvmxf_crc32c(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(zorvmxf_crc32c_sw(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(zorvmxf_crc32c_ref("123456789", 9), 0xE3069283u);
}

TEST(Crc32cTest, CheckValueOnBothPaths) {
    zorvmxf_crc32c_init();
    zorvmxf_crc32c_init(); // a second call changes nothing
    EXPECT_EQ(zorvmxf_crc32c(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(zorvmxf_crc32c_sw(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(zorvmxf_crc32c(0, "", 0), 0u);
    EXPECT_EQ(zorvmxf_crc32c(0x1234u, nullptr, 0), 0x1234u);
    EXPECT_EQ(zorvmxf_crc32c_ref(nullptr, 0), 0u);
    // RFC 3720 B.4: 32 bytes of zeros and of 0xFF.
    const std::vector<uint8_t> zeros(32, 0), ones(32, 0xFF);
    EXPECT_EQ(zorvmxf_crc32c(0, zeros.data(), 32), 0x8A9136AAu);
    EXPECT_EQ(zorvmxf_crc32c(0, ones.data(), 32), 0x62A8AB43u);
}

TEST(Crc32cTest, PathsAgreeOverLengthsAndAlignments) {
    const std::vector<uint8_t> data = pattern(3 * 8192 * 2 + 64);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 1200; ++n)
        lengths.push_back(n);
    for (size_t base : {size_t{3 * 256}, size_t{3 * 8192}, size_t{2 * 3 * 8192}}) {
        for (size_t d = 0; d < 24; ++d) {
            lengths.push_back(base - 12 + d);
        }
    }
    for (size_t n = 1201; n <= 30000; n += 997)
        lengths.push_back(n);
    lengths.push_back(30000);
    for (size_t align = 0; align < 8; ++align) {
        for (size_t n : lengths) {
            const uint8_t* p = data.data() + align;
            const uint32_t hw = zorvmxf_crc32c(0, p, n);
            ASSERT_EQ(hw, zorvmxf_crc32c_sw(0, p, n)) << "length " << n << " align " << align;
            ASSERT_EQ(hw, zorvmxf_crc32c_ref(p, n)) << "length " << n << " align " << align;
        }
    }
}

TEST(Crc32cTest, ChainedCallsEqualOneCall) {
    const std::vector<uint8_t> data = pattern(60000);
    const uint32_t whole = zorvmxf_crc32c(0, data.data(), data.size());
    for (size_t cut :
         {size_t{0}, size_t{1}, size_t{7}, size_t{255}, size_t{8193}, size_t{24576}, size_t{59999}}) {
        const uint32_t first = zorvmxf_crc32c(0, data.data(), cut);
        EXPECT_EQ(zorvmxf_crc32c(first, data.data() + cut, data.size() - cut), whole) << cut;
        const uint32_t sw_first = zorvmxf_crc32c_sw(0, data.data(), cut);
        EXPECT_EQ(zorvmxf_crc32c_sw(sw_first, data.data() + cut, data.size() - cut), whole) << cut;
    }
}

TEST(Crc32cTest, ZeroRunOperatorAdvancesOverZeros) {
    uint32_t table[4][256];
    crc32c_zeros(table, 1000);
    const std::vector<uint8_t> zeros(1000, 0);
    for (uint32_t crc : {0u, 1u, 0xDEADBEEFu, 0x80000000u}) {
        // The operator works on the raw register, so compare against the table path without its
        // pre- and post-inversion.
        const uint32_t expected = ~zorvmxf_crc32c_sw(~crc, zeros.data(), zeros.size());
        const uint32_t advanced = table[0][crc & 0xff] ^ table[1][(crc >> 8) & 0xff] ^
                                  table[2][(crc >> 16) & 0xff] ^ table[3][crc >> 24];
        EXPECT_EQ(advanced, expected) << crc;
    }
}

TEST(Crc32cTest, FrameChecksumCheck) {
    std::vector<uint8_t> header(512, 0);
    const std::vector<uint8_t> frame = pattern(4096);
    const uint32_t crc = zorvmxf_crc32c(0, frame.data(), frame.size());
    EXPECT_EQ(zorvmxf_perform_crc_check(nullptr, 5, header.data(), frame.data(), frame.size(), 0), 0);
    EXPECT_EQ(zorvmxf_perform_crc_check(nullptr, 1, header.data(), frame.data(), frame.size(), 0), -11);
    header[496] = 1;
    std::memcpy(header.data() + 500, &crc, 4);
    EXPECT_EQ(zorvmxf_perform_crc_check(nullptr, 1, header.data(), frame.data(), frame.size(), 3), 0);
    header[500] ^= 1;
    EXPECT_EQ(zorvmxf_perform_crc_check(nullptr, 1, header.data(), frame.data(), frame.size(), 3), -21);
    header[504] = 1;
    std::memcpy(header.data() + 508, &crc, 4);
    EXPECT_EQ(zorvmxf_perform_crc_check(nullptr, 2, header.data(), frame.data(), frame.size(), 4), 0);
}

} // namespace
