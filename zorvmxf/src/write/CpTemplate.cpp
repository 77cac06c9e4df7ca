// Content-package template (the system item every written package starts with) and the static metadata
// blocks that follow the header metadata sets: earlier generations' maker metadata, the ZORVRAW legacy block
// (static variant 1) and the XML document (static variant 2).
#include "CpTemplate.h"

#include "FileWriter.h"
#include "WriteState.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The maker's schema host, as the variant readers put it in front of every schema path.
constexpr const char* kSchemaHost = "https://schemas.zorv.example";
constexpr const char* kVideoParamsSchemaPath = "/schema/json/camera/processing/zorv2_video_params/v1-0-0";
constexpr const char* kLutDesignName = "Custom 3D LUT Design Data";

// Sum of the fields fill_template writes behind the key and length: 1 bitmap, 1 rate, 1 package
// type, 2 channel handle, 2 continuity count, 16 label and two stamps of 17 bytes make 57. It has
// to change together with those writes, because it is also the length put in the pack.
constexpr uint32_t kSystemPackValueLength = 57;
// System pack 20 + 57 = 77 bytes plus package metadata set 20 + 3 + 32 = 55 bytes, with a basic
// UMID. An extended UMID adds 32 in the length calculation. The 19 bytes of a PTP item are not
// counted here, so they have to come out of the room gained by alignment.
constexpr uint32_t kSystemItemBase = 132;
// Size of element 0 of the ZORVRAW legacy block; the descriptor converter fills an area of this
// length.
constexpr uint32_t kLegacyHeaderSize = 4096;
constexpr uint32_t kLookInformationSize = 76;

// Writing position inside one output area; every write checks the room first.
struct Cursor {
    uint8_t* base;
    uint64_t at;
    uint64_t max;
    const char* fn;

    // Compares by subtraction, so a huge n cannot wrap the sum: with max 100 and at 90, n = 10
    // fits and n = 11 does not. The write methods below do no check of their own, so a caller has
    // to cover their total length with one call to this first.
    bool fits(uint64_t n, int line) const {
        if (n <= max && at <= max - n)
            return true;
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", fn,
                    line, static_cast<unsigned long>(n), static_cast<unsigned long>(at),
                    static_cast<unsigned long>(max));
        return false;
    }
    uint8_t* here() const { return base + at; }
    void bytes(const void* p, uint64_t n) {
        std::memcpy(base + at, p, n);
        at += n;
    }
    void zeros(uint64_t n) {
        std::memset(base + at, 0, n);
        at += n;
    }
    void u8(uint8_t v) { base[at++] = v; }
    void u16(uint16_t v) {
        zorvmxf_put_be16(base + at, v);
        at += 2;
    }
    // A 4-byte BER length field.
    void ber4(uint32_t v) {
        zorvmxf_put_ber4(base + at, v);
        at += 4;
    }
};

// Runs before a rebuild, so a build that fails halfway leaves made at 0 and no offsets from the
// previous template. The XML document fields and the legacy element tables in the same struct are
// left alone, because they describe static metadata and not the header.
void clear_outputs(zw_cp_template* tpl) {
    tpl->made = 0;
    tpl->header_length = 0;
    tpl->data_item_length = 0;
    tpl->continuity_offset = 0;
    tpl->timecode_offset = 0;
    tpl->umid_offset = 0;
    tpl->umid_length = 0;
    tpl->ptp_offset = 0;
    tpl->legacy_offset = 0;
    tpl->legacy_length = 0;
    tpl->lens_unit_offset = 0;
    tpl->camera_unit_offset = 0;
}

