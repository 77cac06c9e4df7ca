// Content-package template (system item bytes and recorded offsets) and the static metadata blocks of the
// header: legacy element headers with their 4-byte alignment fills, earlier generations' maker metadata, the
// ZORVRAW legacy block and the XML document.
#include "write/WriteState.h"

#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace mxftest;

namespace {

// The pointer is borrowed from the key, so the key must outlive whatever parameter block keeps it.
// The tests pass only library constants.
const uint8_t* ulBytes(const zorvmxf_match_key_t& k) {
    return k.ul;
}

// The explicit length keeps embedded zero bytes, which a C string conversion would cut off. Most
// expected values in these tests contain some.
Bytes view(const uint8_t* p, size_t n) {
    return Bytes(reinterpret_cast<const char*>(p), n);
}

// A primer pack value (batch header, 18-byte entries) listing the given labels with tags 0x8001, 0x8002, ...
Bytes primerOf(const std::vector<Bytes>& uls) {
    // The entry size 18 is a 2-byte tag followed by a 16-byte label.
    Bytes b = be(uls.size(), 4) + be(18, 4);
    uint16_t tag = 0x8001;
    // The position in the list decides the tag: index i gets 0x8001 + i. Adding a label in the
    // middle shifts the tags of those behind it.
    for (const Bytes& ul : uls)
        b += be(tag++, 2) + ul;
    return b;
}

// Used for the four 3D LUT items, whose labels differ only in byte 15, the LUT index 0 to 3.
Bytes withLastByte(const zorvmxf_match_key_t& k, uint8_t last) {
    Bytes ul = ulOf(k);
    ul[15] = static_cast<char>(last);
    return ul;
}

// Primer with the legacy elements (types 0 to 7) at tags 0x8001.. and the fill item last (0x8009).
Bytes legacyPrimer() {
    // The order is fixed: element type n must land on tag 0x8001 + n, so LUT index 2 is type 5 and
    // gets 0x8006. The tests below compare against these literal tags.
    return primerOf(
        {ulOf(zorvmxf_key_zorv_binary_metadata_wrapping), ulOf(zorvmxf_key_zorv_look_video_parameters_v2),
         ulOf(zorvmxf_key_zorv_look_lut_design_data), withLastByte(zorvmxf_key_zorv_look_3d_lut_data, 0),
         withLastByte(zorvmxf_key_zorv_look_3d_lut_data, 1),
         withLastByte(zorvmxf_key_zorv_look_3d_lut_data, 2),
         withLastByte(zorvmxf_key_zorv_look_3d_lut_data, 3), ulOf(zorvmxf_key_zorv_look_information),
         ulOf(zorvmxf_key_fill_item)});
}

// Borrows the string's storage, so the string has to stay alive and unchanged while the pointer is
// in use. This is why the tests keep primers and blocks in named variables.
const uint8_t* bytesOf(const Bytes& b) {
    return reinterpret_cast<const uint8_t*>(b.data());
}

// Value initialisation leaves the flags, PTP, stream counts and legacy length at zero, so a test
// sets only what it is about. With these values the system item fills one 512-byte grid unit and
// no data item is reserved.
zw_cp_template_params baseParams() {
    zw_cp_template_params p{};
    p.klv_alignment = 512;
    p.essence_alignment = 4096;
    p.picture_start_alignment = 1;
    p.edit_rate = {25, 1};
    p.essence_container_label = ulBytes(zorvmxf_key_fill_item); // any 16 bytes
    p.dynamic_variant = 1;
    return p;
}

// Owns the buffer record. The destructor also runs when a failed ASSERT leaves the test early.
struct Buffers {
    zorvmxf_cpbuffers_t* record = zorvmxf_cpbuffers_alloc();
    ~Buffers() { zorvmxf_cpbuffers_free(record); }
    // Reads the record's buffer pointer anew on each call, so it still points into the current
    // buffer after a second template was made in the same record.
    const uint8_t* at(uint64_t offset) const { return record->buffer + offset; }
};

// A write-state backed file handle with its own static metadata buffer.
struct WriteFile {
    zorvmxf_file_t* file = zorvmxf_file_alloc(nullptr);
    std::unique_ptr<zorvmxf_write_state> state = std::make_unique<zorvmxf_write_state>();
    std::vector<uint8_t> staticMetadata = std::vector<uint8_t>(4096);
    WriteFile() {
        file->flags |= zorvmxf_flags::writing;
        file->write_state = state.get();
        // The handle comes with its own metadata buffer. It is released before the pointer is
        // replaced by the vector's storage, otherwise it would leak.
        std::free(file->static_metadata);
        file->static_metadata = staticMetadata.data();
        file->static_metadata_size = static_cast<uint32_t>(staticMetadata.size());
    }
    ~WriteFile() {
        // Both pointers are detached first, because the write state belongs to the unique_ptr and
        // the metadata to the vector. If zorvmxf_file_free still found them, memory could be
        // released twice.
        file->write_state = nullptr;
        file->static_metadata = nullptr;
        zorvmxf_file_free(file);
    }
};

} // namespace

