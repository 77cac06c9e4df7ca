// Header metadata set writers: Instance UID derivation, primer pack lists and dynamic tags, the local item
// encoders, and the structural set tree (Preface, Identification, Content Storage, packages, tracks,
// sequences, components, descriptive metadata) in the order and with the identifiers a header carries.
#include "SetWriterFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace setwriter;
using mxftest::be;
using mxftest::ulOf;

namespace {

Bytes bytesOf(const uint8_t* p, size_t n) {
    return Bytes(reinterpret_cast<const char*>(p), n);
}

// A ZORVCORE clip with one picture and two sound streams, static variant 3 (descriptor kinds as file
// creation chooses them).
void configureZorvcore(WritingFile& w) {
    zw_config& c = w.config();
    c.picture_container_type = zw_container::zorvcore_vbe;
    c.picture_element_count = 1;
    c.static_variant = 3;
    c.sound_streams = 2;
    c.sound_container_type = 4;
    c.picture_element_key = &zorvmxf_key_zorvcore_picture_element;
    c.sound_element_key = &zorvmxf_key_aes_audio_frame_wrapping;
    c.essence_container_labels[0] = &zorvmxf_key_zorvcore_frame_wrapped_vbe_essence_container;
    c.essence_container_labels[1] = &zorvmxf_key_aes_audio_frame_wrapped_container;
    c.essence_container_label_count = 2;
    w.state->header.picture_descriptor_key = &zorvmxf_key_picture_descriptor;
    w.state->header.sound_descriptor_key = &zorvmxf_key_aes3_sound_essence_descriptor;
}

std::vector<std::string> names(const std::vector<Set>& sets) {
    std::vector<std::string> n;
    for (const Set& s : sets)
        n.push_back(s.name());
    return n;
}

const Set* byUid(const std::vector<Set>& sets, const Bytes& uid) {
    for (const Set& s : sets)
        if (s.instanceUid() == uid)
            return &s;
    return nullptr;
}

// Elements of a batch item value.
std::vector<Bytes> elements(const Item* item) {
    std::vector<Bytes> e;
    if (item == nullptr || item->value.size() < 8)
        return e;
    const uint64_t count = beN(item->value, 0, 4), size = beN(item->value, 4, 4);
    for (uint64_t i = 0; i < count && 8 + (i + 1) * size <= item->value.size(); ++i)
        e.push_back(item->value.substr(8 + i * size, size));
    return e;
}

} // namespace

TEST(HeaderSets, InstanceUidDerivation) {
    WritingFile w;
    const Bytes umid = clipUmid();
    uint8_t m[16];
    std::memcpy(m, umid.data() + 16, 16);
    m[0] = 0x3d; // low nibble 0xd: index 64 * 3 carries out of the nibble
    m[7] = 0xbe; // low six bits 0x3e
    m[14] = 0xa1;
    m[15] = 0xa2;
    std::memcpy(w.state->file.umid + 16, m, 16);
    struct Case {
        uint32_t index;
        uint8_t byte0, byte7;
    } cases[] = {{0, 0x3d, 0xbe},  {1, 0x3d, 0xbf},   {2, 0x3d, 0x80},
                 {64, 0x3e, 0xbe}, {192, 0x30, 0xbe}, {1023, 0x3c, 0xbd}};
    for (const Case& c : cases) {
        uint8_t uid[16];
        ASSERT_EQ(zorvmxf_write_uid(w.file.get(), uid, c.index), 16) << c.index;
        EXPECT_EQ(uid[0], c.byte0) << c.index;
        EXPECT_EQ(uid[7], c.byte7) << c.index;
        EXPECT_EQ(uid[6], (m[6] & 0x0f) | 0x10);
        EXPECT_EQ(bytesOf(uid + 1, 5), bytesOf(m + 1, 5));
        EXPECT_EQ(uid[8], 0xa1);
        EXPECT_EQ(uid[9], 0xa2);
        EXPECT_EQ(bytesOf(uid + 10, 4), bytesOf(m + 8, 4));
        EXPECT_EQ(bytesOf(uid + 14, 2), bytesOf(m + 12, 2));
    }
    uint8_t uid[16] = {};
    EXPECT_EQ(zorvmxf_write_uid(w.file.get(), uid, 1024), ZORVMXF_ERR_RANGE);
    // A random UID comes from the UUID callback; without one nothing is written.
    EXPECT_EQ(zorvmxf_write_uid(w.file.get(), uid, 0xFFFFFFFFu), 0);
    w.file->callbacks.uuid = [](uint8_t out[16], void*) { std::memset(out, 0x5a, 16); };
    EXPECT_EQ(zorvmxf_write_uid(w.file.get(), uid, 0xFFFFFFFFu), 16);
    EXPECT_EQ(bytesOf(uid, 16), Bytes(16, '\x5a'));
    w.file->flags = 0;
    EXPECT_EQ(zorvmxf_write_uid(w.file.get(), uid, 3), ZORVMXF_ERR_FILE_MODE);

    // The UMID header that callers complete with a material number.
    uint8_t umidOut[32];
    std::memset(umidOut, 0xee, sizeof umidOut);
    ASSERT_EQ(zorvmxf_fill_umid_smpte_header(umidOut), 0);
    EXPECT_EQ(bytesOf(umidOut, 16),
              Bytes("\x06\x0e\x2b\x34\x01\x01\x01\x05\x01\x01\x0d\x43\x13\x00\x00\x00", 16));
    EXPECT_EQ(bytesOf(umidOut + 16, 16), Bytes(16, '\xee'));
    EXPECT_EQ(zorvmxf_fill_umid_smpte_header(nullptr), ZORVMXF_ERR_PARAM);
}