// Writes the header front to back in one pass and notes in tpl where the per-frame values sit, so
// they can be filled in later without parsing the header. The area must already be zeroed, because
// the lens and camera unit areas are skipped over and not written. An h of 0, which the length
// calculation returns on error, fails at the first room check.
int32_t fill_template(const zw_cp_template_params& p, uint8_t* header, uint32_t h, zw_cp_template* tpl) {
    static const char* const fn = "zorvmxf_create_cp_template";
    Cursor c{header, 0, h, fn};

    // System metadata pack.
    if (!c.fits(20 + kSystemPackValueLength, __LINE__))
        return ZORVMXF_ERR_NO_SPACE;
    c.bytes(zorvmxf_key_system_metadata_pack.ul, 16);
    c.ber4(kSystemPackValueLength);
    // The SMPTE 326M bitmap starts with the container label and picture item bits; user stamp,
    // sound and data bits are added as configured. Timecode plus sound, for instance, gives 0x48 |
    // 0x10 | 0x04 = 0x5C.
    uint8_t bitmap = 0x48;
    if (p.flags & zw_cp_flag::timecode)
        bitmap |= 0x10;
    if (p.sound_streams != 0)
        bitmap |= 0x04;
    if (p.data_streams != 0)
        bitmap |= 0x02;
    c.u8(bitmap);
    zorvmxf_rational rate = p.edit_rate;
    c.u8(zorvmxf_get_st0326_rate(&rate));
    c.u8(0);  // content package type
    c.u16(0); // channel handle
    // The count itself stays 0 in the template and only its place is recorded: 20 bytes of key and
    // length plus 5 bytes of fields put it at offset 25.
    tpl->continuity_offset = static_cast<uint32_t>(c.at);
    c.u16(0);
    // A package that also carries sound or data is labelled as multiple mappings; otherwise the
    // picture's own container label is used.
    const uint8_t* label = (p.flags & zw_cp_flag::sound_or_data)
                               ? zorvmxf_key_smpte_generic_essence_multiple_mappings_container.ul
                               : p.essence_container_label;
    if (label) {
        c.bytes(label, 16);
    } else {
        // A missing label does not stop the build: the error is logged and 16 zero bytes keep the
        // following fields at their fixed offsets.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: internal error: no key", fn);
        c.zeros(16);
    }
    c.zeros(17); // creation date/time stamp
    const uint64_t user = c.at;
    c.zeros(17); // user date/time stamp
    // The first byte of the 17-byte stamp is its type and stays 0 without timecode. The stamp
    // begins at offset 60, so timecode_offset is 61, and it is recorded whether or not the flag is
    // set.
    if (p.flags & zw_cp_flag::timecode)
        header[user] = 0x81;
    tpl->timecode_offset = static_cast<uint32_t>(user + 1);

    // Package metadata set: the package UMID and, with PTP, the PTP timestamp.
    const uint32_t umidLength = (p.flags & zw_cp_flag::extended_umid) ? 64 : 32;
    // Each item has a 1-byte tag and a 2-byte length in front of its value. A basic UMID alone
    // gives 35 bytes; an extended UMID with PTP gives 3 + 64 + 3 + 16 = 86.
    const uint32_t items = 3 + umidLength + (p.ptp ? 3 + 16 : 0);
    if (!c.fits(20 + items, __LINE__))
        return ZORVMXF_ERR_NO_SPACE;
    c.bytes(zorvmxf_key_package_metadata_set.ul, 16);
    // The last byte of the key just written holds the number of items in the set, so it must agree
    // with the items that follow.
    header[c.at - 1] = p.ptp ? 2 : 1;
    c.ber4(items);
    c.u8(0x83);
    c.u16(static_cast<uint16_t>(umidLength));
    tpl->umid_offset = static_cast<uint32_t>(c.at);
    tpl->umid_length = umidLength;
    c.zeros(umidLength);
    // ptp_offset stays 0 when there is no PTP item. Since offset 0 is the start of the system pack
    // key, it can never be a real position for the timestamp.
    if (p.ptp) {
        c.u8(0x8A);
        c.u16(16);
        tpl->ptp_offset = static_cast<uint32_t>(c.at);
        c.zeros(16);
    }

    // Picture metadata set with the RDD 18 lens and camera unit sets (legacy per-frame metadata).
    const uint32_t legacy = p.legacy_dynamic_length;
    // Variant 3 has no picture metadata set; zorvmxf_create_cp_template_params reserves a separate
    // data item behind the header for it instead.
    if (p.dynamic_variant != 3 && (legacy != 0 || p.lens_unit_size != 0 || p.camera_unit_size != 0)) {
        const bool lens = legacy != 0 || p.lens_unit_size != 0;
        const bool camera = p.camera_unit_size != 0;
        // The legacy block is itself an item inside the lens unit set, with 2 bytes of tag and 2
        // of length, hence the extra 4. A block of 1000 bytes with no other units gives lensLength
        // 1004, lensItem 3 + 20 + 1004 = 1027 and a whole set of 1047 bytes.
        const uint64_t lensLength = uint64_t{p.lens_unit_size} + (legacy != 0 ? legacy + 4u : 0u);
        const uint64_t lensItem = lens ? 3 + 20 + lensLength : 0;
        const uint64_t cameraItem = camera ? 3 + 20 + uint64_t{p.camera_unit_size} : 0;
        const uint64_t setValue = lensItem + cameraItem;
        // Checked on its own first, so that the subtraction for the remaining room below cannot
        // wrap.
        if (!c.fits(20, __LINE__))
            return ZORVMXF_ERR_NO_SPACE;
        const uint64_t remaining = c.max - c.at - 20;
        // The legacy length must fit its 16-bit length field as well as the header. This case has
        // its own message, which reports how large the block could have been: with 900 bytes
        // remaining and 27 bytes of wrapping around it, 873.
        if (legacy != 0 && (legacy > 0xFFFF || setValue > remaining)) {
            const uint64_t others = setValue - legacy;
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: zorv length %lu > available length %lu", fn,
                        static_cast<unsigned long>(legacy),
                        static_cast<unsigned long>(remaining > others ? remaining - others : 0));
            return ZORVMXF_ERR_NO_SPACE;
        }
        if (!c.fits(20 + setValue, __LINE__))
            return ZORVMXF_ERR_NO_SPACE;
        // Each element's length field has 16 bits.
        if ((lens && lensItem - 3 > 0xFFFF) || (camera && cameraItem - 3 > 0xFFFF)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: RDD 18 unit metadata of %lu bytes too long", fn,
                        static_cast<unsigned long>(setValue));
            return ZORVMXF_ERR_NO_SPACE;
        }
        c.bytes(zorvmxf_key_picture_metadata_set.ul, 16);
        // As in the package set, the last key byte is the item count: 1 or 2, depending on which
        // of the two units are present.
        header[c.at - 1] = static_cast<uint8_t>((lens ? 1 : 0) + (camera ? 1 : 0));
        c.ber4(static_cast<uint32_t>(setValue));
        if (lens) {
            c.u8(0x88);
            c.u16(static_cast<uint16_t>(lensLength + 20));
            c.bytes(zorvmxf_key_rdd18_lens_unit_metadata_set.ul, 16);
            c.ber4(static_cast<uint32_t>(lensLength));
            if (legacy != 0) {
                // The legacy block goes first in the lens unit set, and lens_unit_offset then
                // points behind it. Swapping the two would need both offsets and the writes to
                // move together.
                c.bytes(zorvmxf_key_zorv_dynamic_binary_metadata_wrapping.local_tag, 2);
                c.u16(static_cast<uint16_t>(legacy));
                tpl->legacy_offset = static_cast<uint32_t>(c.at);
                tpl->legacy_length = legacy;
                c.zeros(legacy);
            }
            tpl->lens_unit_offset = static_cast<uint32_t>(c.at);
            // Only steps over the area: its bytes are still zero from the memset of the whole
            // buffer, and lens_unit_offset tells where the values belong.
            c.at += p.lens_unit_size;
        }
        if (camera) {
            // The camera unit uses the same element tag as the lens unit; the 16-byte key inside
            // the element tells them apart.
            c.u8(0x88);
            c.u16(static_cast<uint16_t>(p.camera_unit_size + 20));
            c.bytes(zorvmxf_key_rdd_18_camera_unit_metadata_set.ul, 16);
            c.ber4(p.camera_unit_size);
            tpl->camera_unit_offset = static_cast<uint32_t>(c.at);
            c.at += p.camera_unit_size;
        }
    }

    // The rest of the header is one fill item.
    const uint64_t rest = c.max - c.at;
    // Between 1 and 19 bytes cannot hold a key and a length, so such a remainder is an error and
    // not left as a gap. Exactly 20 bytes become a fill item with an empty value.
    if (rest != 0) {
        if (!c.fits(20, __LINE__))
            return ZORVMXF_ERR_NO_SPACE;
        c.bytes(zorvmxf_key_fill_item.ul, 16);
        c.ber4(static_cast<uint32_t>(rest - 20));
        c.zeros(rest - 20);
    }
    return 0;
}

