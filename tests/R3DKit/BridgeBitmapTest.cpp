// The bridge bitmap reader: pixel order and rows of valid files, and refusal of every header whose
// sizes do not fit the bytes.
#include "GenericRawKit/BridgeBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace kb;

namespace {

// Builds BMP files in memory, byte by byte, and hands them to BridgeBitmap::decode. Valid pictures
// have to come back with the right size and colour at each pixel; damaged ones have to give an
// empty result. The damaged files are mostly copies of one good bitmap with a single header field
// overwritten through this little-endian helper, so a refusal can be traced to that field.
void put(std::string& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

// A BI_RGB bitmap whose pixel (x, y) is blue x*10, green y*10, red 200.
std::string bitmap(std::int32_t width, std::int32_t height, int bits) {
    // A negative height marks rows stored from the top down; the row count is its absolute value.
    const std::uint32_t rows = std::uint32_t(height < 0 ? -height : height);
    // Rows are padded to a multiple of 4 bytes. Five pixels of 24 bits take 15 bytes: (120 + 31) /
    // 32 * 4 = 16.
    const std::uint32_t stride = (std::uint32_t(width) * bits + 31) / 32 * 4;
    std::string b(54 + stride * rows, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put(b, 2, std::uint32_t(b.size()), 4);
    put(b, 10, 54, 4);
    put(b, 14, 40, 4);
    put(b, 18, std::uint32_t(width), 4);
    put(b, 22, std::uint32_t(height), 4);
    put(b, 26, 1, 2);
    put(b, 28, std::uint32_t(bits), 2);
    for (std::uint32_t row = 0; row < rows; ++row) {
        // With a positive height the bottom row comes first: for 3 rows, stored row 0 holds y = 2.
        const std::uint32_t y = height < 0 ? row : rows - 1 - row;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t at = 54 + row * stride + std::size_t(x) * (bits / 8);
            b[at] = char(x * 10);
            b[at + 1] = char(y * 10);
            b[at + 2] = char(200);
        }
    }
    return b;
}

} // namespace

TEST(BridgeBitmapTest, ReadsTopDownAndBottomUpRows) {
    // The 24-bit case also covers row padding, as its 15 pixel bytes fill a 16-byte row.
    for (const auto& [height, bits] : {std::pair{-3, 32}, std::pair{3, 32}, std::pair{3, 24}}) {
        const auto image = BridgeBitmap::decode(bitmap(5, height, bits));
        ASSERT_TRUE(image) << height << " " << bits;
        EXPECT_EQ(image->size(), QSize(5, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image->pixel(x, y), qRgb(200, y * 10, x * 10)) << x << "," << y;
    }
}

TEST(BridgeBitmapTest, RefusesHeadersThatDoNotFitTheBytes) {
    // 54 header bytes plus 4 rows of 16 make 118 bytes.
    const std::string good = bitmap(4, -4, 32);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"header only", good.substr(0, 54)});
    cases.push_back({"one byte short", good.substr(0, good.size() - 1)});
    auto edit = [&](const char* what, std::size_t at, std::uint32_t v, int bytes) {
        std::string b = good;
        put(b, at, v, bytes);
        cases.push_back({what, b});
    };
    edit("not BM", 0, 'X', 1);
    edit("huge width", 18, 0x7fffffff, 4);
    edit("zero width", 18, 0, 4);
    // This bit pattern is -4 as a signed 32-bit number.
    edit("negative width", 18, 0xfffffffc, 4);
    edit("zero height", 22, 0, 4);
    // The lowest 32-bit integer has no positive counterpart of that width, so a reader cannot
    // simply negate it to get the row count.
    edit("lowest height", 22, 0x80000000, 4);
    // Pixel data would start at byte 118, just behind the last one.
    edit("pixels past the end", 10, std::uint32_t(good.size()), 4);
    edit("pixels inside the header", 10, 20, 4);
    edit("compressed", 30, 3, 4);
    edit("8 bits", 28, 8, 2);
    edit("two planes", 26, 2, 2);
    for (const auto& c : cases)
        EXPECT_FALSE(BridgeBitmap::decode(c.bytes)) << c.what;
    // The unedited bitmap decodes, so the refusals above come from the edits and not from the base
    // file.
    EXPECT_TRUE(BridgeBitmap::decode(good));
    EXPECT_FALSE(BridgeBitmap::read("/nonexistent/preview.bmp"));
}