TEST(CpTemplate, SystemItemOnTheKlvGrid) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t ptp;
        uint32_t packageSet; // bytes of the package metadata set
        uint32_t umidLength;
    };
    // The set sizes are 16 key bytes + 4 length bytes + items. Plain is 20 + 3 + 32 = 55, PTP adds
    // an item of 3 + 16 for 74, and the extended UMID gives 20 + 3 + 64 = 87.
    const Case cases[] = {
        {"plain", 0, 0, 55, 32},
        {"PTP", 0, 1, 74, 32},
        {"extended UMID", zw_cp_flag::extended_umid, 0, 87, 64},
    };
    for (const Case& c : cases) {
        zw_cp_template_params p = baseParams();
        p.flags = c.flags;
        p.ptp = c.ptp;
        Buffers b;
        zw_cp_template t{};
        ASSERT_EQ(zorvmxf_create_cp_template_params(&p, b.record, &t), 0) << c.name;
        EXPECT_EQ(t.header_length, 512u) << c.name;
        EXPECT_EQ(b.record->used, 512u) << c.name;
        EXPECT_EQ(t.data_item_length, 0u) << c.name;
        // System metadata pack: 77 bytes.
        EXPECT_EQ(view(b.at(0), 16), ulOf(zorvmxf_key_system_metadata_pack)) << c.name;
        // Long-form BER: 0x83 announces three length bytes. 0x39 is 57, and 20 + 57 gives the 77
        // bytes at which the next set starts.
        EXPECT_EQ(view(b.at(16), 4), Bytes("\x83\x00\x00\x39", 4)) << c.name;
        EXPECT_EQ(*b.at(20), 0x48) << c.name;
        EXPECT_EQ(*b.at(21), zorvmxf_get_st0326_rate(&p.edit_rate)) << c.name;
        EXPECT_EQ(view(b.at(27), 16), view(p.essence_container_label, 16)) << c.name;
        EXPECT_EQ(t.continuity_offset, 25u) << c.name;
        EXPECT_EQ(t.timecode_offset, 61u) << c.name;
        // Package metadata set at 77: key (byte 15 counts the items), length, UMID item.
        Bytes key = ulOf(zorvmxf_key_package_metadata_set);
        key[15] = static_cast<char>(c.ptp ? 2 : 1);
        EXPECT_EQ(view(b.at(77), 16), key) << c.name;
        // The length counts what follows key and length, so the plain set of 55 bytes stores 35.
        EXPECT_EQ(view(b.at(93), 4), Bytes("\x83\x00\x00", 3) + be(c.packageSet - 20, 1)) << c.name;
        // Here 0x83 is the item's tag, not a BER marker as at 93, and the length behind it is a
        // plain 2-byte number.
        EXPECT_EQ(view(b.at(97), 3), Bytes("\x83", 1) + be(c.umidLength, 2)) << c.name;
        EXPECT_EQ(t.umid_offset, 100u) << c.name;
        EXPECT_EQ(t.umid_length, c.umidLength) << c.name;
        // The template only reserves zeroed room for the UMID and records where it is.
        EXPECT_EQ(view(b.at(100), c.umidLength), Bytes(c.umidLength, '\0')) << c.name;
        if (c.ptp) {
            // Offset 132 is 100 + 32, which holds because the PTP case uses the short UMID. The
            // value follows the 3-byte item header at 135.
            EXPECT_EQ(view(b.at(132), 3), Bytes("\x8A\x00\x10", 3)) << c.name;
            EXPECT_EQ(t.ptp_offset, 135u) << c.name;
        } else {
            // Zero can stand for "no PTP item" because offset 0 is always the first key byte of
            // the system metadata pack.
            EXPECT_EQ(t.ptp_offset, 0u) << c.name;
        }
        // The rest is one fill item with a zeroed value.
        const uint32_t fillAt = 77 + c.packageSet;
        EXPECT_EQ(view(b.at(fillAt), 16), ulOf(zorvmxf_key_fill_item)) << c.name;
        EXPECT_EQ(view(b.at(fillAt + 16), 4), Bytes("\x83", 1) + be(512 - fillAt - 20, 3)) << c.name;
        EXPECT_EQ(view(b.at(fillAt + 20), 512 - fillAt - 20), Bytes(512 - fillAt - 20, '\0')) << c.name;
    }
}

TEST(CpTemplate, BitmapLabelAndTimecode) {
    zw_cp_template_params p = baseParams();
    p.flags = zw_cp_flag::sound_or_data | zw_cp_flag::timecode;
    p.sound_streams = 2;
    p.data_streams = 1;
    Buffers b;
    zw_cp_template t{};
    ASSERT_EQ(zorvmxf_create_cp_template_params(&p, b.record, &t), 0);
    // The flags and stream counts set three more bits on top of the 0x48 that the plain item has.
    EXPECT_EQ(*b.at(20), 0x48 | 0x10 | 0x04 | 0x02);
    // With sound or data present the generic multiple mappings label is written, and the label
    // passed in the parameters is not used.
    EXPECT_EQ(view(b.at(27), 16), ulOf(zorvmxf_key_smpte_generic_essence_multiple_mappings_container));
    // This byte sits directly before the timecode room, which is recorded at offset 61.
    EXPECT_EQ(*b.at(60), 0x81);

    // Without any label the bytes stay zero and the template is still made.
    p = baseParams();
    p.essence_container_label = nullptr;
    ASSERT_EQ(zorvmxf_create_cp_template_params(&p, b.record, &t), 0);
    EXPECT_EQ(view(b.at(27), 16), Bytes(16, '\0'));
}