// Local tag of a label in a primer pack value (its batch header first): 0, ZORVMXF_ERR_NOT_FOUND when not
// listed, ZORVMXF_ERR_INVALID when the primer is malformed.
int32_t primer_tag(const uint8_t* primer, const uint8_t* ul, uint8_t* tag) {
    if (!primer)
        return ZORVMXF_ERR_NOT_FOUND;
    const uint32_t count = zorvmxf_be32(primer);
    const uint32_t size = zorvmxf_be32(primer + 4);
    // An entry is a 2-byte tag followed by a 16-byte label, so 18 is the least that can be read.
    // Larger entries are accepted, because the loop steps by the size the primer states.
    if (count != 0 && size < 18)
        return ZORVMXF_ERR_INVALID;
    const uint8_t* e = primer + 8;
    for (uint32_t i = 0; i < count; ++i, e += size) {
        if (std::memcmp(e + 2, ul, 16) == 0) {
            tag[0] = e[0];
            tag[1] = e[1];
            return 0;
        }
    }
    return ZORVMXF_ERR_NOT_FOUND;
}

// Gap before an item whose value would start at `position` + 6: 0 when that is a multiple of 4, else the
// smallest gap of at least 6 bytes (one local fill item) that puts it there.
uint32_t alignment_gap(uint64_t position) {
    // The 6 is the item's own tag and length. Position 10 needs no gap, as the value starts at 16.
    // Position 12 gets 6 (value at 24), position 11 gets 7, and position 13 gets 9, which is the
    // largest gap that can occur.
    if ((position + 6) % 4 == 0)
        return 0;
    uint32_t gap = 6;
    while ((position + gap + 6) % 4 != 0)
        ++gap;
    return gap;
}

// A local fill item of exactly `gap` bytes (tag, 4-byte BER length, zeroed value).
void write_local_fill(uint8_t* out, const uint8_t* fillTag, uint32_t gap) {
    // Needs a gap of at least 6, since gap - 6 is unsigned and would wrap. alignment_gap returns
    // either 0 or at least 6, so callers only have to skip the call for 0.
    out[0] = fillTag[0];
    out[1] = fillTag[1];
    zorvmxf_put_ber4(out + 2, gap - 6);
    std::memset(out + 6, 0, gap - 6);
}

// Copies the label to look up in the primer into ul and returns the key entry, which callers use
// for its name in messages. The label in ul can differ from the one in the returned key, so the
// lookup has to use ul. An unknown type returns null and leaves ul unset.
const zorvmxf_match_key_t* legacy_element_key(uint32_t type, uint8_t* ul) {
    const zorvmxf_match_key_t* key = nullptr;
    switch (type) {
    case 0:
        key = &zorvmxf_key_zorv_binary_metadata_wrapping;
        break;
    case 1:
        key = &zorvmxf_key_zorv_look_video_parameters_v2;
        break;
    case 2:
        key = &zorvmxf_key_zorv_look_lut_design_data;
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        key = &zorvmxf_key_zorv_look_3d_lut_data;
        break;
    case 7:
        key = &zorvmxf_key_zorv_look_information;
        break;
    default:
        return nullptr;
    }
    std::memcpy(ul, key->ul, 16);
    // The four LUT types share one key and differ in its last byte: type 3 becomes 0 and type 6
    // becomes 3.
    if (type >= 3 && type <= 6)
        ul[15] = static_cast<uint8_t>(type - 3);
    return key;
}

// Text that cannot be converted counts as not equal, so a search goes on to the next entry.
bool utf16_equals(const zorvmxf_utf16_string_t& s, const std::string& text) {
    zorvmxf_utf16_string_t other{};
    if (zorvmxf_cstr_ascii_to_utf16(text.c_str(), &other) != 0)
        return false;
    return zorvmxf_utf16_strcmp(&s, &other) == 0;
}

// The descriptive entry with the given schema URI or name, or null.
const zorvmxf_dm_set_t* find_entry(const zorvmxf_descriptive_metadata_t* list, const char* fn,
                                   const std::string* uri, const std::string* name) {
    if (!list)
        return nullptr;
    // Exactly one of uri and name is expected, and uri wins if both are given. The converted probe
    // is not compared with anything: it shows up front that the text can be converted, so that a
    // failure is logged once and not taken for a missing entry.
    zorvmxf_utf16_string_t probe{};
    const std::string& text = uri ? *uri : *name;
    const int32_t r = zorvmxf_cstr_ascii_to_utf16(text.c_str(), &probe);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of DM schema uri failed: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return nullptr;
    }
    // Reads at most 12 entries, whatever count the list claims.
    const uint32_t count = list->count < 12 ? list->count : 12;
    for (uint32_t i = 0; i < count; ++i) {
        // The first match wins. The returned pointer refers into the caller's list and is valid as
        // long as that list is. Entries without a schema URI can be found by name only.
        const zorvmxf_dm_set_t& s = list->sets[i];
        if (uri ? (s.schema_uri_present && utf16_equals(s.schema_uri, text)) : utf16_equals(s.name, text))
            return &s;
    }
    return nullptr;
}

} // namespace

// ---- Content-package template
// --------------------------------------------------------------------------------

uint32_t zorvmxf_calculate_cp_header_length(uint32_t flags, uint32_t alignment,
                                            uint32_t picture_start_alignment, uint32_t video_hdr) {
    static const char* const fn = "zorvmxf_calculate_cp_header_length";
    // An alignment of 0 means no alignment and becomes 1, which also keeps the modulo below from
    // dividing by zero.
    if (alignment == 0)
        alignment = 1;
    uint32_t v = 0;
    // Here the picture payload has to land on the boundary, and not the item that holds it. The
    // video header in front of the payload is therefore counted while rounding and taken off again
    // at the end. If video_hdr is 100 and the total is rounded to 512, the header gets 412 bytes
    // and the payload starts at 512.
    if (flags & zw_cp_flag::align_picture_payload) {
        v = video_hdr;
        if (v == 0) {
            zorvmxf_log(
                ZORVMXF_LOG_ERROR,
                "%s: when ZORVMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV is used, sizes.video_hdr has to be "
                "set first",
                fn);
            return 0;
        }
        const uint32_t start = picture_start_alignment;
        // The larger of the two values is used, but a smaller picture start must divide the
        // alignment: 256 goes with 512, while 300 is refused. A picture start of 0 or 1 asks for
        // nothing. A larger one simply replaces the alignment, with no divisibility check.
        if (start > alignment) {
            alignment = start;
        } else if (start > 1 && alignment % start != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR,
                        "%s: alignment_size and picture_start_alignment do not match (%u, %u)", fn, alignment,
                        start);
            return 0;
        }
    }
    uint32_t size = v + kSystemItemBase + ((flags & zw_cp_flag::extended_umid) ? 32 : 0);
    // The 20 is the size of an empty fill item, the smallest filler fill_template can write behind
    // the sets.
    zorvmxf_align_size32(&size, alignment, 20);
    return size - v;
}