TEST(HeaderSets, PrimerListsAndDynamicTags) {
    struct Case {
        const zw_primer_list* list;
        uint32_t count;
    } cases[] = {{&zorvmxf_minimum_primerpack_entries, 55},
                 {&zorvmxf_standard_primerpack_entries, 106},
                 {&zorvmxf_mpeg_additional_primerpack_entries, 1},
                 {&zorvmxf_zorvraw_additional_primerpack_entries_rdd54, 3},
                 {&zorvmxf_zorvraw_additional_primerpack_entries_old, 3},
                 {&zorvmxf_prores_additional_primerpack_entries, 3},
                 {&zorvmxf_dli_additional_primerpack_entries_rdd61, 16},
                 {&zorvmxf_zorv_metadata_primerpack_entries_old, 10},
                 {&zorvmxf_zorvraw_additional_primerpack_entries_rdd55, 120},
                 {&zorvmxf_mxf_live_metadata_primerpack_entries, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(c.list->count, c.count);
    // The standard list is the minimum list's first 45 and last 10 entries around the picture and sound
    // items.
    const zw_primer_list& min = zorvmxf_minimum_primerpack_entries;
    const zw_primer_list& std_ = zorvmxf_standard_primerpack_entries;
    for (uint32_t i = 0; i < 45; ++i)
        EXPECT_EQ(std_.records[i], min.records[i]);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(std_.records[95 + i], min.records[45 + i]);
    EXPECT_EQ(std_.records[105], &zorvmxf_key_sub_descriptors);

    // Static tags stay, dynamic ones count 0x8000 .. 0x80FF, then 0x8100; a tag of 0x8200 is dynamic too.
    std::vector<const zorvmxf_match_key_t*> list = {&zorvmxf_key_instance_uid,
                                                    &zorvmxf_key_zorv_dynamic_binary_metadata_wrapping};
    for (int i = 0; i < 257; ++i)
        list.push_back(&zorvmxf_key_sub_descriptors);
    std::vector<uint8_t> buffer(18 * list.size());
    zorvmxf_byte_range_t out{buffer.data(), buffer.size()};
    uint16_t next = 0x8000;
    ASSERT_EQ(zorvmxf_add_primer_pack_list(&out, list.data(), static_cast<uint32_t>(list.size()), &next),
              static_cast<int64_t>(buffer.size()));
    EXPECT_EQ(out.length, 0u);
    auto tagAt = [&](size_t i) { return (buffer[18 * i] << 8) | buffer[18 * i + 1]; };
    EXPECT_EQ(tagAt(0), 0x3c0a);
    EXPECT_EQ(bytesOf(buffer.data() + 2, 16), ulOf(zorvmxf_key_instance_uid));
    EXPECT_EQ(tagAt(1), 0x8000);
    EXPECT_EQ(tagAt(2), 0x8001);
    EXPECT_EQ(tagAt(256), 0x80ff);
    EXPECT_EQ(tagAt(257), 0x8100);
    EXPECT_EQ(tagAt(258), 0x8101);
    EXPECT_EQ(next, 0x8102);

    // Entries that do not fit are refused before anything is written.
    zorvmxf_byte_range_t small{buffer.data(), 35};
    EXPECT_EQ(zorvmxf_add_primer_pack_list(&small, list.data(), 2, &next), ZORVMXF_ERR_NO_SPACE);
    EXPECT_EQ(small.length, 35u);
    // An adopted entry keeps a registered tag and gets a dynamic one otherwise.
    zorvmxf_byte_range_t one{buffer.data(), buffer.size()};
    EXPECT_EQ(zorvmxf_add_primer_pack_entry(&one, zorvmxf_key_instance_uid.ul, 0x1234, &next), 18);
    EXPECT_EQ(tagAt(0), 0x1234);
    EXPECT_EQ(zorvmxf_add_primer_pack_entry(&one, zorvmxf_key_instance_uid.ul, 0x9000, &next), 18);
    EXPECT_EQ(tagAt(1), 0x8102);
}

TEST(HeaderSets, LocalItemEncoders) {
    WritingFile w;
    uint8_t buffer[64] = {};
    // Static tag, 2-byte and BER lengths; the value is the caller's.
    EXPECT_EQ(zorvmxf_add_local_tag_header(w.file.get(), buffer, &zorvmxf_key_instance_uid, 0, 16, 64, 1),
              20);
    EXPECT_EQ(bytesOf(buffer, 4), Bytes("\x3c\x0a\x00\x10", 4));
    EXPECT_EQ(zorvmxf_add_local_tag_header(w.file.get(), buffer, &zorvmxf_key_instance_uid, 1, 16, 64, 1),
              22);
    EXPECT_EQ(bytesOf(buffer, 6), Bytes("\x3c\x0a\x83\x00\x00\x10", 6));
    // Dynamic tag from the primer pack.
    EXPECT_EQ(zorvmxf_add_local_tag_header(w.file.get(), buffer, &zorvmxf_key_sub_descriptors, 0, 8, 64, 1),
              12);
    EXPECT_EQ(static_cast<uint16_t>((buffer[0] << 8) | buffer[1]), tagOf(w, zorvmxf_key_sub_descriptors));
    EXPECT_GE(buffer[0], 0x80);
    // Failures: no tag, no room, a length the field cannot hold.
    EXPECT_EQ(zorvmxf_add_local_tag_header(w.file.get(), buffer, &zorvmxf_key_zorv_asc_cdl, 0, 4, 64, 1),
              ZORVMXF_ERR_NOT_AVAILABLE);
    EXPECT_EQ(zorvmxf_add_local_tag_header(w.file.get(), buffer, &zorvmxf_key_instance_uid, 0, 16, 19, 1),
              ZORVMXF_ERR_NO_SPACE);
    EXPECT_EQ(
        zorvmxf_add_local_tag_header(w.file.get(), buffer, &zorvmxf_key_instance_uid, 0, 0x10000, 1 << 20, 1),
        ZORVMXF_ERR_INVALID);

    // Fixed-size items encode by the record's length and flags.
    struct Case {
        const zorvmxf_match_key_t* key;
        std::vector<uint8_t> value; // host bytes of the C value
        Bytes encoded;
    } cases[] = {
        {&zorvmxf_key_timecode_component_drop_frame_flag, {1}, Bytes("\x01", 1)},
        {&zorvmxf_key_version, {0x03, 0x01}, Bytes("\x01\x03", 2)},
        {&zorvmxf_key_generic_track_id, {0x04, 0x03, 0x02, 0x01}, Bytes("\x01\x02\x03\x04", 4)},
        {&zorvmxf_key_timeline_edit_rate,
         {25, 0, 0, 0, 1, 0, 0, 0},
         Bytes("\x00\x00\x00\x19\x00\x00\x00\x01", 8)},
        {&zorvmxf_key_last_modified_date,
         {7, 0xea, 1, 2, 3, 4, 5, 6},
         Bytes("\x07\xea\x01\x02\x03\x04\x05\x06", 8)},
        {&zorvmxf_key_structural_component_duration,
         {8, 7, 6, 5, 4, 3, 2, 1},
         Bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
    };
    for (const Case& c : cases) {
        uint8_t* cursor = buffer;
        const int64_t total = static_cast<int64_t>(c.encoded.size()) + 4;
        ASSERT_EQ(zorvmxf_add_local_tag_inc_var(w.file.get(), &cursor, c.key, 0, c.value.data(), 64), total)
            << c.key->item_name;
        EXPECT_EQ(cursor, buffer + total);
        EXPECT_EQ(bytesOf(buffer + 4, c.encoded.size()), c.encoded) << c.key->item_name;
    }
    uint8_t* cursor = buffer;
    const uint32_t v = 7;
    EXPECT_EQ(zorvmxf_add_local_tag_inc_var(w.file.get(), &cursor, &zorvmxf_key_sub_descriptors, 0, &v, 64),
              ZORVMXF_ERR_INVALID);
    EXPECT_EQ(zorvmxf_add_local_tag_inc_var(w.file.get(), &cursor, &zorvmxf_key_generic_track_id, 0, &v, 7),
              ZORVMXF_ERR_NO_SPACE);
    EXPECT_EQ(cursor, buffer);
    // Variable-length items copy their bytes.
    EXPECT_EQ(
        zorvmxf_add_local_tag_bin(w.file.get(), &cursor, &zorvmxf_key_company_name, 0, "\x00\x41", 2, 64, 1),
        6);
    EXPECT_EQ(bytesOf(buffer, 6), Bytes("\x3c\x01\x00\x02\x00\x41", 6));
    const uint32_t values[2] = {1, 0x01020304};
    EXPECT_EQ(zorvmxf_write_simple_array_items(buffer, &zorvmxf_key_sub_descriptors, values, 2), 8);
    EXPECT_EQ(bytesOf(buffer, 8), Bytes("\x00\x00\x00\x01\x01\x02\x03\x04", 8));
    EXPECT_EQ(zorvmxf_write_simple_array_items(buffer, &zorvmxf_key_generic_track_id, values, 2),
              ZORVMXF_ERR_INVALID);
}

TEST(HeaderSets, HeaderTreeOrderAndIdentifiers) {
    WritingFile w;
    configureZorvcore(w);
    w.config().static_variant = 1; // no descriptive metadata tracks
    w.config().picture.sample_rate = {25, 1};
    w.state->header.picture_descriptor_key = &zorvmxf_key_zorvraw_picture_essence_descriptor;
    // Two adopted identifications and the file's own: indices 7, 9 and 11, packages from 13 on.
    w.config().identification_list.count = 2;
    Bytes header;
    // ZORVRAW descriptor needs its processing record; the tree is what is tested here.
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    processing.cfa_layout_present = 1;
    zorvmxf_metadata_convert_bayer_pattern_to_cfa_layout(0, processing.cfa_layout);
    processing.flip_present = processing.flop_present = 1;
    w.config().picture.image_essence_processing_subdescriptor = &processing;
    ASSERT_GT(w.writeHeaderSets(&header), 0);
    const std::vector<Set> sets = parseSets(header);

    const std::vector<std::string> expected = {
        "Preface Set", "Identification Set", "Identification Set", "Identification Set",
        "Content Storage Structural Metadata Set", "Essence Container Structural Metadata Set",
        // Material Package: tracks last first (sound 2, sound 1, picture, timecode), each with sequence and
        // component.
        "Material Package", "Timeline Track", "Structural Metadata: Sequence", "Source Clip",
        "Timeline Track", "Structural Metadata: Sequence", "Source Clip", "Timeline Track",
        "Structural Metadata: Sequence", "Source Clip", "Timeline Track", "Structural Metadata: Sequence",
        "Structural Metadata Timecode Component",
        // Source Package: descriptor tree first, then the tracks in the same reverse order.
        "Structural Metadata: Source Package Descriptor", "Multiple Descriptor",
        "AES3 Sound Essence Descriptor", "AES3 Sound Essence Descriptor",
        "ZORVRAW Picture Essence Descriptor", "Timeline Track", "Structural Metadata: Sequence",
        "Source Clip", "Timeline Track", "Structural Metadata: Sequence", "Source Clip", "Timeline Track",
        "Structural Metadata: Sequence", "Source Clip", "Timeline Track", "Structural Metadata: Sequence",
        "Structural Metadata Timecode Component"};
    EXPECT_EQ(names(sets), expected);

    // Fixed indices, then the counter from 9 + 2n = 13.
    EXPECT_EQ(sets[0].instanceUid(), derivedUid(0));
    EXPECT_EQ(sets[1].instanceUid(), derivedUid(7));
    EXPECT_EQ(sets[2].instanceUid(), derivedUid(9));
    EXPECT_EQ(sets[3].instanceUid(), derivedUid(11));
    EXPECT_EQ(sets[4].instanceUid(), derivedUid(2));
    EXPECT_EQ(sets[5].instanceUid(), derivedUid(6));
    EXPECT_EQ(sets[6].instanceUid(), derivedUid(4));
    EXPECT_EQ(sets[19].instanceUid(), derivedUid(5));
    EXPECT_EQ(elements(sets[0].find(0x3b06)),
              (std::vector<Bytes>{derivedUid(7), derivedUid(9), derivedUid(11)}));
    EXPECT_EQ(elements(sets[4].find(0x1901)), (std::vector<Bytes>{derivedUid(4), derivedUid(5)}));
    const std::vector<Bytes> mpTracks = elements(sets[6].find(0x4403));
    ASSERT_EQ(mpTracks.size(), 4u);
    EXPECT_EQ(mpTracks[0], derivedUid(13));
    EXPECT_EQ(mpTracks[3], derivedUid(16));

    // Every strong reference names a set that was written.
    for (const Set& s : sets)
        for (const Item& i : s.items)
            if (i.tag == 0x4403 || i.tag == 0x4803 || i.tag == 0x1001 || i.tag == 0x4701 || i.tag == 0x3f01) {
                for (const Bytes& uid :
                     i.tag == 0x4803 || i.tag == 0x4701 ? std::vector<Bytes>{i.value} : elements(&i))
                    EXPECT_NE(byUid(sets, uid), nullptr) << s.name() << " tag " << std::hex << i.tag;
            }

    // Preface items.
    EXPECT_EQ(sets[0].find(0x3b05)->value, Bytes("\x01\x03", 2));
    EXPECT_EQ(sets[0].find(0x3b09)->value,
              Bytes("\x06\x0e\x2b\x34\x04\x01\x01\x01\x0d\x01\x02\x01\x01\x01\x09\x00", 16));
    EXPECT_EQ(
        elements(sets[0].find(0x3b0a)),
        (std::vector<Bytes>{Bytes("\x06\x0e\x2b\x34\x04\x01\x01\x03\x0d\x01\x03\x01\x02\x7f\x01\x00", 16),
                            ulOf(zorvmxf_key_zorvcore_frame_wrapped_vbe_essence_container),
                            ulOf(zorvmxf_key_aes_audio_frame_wrapped_container)}));
    EXPECT_TRUE(elements(sets[0].find(0x3b0b)).empty());
    EXPECT_NE(sets[0].find(tagOf(w, zorvmxf_key_is_rip_present)), nullptr);

    // Earlier generations' identification sets come first, by their stored Instance UIDs.
    zw_history_generation history[2] = {};
    std::memset(history[0].instance_uid, 0xa0, 16);
    std::memset(history[1].instance_uid, 0xa1, 16);
    w.config().history = reinterpret_cast<uint8_t*>(history);
    w.config().history_generations = 2;
    Bytes preface;
    zw_set_context ctx{};
    ASSERT_GT(w.write(zorvmxf_key_preface_set, zw_uid::preface, &ctx, &preface), 0);
    EXPECT_EQ(elements(parseSets(preface)[0].find(0x3b06)),
              (std::vector<Bytes>{Bytes(16, '\xa0'), Bytes(16, '\xa1'), derivedUid(7), derivedUid(9),
                                  derivedUid(11)}));
    w.config().history = nullptr;
}

TEST(HeaderSets, PackageIdentifiersDurationsAndTrackNumbers) {
    WritingFile w;
    configureZorvcore(w);
    w.config().static_variant = 1;
    w.config().picture_element_count = 2; // two picture streams: Multiple Descriptor even without sound
    w.config().sound_streams = 0;
    w.config().essence_container_label_count = 1;
    w.state->file.umid[16] = 0xFF;
    w.state->file.mode |= zw_mode::no_rip;
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    processing.black_level_offset_present = processing.max_sample_value_present = 1;
    w.config().picture.image_essence_processing_subdescriptor = &processing;

    for (bool finalised : {false, true}) {
        w.state->finalise.finalising = finalised;
        w.state->file.frame_count = 250;
        w.state->file.start_timecode = 1000;
        w.config().file_layout = 5;
        Bytes header;
        ASSERT_GT(w.writeHeaderSets(&header), 0);
        const std::vector<Set> sets = parseSets(header);
        int sourceClips = 0, sequences = 0;
        const Bytes duration = finalised ? be(250, 8) : Bytes(8, '\xff');
        for (const Set& s : sets) {
            if (s.name() == "Essence Container Structural Metadata Set") {
                EXPECT_EQ(s.find(0x2701)->value.substr(16, 1), Bytes(1, '\0'));
            }
            if (s.name() == "Structural Metadata: Source Package Descriptor") {
                EXPECT_EQ(s.find(0x4401)->value[16], '\0');
                const Set* d = byUid(sets, s.find(0x4701)->value);
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->name(), "Multiple Descriptor");
                EXPECT_EQ(elements(d->find(0x3f01)).size(), 2u);
            }
            if (s.name() == "Source Clip") {
                ++sourceClips;
                EXPECT_EQ(s.find(0x0202)->value, duration);
                const uint64_t track = beN(s.find(0x1102)->value, 0, 4);
                if (track != 0)
                    EXPECT_EQ(s.find(0x1101)->value[16],
                              '\0'); // material-package clips name the source package
                else
                    EXPECT_EQ(s.find(0x1101)->value, Bytes(32, '\0'));
            }
            if (s.name() == "Structural Metadata: Sequence") {
                ++sequences;
                EXPECT_EQ(s.find(0x0202)->value, duration);
            }
            if (s.name() == "Structural Metadata Timecode Component") {
                EXPECT_EQ(s.find(0x0202)->value, duration);
                // Repeated headers of a clip in progress carry the timecode of their position.
                EXPECT_EQ(beN(s.find(0x1501)->value, 0, 8), finalised ? 1000u : 1250u);
                EXPECT_EQ(s.find(0x1502)->value, be(25, 2));
            }
            if (s.name() == "Preface Set") {
                EXPECT_EQ(s.find(tagOf(w, zorvmxf_key_is_rip_present)), nullptr);
            }
        }
        EXPECT_EQ(sourceClips, 4);
        EXPECT_EQ(sequences, 6);

        // Source-package picture tracks: item type, stream count 2, element type, stream index 0 and 1.
        std::vector<uint64_t> numbers;
        bool inSource = false;
        for (const Set& s : sets) {
            if (s.name() == "Structural Metadata: Source Package Descriptor")
                inSource = true;
            if (inSource && s.name() == "Timeline Track")
                numbers.push_back(beN(s.find(0x4804)->value, 0, 4));
        }
        const uint8_t* e = zorvmxf_key_zorvcore_picture_element.ul;
        const uint64_t base = (uint64_t{e[12]} << 24) | (2u << 16) | (uint64_t{e[14]} << 8);
        EXPECT_EQ(numbers, (std::vector<uint64_t>{base | 1, base, 0}));
    }
    // A rewritten header repeats the same bytes.
    Bytes first, second;
    ASSERT_GT(w.writeHeaderSets(&first), 0);
    ASSERT_GT(w.writeHeaderSets(&second), 0);
    EXPECT_EQ(first, second);
}

TEST(HeaderSets, DescriptiveMetadataTracks) {
    WritingFile w;
    configureZorvcore(w);
    w.config().sound_streams = 0;
    w.config().essence_container_label_count = 1;
    w.config().static_variant = 3;
    w.state->file.mode |= zw_mode::live_metadata;
    w.state->file.stream_generation_index = 0x01020304;
    w.state->file.streaming_mode = 2;
    w.state->header.subdescriptor_count = 0;
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    w.config().picture.image_essence_processing_subdescriptor = &processing;

    // No descriptive sets: the DM track and an empty framework batch are still written.
    Bytes header;
    ASSERT_GT(w.writeHeaderSets(&header), 0);
    std::vector<Set> sets = parseSets(header);
    const std::vector<std::string> dm = {"Material Package",
                                         "Static Track: Descriptive Metadata",
                                         "Structural Metadata: Sequence",
                                         "Static Track: Descriptive Metadata",
                                         "(ZORV) MXF-Live Descriptive Metadata Framework (Set)",
                                         "Static Track: Descriptive Metadata",
                                         "Structural Metadata: Sequence",
                                         "Static Track: Descriptive Metadata",
                                         "Clip Descriptive Metadata Framework"};
    const std::vector<std::string> all = names(sets);
    // Preface, own identification, content storage, essence container data, then the Material Package.
    const size_t mp = 4;
    ASSERT_GE(all.size(), mp + 9);
    EXPECT_EQ(std::vector<std::string>(all.begin() + mp, all.begin() + mp + 9), dm);
    EXPECT_EQ(sets[mp + 8].find(tagOf(w, zorvmxf_key_descriptive_metadata))->value,
              Bytes("\0\0\0\0\0\0\0\x10", 8));
    // DM schemes: the clip descriptive metadata scheme, then the MXF-Live framework label.
    EXPECT_EQ(
        elements(sets[0].find(0x3b0b)),
        (std::vector<Bytes>{Bytes("\x06\x0e\x2b\x34\x04\x01\x01\x0d\x0e\x17\x01\x02\x07\x01\x00\x00", 16),
                            Bytes("\x06\x0e\x2b\x34\x04\x01\x01\x0d\x0e\x17\x04\x04\x01\x01\x02\x01", 16)}));
    // The sequence of a DM track names no duration; the live framework carries the streaming fields.
    EXPECT_EQ(sets[mp + 2].find(0x0202), nullptr);
    EXPECT_EQ(sets[mp + 4].find(tagOf(w, zorvmxf_key_mxf_live_stream_generation_index))->value,
              be(0x01020304, 4));
    EXPECT_EQ(sets[mp + 4].find(tagOf(w, zorvmxf_key_mxf_live_streaming_mode))->value, be(2, 1));
    EXPECT_EQ(sets[mp + 1].instanceUid(), derivedUid(w.state->header.live_dm_track_uid_index));

    // A descriptive set switches to BER item lengths when its items add up to 0x10000 with 32 bytes of
    // overhead.
    static std::string payload(0x10000, 'x');
    zorvmxf_descriptive_metadata_t& list = w.config().descriptive;
    list.count = 2;
    for (uint32_t i = 0; i < 2; ++i) {
        zorvmxf_dm_set_t& s = list.sets[i];
        s.name.length = 4;
        std::memcpy(s.name.text, "\0A\0B", 4);
        s.media_type.length = 2;
        std::memcpy(s.media_type.text, "\0j", 2);
        s.payload = reinterpret_cast<const uint8_t*>(payload.data());
        s.payload_length = 0xFFDF - 6 + i; // 0xFFDF then 0xFFE0 with name and media type
    }
    EXPECT_FALSE(zorvmxf_cdmd_needs_ber_encoding(&list.sets[0]));
    EXPECT_TRUE(zorvmxf_cdmd_needs_ber_encoding(&list.sets[1]));
    list.sets[0].schema_uri_present = 1;
    EXPECT_TRUE(zorvmxf_cdmd_needs_ber_encoding(&list.sets[0]));
    list.sets[0].schema_uri_present = 0;
    ASSERT_GT(w.writeHeaderSets(&header), 0);
    sets = parseSets(header);
    std::vector<const Set*> cdmd;
    for (const Set& s : sets)
        if (s.name() == "Clip Descriptive Metadata")
            cdmd.push_back(&s);
    ASSERT_EQ(cdmd.size(), 2u);
    // Scheduled in list order, so written last first.
    EXPECT_TRUE(cdmd[0]->ber);
    EXPECT_FALSE(cdmd[1]->ber);
    EXPECT_EQ(static_cast<uint8_t>(cdmd[0]->key[5]), 0x13);
    EXPECT_EQ(cdmd[0]->find(tagOf(w, zorvmxf_key_descriptive_metadata_payload))->value.size(), 0xFFDAu);
    EXPECT_EQ(cdmd[1]->find(tagOf(w, zorvmxf_key_descriptive_metadata_payload))->value.size(), 0xFFD9u);
    EXPECT_EQ(cdmd[0]->instanceUid().size(), 16u);
    // A list index beyond the list fails.
    zw_set_context ctx{};
    ctx.list_index = 2;
    EXPECT_EQ(w.write(zorvmxf_key_clip_descriptive_metadata, 20, &ctx, nullptr), ZORVMXF_ERR_RANGE);
}

TEST(HeaderSets, FailuresLeaveNoStaleChildren) {
    WritingFile w;
    configureZorvcore(w);
    zw_set_context ctx{};
    // Identification without its record, or with a text length beyond the record's capacity.
    EXPECT_EQ(w.write(zorvmxf_key_identification_set, 7, &ctx, nullptr), ZORVMXF_ERR_INVALID);
    zorvmxf_identification_t id{};
    id.company_name.length = 300;
    ctx.data = &id;
    EXPECT_EQ(w.write(zorvmxf_key_identification_set, 7, &ctx, nullptr), ZORVMXF_ERR_INVALID);
    id.company_name.length = 256;
    EXPECT_GT(w.write(zorvmxf_key_identification_set, 7, &ctx, nullptr), 0);
    ctx.data = nullptr;
    // Not a writing file; a file opened for reading has no write state either, and is refused the same way.
    w.file->flags = 0;
    EXPECT_EQ(w.write(zorvmxf_key_preface_set, 0, &ctx, nullptr), ZORVMXF_ERR_FILE_MODE);
    w.file->write_state = nullptr;
    {
        zorvmxf_byte_range_t range{w.out.data(), w.out.size()};
        uint8_t uid[16];
        EXPECT_EQ(w.write(zorvmxf_key_preface_set, 0, &ctx, nullptr), ZORVMXF_ERR_FILE_MODE);
        EXPECT_EQ(zorvmxf_key_identification_set.writer(w.file.get(), &range, &ctx), ZORVMXF_ERR_FILE_MODE);
        EXPECT_EQ(zorvmxf_write_uid(w.file.get(), uid, 3), ZORVMXF_ERR_FILE_MODE);
        EXPECT_EQ(zorvmxf_write_source_package_tree(w.file.get(), &range), ZORVMXF_ERR_FILE_MODE);
    }
    w.file->write_state = w.state.get();
    w.file->flags = zorvmxf_flags::writing;
    // Output too small for the tree: the children scheduled so far are dropped again.
    zorvmxf_byte_range_t tiny{w.out.data(), 300};
    EXPECT_EQ(zorvmxf_write_material_package_tree(w.file.get(), &tiny), ZORVMXF_ERR_NO_SPACE);
    EXPECT_EQ(w.file->write_stack_count, 0u);
    // Instance UID indices end at 1023.
    w.state->header.next_uid_index = 1022;
    zorvmxf_byte_range_t range{w.out.data(), w.out.size()};
    EXPECT_EQ(zorvmxf_write_material_package_tree(w.file.get(), &range), ZORVMXF_ERR_RANGE);
    EXPECT_EQ(w.file->write_stack_count, 0u);
}

TEST(HeaderSets, Rdd18UdamReservations) {
    WritingFile w;
    w.state->header.static_udam_size = 100;
    w.state->header.dynamic_udam_size = 40;
    w.config().dynamic_md_udam_label = &zorvmxf_key_zorv_proprietary_dynamic_metadata_rdd18_udam_label;
    // The identifier item, then the reservation of the label's producer, zeroed; other labels reserve
    // nothing.
    struct Case {
        const zorvmxf_match_key_t* label;
        size_t reserved;
    } cases[] = {{&zorvmxf_key_zorv_static_metadata_rdd18_udam_label, 100},
                 {&zorvmxf_key_zorv_proprietary_dynamic_metadata_rdd18_udam_label, 40},
                 {&zorvmxf_key_dynamic_metadata_from_external_source_rdd18_udam_label, 0}};
    for (const Case& c : cases) {
        std::memset(w.out.data(), 0xee, 256);
        zw_set_context ctx{};
        ctx.kind = c.label;
        Bytes set;
        ASSERT_EQ(w.write(zorvmxf_key_user_defined_acquisition_metadata_set, 20, &ctx, &set), 60 + c.reserved)
            << c.label->item_name;
        EXPECT_EQ(beN(set, 17, 3), 40 + c.reserved);
        EXPECT_EQ(set.substr(40, 4), Bytes("\xe0\x00\x00\x10", 4));
        EXPECT_EQ(set.substr(44, 16), ulOf(*c.label));
        EXPECT_EQ(set.substr(60), Bytes(c.reserved, '\0'));
    }
    // A reservation beyond the output range is refused.
    w.state->header.static_udam_size = static_cast<uint32_t>(w.out.size());
    zw_set_context ctx{};
    ctx.kind = &zorvmxf_key_zorv_static_metadata_rdd18_udam_label;
    EXPECT_EQ(w.write(zorvmxf_key_user_defined_acquisition_metadata_set, 20, &ctx, nullptr),
              ZORVMXF_ERR_NO_SPACE);
}

TEST(HeaderSets, EveryKeyTableWriterIsLinked) {
    // The key table refers to its set writers weakly; a writer whose object nothing else in a program names
    // would be left out of a program that writes headers. This program names none of them directly (only the
    // header set writers' entry points), so every writer below must come in with them.
    const std::vector<std::vector<const char*>> groups = {
        {"Preface Set", "Partition Pack"},
        {"Identification Set"},
        {"Content Storage Structural Metadata Set"},
        {"Essence Container Structural Metadata Set"},
        {"Material Package"},
        {"Structural Metadata: Source Package Descriptor"},
        {"Timeline Track"},
        {"Structural Metadata: Sequence"},
        {"Structural Metadata Timecode Component"},
        {"Source Clip"},
        {"Descriptive Metadata Track"}, // with the DM segment record below
        {"Clip Descriptive Metadata Framework"},
        {"Clip Descriptive Metadata"},
        {"(ZORV) MXF-Live Descriptive Metadata Framework (Set)"},
        {"User Defined Acquisition Metadata Set"},
        {"Index Table Segment"},
        {"Multiple Descriptor"},
        {"ZORVRAW Picture Essence Descriptor"},
        {"MPEG Video Descriptor"},
        {"CDCI Descriptor"},
        {"Picture Descriptor"},
        {"ZORVRAW Picture Essence Processing SubDescriptor"},
        {"Picture Essence Processing SubDescriptor"},
        {"ZORVCORE Picture Essence Processing SubDescriptor"},
        {"Image Processing Model Parameters Table"},
        {"Texture Gen1 Processing SubDescriptor"},
        {"Texture Gen2 Processing SubDescriptor"},
        {"Clip SubDescriptor"},
        {"Sensor Characteristics"},
        {"Sensor Dimensions"},
        {"Rectangle"},
        {"Color Processing"},
        {"Color Encoding"},
        {"3D LUT"},
        {"Color Correction Table"},
        {"AES3 Sound Essence Descriptor"},
        {"Supplemental Data Essence Descriptor"},
        {"Data Stream SubDescriptor"},
        {"Data Stream Device SubDescriptor"},
        {"Generic Data Essence Descriptor", "Aux Data Essence Descriptor",
         "ZORV RDD18 Data Essence Descriptor"},
    };
    std::set<zorvmxf_set_writer_t> distinct;
    for (const auto& group : groups) {
        const zorvmxf_match_key_t* first = zorvmxf_key_from_item_name_get(group[0]);
        ASSERT_NE(first, nullptr) << group[0];
        EXPECT_NE(first->writer, nullptr) << group[0];
        for (const char* name : group)
            EXPECT_EQ(zorvmxf_key_from_item_name_get(name)->writer, first->writer) << name;
        distinct.insert(first->writer);
    }
    // The two records named "Static Track: Descriptive Metadata": the static track and the DM segment.
    EXPECT_NE(zorvmxf_key_static_track_dm.writer, nullptr);
    EXPECT_EQ(zorvmxf_key_structural_metadata_dm_segment.writer,
              zorvmxf_key_from_item_name_get("Descriptive Metadata Track")->writer);
    distinct.insert(zorvmxf_key_static_track_dm.writer);
    EXPECT_EQ(distinct.size(), 41u);
    // No other record carries a writer.
    std::set<const zorvmxf_match_key_t*> withWriter;
    for (size_t i = 0; zorvmxf_known_key_list[i] != nullptr; ++i)
        if (zorvmxf_known_key_list[i]->writer != nullptr)
            withWriter.insert(zorvmxf_known_key_list[i]);
    EXPECT_EQ(withWriter.size(), 45u);
}