TEST(CpTemplate, PictureAlignmentAndDataItem) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t grid, essence, pictureStart, videoHdr, dynamicVariant;
        int32_t code;
        uint32_t header;
        // The whole size is the header plus the picture KLV header plus the reserved data item:
        // 4072 + 24 + 0 = 4096 in the first case, 512 + 0 + 8192 = 8704 in the third.
        uint64_t size;
    };
    const uint32_t align = zw_cp_flag::align_picture_payload;
    // In the two failing rows the payload is to be aligned, but either the 24-byte picture header
    // length is missing, or the picture start alignment of 300 and the grid of 512 are not
    // multiples of one another.
    const Case cases[] = {
        // The system item plus the 24-byte picture KLV header ends on the 4096 picture start alignment.
        {"payload aligned", align, 512, 4096, 4096, 24, 1, 0, 4096 - 24, 4096},
        {"essence alignment", zw_cp_flag::items_aligned, 512, 1024, 1, 0, 1, 0, 1024, 1024},
        {"data item", 0, 512, 4096, 1, 0, 3, 0, 512, 512 + 8192},
        {"no picture header length", align, 512, 4096, 4096, 0, 1, -12, 0, 0},
        {"alignments do not match", align, 512, 4096, 300, 24, 1, -12, 0, 0},
    };
    for (const Case& c : cases) {
        zw_cp_template_params p = baseParams();
        p.flags = c.flags;
        p.klv_alignment = c.grid;
        p.essence_alignment = c.essence;
        p.picture_start_alignment = c.pictureStart;
        p.video_hdr = c.videoHdr;
        p.dynamic_variant = c.dynamicVariant;
        Buffers b;
        zw_cp_template t{};
        EXPECT_EQ(zorvmxf_create_cp_template_params(&p, b.record, &t), c.code) << c.name;
        // The made flag follows the return code here, so a failed call must not leave a template
        // that looks usable.
        EXPECT_EQ(t.made, c.code == 0) << c.name;
        if (c.code != 0)
            continue;
        EXPECT_EQ(t.header_length, c.header) << c.name;
        EXPECT_EQ(b.record->size, c.size) << c.name;
        EXPECT_EQ(b.record->reserved, c.dynamicVariant == 3 ? 8192u : 0u) << c.name;
    }
    // No system item wanted: nothing is built and the buffer record is left alone.
    zw_cp_template_params p = baseParams();
    p.flags = kZwCpFlagNoSystemItem;
    Buffers b;
    zw_cp_template t{};
    EXPECT_EQ(zorvmxf_create_cp_template_params(&p, b.record, &t), 0);
    // The call succeeds without making anything, so a return code of 0 alone does not tell that a
    // system item exists. The made flag has to be looked at as well.
    EXPECT_EQ(t.made, 0);
    EXPECT_EQ(b.record->buffer, nullptr);
}

// The set follows the plain package metadata set, so it starts at 77 + 55 = 132. Its nested
// headers take 20 + 3 + 20 + 4 = 47 bytes, which puts the dynamic block at 179.
TEST(CpTemplate, LegacyDynamicBlockInPictureMetadataSet) {
    zw_cp_template_params p = baseParams();
    p.legacy_dynamic_length = 256;
    Buffers b;
    zw_cp_template t{};
    ASSERT_EQ(zorvmxf_create_cp_template_params(&p, b.record, &t), 0);
    // At 132: picture metadata set (one item), lens unit element 0x88, RDD 18 lens unit set, 0x8200 item.
    EXPECT_EQ(view(b.at(132), 16),
              Bytes("\x06\x0e\x2b\x34\x02\x43\x01\x01\x0d\x01\x03\x01\x04\x01\x03\x01", 16));
    // The lengths nest from the inside out: 4 + 256 = 260 for the item, 20 + 260 = 280 for the
    // lens unit set, and 3 + 280 = 283 (0x11B) for the value of the outer set.
    EXPECT_EQ(view(b.at(148), 4), Bytes("\x83\x00\x01\x1b", 4)); // 3 + 20 + 260
    EXPECT_EQ(view(b.at(152), 3), Bytes("\x88\x01\x18", 3));     // 260 + 20
    EXPECT_EQ(view(b.at(155), 16), ulOf(zorvmxf_key_rdd18_lens_unit_metadata_set));
    EXPECT_EQ(view(b.at(171), 4), Bytes("\x83\x00\x01\x04", 4));
    EXPECT_EQ(view(b.at(175), 4), Bytes("\x82\x00\x01\x00", 4));
    EXPECT_EQ(t.legacy_offset, 179u);
    EXPECT_EQ(t.legacy_length, 256u);
    // The fill starts at 179 + 256 = 435 and takes up the last 77 bytes of the 512-byte unit.
    EXPECT_EQ(view(b.at(179 + 256), 16), ulOf(zorvmxf_key_fill_item));

    // The same with dynamic variant 3 has no such set; on a 256-byte grid the block does not fit.
    p.dynamic_variant = 3;
    ASSERT_EQ(zorvmxf_create_cp_template_params(&p, b.record, &t), 0);
    EXPECT_EQ(t.legacy_offset, 0u);
    EXPECT_EQ(view(b.at(132), 16), ulOf(zorvmxf_key_fill_item));
    // Variant 1 has to be restored, since variant 3 would drop the set and the item would then
    // need no 435 bytes. With the set it exceeds 256, and the call fails instead of moving on to
    // the next grid unit.
    p.dynamic_variant = 1;
    p.klv_alignment = 256;
    EXPECT_EQ(zorvmxf_create_cp_template_params(&p, b.record, &t), -12);
}