// Sizes the buffer, obtains and zeroes it, then lets fill_template write the header. The layout is
// the header (used), then the data item room (reserved), then room for the video header when the
// payload is aligned; that last part counts in the size but in neither of the two fields.
int32_t zorvmxf_create_cp_template_params(const zw_cp_template_params* p, zorvmxf_cpbuffers_t* buffers,
                                          zw_cp_template* tpl) {
    static const char* const fn = "zorvmxf_create_cp_template";
    if (!p || !buffers || !tpl) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Without a system item there is normally nothing to build, and this returns success with tpl
    // and buffers untouched. When the picture payload must be aligned, the header is built all the
    // same, because its fill item provides the padding.
    if ((p->flags & kZwCpFlagNoSystemItem) && !(p->flags & zw_cp_flag::align_picture_payload))
        return 0;
    clear_outputs(tpl);
    // The header is aligned to the essence alignment if items are aligned, else to the KLV
    // alignment. A result of 0 is not tested here; it makes fill_template fail with
    // ZORVMXF_ERR_NO_SPACE.
    const uint32_t h = zorvmxf_calculate_cp_header_length(
        p->flags, (p->flags & zw_cp_flag::items_aligned) ? p->essence_alignment : p->klv_alignment,
        p->picture_start_alignment, p->video_hdr);
    const uint32_t data = p->dynamic_variant == 3 ? kZwDataItemLength : 0;
    const uint64_t size =
        uint64_t{h} + data + ((p->flags & zw_cp_flag::align_picture_payload) ? p->video_hdr : 0);
    // In static mode the buffer belongs to the caller and has a fixed size, so it is neither freed
    // nor replaced. A missing buffer gives the same error as one that is too small.
    if (zorvmxf_static_mode()) {
        if (size > ZORVMXF_STATIC_CP_BUFFER_SIZE || !buffers->buffer) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %lu > max. static cp_header buffer size %lu", fn,
                        static_cast<unsigned long>(size),
                        static_cast<unsigned long>(ZORVMXF_STATIC_CP_BUFFER_SIZE));
            return ZORVMXF_ERR_ALLOC;
        }
    } else {
        // The previous buffer is released on a rebuild, so pointers into it become invalid. The
        // field must hold null or memory from malloc.
        std::free(buffers->buffer);
        // The size can be 0 when the header length calculation failed. Asking for 1 byte then
        // keeps a null result meaning a failed allocation, since malloc(0) may return null.
        buffers->buffer = static_cast<uint8_t*>(std::malloc(size != 0 ? size : 1));
        if (!buffers->buffer) {
            buffers->size = 0;
            buffers->used = 0;
            buffers->reserved = 0;
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: alloc of %lu bytes for cp_header buffer failed", fn,
                        static_cast<unsigned long>(size));
            return ZORVMXF_ERR_ALLOC;
        }
        buffers->size = size;
    }
    // fill_template depends on this: it skips the lens and camera unit areas without writing them.
    // The data item and video header room behind the header is cleared as well.
    std::memset(buffers->buffer, 0, size);
    buffers->used = h;
    buffers->reserved = data;
    tpl->header_length = h;
    tpl->data_item_length = data;
    tpl->dynamic_variant = p->dynamic_variant;
    tpl->data_streams = p->data_streams;
    // Key and stream id are copied into the template, so the caller's pointers need not stay valid
    // after this call. A null pointer leaves 16 zero bytes.
    std::memset(tpl->data_element_key, 0, 16);
    std::memset(tpl->data_stream_id, 0, 16);
    if (p->data_element_key)
        std::memcpy(tpl->data_element_key, p->data_element_key, 16);
    if (p->data_stream_id)
        std::memcpy(tpl->data_stream_id, p->data_stream_id, 16);
    ZORVMXF_TRY(fill_template(*p, buffers->buffer, h, tpl));
    // Set last, after the header is complete; any earlier error return leaves it at 0.
    tpl->made = 1;
    return 0;
}

// Collects the inputs without copying the labels and ids: those pointers refer into the state or
// its keys, so the result should be used while the configuration is unchanged. Lens and camera
// unit sizes are not set from the state and stay 0, so a picture metadata set built this way holds
// just the legacy block. A null state gives zeroed parameters.
zw_cp_template_params zw_cp_template_params_from_state(const zorvmxf_write_state* state) {
    zw_cp_template_params p{};
    if (!state)
        return p;
    const zw_config& c = state->config;
    p.flags = c.cp_flags;
    p.klv_alignment = c.item_alignment;
    p.essence_alignment = c.constraints.alignment_size;
    p.picture_start_alignment = c.constraints.picture_start_alignment;
    p.video_hdr = c.cp_sizes.video_hdr;
    p.sound_streams = c.sound_streams;
    p.data_streams = c.data_streams;
    p.edit_rate = zw_edit_rate(&c);
    // The first container label stands for the package; when there is none, null is passed on and
    // fill_template logs it.
    p.essence_container_label = c.essence_container_label_count != 0 && c.essence_container_labels[0]
                                    ? c.essence_container_labels[0]->ul
                                    : nullptr;
    p.dynamic_variant = c.dynamic_variant;
    p.legacy_dynamic_length = c.frame_metadata_length;
    p.ptp = c.ptp_flag;
    p.data_element_key = c.data_element_key ? c.data_element_key->ul : nullptr;
    p.data_stream_id = c.data_streams != 0 ? c.data[0].subdescriptor.linked_data_stream_id : nullptr;
    return p;
}

