// Library frame in dynamic mode: return-code texts, logging levels and truncation, version text,
// content-package buffer records and derived media buffers.
#include "zorvmxf/zorvmxf.h"

#include "LibraryFrame.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the calls that surround other work with the library, from init and logging to the handles
// and records it gives out, against fixed codes and texts. The logger takes a plain function as
// its handler, so capture has no object to write to and appends to the file-wide g_lines. That
// list outlives a test, which is why the logging test clears it first and takes the handler away
// at the end.
std::vector<std::pair<std::string, zorvmxf_log_level>> g_lines;
void capture(const char* text, zorvmxf_log_level level) {
    g_lines.emplace_back(text, level);
}

TEST(LibraryFrameTest, ErrorTexts) {
    EXPECT_STREQ(zorvmxf_strerror(0), "Unknown error code");
    EXPECT_STREQ(zorvmxf_strerror(2), "Unknown error code");
    EXPECT_STREQ(zorvmxf_strerror(1), "Recovery of the file is needed");
    EXPECT_STREQ(zorvmxf_strerror(-1), "Bad parameter in function call");
    EXPECT_STREQ(zorvmxf_strerror(-15), "Internal error in ZORV MXF library");
    EXPECT_STREQ(zorvmxf_strerror(-20), "Content Package is incomplete");
    // Of the negative codes, -20 still has a text and -21 has none, so giving -21 a meaning
    // changes this line.
    EXPECT_STREQ(zorvmxf_strerror(-21), "Unknown error code");
}

TEST(LibraryFrameTest, LogLevelsHandlerAndTruncation) {
    g_lines.clear();
    zorvmxf_log_init(2, capture);
    zorvmxf_log(4, "dropped %d", 1);
    zorvmxf_log(2, "kept %d", 2);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].first, "kept 2");
    zorvmxf_log_init(7, capture); // level out of range: handler only
    // The refused 7 leaves the limit at 2, so level 4 is still dropped and the count stays at 1.
    zorvmxf_log(4, "still dropped");
    EXPECT_EQ(g_lines.size(), 1u);
    zorvmxf_log_init(6, capture);
    zorvmxf_log(6, "%s", std::string(2000, 'x').c_str());
    ASSERT_EQ(g_lines.size(), 2u);
    // 2000 characters go in and 1023 arrive: long text is cut, not refused. Level 6 equals the
    // limit and passes, so the limit is inclusive.
    EXPECT_EQ(g_lines[1].first.size(), 1023u);
    EXPECT_EQ(g_lines[1].second, 6u);
    zorvmxf_log_init(2, nullptr);
}

TEST(LibraryFrameTest, DynamicInitAndHandles) {
    const mxftest::LibraryConfig library({1024, 64, 4096, 0, 2, 100});
    ASSERT_EQ(library.result(), 0);
    EXPECT_EQ(zorvmxf_static_mode(), 0);
    EXPECT_EQ(zorvmxf_static_state_header_byte_count_get(), 4096u);
    EXPECT_EQ(zorvmxf_init(nullptr), ZORVMXF_ERR_PARAM);
    zorvmxf_builder_t* b = zorvmxf_builder_alloc();
    ASSERT_NE(b, nullptr);
    zorvmxf_file_t* f = zorvmxf_file_alloc(b);
    ASSERT_NE(f, nullptr);
    zorvmxf_release(f);
    zorvmxf_builder_free(b);
    zorvmxf_release(nullptr);
    EXPECT_EQ(zorvmxf_exit(), 0);
}

TEST(LibraryFrameTest, ContentPackageBufferUseCount) {
    zorvmxf_cpbuffers_t* cp = zorvmxf_cpbuffers_alloc();
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->use_count, 1);
    cp->use_count = 2; // shared by a builder and its file
    // The count only goes from 2 to 1 here, which is why cp may still be read on the next line.
    zorvmxf_cpbuffers_free(cp);
    EXPECT_EQ(cp->use_count, 1); // kept for the other user
    zorvmxf_cpbuffers_free(nullptr);
    zorvmxf_cpbuffers_free(cp); // the last user frees it
}

TEST(LibraryFrameTest, VersionText) {
    // build starts at 9 because 0 is expected; left unwritten, it would make the sum below 4040139
    // instead of 4040130.
    uint32_t major = 0, minor = 0, patch = 0, build = 9;
    EXPECT_EQ(zorvmxf_get_lib_version(&major, &minor, &patch, &build), 0);
    EXPECT_EQ(major * 1000000 + minor * 10000 + patch * 10 + build, 4040130u);
    EXPECT_EQ(zorvmxf_get_lib_version(nullptr, nullptr, nullptr, nullptr), 0);
    char small[8], big[64];
    // The text has 16 characters plus the terminator, so 8 bytes are too few.
    EXPECT_EQ(zorvmxf_version_to_string(small, sizeof small), -12);
    EXPECT_EQ(zorvmxf_version_to_string(big, sizeof big), 0);
    EXPECT_STREQ(big, "zorvmxf 4.4.13.0");
    EXPECT_EQ(zorvmxf_version_to_string(nullptr, 8), ZORVMXF_ERR_PARAM);
}

TEST(LibraryFrameTest, DerivedMediaBuffers) {
    uint8_t memory[64];
    zorvmxf_media_buffer_t src{};
    src.data = memory;
    src.type = 1;
    zorvmxf_media_buffer_address_set(&src, 0x1000);
    zorvmxf_media_buffer_t dst{};
    ASSERT_EQ(zorvmxf_media_buffer_offset(&dst, &src, 16), 0);
    EXPECT_EQ(dst.data, memory + 16);
    EXPECT_EQ(dst.type, 1u);
    EXPECT_EQ(dst.address, 0x1010u);
    EXPECT_EQ(dst.valid, 1);
    zorvmxf_media_buffer_address_invalidate(&src);
    zorvmxf_media_buffer_t device{};
    device.type = 1;
    device.address = 0x2000;
    device.valid = 1;
    zorvmxf_media_buffer_t sub{};
    ASSERT_EQ(zorvmxf_media_buffer_offset(&sub, &device, 8), 0);
    // A null data pointer stays null instead of becoming 8, while the address still moves: 0x2000
    // + 8 = 0x2008.
    EXPECT_EQ(sub.data, nullptr);
    EXPECT_EQ(sub.address, 0x2008u);
    EXPECT_EQ(zorvmxf_media_buffer_offset(nullptr, &device, 8), ZORVMXF_ERR_PARAM);
}

} // namespace
