// Static memory mode: slots, limits and re-initialisation.
#include "zorvmxf/zorvmxf.h"

#include "MxfTestSource.h"

#include <gtest/gtest.h>

namespace {

TEST(StaticModeTest, ConfigurationLimits) {
    // A refused configuration still keeps its buffer sizes.
    const mxftest::LibraryConfig library;
    zorvmxf_config_t config{4096, 256, 8192, 1, 0, 100};
    EXPECT_EQ(zorvmxf_init(&config), ZORVMXF_ERR_PARAM); // no clips
    config.max_clip_count = 5;
    EXPECT_EQ(zorvmxf_init(&config), ZORVMXF_ERR_RANGE); // more than the four slots
    config.max_clip_count = 2;
    config.frame_count = 0;
    EXPECT_EQ(zorvmxf_init(&config), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_static_mode(), 0);
}

TEST(StaticModeTest, SlotsAreRecycled) {
    const mxftest::LibraryConfig library;
    const zorvmxf_config_t config{4096, 256, 8192, 1, 2, 1000};
    ASSERT_EQ(zorvmxf_init(&config), 0);
    EXPECT_EQ(zorvmxf_static_mode(), 1);
    EXPECT_EQ(zorvmxf_init(&config), -19);
    zorvmxf_builder_t* a = zorvmxf_builder_alloc();
    zorvmxf_builder_t* b = zorvmxf_builder_alloc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(zorvmxf_builder_alloc(), nullptr);
    zorvmxf_builder_free(a);
    EXPECT_EQ(zorvmxf_builder_alloc(), a);
    EXPECT_EQ(zorvmxf_cpbuffers_alloc(), nullptr);

    zorvmxf_file_t* f1 = zorvmxf_file_alloc(a);
    zorvmxf_file_t* f2 = zorvmxf_file_alloc(nullptr);
    ASSERT_NE(f1, nullptr);
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(zorvmxf_file_alloc(nullptr), nullptr);
    zorvmxf_file_free(f2);
    EXPECT_EQ(zorvmxf_file_alloc(nullptr), f2);
    zorvmxf_release(f2);
    // Exit releases what is still in use and leaves the library uninitialised.
    EXPECT_EQ(zorvmxf_exit(), 0);
    EXPECT_EQ(zorvmxf_static_mode(), 0);
    ASSERT_EQ(zorvmxf_init(&config), 0);
    EXPECT_EQ(zorvmxf_exit(), 0);
}

} // namespace