// Builds the template from the current configuration into the state's own cp_template.
// Configuration changed afterwards has no effect on the header until this is called again.
int32_t zorvmxf_create_cp_template(zorvmxf_write_state* state, zorvmxf_cpbuffers_t* buffers) {
    if (!state || !buffers) {
        ZORVMXF_NULL_ARG("zorvmxf_create_cp_template");
        return ZORVMXF_ERR_PARAM;
    }
    const zw_cp_template_params p = zw_cp_template_params_from_state(state);
    const int32_t r = zorvmxf_create_cp_template_params(&p, buffers, &state->cp_template);
    // Success alone does not mean that a header exists, because a configuration without a system
    // item also returns 0. The made flag tells the two apart.
    if (r == 0 && state->cp_template.made)
        state->config.essence_state |= zw_essence_state::cp_template_built;
    return r;
}

// ---- Legacy element headers ------------------------------------------------------------------------------

int64_t zw_legacy_md_element_header_write(zw_cp_template* tpl, const uint8_t* primer, uint8_t* out,
                                          uint64_t room, uint64_t position, uint32_t type, uint32_t size) {
    static const char* const fn = "zorvmxf_legacy_md_element_header_write";
    if (!tpl || !out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Writes the tag and length of one element, with a local fill item in front if needed, and
    // returns the bytes written; the value is left to the caller. For position 12 and size 76 the
    // gap is 6, the header starts at 18, the value at 24, and the result is 12.
    uint8_t ul[16];
    const zorvmxf_match_key_t* key = legacy_element_key(type, ul);
    if (!key) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid legacy element type %u", fn, type);
        return ZORVMXF_ERR_RANGE;
    }
    uint8_t tag[2];
    int32_t r = primer_tag(primer, ul, tag);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no local tag for %s", fn, key->item_name);
        return r;
    }
    const uint32_t gap = alignment_gap(position);
    if (gap > room) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: fill item does not fit, %lu > %lu", fn,
                    static_cast<unsigned long>(gap), static_cast<unsigned long>(room));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // The room for the value is checked here too, so a caller may write size bytes behind the
    // header without another check. The sum is made in 64 bits, and room - gap cannot wrap after
    // the check above.
    if (uint64_t{size} + 6 > room - gap) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: data element %s does not fit, %lu > %lu", fn, key->item_name,
                    static_cast<unsigned long>(uint64_t{size} + 6), static_cast<unsigned long>(room - gap));
        return ZORVMXF_ERR_NO_SPACE;
    }
    if (gap != 0) {
        uint8_t fillTag[2];
        // Looked up before the first byte is written, so an error return leaves out and the
        // element tables unchanged. A primer without a fill tag is accepted as long as no gap is
        // needed.
        if ((r = primer_tag(primer, zorvmxf_key_fill_item.ul, fillTag)) != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no local tag for %s", fn, zorvmxf_key_fill_item.item_name);
            return r;
        }
        write_local_fill(out, fillTag, gap);
    }
    out[gap] = tag[0];
    out[gap + 1] = tag[1];
    zorvmxf_put_ber4(out + gap + 2, size);
    // Records the value's size and its start, counted from the same origin as position and not
    // from out. A second element of the same type replaces the entry.
    tpl->legacy_element_size[type] = size;
    tpl->legacy_element_offset[type] = position + gap + 6;
    return gap + 6;
}

// Same as the function above, with the template and primer taken from the open file.
int64_t zorvmxf_legacy_md_element_header_write(zorvmxf_file_t* file, uint8_t* out, uint64_t room,
                                               uint64_t position, uint32_t type, uint32_t size) {
    zorvmxf_write_state* ws = zw_state(file);
    if (!ws || !out) {
        ZORVMXF_NULL_ARG("zorvmxf_legacy_md_element_header_write");
        return ZORVMXF_ERR_PARAM;
    }
    return zw_legacy_md_element_header_write(&ws->cp_template, file->primer, out, room, position, type, size);
}

// ---- ZORVRAW legacy block (static variant 1)
// ---------------------------------------------------------------

