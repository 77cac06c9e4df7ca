// Header-metadata look-ups on byte-built header windows: primer tags, local-set walks, generations,
// identification sets, variant detection, re-tagging, and counts that run past the window.
#include "zorvmxf/zorvmxf.h"

#include "LibraryFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ByteVector = std::vector<uint8_t>;

// Writes the high byte first, so 0x1234 becomes 12 34. Bits above the low 16 are dropped by the
// cast, so a size passed through here must stay below 0x10000 or the length it stands for comes
// out wrong.
void put16(ByteVector& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
// Goes through put16 twice, upper half first, so 0x01020304 is stored as 01 02 03 04.
void put32(ByteVector& b, uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
void append(ByteVector& b, const ByteVector& more) {
    b.insert(b.end(), more.begin(), more.end());
}

struct Item {
    uint16_t tag;
    ByteVector value;
};

// Byte i is seed * 17 + i modulo 256, then byte 0 is replaced by the seed itself. For seed 30,
// byte 1 is 511 mod 256 = 255 and byte 0 is 30. Different seeds therefore differ in the first
// byte, which instance_of() relies on to tell packages apart.
ByteVector seededUid(uint8_t seed) {
    ByteVector u(16);
    for (int i = 0; i < 16; ++i)
        u[i] = static_cast<uint8_t>(seed * 17 + i);
    u[0] = seed;
    return u;
}

// Puts a zero byte before the character, which gives big-endian UTF-16 for plain ASCII input. The
// result has twice as many bytes as characters, so "Maker" takes 10.
ByteVector utf16(const std::string& s) {
    ByteVector b;
    for (char c : s) {
        b.push_back(0);
        b.push_back(static_cast<uint8_t>(c));
    }
    return b;
}

// A local set with 2-byte tags and 2-byte item lengths (or BER item lengths), as a KLV with 4-byte BER.
ByteVector set(const zorvmxf_match_key_t& key, const std::vector<Item>& items, bool ber_items = false) {
    ByteVector value;
    for (const auto& it : items) {
        put16(value, it.tag);
        // The BER form is 0x83 followed by three length bytes. The first of them is fixed at zero,
        // leaving 16 bits for the size, the same range as the plain form.
        if (ber_items) {
            value.push_back(0x83);
            value.push_back(0);
            put16(value, static_cast<uint32_t>(it.value.size()));
        } else {
            put16(value, static_cast<uint32_t>(it.value.size()));
        }
        append(value, it.value);
    }
    ByteVector out(key.ul, key.ul + 16);
    // Byte 5 of the key tells a reader how the item lengths are coded, so it has to agree with the
    // loop above. The key written here can thus differ from the one in the key table at this byte.
    out[5] = ber_items ? 0x13 : 0x53;
    out.push_back(0x83);
    out.push_back(0);
    put16(out, static_cast<uint32_t>(value.size()));
    append(out, value);
    return out;
}

// The result is a 16-byte key, a 4-byte length and then the value, so the value starts at offset
// 20; tests use data() + 20 for that reason. The value opens with the entry count and entry size.
// entry_size must be at least 18, since the padding is computed as entry_size - 18 in unsigned
// arithmetic.
ByteVector primer(const std::vector<std::pair<uint16_t, const zorvmxf_match_key_t*>>& entries,
                  uint32_t entry_size = 18) {
    ByteVector value;
    put32(value, static_cast<uint32_t>(entries.size()));
    put32(value, entry_size);
    for (const auto& [tag, key] : entries) {
        put16(value, tag);
        value.insert(value.end(), key->ul, key->ul + 16);
        // Pads the entry to the declared size, so a primer with wider entries is still consistent
        // in itself.
        value.insert(value.end(), entry_size - 18, 0);
    }
    ByteVector out(zorvmxf_key_primer_pack.ul, zorvmxf_key_primer_pack.ul + 16);
    out.push_back(0x83);
    out.push_back(0);
    put16(out, static_cast<uint32_t>(value.size()));
    append(out, value);
    return out;
}

// An 8-byte header of count and element size precedes the UIDs; two UIDs make 8 + 32 = 40 bytes.
ByteVector batch(const std::vector<ByteVector>& uids) {
    ByteVector b;
    put32(b, static_cast<uint32_t>(uids.size()));
    put32(b, 16);
    for (const auto& u : uids)
        append(b, u);
    return b;
}

// Runs through FilePtr, so the handle is also released when a failed ASSERT leaves the test early
// or when build() assigns a new one.
struct FileDeleter {
    void operator()(zorvmxf_file_t* f) const {
        f->header_window = {nullptr, 0}; // the window belongs to the test
        zorvmxf_release(f);
    }
};
using FilePtr = std::unique_ptr<zorvmxf_file_t, FileDeleter>;

// A handle whose window is the given bytes; the identifications pointer is found like opening does.
FilePtr open_window(ByteVector& window) {
    // The handle keeps pointers into the vector's bytes. The vector must therefore outlive the use
    // of the handle and must not grow or be reassigned meanwhile, which is why it is taken by
    // reference.
    FilePtr f(zorvmxf_file_alloc(nullptr));
    f->header_window = {window.data(), window.size()};
    // The result is ignored because some windows carry no primer. This has to come before the tag
    // look-up below, which consults the primer.
    zorvmxf_find_primer_pack(f.get());
    // The search works on a copy of the range, so header_window keeps its full extent whatever
    // happens to the copy.
    zorvmxf_byte_range_t range = f->header_window;
    zorvmxf_byte_range_t preface{};
    uint32_t ber = 0;
    if (zorvmxf_find_section_with_len(f.get(), &preface, &ber, &range, &zorvmxf_key_preface_set) == 0) {
        zorvmxf_byte_range_t ids{};
        // Two-byte item lengths, matching what set() writes by default.
        uint32_t ls = 2;
        if (zorvmxf_find_local_tag_via_key(f.get(), &ids, &preface, &zorvmxf_key_identifications, &ls, 1) ==
            0) {
            // Points at the start of the batch, which is its count field, not at the first UID. It
            // is left as allocated when the window has no preface or the preface has no such item.
            f->identifications = ids.data;
        }
    }
    return f;
}

ByteVector identification(uint8_t instance, uint8_t generation, const std::string& company) {
    return set(zorvmxf_key_identification_set, {{0x3c0a, seededUid(instance)},
                                                {0x3c09, seededUid(generation)},
                                                {0x3c01, utf16(company)},
                                                {0x3c02, utf16("Writer")},
                                                {0x3c03, {0, 4, 0, 4, 0, 13, 0, 0, 0, 1}},
                                                {0x3c06, {0x07, 0xE8, 1, 2, 3, 4, 5, 0}}});
}

TEST(HeaderLookupsTest, LocalTagsComeFromThePrimerWhenPresent) {
    ByteVector w;
    append(w, primer({{0x3c0a, &zorvmxf_key_instance_uid}, {0x8001, &zorvmxf_key_generation_uid}}));
    FilePtr f = open_window(w);
    ASSERT_NE(f->primer, nullptr);
    const uint8_t* tag = nullptr;
    ASSERT_EQ(zorvmxf_get_local_tag(f.get(), &tag, &zorvmxf_key_instance_uid, 1), 0);
    EXPECT_EQ(tag[0], 0x3c);
    EXPECT_EQ(tag[1], 0x0a);
    ASSERT_EQ(zorvmxf_get_local_tag(f.get(), &tag, &zorvmxf_key_generation_uid, 1), 0);
    EXPECT_EQ((tag[0] << 8) | tag[1], 0x8001);
    ASSERT_EQ(zorvmxf_get_local_tag(f.get(), &tag, &zorvmxf_key_company_name, 1), 0);
    EXPECT_EQ((tag[0] << 8) | tag[1], 0x3c01); // absent from the primer: the registered tag
    // With 0 as the last argument the primer is not consulted: the result is 0x0102 although this
    // primer assigns 0x8001 to the same key.
    ASSERT_EQ(zorvmxf_get_local_tag(f.get(), &tag, &zorvmxf_key_generation_uid, 0), 0);
    EXPECT_EQ((tag[0] << 8) | tag[1], 0x0102);

    ByteVector wide;
    // Entries of 20 bytes are padded correctly, yet the look-up reports an error instead of
    // falling back to the registered tag.
    append(wide, primer({{0x3c0a, &zorvmxf_key_instance_uid}}, 20));
    FilePtr g = open_window(wide);
    EXPECT_EQ(zorvmxf_get_local_tag(g.get(), &tag, &zorvmxf_key_instance_uid, 1), ZORVMXF_ERR_INVALID);

    // A primer that claims more entries than its value holds is not taken.
    ByteVector lying = primer({{0x3c0a, &zorvmxf_key_instance_uid}});
    // Offset 20 is where the value starts and 3 more bytes lead to the low byte of the count. The
    // count becomes 200, which would need 8 + 200 * 18 = 3608 bytes, while the value has 26.
    lying[20 + 3] = 200;
    // Set up by hand because open_window() drops the result of the primer search, which is what is
    // checked here.
    FilePtr h(zorvmxf_file_alloc(nullptr));
    h->header_window = {lying.data(), lying.size()};
    EXPECT_EQ(zorvmxf_find_primer_pack(h.get()), ZORVMXF_ERR_INVALID);
    EXPECT_EQ(h->primer, nullptr);
}

TEST(HeaderLookupsTest, LocalSetWalkStopsAtBrokenLengths) {
    ByteVector items;
    put16(items, 0x1111);
    put16(items, 2);
    items.push_back(1);
    items.push_back(2);
    put16(items, 0x2222);
    put16(items, 4); // claims 3 more bytes than are there
    items.push_back(9);
    zorvmxf_byte_range_t range{items.data(), items.size()};
    uint8_t* item = nullptr;
    const uint8_t first[2] = {0x11, 0x11}, second[2] = {0x22, 0x22}, none[2] = {0x33, 0x33};
    EXPECT_EQ(zorvmxf_find_local_tag(nullptr, &item, &range, first, 2), 0);
    // The pointer returned is to the item's tag, not to its value.
    EXPECT_EQ(item, items.data());
    // The second item is found in spite of its overrunning length. That length becomes an error in
    // the next look-up, where the walk has to step over the item to go on.
    EXPECT_EQ(zorvmxf_find_local_tag(nullptr, &item, &range, second, 2), 0);
    EXPECT_EQ(zorvmxf_find_local_tag(nullptr, &item, &range, none, 2), ZORVMXF_ERR_INVALID);
    range.length = 6; // exactly the first item
    // Reaching the end exactly gives -6, the plain "not found" result, as opposed to the error for
    // a damaged item. An empty range ends the same way.
    EXPECT_EQ(zorvmxf_find_local_tag(nullptr, &item, &range, none, 2), -6);
    range.length = 0;
    EXPECT_EQ(zorvmxf_find_local_tag(nullptr, &item, &range, none, 2), -6);
    range.length = 6;
    // A length size of 9 is refused even though the range holds one well-formed item.
    EXPECT_EQ(zorvmxf_find_local_tag(nullptr, &item, &range, none, 9), ZORVMXF_ERR_RANGE);
}

// The window is declared before the handle that points into it, so the handle is destroyed first.
struct TwoGenerations : ::testing::Test {
    ByteVector w;
    FilePtr f;
    // May be called several times in one test. The rebuild replaces both bytes and handle, so
    // ranges found earlier are stale and the active generation has to be set again.
    void build(const std::vector<ByteVector>& packages, const std::string& company = "Maker") {
        w.clear();
        append(w, primer({{0x3c0a, &zorvmxf_key_instance_uid}, {0x0102, &zorvmxf_key_generation_uid}}));
        append(w, set(zorvmxf_key_preface_set,
                      {{0x3c0a, seededUid(1)}, {0x3b06, batch({seededUid(10), seededUid(11)})}}));
        // The two identifications follow the order of the preface batch: index 0 is instance 10
        // with generation 20, index 1 is instance 11 with generation 21.
        append(w, identification(10, 20, "Old"));
        append(w, identification(11, 21, company));
        for (const auto& p : packages)
            append(w, p);
        f = open_window(w);
    }
    // A negative generation leaves the generation item out, giving a package that is tied to no
    // generation.
    static ByteVector package(uint8_t instance, int generation) {
        std::vector<Item> items = {{0x3c0a, seededUid(instance)}};
        if (generation >= 0)
            items.push_back({0x0102, seededUid(static_cast<uint8_t>(generation))});
        return set(zorvmxf_key_material_package, items);
    }
    // Returns the seed given to package(), which seededUid() keeps in byte 0.
    uint8_t instance_of(const zorvmxf_byte_range_t& v) {
        zorvmxf_byte_range_t id{};
        uint32_t ls = 2;
        EXPECT_EQ(zorvmxf_find_local_tag_via_key(f.get(), &id, &v, &zorvmxf_key_instance_uid, &ls, 1), 0);
        return id.data[0];
    }
};

TEST_F(TwoGenerations, ActiveIndexAndGenerationUids) {
    build({});
    EXPECT_EQ(zorvmxf_set_active_generation_index(f.get(), 2), ZORVMXF_ERR_RANGE);
    // An index of -1 selects the last generation, here 1 of 0 and 1.
    ASSERT_EQ(zorvmxf_set_active_generation_index(f.get(), -1), 0);
    EXPECT_EQ(f->active_generation, 1);
    const uint8_t* gen = nullptr;
    // The result is the generation UID stored in the identification set (seed 20), not the
    // instance UID by which the preface lists that set (seed 10).
    ASSERT_EQ(zorvmxf_find_generation_uid_by_index(f.get(), &gen, nullptr, 0), 0);
    EXPECT_EQ(std::memcmp(gen, seededUid(20).data(), 16), 0);
    ASSERT_EQ(zorvmxf_find_generation_uid_by_index(f.get(), &gen, nullptr, -1), 0);
    EXPECT_EQ(std::memcmp(gen, seededUid(21).data(), 16), 0);
    EXPECT_EQ(zorvmxf_find_generation_uid_by_index(f.get(), &gen, nullptr, 2), ZORVMXF_ERR_RANGE);
}

TEST_F(TwoGenerations, PackageOfTheActiveGenerationOrTheFallback) {
    zorvmxf_byte_range_t v{};
    uint32_t ber = 0;
    // Package 30 names generation 21, the active one, and is preferred to package 31, which names
    // none.
    build({package(30, 21), package(31, -1)});
    ASSERT_EQ(zorvmxf_set_active_generation_index(f.get(), -1), 0);
    ASSERT_EQ(zorvmxf_find_section_of_active_generation_with_len(f.get(), &v, &ber, &f->header_window,
                                                                 &zorvmxf_key_material_package),
              0);
    EXPECT_EQ(instance_of(v), 30);
    // Package 30 now belongs to the earlier generation, so the package without a generation is the
    // fallback.
    build({package(30, 20), package(31, -1)});
    ASSERT_EQ(zorvmxf_set_active_generation_index(f.get(), -1), 0);
    ASSERT_EQ(zorvmxf_find_section_of_active_generation_with_len(f.get(), &v, &ber, &f->header_window,
                                                                 &zorvmxf_key_material_package),
              0);
    EXPECT_EQ(instance_of(v), 31);
    // With two candidates for the fallback, the later one in the window is taken.
    build({package(30, -1), package(31, -1)});
    ASSERT_EQ(zorvmxf_set_active_generation_index(f.get(), -1), 0);
    ASSERT_EQ(zorvmxf_find_section_of_active_generation_with_len(f.get(), &v, &ber, &f->header_window,
                                                                 &zorvmxf_key_material_package),
              0);
    EXPECT_EQ(instance_of(v), 31);
    // A package that names another generation is no fallback, so nothing is found.
    build({package(30, 20)});
    ASSERT_EQ(zorvmxf_set_active_generation_index(f.get(), -1), 0);
    EXPECT_EQ(zorvmxf_find_section_of_active_generation_with_len(f.get(), &v, &ber, &f->header_window,
                                                                 &zorvmxf_key_material_package),
              -6);
    // By instance: the first set whose Instance UID is one of the given.
    build({package(30, -1), package(31, -1)});
    const ByteVector wanted = seededUid(31);
    ASSERT_EQ(zorvmxf_find_section_of_instance_with_len(f.get(), &v, &ber, &f->header_window,
                                                        &zorvmxf_key_material_package, 1, wanted.data()),
              0);
    EXPECT_EQ(instance_of(v), 31);
    uint8_t* key = nullptr;
    // Unlike the call above, this search is given no set key; it reports the address of the key it
    // found.
    ASSERT_EQ(zorvmxf_find_set_by_instance_uid(f.get(), wanted.data(), &key, nullptr, &v), 0);
    EXPECT_EQ(instance_of(v), 31);
    // Compares the second half because set() rewrites byte 5 in the first half.
    EXPECT_EQ(std::memcmp(key + 8, zorvmxf_key_material_package.ul + 8, 8), 0);
    const ByteVector missing = seededUid(99);
    EXPECT_EQ(zorvmxf_find_set_by_instance_uid(f.get(), missing.data(), nullptr, nullptr, &v), -6);
}

TEST_F(TwoGenerations, IdentificationRecords) {
    build({});
    zorvmxf_identification_t ids[2] = {};
    ASSERT_EQ(zorvmxf_identifications_get(f.get(), ids), 0);
    EXPECT_EQ(std::memcmp(ids[1].instance_uid, seededUid(11).data(), 16), 0);
    EXPECT_EQ(std::memcmp(ids[1].this_generation_uid, seededUid(21).data(), 16), 0);
    // The length counts bytes, so the five letters of "Maker" give 10.
    EXPECT_EQ(ids[1].company_name.length, 10u);
    EXPECT_EQ(ids[1].product_version_present, 1);
    EXPECT_EQ(ids[1].product_version[2], 13);
    EXPECT_EQ(ids[1].product_version[4], 1);
    EXPECT_EQ(ids[1].toolkit_version_present, 0);
    // The date keeps the byte order of the file, so index 1 is the second byte as written by
    // identification().
    EXPECT_EQ(ids[0].modification_date[1], 0xE8);

    zorvmxf_identification_t* one = nullptr;
    ASSERT_EQ(zorvmxf_identification_set_get(f.get(), 0, &one), 0);
    EXPECT_EQ(one->company_name.length, 6u);
    // An index past the end is a parameter error here, whereas the generation look-ups report a
    // range error.
    EXPECT_EQ(zorvmxf_identification_set_get(f.get(), 2, &one), ZORVMXF_ERR_PARAM);
    auto list = std::make_unique<zorvmxf_identification_list_t>();
    ASSERT_EQ(zorvmxf_identification_list_get(f.get(), nullptr, list.get()), 0);
    EXPECT_EQ(list->count, 2u);

    build({}, std::string(150, 'c')); // 300 bytes of UTF-16
    // A name too long for the record fails the whole call; it is not cut to fit.
    EXPECT_EQ(zorvmxf_identifications_get(f.get(), ids), ZORVMXF_ERR_INVALID);
}

TEST_F(TwoGenerations, CountsBeyondTheWindowAreRejected) {
    build({});
    // Claim 1000 identifications in the preface batch.
    const size_t at = static_cast<size_t>(f->identifications - w.data());
    // The count is a big-endian 32-bit number holding 2. Setting its low two bytes to 03 E8 makes
    // it 1000, which would need 16000 bytes of UIDs.
    w[at + 2] = 0x03;
    w[at + 3] = 0xE8;
    // Room for two records, so the false count has to be refused before that many are stored.
    zorvmxf_identification_t ids[2] = {};
    EXPECT_EQ(zorvmxf_identifications_get(f.get(), ids), ZORVMXF_ERR_INVALID);
    EXPECT_EQ(zorvmxf_set_active_generation_index(f.get(), -1), ZORVMXF_ERR_INVALID);
}

TEST(HeaderLookupsTest, MetadataVariant) {
    ByteVector xml(zorvmxf_key_amwa_xml_metadata.ul, zorvmxf_key_amwa_xml_metadata.ul + 16);
    // A length below 0x80 is a single BER byte, here the 3 bytes of the XML text.
    xml.push_back(3);
    xml.insert(xml.end(), {'<', 'a', '>'});
    const ByteVector cdmf = set(zorvmxf_key_clip_descriptive_metadata_framework, {{0x3c0a, seededUid(5)}});
    const ByteVector plain = set(zorvmxf_key_preface_set, {{0x3c0a, seededUid(1)}});
    // The cases show the precedence: the clip framework decides for 3 even with XML present, XML
    // alone gives 2, and neither gives 1.
    const struct {
        std::vector<ByteVector> parts;
        uint32_t variant;
    } cases[] = {{{plain, xml, cdmf}, 3}, {{plain, xml}, 2}, {{plain}, 1}};
    for (const auto& c : cases) {
        ByteVector w;
        for (const auto& p : c.parts)
            append(w, p);
        FilePtr f = open_window(w);
        ASSERT_EQ(zorvmxf_detect_metadata_variant(f.get()), 0);
        EXPECT_EQ(f->metadata_variant, c.variant);
        EXPECT_EQ((f->flags & zorvmxf_flags::rdd55) != 0, c.variant == 3);
    }
    EXPECT_EQ(zorvmxf_detect_metadata_variant(nullptr), ZORVMXF_ERR_PARAM);
}

TEST(HeaderLookupsTest, DescriptiveSetByIndexAndRetagging) {
    ByteVector w;
    append(w,
           primer({{0x3c0a, &zorvmxf_key_instance_uid}, {0x8005, &zorvmxf_key_descriptive_metadata_name}}));
    append(w, set(zorvmxf_key_clip_descriptive_metadata, {{0x3c0a, seededUid(40)}}, true));
    append(w, set(zorvmxf_key_clip_descriptive_metadata, {{0x3c0a, seededUid(41)}}));
    FilePtr f = open_window(w);
    ByteVector refs = batch({seededUid(40), seededUid(41)});
    zorvmxf_byte_range_t b{refs.data(), refs.size()}, v{};
    // Starts at a value that is neither 0 nor 1, so the first check fails if the call leaves it
    // untouched.
    uint8_t ber = 9;
    // The index picks a UID from the batch, and the set with that Instance UID is then sought in
    // the window. The flag tells how its items are coded: 1 for the first set, built with BER
    // lengths, and 0 for the second.
    ASSERT_EQ(zorvmxf_find_dm_by_index(f.get(), &b, &v, &ber, 0), 0);
    EXPECT_EQ(ber, 1);
    ASSERT_EQ(zorvmxf_find_dm_by_index(f.get(), &b, &v, &ber, 1), 0);
    EXPECT_EQ(ber, 0);
    EXPECT_EQ(zorvmxf_find_dm_by_index(f.get(), &b, &v, &ber, 2), ZORVMXF_ERR_RANGE);
    // 20 bytes hold the 8-byte header and 12 of the first UID's 16, so even index 0 cannot be
    // served.
    b.length = 20; // batch cut short
    EXPECT_EQ(zorvmxf_find_dm_by_index(f.get(), &b, &v, &ber, 0), ZORVMXF_ERR_INVALID);

    // A set coded for another primer where the name item had tag 0x9001.
    ByteVector foreign = primer({{0x9001, &zorvmxf_key_descriptive_metadata_name}});
    ByteVector items;
    put16(items, 0x9001);
    put16(items, 2);
    items.push_back('h');
    items.push_back('i');
    zorvmxf_byte_range_t r{items.data(), items.size()};
    // The tag is translated in two steps and rewritten in place: 0x9001 leads to the name key in
    // the foreign primer, and that key leads to 0x8005 in the handle's own.
    ASSERT_EQ(zorvmxf_remap_local_tags(f.get(), &r, foreign.data() + 20, 2), 0);
    EXPECT_EQ((items[0] << 8) | items[1], 0x8005);
    ByteVector empty_primer = primer({});
    // The item now carries 0x8005, which a primer without entries cannot resolve.
    EXPECT_EQ(zorvmxf_remap_local_tags(f.get(), &r, empty_primer.data() + 20, 2), -6);

    // A stray byte after the last item holds no tag; it is not read as one with the byte beyond the range.
    ByteVector stray = {0x90, 0x01, 0x00, 0x00, 0x90, 0x02};
    // Five bytes cover one item of length zero (90 01 00 00) and the lone 0x90; the 0x02 lies
    // outside.
    zorvmxf_byte_range_t s{stray.data(), 5};
    EXPECT_EQ(zorvmxf_remap_local_tags(f.get(), &s, foreign.data() + 20, 2), ZORVMXF_ERR_INVALID);
}

TEST(HeaderLookupsTest, TagsFromAPrimerBuiltOutsideTheWindow) {
    // A writing handle's primer pack lies in the header it builds, not in a window read from a file.
    ByteVector window = set(zorvmxf_key_preface_set, {{0x3c0a, seededUid(1)}});
    ByteVector built =
        primer({{0x3c0a, &zorvmxf_key_instance_uid}, {0x8003, &zorvmxf_key_descriptive_metadata_name}});
    FilePtr f(zorvmxf_file_alloc(nullptr));
    f->header_window = {window.data(), window.size()};
    // Skips the 16-byte key and 4-byte length, so that the pointer is at the entry count, as
    // remapping also expects of the foreign primer.
    f->primer = built.data() + 20;
    const uint8_t* tag = nullptr;
    ASSERT_EQ(zorvmxf_get_local_tag(f.get(), &tag, &zorvmxf_key_descriptive_metadata_name, 1), 0);
    EXPECT_EQ((tag[0] << 8) | tag[1], 0x8003);

    ByteVector foreign = primer({{0x9001, &zorvmxf_key_descriptive_metadata_name}});
    // An item with an empty value still has its tag replaced.
    ByteVector items = {0x90, 0x01, 0x00, 0x00};
    zorvmxf_byte_range_t r{items.data(), items.size()};
    ASSERT_EQ(zorvmxf_remap_local_tags(f.get(), &r, foreign.data() + 20, 2), 0);
    EXPECT_EQ((items[0] << 8) | items[1], 0x8003);
}

} // namespace
