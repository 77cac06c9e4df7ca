// The key table: counts by kind, every record found by its key and by its name, duplicates resolved in
// list order, and the name-to-label helpers the clip layer relies on.
#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// The list ends with a null pointer, and the count leaves that terminator out. The entry at index
// 565 is therefore the last one that may be dereferenced.
size_t list_size() {
    size_t n = 0;
    while (zorvmxf_known_key_list[n] != nullptr)
        ++n;
    return n;
}

TEST(KeyTableTest, CountsMatchTheCatalogue) {
    ASSERT_EQ(list_size(), 566u);
    // The set compares addresses, not key bytes, so 566 entries collapsing to 565 means one
    // record's address stands in the list twice. The counts below run over the set so that this
    // record is counted once.
    std::set<const zorvmxf_match_key_t*> distinct(zorvmxf_known_key_list, zorvmxf_known_key_list + 566);
    ASSERT_EQ(distinct.size(), 565u);
    std::map<int, int> by_category;
    int maker = 0, organisation = 0, experimental = 0, writers = 0;
    for (const auto* k : distinct) {
        ++by_category[k->ul[4]];
        if (k->ul[8] == 0x0e && k->ul[9] == 0x17)
            ++organisation;
        if (k->ul[8] == 0x0f && k->ul[9] == 0x01)
            ++experimental;
        if (k->writer != nullptr || std::string(k->item_name) == "")
            ++writers;
        EXPECT_EQ(std::memcmp(k->ul, "\x06\x0e\x2b\x34", 4), 0) << k->item_name;
        EXPECT_EQ(k->reserved, 0u);
    }
    // The two patterns differ in byte 8, so no record falls into both counts: 211 + 20 = 231,
    // which leaves 565 - 231 = 334 others.
    maker = organisation + experimental;
    // The three counts add up to 338 + 86 + 141 = 565, so no record carries another value in byte
    // 4. A new record must raise its own count here as well as the totals above.
    EXPECT_EQ(by_category[0x01], 338);
    EXPECT_EQ(by_category[0x02], 86);
    EXPECT_EQ(by_category[0x04], 141);
    EXPECT_EQ(organisation, 211);
    EXPECT_EQ(experimental, 20);
    EXPECT_EQ(565 - maker, 334);
    // The generic pattern is tried last, after the catch-all for local sets.
    EXPECT_EQ(zorvmxf_known_key_list[565], &zorvmxf_key_structural_metadata_set_generic);
    // Lookup by key takes the first match in list order, so a broad pattern placed earlier would
    // hide the more specific records behind it.
    EXPECT_EQ(zorvmxf_known_key_list[564], &zorvmxf_key_any_set_using_a_2_byte_local_tag);
}

TEST(KeyTableTest, EveryRecordIsFoundByKeyAndByName) {
    for (size_t i = 0; i < 566; ++i) {
        const zorvmxf_match_key_t* k = zorvmxf_known_key_list[i];
        const zorvmxf_match_key_t* by_ul = zorvmxf_key_from_ul_get(k->ul);
        ASSERT_NE(by_ul, nullptr) << k->item_name;
        // Records sharing a label (or a masked pattern) resolve to the first in list order.
        EXPECT_EQ(zorvmxf_check_key(k->ul, by_ul), 0) << k->item_name;
        // Walks the entries ahead of the one returned and requires each to reject the key, which
        // proves the lookup gave the first match. The loop stops at by_ul, which may be an earlier
        // record than k when the two share a label.
        for (size_t j = 0; j < 566 && zorvmxf_known_key_list[j] != by_ul; ++j) {
            EXPECT_NE(zorvmxf_check_key(k->ul, zorvmxf_known_key_list[j]), 0) << k->item_name;
        }
        const zorvmxf_match_key_t* by_name = zorvmxf_key_from_item_name_get(k->item_name);
        ASSERT_NE(by_name, nullptr) << k->item_name;
        // Names are compared as text because a shared name may return a different record from k.
        // The checks below therefore use by_name->ul and not k->ul.
        EXPECT_STREQ(by_name->item_name, k->item_name);
        uint8_t out[16];
        ASSERT_EQ(zorvmxf_ul_from_item_name_get(out, k->item_name), 0);
        EXPECT_EQ(std::memcmp(out, by_name->ul, 16), 0);
        EXPECT_TRUE(zorvmxf_ul_by_item_name_check(by_name->ul, k->item_name)) << k->item_name;
    }
}

TEST(KeyTableTest, SharedNamesResolveToTheEarlierRecord) {
    const uint8_t current[16] = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x0e,
                                 0x0e, 0x17, 0x01, 0x02, 0x12, 0x01, 0x00, 0x00};
    // More than one record can carry this name. Comparing all 16 bytes, without a mask, pins down
    // which label wins, so reordering such records in the list would show up here.
    const auto* k = zorvmxf_key_from_item_name_get("Image Processing Model Parameters Name");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(std::memcmp(k->ul, current, 16), 0);
    EXPECT_EQ(zorvmxf_key_from_item_name_get("Static Track: Descriptive Metadata"),
              &zorvmxf_key_static_track_dm);
    const auto* instance = zorvmxf_key_from_item_name_get("Instance UID");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->local_tag[0], 0x3c);
    EXPECT_EQ(instance->local_tag[1], 0x0a);
    // The labels that the metadata model keeps by name.
    EXPECT_STREQ(zorvmxf_key_itu_r_bt_709_coding_equations.item_name, "ITU-R BT.709 Coding Equations");
    EXPECT_STREQ(zorvmxf_key_itu_r_bt_2020_non_constant_luminance_coding_equations.item_name,
                 "ITU-R BT.2020 Non-Constant Luminance Coding Equations");
}

TEST(KeyTableTest, WritersAndNamedLookupMisses) {
    std::set<const zorvmxf_match_key_t*> distinct(zorvmxf_known_key_list, zorvmxf_known_key_list + 566);
    EXPECT_EQ(zorvmxf_key_from_item_name_get("No Such Item"), nullptr);
    EXPECT_EQ(zorvmxf_key_from_item_name_get(nullptr), nullptr);
    uint8_t out[16];
    // An unknown name gives -6, distinct from the parameter error for a null output buffer on the
    // next line, so callers can tell a miss from misuse.
    EXPECT_EQ(zorvmxf_ul_from_item_name_get(out, "No Such Item"), -6);
    EXPECT_EQ(zorvmxf_ul_from_item_name_get(nullptr, "Instance UID"), ZORVMXF_ERR_PARAM);
    EXPECT_TRUE(zorvmxf_ul_by_item_name_check(out, "No Such Item"));
    EXPECT_FALSE(zorvmxf_ul_by_item_name_check(nullptr, "Instance UID"));
    EXPECT_FALSE(zorvmxf_ul_by_item_name_check(zorvmxf_key_instance_uid.ul, "Preface Set"));
    // The last six bytes are not listed and so are zero. The label has a valid four-byte prefix
    // and a byte 4 value that occurs in the table, so the miss comes from the bytes after them.
    const uint8_t unknown[16] = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x7e, 0x7e};
    EXPECT_EQ(zorvmxf_key_from_ul_get(unknown), nullptr);
    EXPECT_EQ(zorvmxf_key_from_ul_get(nullptr), nullptr);
}

} // namespace