int64_t zw_static_md_zorvraw_legacy_write(zw_cp_template* tpl, const zw_legacy_static_source* src,
                                          uint8_t* out, uint64_t room, uint64_t position) {
    static const char* const fn = "zorvmxf_static_md_zorvraw_legacy_write";
    if (!tpl || !src || !src->picture || !src->generation_uid || !out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // The clip subdescriptor supplies the colour processing data used below. The texture
    // subdescriptor is not read in this function, but the whole descriptor is passed on to the
    // converter for element 0.
    const zorvmxf_picture_essence_descriptor_t* picture = src->picture;
    if (!picture->clip_subdescriptor) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: clip_subdescriptor unset", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (!picture->texture_processing_subdescriptor) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: texture processing_subdescriptor unset", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const zorvmxf_color_processing_t& cp = picture->clip_subdescriptor->color_processing;
    // Every header write records its elements afresh: one left out this time must not keep an old entry.
    std::memset(tpl->legacy_element_size, 0, sizeof tpl->legacy_element_size);
    std::memset(tpl->legacy_element_offset, 0, sizeof tpl->legacy_element_offset);
    Cursor c{out, 0, room, fn};
    // Set key and length, then the Generation UID item.
    if (!c.fits(20 + 6 + 16, __LINE__))
        return ZORVMXF_ERR_NO_SPACE;
    c.bytes(zorvmxf_key_zorvraw_color_processing_metadata_local_set.ul, 16);
    // The set length is known only at the end, so a 0 is written here and overwritten there.
    const uint64_t lengthAt = c.at;
    c.ber4(0);
    c.bytes(zorvmxf_key_generation_uid.local_tag, 2);
    c.ber4(16);
    c.bytes(src->generation_uid, 16);

    // One element: header (with alignment fill) and room for its value; the caller fills the value.
    auto element = [&](uint32_t type, uint32_t size) -> int64_t {
        // The header writer gets the position of the cursor within the whole, so alignment follows
        // the final place and not the offset in out. With position 0 the first element starts at
        // 42 and its value at 48, which needs no fill. It also checks the room for the value, so
        // the c.bytes calls after it need no fits.
        const int64_t h = zw_legacy_md_element_header_write(tpl, src->primer, c.here(), c.max - c.at,
                                                            position + c.at, type, size);
        if (h < 0)
            return h;
        c.at += static_cast<uint64_t>(h);
        return 0;
    };

    // Element 0: the legacy camera header made from the descriptor.
    int64_t r = element(0, kLegacyHeaderSize);
    if (r < 0)
        return r;
    // Cleared first, so that bytes the converter does not set are zero and not left over from
    // earlier use of the buffer.
    std::memset(c.here(), 0, kLegacyHeaderSize);
    int32_t code = zorvmxf_rdd55_descriptor_to_4k(picture, c.here());
    if (code != 0)
        return code;
    c.at += kLegacyHeaderSize;

    // The converted LUT items are staged in the free room of the static metadata buffer.
    const uint32_t lutCount = cp.lut3d_count < 8 ? cp.lut3d_count : 8;
    // First pass over the LUTs: finds the largest converted item, so that a short staging area is
    // reported before any conversion is tried.
    uint64_t largest = 0;
    for (uint32_t i = 0; i < lutCount; ++i) {
        const zorvmxf_3d_lut_t& lut = cp.lut_3ds[i];
        char name[64];
        uint32_t nameLength = 0;
        // If the name cannot be determined, 48 is assumed for the estimate and the LUT is still
        // counted.
        if (zorvmxf_color_encoding_to_color_space_name(&lut.target_color_encoding, name, &nameLength) != 0)
            nameLength = 48;
        const uint64_t n = lut.mesh_points_per_channel;
        // 28 bytes plus the name, rounded up to a multiple of 4, then 6 bytes for each mesh point.
        // A name of 10 characters and 33 points per channel give 40 + 35937 * 6 = 215662 bytes.
        const uint64_t need = ((uint64_t{nameLength} + 31) & ~uint64_t{3}) + n * n * n * 6;
        if (need > largest)
            largest = need;
    }
    // Without LUTs largest is 0, and a missing staging area is then fine.
    if (largest > src->scratch_size || (largest != 0 && !src->scratch)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: static buffer size %lu insufficient", fn,
                    static_cast<unsigned long>(src->scratch_size));
        return ZORVMXF_ERR_NO_SPACE;
    }

    // Element 7: the look information.
    uint8_t look[kLookInformationSize + 256] = {};
    const int32_t lookSize = zorvmxf_rdd55_to_look_file_information(&cp, look, sizeof look);
    if (lookSize < 0)
        return lookSize;
    ZORVMXF_TRY_NEG(element(7, static_cast<uint32_t>(lookSize)));
    c.bytes(look, static_cast<uint64_t>(lookSize));

    // Element 1: the look video parameters of the descriptive set with the video parameters schema.
    const std::string uri = std::string(kSchemaHost) + kVideoParamsSchemaPath;
    // This element is optional: with no matching entry, no payload or a failed conversion it is
    // left out and the block goes on. Lack of room, in contrast, ends the whole write.
    if (const zorvmxf_dm_set_t* s = find_entry(src->descriptive, fn, &uri, nullptr)) {
        zorvmxf_look_video_param_t params{};
        code = s->payload ? zorvmxf_metadata_convert_look_video_param_from_json(
                                &params, reinterpret_cast<const char*>(s->payload), s->payload_length)
                          : -1;
        if (code != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of video parameters failed, %ld (%s)", fn,
                        static_cast<long>(code), zorvmxf_strerror(code));
        } else {
            ZORVMXF_TRY_NEG(element(1, sizeof params));
            // The struct is written as it lies in memory, so a change to its members or padding
            // changes the file format.
            c.bytes(&params, sizeof params);
        }
    }

    // Element 2: the LUT design data: 64 bytes of design key text, then the design value.
    const std::string designName = kLutDesignName;
    if (const zorvmxf_dm_set_t* s = find_entry(src->descriptive, fn, nullptr, &designName)) {
        zorvmxf_lut_design_data_t design{};
        code = s->payload ? zorvmxf_metadata_convert_lut_design_data_from_json(
                                &design, reinterpret_cast<const char*>(s->payload), s->payload_length)
                          : -1;
        if (code != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of LUT design data failed, %ld (%s)", fn,
                        static_cast<long>(code), zorvmxf_strerror(code));
        } else {
            const uint32_t valueLength = design.design_value ? design.design_value_length : 0;
            // The result is kept and not returned at once, because the converted design data must
            // be freed first on both paths.
            r = element(2, 64 + valueLength);
            if (r >= 0) {
                uint8_t keyText[64] = {};
                // Copies at most 63 characters, so the 64-byte field always ends in a zero byte; a
                // key of 80 characters is cut to 63.
                std::memcpy(keyText, design.design_key,
                            design.design_key_length < 64 ? design.design_key_length : 63);
                c.bytes(keyText, 64);
                if (valueLength != 0)
                    c.bytes(design.design_value, valueLength);
            }
            zorvmxf_metadata_convert_lut_design_data_from_json_free(&design);
            if (r < 0)
                return r;
        }
    }

    // Elements 3 to 6: the 3D LUTs as legacy items.
    for (uint32_t i = 0; i < lutCount; ++i) {
        // LUTs are converted and written one at a time, since they share the one staging area. A
        // LUT that cannot be converted is skipped with a warning and does not fail the block.
        const zorvmxf_3d_lut_t& lut = cp.lut_3ds[i];
        uint32_t index = 0;
        code = zorvmxf_lut3d_rdd55_to_legacy(&lut, &index, src->scratch, src->scratch_size);
        if (code != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: LUT conversion failed: %ld (%s)", fn,
                        static_cast<long>(code), zorvmxf_strerror(code));
            continue;
        }
        // The converter decides which of the four LUT elements this is; the order in the
        // descriptor does not matter. Index 2 becomes element 5. If two LUTs give the same index,
        // both are written and the tables keep the later one.
        if (index >= 4) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: invalid LUT type %lu, skipping", fn,
                        static_cast<unsigned long>(index));
            continue;
        }
        const uint64_t n = lut.mesh_points_per_channel;
        // The converted item tells where its LUT data begins, and adding the data length gives the
        // full item size. It is then copied from the staging area to out, so the two must not
        // overlap.
        const uint64_t size = zorvmxf_zorv_lut_data_offset_get(src->scratch) + n * n * n * 6;
        ZORVMXF_TRY_NEG(element(index + 3, static_cast<uint32_t>(size)));
        c.bytes(src->scratch, size);
    }

    // The length excludes the set's own 20 bytes of key and length; the return value includes
    // them.
    zorvmxf_put_ber4(out + lengthAt, static_cast<uint32_t>(c.at - 20));
    return static_cast<int64_t>(c.at);
}