TEST(CpTemplate, ReaderTellsThePackageFromThePictureMetadataSet) {
    // With PTP the package metadata set's last key byte is 2; the picture metadata set behind it must still
    // be the one the frame reader finds under its name, and the package metadata set must not match it.
    zw_cp_template_params p = baseParams();
    p.legacy_dynamic_length = 256;
    p.ptp = 1;
    Buffers b;
    zw_cp_template t{};
    ASSERT_EQ(zorvmxf_create_cp_template_params(&p, b.record, &t), 0);
    // zorvmxf_check_key returns 0 for a match. Both directions are checked for both sets, so a
    // comparison that is too loose fails as well as one that is too strict.
    EXPECT_EQ(zorvmxf_check_key(b.at(77), &zorvmxf_key_package_metadata_set), 0);
    EXPECT_NE(zorvmxf_check_key(b.at(77), &zorvmxf_key_picture_metadata_set), 0);
    EXPECT_EQ(zorvmxf_check_key(b.at(77 + 74), &zorvmxf_key_picture_metadata_set), 0);
    EXPECT_NE(zorvmxf_check_key(b.at(77 + 74), &zorvmxf_key_package_metadata_set), 0);
    // The package set with PTP takes 74 bytes, so the picture metadata set starts at 151. The same
    // 47 bytes of nested headers then lead to 198.
    EXPECT_EQ(t.legacy_offset, 77u + 74 + 47);
}

// In this mode the builder's buffer is a fixed area. A template of 512 + 8192 = 8704 bytes fits,
// while 24,576 bytes must be refused with -3 rather than answered with a larger allocation.
TEST(CpTemplate, StaticModeLimitsTheBuffer) {
    const mxftest::LibraryConfig library({4096, 256, 8192, 1, 1, 100});
    ASSERT_EQ(library.result(), 0);
    zorvmxf_builder_t* builder = zorvmxf_builder_alloc();
    ASSERT_NE(builder, nullptr);
    zw_cp_template_params p = baseParams();
    p.dynamic_variant = 3;
    zw_cp_template t{};
    uint8_t* area = builder->cpbuffers->buffer;
    EXPECT_EQ(zorvmxf_create_cp_template_params(&p, builder->cpbuffers, &t), 0);
    EXPECT_EQ(builder->cpbuffers->buffer, area); // the slot's area is used
    p.klv_alignment = 16384;                     // 16,384 + 8,192 bytes
    EXPECT_EQ(zorvmxf_create_cp_template_params(&p, builder->cpbuffers, &t), -3);
    // The builder is given back before the library is shut down, and zorvmxf_exit is then expected
    // to report 0.
    zorvmxf_builder_free(builder);
    EXPECT_EQ(zorvmxf_exit(), 0);
}

TEST(CpTemplate, LegacyElementHeaderAlignsTheValue) {
    const Bytes primer = legacyPrimer();
    struct Case {
        uint64_t position;
        uint32_t gap;
    };
    // The value starts 6 header bytes after the gap and must lie on a multiple of 4 in the file. A
    // fill item itself takes at least 6 bytes, so smaller gaps grow by 4. At 1001 the header ends
    // on 1007, one byte short; 1 and 5 are too small, so the gap is 9. At 1002 it ends on 1008 and
    // no fill is needed.
    for (const Case& c : {Case{1000, 6}, Case{1001, 9}, Case{1002, 0}, Case{1003, 7}}) {
        zw_cp_template t{};
        // The 0xEE pattern makes sure that the zeros found in the fill were written by the call.
        std::vector<uint8_t> out(64, 0xEE);
        const int64_t n =
            zw_legacy_md_element_header_write(&t, bytesOf(primer), out.data(), out.size(), c.position, 5, 40);
        // The result counts only the fill and the element header. The 40 value bytes are left for
        // the caller to write.
        ASSERT_EQ(n, c.gap + 6) << c.position;
        EXPECT_EQ((c.position + n) % 4, 0u) << c.position;
        EXPECT_EQ(t.legacy_element_size[5], 40u);
        // The recorded offset is a position in the file, not an index into the output buffer: 1000
        // + 12 = 1012 for the first case.
        EXPECT_EQ(t.legacy_element_offset[5], c.position + n);
        if (c.gap != 0) {
            // A local fill item (tag 0x8009) of exactly the gap with a zeroed value.
            EXPECT_EQ(view(out.data(), 6), Bytes("\x80\x09\x83\x00\x00", 5) + be(c.gap - 6, 1));
            EXPECT_EQ(view(out.data() + 6, c.gap - 6), Bytes(c.gap - 6, '\0'));
        }
        // LUT element type 5 is the 3D LUT item of index 2 (tag 0x8006).
        EXPECT_EQ(view(out.data() + c.gap, 6), Bytes("\x80\x06\x83\x00\x00\x28", 6));
    }
    zw_cp_template t{};
    uint8_t out[64];
    EXPECT_EQ(zw_legacy_md_element_header_write(&t, bytesOf(primer), out, 5, 1000, 0, 0),
              -12); // fill too big
    // The room must cover the value too, although it is not written here: 6 + 40 = 46 bytes, so 45
    // fails and 46 is just enough. Position 1002 keeps a fill out of the sum.
    EXPECT_EQ(zw_legacy_md_element_header_write(&t, bytesOf(primer), out, 45, 1002, 0, 40), -12);
    EXPECT_EQ(zw_legacy_md_element_header_write(&t, bytesOf(primer), out, 46, 1002, 0, 40), 6);
    const Bytes noLuts = primerOf({ulOf(zorvmxf_key_fill_item)});
    // Position and room are sufficient here, so -6 comes from the LUT label that the primer does
    // not list.
    EXPECT_EQ(zw_legacy_md_element_header_write(&t, bytesOf(noLuts), out, 64, 1002, 4, 4), -6);
}

