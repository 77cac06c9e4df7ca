// The key index of the wide report readers: every key found at its place and no other, whatever
// the hashes do (all equal, equal in the slot bits only, spread), across the index's growth.
#include "GenericRawKit/KeyIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kb;

TEST(KeyIndex, FindsEveryKeyAtItsPlaceWhateverTheHashesShare) {
    struct Case {
        const char* name;
        std::uint32_t (*hash)(const std::string& key, std::size_t place);
    };
    const Case cases[] = {
        {"real hashes", [](const std::string& key, std::size_t) { return KeyIndex::hashOf(key); }},
        // Every key on one slot with one hash: only the keys tell them apart.
        {"one hash", [](const std::string&, std::size_t) { return std::uint32_t(0x9e3779b9); }},
        // Equal low bits, so one home slot, but different high bits.
        {"one slot", [](const std::string&, std::size_t place) { return std::uint32_t(place) << 20 | 5u; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> keys;
        KeyIndex index;
        index.reserve(3); // grows many times below
        const auto keyAt = [&keys](std::size_t place) -> std::string_view { return keys[place]; };
        for (std::size_t place = 0; place < 3000; ++place) {
            keys.push_back("k" + std::to_string(place));
            const std::uint32_t hash = c.hash(keys.back(), place);
            ASSERT_EQ(index.find(keys.back(), hash, keyAt), KeyIndex::npos) << keys.back();
            index.add(hash, place);
        }
        EXPECT_EQ(index.size(), keys.size());
        for (std::size_t place = 0; place < keys.size(); ++place)
            ASSERT_EQ(index.find(keys[place], c.hash(keys[place], place), keyAt), place) << keys[place];
        // Absent keys, on the same hashes as present ones.
        for (std::size_t place : {std::size_t(0), std::size_t(1234), keys.size() - 1})
            EXPECT_EQ(index.find("absent", c.hash(keys[place], place), keyAt), KeyIndex::npos);
    }
    KeyIndex empty;
    EXPECT_EQ(empty.find("k", KeyIndex::hashOf("k"), [](std::size_t) { return std::string_view(); }),
              KeyIndex::npos);
}