int64_t zorvmxf_static_md_zorvraw_legacy_write(zorvmxf_file_t* file, uint8_t* out, uint64_t room,
                                               uint64_t position) {
    static const char* const fn = "zorvmxf_static_md_zorvraw_legacy_write";
    zorvmxf_write_state* ws = zw_state(file);
    if (!ws || !out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint8_t generation[16];
    // The UID is derived from the file UMID and an index that depends on the number of
    // identifications: with 3 of them the index is 14. If that count changes, so does the UID
    // written here.
    zorvmxf_derive_instance_uid(ws->file.umid, 8 + 2 * ws->config.identification_list.count, generation);
    zw_legacy_static_source src{};
    src.picture = &ws->config.picture;
    src.descriptive = &ws->config.descriptive;
    src.generation_uid = generation;
    src.primer = file->primer;
    // The reserved part lies at the top of the static metadata buffer and is not used for staging.
    // The comparison keeps the subtraction from wrapping.
    const uint64_t end = file->static_metadata_size > file->static_metadata_reserved
                             ? file->static_metadata_size - file->static_metadata_reserved
                             : 0;
    // Borrows the free room without raising static_metadata_used, so its contents last only until
    // that room is used again. When none is free, scratch stays null and a descriptor with LUTs
    // fails with ZORVMXF_ERR_NO_SPACE.
    if (file->static_metadata && end > file->static_metadata_used) {
        src.scratch = file->static_metadata + file->static_metadata_used;
        src.scratch_size = end - file->static_metadata_used;
    }
    return zw_static_md_zorvraw_legacy_write(&ws->cp_template, &src, out, room, position);
}

// ---- XML document (static variant 2)
// ------------------------------------------------------------------------

int64_t zw_static_md_xdcam_write(const uint8_t* document, uint32_t length, uint8_t* out, uint64_t room) {
    static const char* const fn = "zorvmxf_static_md_xdcam_write";
    if (!out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!document)
        length = 0;
    // Room for the 20 header bytes is required even when there is no document, because this comes
    // before the test for an empty one. A document of 100 bytes needs 120.
    if (room < uint64_t{length} + 20) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: requested %lu + header but only %lu remaining", fn,
                    static_cast<unsigned long>(length), static_cast<unsigned long>(room));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // No document means no item at all and a result of 0, not an item with an empty value.
    if (length == 0)
        return 0;
    std::memcpy(out, zorvmxf_key_amwa_xml_metadata.ul, 16);
    zorvmxf_put_ber4(out + 16, length);
    std::memcpy(out + 20, document, length);
    return 20 + int64_t{length};
}

int64_t zorvmxf_static_md_xdcam_write(zorvmxf_file_t* file, uint8_t* out, uint64_t room) {
    zorvmxf_write_state* ws = zw_state(file);
    if (!ws || !out) {
        ZORVMXF_NULL_ARG("zorvmxf_static_md_xdcam_write");
        return ZORVMXF_ERR_PARAM;
    }
    const zw_cp_template& t = ws->cp_template;
    // The document is found by its offset in the static metadata buffer, where
    // zorvmxf_clip_xml_metadata_set put it.
    const uint8_t* document =
        t.xml_present && file->static_metadata ? file->static_metadata + t.xml_offset : nullptr;
    return zw_static_md_xdcam_write(document, t.xml_present ? t.xml_length : 0, out, room);
}

// Copies the document into the static metadata buffer and remembers its place;
// zorvmxf_static_md_xdcam_write later wraps it in a key and length. The caller may release its own
// copy after the call.
int32_t zorvmxf_clip_xml_metadata_set(zorvmxf_file_t* file, const zorvmxf_clip_xml_metadata_t* xml) {
    static const char* const fn = "zorvmxf_clip_xml_metadata_set";
    if (!file || !xml) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // An empty document is accepted and ignored, before the state and variant are checked. It does
    // not remove a document set earlier.
    if (xml->length == 0)
        return 0;
    if (!xml->document) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: size != 0 but no data given", fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t code = 0;
    zorvmxf_write_state* ws = zw_writing_state(file, fn, &code);
    if (!ws)
        return code;
    if (ws->config.static_variant != 2) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: No XML metadata in variant %u", fn, ws->config.static_variant);
        return ZORVMXF_ERR_INVALID;
    }
    zw_cp_template& t = ws->cp_template;
    // A document stored last at the bottom of the buffer is replaced in place.
    uint32_t used = file->static_metadata_used;
    // With a document at 500 of length 300 and used at 800, the new one starts at 500 again. If
    // something else was stored behind it, the old bytes stay where they are and the new document
    // goes to the end.
    if (t.xml_present && t.xml_offset + t.xml_length == used)
        used = t.xml_offset;
    const uint64_t top = file->static_metadata_size > file->static_metadata_reserved
                             ? file->static_metadata_size - file->static_metadata_reserved
                             : 0;
    const uint64_t free = top > used ? top - used : 0;
    // The template and the used count change only after this check, so a document that is too
    // large leaves an earlier one in force.
    if (!file->static_metadata || free < xml->length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: requested %lu but only %lu remaining", fn,
                    static_cast<unsigned long>(xml->length), static_cast<unsigned long>(free));
        return ZORVMXF_ERR_NO_SPACE;
    }
    std::memcpy(file->static_metadata + used, xml->document, xml->length);
    t.xml_present = 1;
    t.xml_offset = used;
    t.xml_length = xml->length;
    file->static_metadata_used = used + xml->length;
    return 0;
}

// ---- Earlier generations' maker metadata ------------------------------------------------------------------