// Stored items are copied with their tags, but the stored fills are dropped and computed anew,
// because the old ones suited another file position.
TEST(CpTemplate, OldGenerationCopyWithAlignmentFills) {
    // Primer: 0x8001 an item, 0x8002 another, 0x8009 the fill item.
    Bytes primer = be(3, 4) + be(18, 4) + be(0x8001, 2) + ulOf(zorvmxf_key_generation_uid) + be(0x8002, 2) +
                   ulOf(zorvmxf_key_zorv_look_information) + be(0x8009, 2) + ulOf(zorvmxf_key_fill_item);
    // The 5-byte fill between the two items must not show up in the output.
    const Bytes stored = Bytes("\x80\x01\x83\x00\x00\x03"
                               "abc",
                               9) +
                         Bytes("\x80\x09\x83\x00\x00\x05", 6) + Bytes(5, '\0') +
                         Bytes("\x80\x02\x83\x00\x00\x04"
                               "wxyz",
                               10);
    const zw_old_generation g{bytesOf(stored), static_cast<uint32_t>(stored.size())};
    std::vector<uint8_t> out(200, 0xEE);
    // Written at file offset 0: the first item's value would start at 26 = 4k + 2.
    const int64_t n = zw_write_old_generation_static_md(&g, 1, bytesOf(primer), out.data(), out.size(), 0);
    // After the 20-byte set header an item value would start at 26, so a 6-byte fill with an empty
    // value moves it to 32. The 3 value bytes end at 35, the next value would start at 41, and a
    // 7-byte fill moves it to 48. The set value is thus 6 + 9 + 7 + 10 = 32 bytes.
    const Bytes expected = ulOf(zorvmxf_key_zorv_color_processing_metadata_set) + Bytes("\x83\x00\x00", 3) +
                           be(6 + 9 + 7 + 10, 1) + Bytes("\x80\x09\x83\x00\x00\x00", 6) +
                           Bytes("\x80\x01\x83\x00\x00\x03"
                                 "abc",
                                 9) +
                           Bytes("\x80\x09\x83\x00\x00\x01\x00", 7) +
                           Bytes("\x80\x02\x83\x00\x00\x04"
                                 "wxyz",
                                 10);
    ASSERT_EQ(n, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(view(out.data(), expected.size()), expected); // the two values start at 32 and 48

    // Two generations, one empty: only the stored one is written.
    const zw_old_generation two[] = {{nullptr, 0}, g};
    EXPECT_EQ(zw_write_old_generation_static_md(two, 2, bytesOf(primer), out.data(), out.size(), 0), n);

    struct Failure {
        const char* name;
        Bytes block;
        Bytes primer;
        uint64_t room;
    };
    // The first three blocks are malformed in the tag, the value length or the length form. The
    // last two are valid but need 52 bytes: a room of 30 holds the set header but not the first
    // item, and a room of 10 not even the header.
    const Failure failures[] = {
        {"tag not in primer", Bytes("\x80\x07\x83\x00\x00\x01x", 7), primer, 200},
        {"value past the block", Bytes("\x80\x01\x83\x00\x00\x09x", 7), primer, 200},
        {"length not 4-byte BER", Bytes("\x80\x01\x01x", 4), primer, 200},
        {"no room", stored, primer, 30},
        {"no room for the set", stored, primer, 10},
    };
    for (const Failure& f : failures) {
        const zw_old_generation bad{bytesOf(f.block), static_cast<uint32_t>(f.block.size())};
        EXPECT_EQ(zw_write_old_generation_static_md(&bad, 1, bytesOf(f.primer), out.data(), f.room, 0), -12)
            << f.name;
    }
}

TEST(CpTemplate, OldGenerationsFromTheAdoptedHistory) {
    WriteFile w;
    const Bytes primer = be(1, 4) + be(18, 4) + be(0x8001, 2) + ulOf(zorvmxf_key_generation_uid);
    w.file->primer = bytesOf(primer);
    const Bytes stored = Bytes("\x80\x01\x83\x00\x00\x02"
                               "ok",
                               8);
    // History block: two generation records, the second with a metadata set value.
    std::vector<uint8_t> history(2 * sizeof(zw_history_generation) + stored.size());
    zw_history_generation records[2] = {};
    // The offset counts from the start of the history block, so the value lies right behind the
    // two records. The first record stays zeroed and, having no metadata, must add nothing.
    records[1].metadata_offset = 2 * sizeof(zw_history_generation);
    records[1].metadata_length = static_cast<uint32_t>(stored.size());
    std::memcpy(history.data(), records, sizeof records);
    std::memcpy(history.data() + sizeof records, stored.data(), stored.size());
    zw_config& c = w.state->config;
    c.history = history.data();
    c.history_size = history.size();
    c.history_generations = 2;
    uint8_t out[64];
    // At file offset 2 the item's value starts on 2 + 20 + 6 = 28 without fill.
    EXPECT_EQ(zorvmxf_write_old_generation_static_md(w.file, out, sizeof out, 2), 28);
    EXPECT_EQ(view(out + 20, 8), stored);
    // The block belongs to the local vector, which is destroyed before w, so the state must not
    // keep pointing at it.
    c.history = nullptr;
}

TEST(CpTemplate, XmlDocumentBlock) {
    uint8_t out[64];
    const Bytes doc = "<xml/>";
    EXPECT_EQ(zw_static_md_xdcam_write(bytesOf(doc), 6, out, sizeof out), 26);
    EXPECT_EQ(view(out, 26), ulOf(zorvmxf_key_amwa_xml_metadata) + Bytes("\x83\x00\x00\x06", 4) + doc);
    // An empty document writes nothing, not even a set header.
    EXPECT_EQ(zw_static_md_xdcam_write(nullptr, 0, out, sizeof out), 0);
    EXPECT_EQ(zw_static_md_xdcam_write(bytesOf(doc), 6, out, 25), -12);
    // The room for the 20-byte header is checked before the empty document is recognised, so this
    // gives -12 and not 0.
    EXPECT_EQ(zw_static_md_xdcam_write(nullptr, 0, out, 19), -12);
}

TEST(CpTemplate, XmlDocumentStoredForTheHeader) {
    WriteFile w;
    w.state->config.static_variant = 2;
    const Bytes first = "<first/>", second = "<second-document/>";
    zorvmxf_clip_xml_metadata_t xml{1, static_cast<uint32_t>(first.size()), bytesOf(first)};
    ASSERT_EQ(zorvmxf_clip_xml_metadata_set(w.file, &xml), 0);
    EXPECT_EQ(w.file->static_metadata_used, first.size());
    // A second call replaces the document instead of adding to it.
    xml = {1, static_cast<uint32_t>(second.size()), bytesOf(second)};
    ASSERT_EQ(zorvmxf_clip_xml_metadata_set(w.file, &xml), 0);
    EXPECT_EQ(w.file->static_metadata_used, second.size());
    uint8_t out[64];
    ASSERT_EQ(zorvmxf_static_md_xdcam_write(w.file, out, sizeof out),
              static_cast<int64_t>(20 + second.size()));
    EXPECT_EQ(view(out + 20, second.size()), second);

    struct Case {
        const char* name;
        uint32_t variant;
        uint32_t length;
        const uint8_t* document;
        bool writing;
        int32_t code;
    };
    // The rows also fix the order of the checks: an empty document succeeds even with variant 3,
    // which refuses a document that has content. The 5000 bytes exceed the 4096-byte buffer and
    // must be refused before any copying, as the pointer has only 8 bytes behind it.
    const Case cases[] = {
        {"variant 3", 3, 4, bytesOf(first), true, -9},
        {"empty document", 3, 0, nullptr, true, 0},
        {"length without data", 2, 4, nullptr, true, -1},
        {"reading file", 2, 4, bytesOf(first), false, -14},
        {"larger than the free room", 2, 5000, bytesOf(first), true, -12},
    };
    for (const Case& c : cases) {
        // A new file for each row starts with no metadata used, so the zero expected below shows
        // that the row stored nothing.
        WriteFile f;
        f.state->config.static_variant = c.variant;
        if (!c.writing)
            f.file->flags &= ~zorvmxf_flags::writing;
        xml = {1, c.length, c.document};
        EXPECT_EQ(zorvmxf_clip_xml_metadata_set(f.file, &xml), c.code) << c.name;
        EXPECT_EQ(f.file->static_metadata_used, 0u) << c.name;
    }
    EXPECT_EQ(zorvmxf_clip_xml_metadata_set(nullptr, &xml), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_clip_xml_metadata_set(w.file, nullptr), ZORVMXF_ERR_PARAM);
}

namespace {

// A picture descriptor that converts to a legacy camera header, with one 3D LUT.
struct LegacyPicture {
    zorvmxf_picture_essence_descriptor_t picture{};
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};
    // A mesh of 2 x 2 x 2 points with three 16-bit channels gives 8 * 6 = 48 bytes.
    std::vector<uint8_t> lutData = std::vector<uint8_t>(2 * 2 * 2 * 6);
    LegacyPicture() {
        picture.image_essence_processing_subdescriptor = &processing;
        picture.texture_processing_subdescriptor = &texture;
        picture.clip_subdescriptor = &clip;
        picture.display_width = 4096;
        picture.display_height = 2160;
        picture.aspect_ratio = {256, 135};
        zorvmxf_cstr_ascii_to_utf16("SENVA IV 4:3", &clip.sensor_characteristics.sensor_name);
        zorvmxf_color_processing_t& cp = clip.color_processing;
        cp.lut3d_count = 1;
        zorvmxf_3d_lut_t& lut = cp.lut_3ds[0];
        lut.scaling_factor = 1;
        lut.normalization_gain = 1.0f;
        lut.mesh_points_per_channel = 2;
        // The factor 7 is odd, so the 48 values stay distinct even after wrapping at 256. Swapped
        // axes, channels or bytes therefore show up when the LUT is read back.
        for (size_t i = 0; i < lutData.size(); ++i)
            lutData[i] = static_cast<uint8_t>(i * 7);
        lut.lut_3d_data = {static_cast<uint32_t>(lutData.size()), lutData.data()};
        zorvmxf_ul_from_item_name_get(lut.data_layout,
                                      "Interleaved 16-Bit Little-Endian RGB Blue Changes Fastest");
        zorvmxf_ul_from_item_name_get(lut.target_color_encoding.primaries_and_white_point,
                                      "ITU-R BT.709 Color Primaries");
        zorvmxf_ul_from_item_name_get(lut.target_color_encoding.transfer_function,
                                      "ITU-R BT.709 Transfer Characteristic");
        // Without a present identifier the LUT is not taken into the legacy block, as the failure
        // test below shows. Its "master" ending selects the legacy type.
        lut.identifier_present = 1;
        zorvmxf_cstr_ascii_to_utf16("zorvmxf_llk_3d_lut_master", &lut.identifier);
    }
};

struct LocalItem {
    uint16_t tag;
    uint64_t offset; // of the value, from the block start
    uint32_t length;
};

// The local items of a set written at `out` (20-byte set header first).
std::vector<LocalItem> itemsOf(const uint8_t* out, uint64_t total) {
    std::vector<LocalItem> items;
    for (uint64_t at = 20; at + 6 <= total;) {
        const uint32_t length = (out[at + 3] << 16) | (out[at + 4] << 8) | out[at + 5];
        items.push_back({static_cast<uint16_t>((out[at] << 8) | out[at + 1]), at + 6, length});
        at += 6 + length;
    }
    return items;
}

} // namespace

