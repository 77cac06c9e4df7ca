// Frame sizes of OpenEXR stills written by ffmpeg and OpenEXR's own tools (scan lines, tiles with mipmap
// levels, several parts), and headers whose attributes claim more bytes than the file holds: no block of
// that size is ever asked for. This program counts the largest block asked of operator new, so
// it keeps a program to itself (its environment arms the count for its own cases only).
#include "Services/Pipeline/ImageProperties.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> largestBlock{0};

void* allocate(std::size_t n) {
    for (std::size_t seen = largestBlock.load(); n > seen && !largestBlock.compare_exchange_weak(seen, n);) {
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

class LargestBlockEnvironment : public testing::Environment {
public:
    void SetUp() override { largestBlock = 0; }
};
const auto* const kLargestBlock = testing::AddGlobalTestEnvironment(new LargestBlockEnvironment);

std::string littleEndian32(std::uint32_t v) {
    return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}

using kb::ImageProperties::Size;

// The bytes of a 16 x 8 still written by ffmpeg, whose size reads back; empty if it could not be made.
std::string ffmpegExr(const kbtest::TempDir& dir) {
    const auto file = dir / "good.exr";
    if (kbtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=16x8", "-frames:v",
                            "1", "-pix_fmt", "gbrpf32le", "-y", file.string()}) != 0 ||
        kb::ImageProperties::imageProperties(file) != Size{16, 8})
        return {};
    return kbtest::readFile(file);
}

} // namespace

void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

TEST(ImagePropertiesTest, OpenExrStillsOfEveryLayoutGiveTheirDisplaySize) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("exrmaketiled") || !kbtest::haveTool("exrmultipart"))
        GTEST_SKIP() << "ffmpeg and OpenEXR's tools are needed";
    kbtest::TempDir dir;
    const auto plain = dir / "plain.exr", tiled = dir / "tiled.exr", parts = dir / "parts.exr";
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=48x20",
                                  "-frames:v", "1", "-pix_fmt", "gbrpf32le", "-y", plain.string()}),
              0);
    ASSERT_EQ(kbtest::runProgram({"exrmaketiled", "-m", "-t", "16", "16", plain.string(), tiled.string()}),
              0);
    ASSERT_EQ(kbtest::runProgram(
                  {"exrmultipart", "-combine", "-i", plain.string(), tiled.string(), "-o", parts.string()}),
              0);
    for (const auto& file : {plain, tiled, parts}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(kb::ImageProperties::imageProperties(file), (Size{48, 20}));
    }
}

// An attribute of a type OpenEXR does not know, claiming 1.6 GB, in the header of a 1 KB file: OpenEXR would
// allocate the claimed size before finding the file too short.
TEST(ImagePropertiesTest, AttributeLargerThanTheFileIsRefusedBeforeAnyAllocation) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    kbtest::TempDir dir;
    const std::string bytes = ffmpegExr(dir);
    ASSERT_FALSE(bytes.empty());

    // After the magic number and version, before the first attribute.
    const std::string claim = std::string("note\0kbnote\0", 12) + littleEndian32(1'612'439'615) + "short";
    const auto bad = dir / "bad.exr";
    kbtest::writeFile(bad, bytes.substr(0, 8) + claim + bytes.substr(8, 1024));
    largestBlock = 0;
    EXPECT_EQ(kb::ImageProperties::imageProperties(bad), Size{});
    EXPECT_LT(largestBlock.load(), std::size_t{1} << 20);
}

// A channel list read by its contents ends long before its declared size; a reader that goes on after the
// contents instead of the declared size finds, inside the list's bytes, an attribute claiming 1.6 GB. Read by
// the declared sizes the header is whole and gives the display window, and nothing large is asked for.
TEST(ImagePropertiesTest, AttributesAreSkippedByTheirDeclaredSize) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    kbtest::TempDir dir;
    const std::string bytes = ffmpegExr(dir);
    ASSERT_FALSE(bytes.empty());

    const std::string hidden = std::string("x\0kbnote\0", 9) + littleEndian32(1'612'439'615);
    std::string list = std::string(1, '\0') + hidden; // an empty channel list, then the hidden claim
    list.resize(40, 'p');
    const std::string extra = std::string("extra\0chlist\0", 13) + littleEndian32(40) + list;
    const auto file = dir / "list.exr";
    kbtest::writeFile(file, bytes.substr(0, 8) + extra + bytes.substr(8));
    largestBlock = 0;
    EXPECT_EQ(kb::ImageProperties::imageProperties(file), (Size{16, 8}));
    EXPECT_LT(largestBlock.load(), std::size_t{1} << 20);
}