namespace {

// Copies one stored colour processing set; ZORVMXF_ERR_NO_SPACE on any failure (logged).
int64_t copy_old_generation(const zw_old_generation& g, const uint8_t* primer, uint8_t* out, uint64_t room,
                            uint64_t position) {
    static const char* const fn = "zorvmxf_write_old_generation_static_md";
    if (room < 20) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: old generation md does not fit!", fn);
        return ZORVMXF_ERR_NO_SPACE;
    }
    uint8_t fillTag[2];
    // A missing fill tag is not an error yet; it becomes one when an item actually needs a gap.
    const bool haveFillTag = primer_tag(primer, zorvmxf_key_fill_item.ul, fillTag) == 0;
    std::memcpy(out, zorvmxf_key_zorv_color_processing_metadata_set.ul, 16);
    // at counts output bytes and starts behind the key and length, whose value is filled in at the
    // end; in counts input bytes. The two drift apart as old fill is dropped and new fill is
    // added.
    uint64_t at = 20;
    uint64_t in = 0;
    while (in < g.length) {
        // Items as this library writes them: 2-byte tag, 4-byte BER length, value inside the block.
        if (g.length - in < 6 || g.metadata[in + 2] != 0x83) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: copying old generation md failed (%ld)", fn,
                        static_cast<long>(ZORVMXF_ERR_INVALID));
            return ZORVMXF_ERR_NO_SPACE;
        }
        // The length is the three bytes after 0x83, highest first: 00 01 2C gives 300.
        const uint64_t valueLength =
            (uint64_t{g.metadata[in + 3]} << 16) | (uint64_t{g.metadata[in + 4]} << 8) | g.metadata[in + 5];
        // The subtraction cannot wrap, as at least 6 bytes were found to remain just above.
        if (valueLength > g.length - in - 6) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: copying old generation md failed (%ld)", fn,
                        static_cast<long>(ZORVMXF_ERR_INVALID));
            return ZORVMXF_ERR_NO_SPACE;
        }
        const uint8_t* item = g.metadata + in;
        const uint64_t itemLength = 6 + valueLength;
        in += itemLength;
        const uint8_t* ul = nullptr;
        // Items keep their stored tags, so the current primer must list them. An unknown tag ends
        // the copy, because a reader could not resolve it.
        if (!primer || zorvmxf_find_tag_in_primerpack(&ul, item, primer) != 0) {
            zorvmxf_log(
                ZORVMXF_LOG_ERROR,
                "%s: Local tag for old metadata is missing in primer pack. This is an internal error.", fn);
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: copying old generation md failed (%ld)", fn,
                        static_cast<long>(ZORVMXF_ERR_NOT_FOUND));
            return ZORVMXF_ERR_NO_SPACE;
        }
        // Old fill items are dropped: they were sized for the place the set had before, and the
        // gap below is worked out for the new one.
        if (zorvmxf_check_key(ul, &zorvmxf_key_fill_item) == 0)
            continue;
        const uint32_t gap = alignment_gap(position + at);
        if (gap != 0 && !haveFillTag) {
            zorvmxf_log(
                ZORVMXF_LOG_ERROR,
                "%s: Local tag for old metadata is missing in primer pack. This is an internal error.", fn);
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: copying old generation md failed (%ld)", fn,
                        static_cast<long>(ZORVMXF_ERR_NOT_FOUND));
            return ZORVMXF_ERR_NO_SPACE;
        }
        // The gap is tested first, so the second subtraction cannot wrap.
        if (gap > room - at || itemLength > room - at - gap) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: old generation md does not fit!", fn);
            return ZORVMXF_ERR_NO_SPACE;
        }
        if (gap != 0)
            write_local_fill(out + at, fillTag, gap);
        at += gap;
        // Copies tag, length and value unchanged as one piece.
        std::memcpy(out + at, item, itemLength);
        at += itemLength;
    }
    // Covers the items and the fill written here, so it can differ from the stored length of the
    // generation.
    zorvmxf_put_ber4(out + 16, static_cast<uint32_t>(at - 20));
    return static_cast<int64_t>(at);
}

} // namespace

// Writes the sets one after another and returns their total length. Generations without metadata
// are passed over. The first failure ends the write with its error code, and sets already in out
// are then not reported.
int64_t zw_write_old_generation_static_md(const zw_old_generation* generations, uint32_t count,
                                          const uint8_t* primer, uint8_t* out, uint64_t room,
                                          uint64_t position) {
    if ((count != 0 && !generations) || !out) {
        ZORVMXF_NULL_ARG("zorvmxf_write_old_generation_static_md");
        return ZORVMXF_ERR_PARAM;
    }
    uint64_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (generations[i].length == 0 || !generations[i].metadata)
            continue;
        // The position moves on with the output, so alignment in a later set takes the length of
        // the earlier ones into account.
        const int64_t r =
            copy_old_generation(generations[i], primer, out + written, room - written, position + written);
        if (r < 0)
            return r;
        written += static_cast<uint64_t>(r);
    }
    return static_cast<int64_t>(written);
}

int64_t zorvmxf_write_old_generation_static_md(zorvmxf_file_t* file, uint8_t* out, uint64_t room,
                                               uint64_t position) {
    zorvmxf_write_state* ws = zw_state(file);
    if (!ws || !out) {
        ZORVMXF_NULL_ARG("zorvmxf_write_old_generation_static_md");
        return ZORVMXF_ERR_PARAM;
    }
    const zw_config& c = ws->config;
    if (!c.history || c.history_generations == 0)
        return 0;
    // The history block starts with its generation records; their offsets point into the block.
    const uint64_t table = uint64_t{c.history_generations} * sizeof(zw_history_generation);
    if (table > c.history_size)
        return ZORVMXF_ERR_NO_SPACE;
    std::vector<zw_old_generation> generations;
    generations.reserve(c.history_generations);
    for (uint32_t i = 0; i < c.history_generations; ++i) {
        // Copied out because the block is plain bytes and need not be aligned for the struct.
        zw_history_generation record;
        std::memcpy(&record, c.history + uint64_t{i} * sizeof record, sizeof record);
        zw_old_generation g{};
        // The offset is checked before it is subtracted, so a large value cannot wrap. A record
        // that points outside the block keeps an empty entry, which the writer skips, and the
        // other generations are still written.
        if (record.metadata_length != 0 && record.metadata_offset <= c.history_size &&
            record.metadata_length <= c.history_size - record.metadata_offset) {
            g.metadata = c.history + record.metadata_offset;
            g.length = record.metadata_length;
        }
        // Empty entries are added as well, which keeps the vector as long as the count passed on
        // below.
        generations.push_back(g);
    }
    return zw_write_old_generation_static_md(generations.data(), c.history_generations, file->primer, out,
                                             room, position);
}