TEST(CpTemplate, ZorvrawLegacyBlock) {
    LegacyPicture lp;
    // Descriptive sets: the video parameters by schema URI, the LUT design data by name.
    zorvmxf_look_video_param_t params{};
    const uint8_t gamma[4] = {0x3E, 0xE6, 0x66, 0x66}; // 0.45 big-endian
    std::memcpy(params.gamma, gamma, 4);
    char paramsJson[4096];
    // The sets carry JSON, so the parameters go from struct to JSON and back to the binary legacy
    // form. The gamma value gives the later comparison something other than zeros.
    ASSERT_GT(zorvmxf_metadata_convert_look_video_param_to_json(&params, paramsJson, sizeof paramsJson), 0);
    uint8_t designValue[3] = {1, 2, 3};
    zorvmxf_lut_design_data_t design{};
    design.design_key_length = 6;
    std::memcpy(design.design_key, "design", 6);
    design.design_value = designValue;
    design.design_value_length = 3;
    design.drt_type = 1;
    char designJson[4096];
    ASSERT_GT(zorvmxf_metadata_convert_lut_design_data_to_json(&design, designJson, sizeof designJson), 0);
    zorvmxf_descriptive_metadata_t list{};
    list.count = 2;
    zorvmxf_cstr_ascii_to_utf16("ZORV Video Parameters Gen2", &list.sets[0].name);
    list.sets[0].schema_uri_present = 1;
    zorvmxf_cstr_ascii_to_utf16(
        "https://schemas.zorv.example/schema/json/camera/processing/zorv2_video_params/v1-0-0",
        &list.sets[0].schema_uri);
    list.sets[0].payload = reinterpret_cast<const uint8_t*>(paramsJson);
    list.sets[0].payload_length = static_cast<uint32_t>(std::strlen(paramsJson));
    zorvmxf_cstr_ascii_to_utf16("Custom 3D LUT Design Data", &list.sets[1].name);
    list.sets[1].payload = reinterpret_cast<const uint8_t*>(designJson);
    list.sets[1].payload_length = static_cast<uint32_t>(std::strlen(designJson));

    const Bytes primer = legacyPrimer();
    const Bytes generation(16, '\x42');
    std::vector<uint8_t> scratch(1024);
    zw_legacy_static_source src{&lp.picture,     &list,          bytesOf(generation),
                                bytesOf(primer), scratch.data(), scratch.size()};
    zw_cp_template t{};
    std::vector<uint8_t> out(8192, 0xEE);
    // 1002 is not a multiple of 4, so a value aligned only relative to the buffer would fail the
    // checks below. Alignment counts from the start of the file.
    const uint64_t position = 1002;
    const int64_t n = zw_static_md_zorvraw_legacy_write(&t, &src, out.data(), out.size(), position);
    ASSERT_GT(n, 0);
    EXPECT_EQ(view(out.data(), 16), ulOf(zorvmxf_key_zorvraw_color_processing_metadata_local_set));
    EXPECT_EQ(view(out.data() + 16, 4), Bytes("\x83", 1) + be(n - 20, 3));

    std::map<uint16_t, LocalItem> byTag;
    for (const LocalItem& i : itemsOf(out.data(), static_cast<uint64_t>(n))) {
        // Fills share one tag and need no alignment of their own, so they are checked here and
        // kept out of the map.
        if (i.tag == 0x8009) { // alignment fills: zeroed
            EXPECT_EQ(view(out.data() + i.offset, i.length), Bytes(i.length, '\0'));
            continue;
        }
        byTag[i.tag] = i;
        // The generation item is the exception to the 4-byte alignment.
        if (i.tag != 0x0102) {
            EXPECT_EQ((position + i.offset) % 4, 0u) << std::hex << i.tag;
        }
    }
    // The count is asserted before the lookups, because operator[] would quietly add an empty
    // entry for a missing tag.
    ASSERT_EQ(byTag.size(), 6u);
    EXPECT_EQ(view(out.data() + byTag[0x0102].offset, 16), generation);
    const LocalItem header = byTag[0x8001];
    ASSERT_EQ(header.length, 4096u);
    EXPECT_EQ(view(out.data() + header.offset, 4), "ZORV");
    EXPECT_EQ(out[header.offset + 356], 10); // camera type of the sensor
    EXPECT_EQ(byTag[0x8008].length, 76u);    // look information without note
    EXPECT_EQ(view(out.data() + byTag[0x8002].offset, sizeof params),
              view(reinterpret_cast<uint8_t*>(&params), sizeof params));
    // The design key takes a fixed field of 64 bytes, whatever its length, and the 3 value bytes
    // follow it.
    EXPECT_EQ(byTag[0x8003].length, 64u + 3);
    EXPECT_EQ(view(out.data() + byTag[0x8003].offset, 6), "design");
    EXPECT_EQ(view(out.data() + byTag[0x8003].offset + 64, 3), "\x01\x02\x03");
    // The LUT "master" is legacy type 2: element 5 (tag 0x8006), name "...rec1886" puts its data at 64.
    const LocalItem lut = byTag[0x8006];
    ASSERT_EQ(lut.length, 64u + 48);
    EXPECT_EQ(t.legacy_element_size[5], lut.length);
    EXPECT_EQ(t.legacy_element_offset[5], position + lut.offset);
    EXPECT_EQ(t.legacy_element_offset[0], position + header.offset);
    std::vector<uint8_t> back(48);
    zorvmxf_3d_lut_t read{};
    read.lut_3d_data = {48, back.data()};
    zorvmxf_color_encoding_t source{};
    // Reading the element back as type 2 must return the original samples, which covers any
    // reordering done on the way into the legacy form.
    ASSERT_EQ(zorvmxf_lut3d_legacy_to_rdd55(out.data() + lut.offset, lut.length, 2, &source, &read), 0);
    EXPECT_EQ(back, lp.lutData);
}

TEST(CpTemplate, ZorvrawLegacyBlockFailures) {
    const Bytes primer = legacyPrimer();
    const Bytes generation(16, '\x42');
    std::vector<uint8_t> scratch(1024);
    std::vector<uint8_t> out(8192);
    struct Case {
        const char* name;
        // Each row damages a freshly built picture or source, so the rows do not influence one
        // another.
        void (*change)(LegacyPicture&, zw_legacy_static_source&);
        int64_t code;
    };
    const Case cases[] = {
        {"no clip sub-descriptor",
         [](LegacyPicture& p, zw_legacy_static_source&) { p.picture.clip_subdescriptor = nullptr; }, -9},
        {"no texture sub-descriptor",
         [](LegacyPicture& p, zw_legacy_static_source&) {
             p.picture.texture_processing_subdescriptor = nullptr;
         },
         -9},
        {"unknown sensor",
         [](LegacyPicture& p, zw_legacy_static_source&) {
             zorvmxf_cstr_ascii_to_utf16("OTHER", &p.clip.sensor_characteristics.sensor_name);
         },
         -9},
        {"scratch below the largest LUT",
         [](LegacyPicture&, zw_legacy_static_source& s) { s.scratch_size = 100; }, -12},
        {"no room for the camera header", [](LegacyPicture&, zw_legacy_static_source&) {}, -12},
    };
    for (const Case& c : cases) {
        LegacyPicture lp;
        zw_legacy_static_source src{&lp.picture,     nullptr,        bytesOf(generation),
                                    bytesOf(primer), scratch.data(), scratch.size()};
        c.change(lp, src);
        zw_cp_template t{};
        // The last row changes nothing in the source and is recognised by its name, so renaming it
        // in the table alone would give it the full room. 4000 bytes cannot hold the 4096-byte
        // camera header.
        const uint64_t room = std::string(c.name) == "no room for the camera header" ? 4000 : out.size();
        EXPECT_EQ(zw_static_md_zorvraw_legacy_write(&t, &src, out.data(), room, 0), c.code) << c.name;
    }
    // A LUT the legacy form cannot take is left out and its element no longer recorded; the block is still
    // written.
    LegacyPicture lp;
    zw_legacy_static_source src{&lp.picture,     nullptr,        bytesOf(generation),
                                bytesOf(primer), scratch.data(), scratch.size()};
    zw_cp_template t{};
    ASSERT_GT(zw_static_md_zorvraw_legacy_write(&t, &src, out.data(), out.size(), 0), 0);
    EXPECT_NE(t.legacy_element_size[5], 0u);
    // The same template is used for the second run, so the LUT entry of the first run is still in
    // it and has to be cleared by the writer. Types 3 to 6 are the four LUT elements, and type 0
    // is the camera header that must still be recorded.
    lp.clip.color_processing.lut_3ds[0].identifier_present = 0;
    ASSERT_GT(zw_static_md_zorvraw_legacy_write(&t, &src, out.data(), out.size(), 0), 0);
    EXPECT_NE(t.legacy_element_size[0], 0u);
    for (uint32_t type = 3; type <= 6; ++type)
        EXPECT_EQ(t.legacy_element_size[type], 0u);
}
