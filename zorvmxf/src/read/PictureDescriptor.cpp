// The picture essence descriptor of a reading file: items with their defaults and presence bytes, the
// picture type, and the dispatch of its sub-descriptors.
#include "DescriptorItems.h"

#include "Klv.h"

#include <cstring>

namespace {

// The item helpers log under this name too, because they read on behalf of the descriptor parser.
const char* const kFn = "zorvmxf_parse_picture_essence_descriptor";

// Reads an optional 4-byte unsigned item; `present` may be null. 0 found, 1 absent, negative error.
int32_t optional_u32(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, uint32_t* out,
                     uint8_t* present, const char* lengthMessage = nullptr) {
    // *out and *present are written only when the item is found. Callers can therefore load a
    // default into *out first, but an absent item never clears a presence byte that was already
    // set.
    zorvmxf_byte_range_t v{};
    const int32_t r = zr_descriptor_item(file, set, name, zr_need::optional, 4, &v, kFn, lengthMessage);
    if (r == 0) {
        *out = zorvmxf_be32(v.data);
        if (present)
            *present = 1;
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: %s %u", kFn, name, *out);
    }
    return r;
}

// Follows the same contract as optional_u32 for a one-byte item: outputs stay as they were when it
// is absent. The value is not logged.
int32_t optional_u8(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, uint8_t* out,
                    uint8_t* present, const char* lengthMessage = nullptr) {
    zorvmxf_byte_range_t v{};
    const int32_t r = zr_descriptor_item(file, set, name, zr_need::optional, 1, &v, kFn, lengthMessage);
    if (r == 0) {
        *out = v.data[0];
        if (present)
            *present = 1;
    }
    return r;
}

// out must have room for a whole 16-byte label. It keeps its old contents when the item is absent.
int32_t optional_ul(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, uint8_t* out,
                    uint8_t* present, const char* lengthMessage) {
    zorvmxf_byte_range_t v{};
    const int32_t r = zr_descriptor_item(file, set, name, zr_need::optional, 16, &v, kFn, lengthMessage);
    if (r == 0) {
        std::memcpy(out, v.data, 16);
        if (present)
            *present = 1;
    }
    return r;
}

// The missing case is left to zr_descriptor_item through the required flag, and callers stop on a
// negative code. *out changes only when the item was read.
int32_t required_u32(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, uint32_t* out) {
    zorvmxf_byte_range_t v{};
    const int32_t r = zr_descriptor_item(file, set, name, zr_need::required, 4, &v, kFn);
    if (r == 0) {
        *out = zorvmxf_be32(v.data);
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: %s %u", kFn, name, *out);
    }
    return r;
}

// Compares all 16 bytes. A name that cannot be resolved to a label gives false, the same as a
// difference.
bool same_ul(const uint8_t* a, const char* name) {
    uint8_t ul[16];
    return zorvmxf_ul_from_item_name_get(ul, name) == 0 && std::memcmp(a, ul, 16) == 0;
}

// Evaluates an item read: a negative code leaves the calling parser, otherwise the 0/1 result is the value.
#define ZR_CHECKED(expr)                                                                                     \
    ({                                                                                                       \
        const int32_t zr_c = (expr);                                                                         \
        if (zr_c < 0)                                                                                        \
            return zr_c;                                                                                     \
        zr_c;                                                                                                \
    })

// Reads the items shared by picture essence types 3 and 5. Both subsampling values must be there;
// the rest are optional and marked by their presence bytes.
int32_t coded_items(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                    zorvmxf_picture_essence_descriptor_t* d) {
    ZORVMXF_TRY_NEG(optional_ul(file, set, "Picture Essence Coding Equations", d->coding_equations,
                                &d->coding_equations_present,
                                "%s: invalid essence coding equations label tag"));
    // The subsampling items are four bytes wide in the file while the fields take one byte, so
    // each value passes through v.
    uint32_t v = 0;
    ZORVMXF_TRY_NEG(required_u32(file, set, "CDCI Horizontal Subsampling", &v));
    d->horizontal_subsampling = static_cast<uint8_t>(v);
    ZORVMXF_TRY_NEG(required_u32(file, set, "CDCI Vertical Subsampling", &v));
    d->vertical_subsampling = static_cast<uint8_t>(v);
    ZORVMXF_TRY_NEG(
        optional_u32(file, set, "CDCI Black Ref Level", &d->black_ref_level, &d->black_ref_level_present));
    ZORVMXF_TRY_NEG(
        optional_u32(file, set, "CDCI White Ref Level", &d->white_ref_level, &d->white_ref_level_present));
    ZORVMXF_TRY_NEG(optional_u32(file, set, "CDCI Color Range", &d->color_range, &d->color_range_present));
    ZORVMXF_TRY_NEG(optional_u32(file, set, "CDCI Alpha Sample Depth", &d->alpha_sample_depth,
                                 &d->alpha_sample_depth_present));
    ZORVMXF_TRY_NEG(optional_u8(file, set, "CDCI Color Siting", &d->color_siting, &d->color_siting_present));
    // Goes through a local so that the field holds only 0 or 1. Just the value 1 counts as
    // reversed; a stored 2 gives 0 but still sets the presence byte.
    uint8_t reversed = 0;
    const int32_t rr =
        optional_u8(file, set, "CDCI ReversedByteOrder", &reversed, &d->reversed_byte_order_present);
    if (rr < 0)
        return rr;
    if (rr == 0)
        d->reversed_byte_order = reversed == 1 ? 1 : 0;
    // This item is two bytes wide, which none of the helpers above handles, so the value and its
    // presence byte are set by hand.
    zorvmxf_byte_range_t pv{};
    const int32_t r = zr_descriptor_item(file, set, "CDCI PaddingBits", zr_need::optional, 2, &pv, kFn);
    if (r < 0)
        return r;
    if (r == 0) {
        d->padding_bits = zorvmxf_be16(pv.data);
        d->padding_bits_present = 1;
    }
    return 0;
}

// Reads the items used by type 3 alone. The caller runs it after coded_items, and all of its items
// are optional.
int32_t mpeg_items(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                   zorvmxf_picture_essence_descriptor_t* d) {
    uint32_t bitRate = 0;
    // The presence byte is set too: the MPEG writer writes the bit rate only when present, so a read and
    // written copy would otherwise lose it.
    ZORVMXF_TRY_NEG(optional_u32(file, set, "Bit Rate", &bitRate, &d->bit_rate_present));
    // Assigned whether or not the item was found: an absent bit rate becomes 0, and the presence
    // byte tells that apart from a stored 0.
    d->bit_rate = bitRate;
    zorvmxf_byte_range_t v{};
    int32_t r = zr_descriptor_item(file, set, "MPEG Video Maximum GOP Size", zr_need::optional, 2, &v, kFn);
    ZORVMXF_TRY_NEG(r);
    if (r == 0) {
        d->max_gop = zorvmxf_be16(v.data);
        d->max_gop_present = 1;
    }
    // v and r are reused from the item before, so v may be read only under r == 0; after an absent
    // item it could still describe the earlier one.
    r = zr_descriptor_item(file, set, "B Picture Count", zr_need::optional, 2, &v, kFn);
    ZORVMXF_TRY_NEG(r);
    if (r == 0) {
        d->b_picture_count = zorvmxf_be16(v.data);
        d->b_picture_count_present = 1;
    }
    // Any nonzero byte counts as closed here, unlike the reversed byte order flag, which accepts
    // only 1.
    uint8_t closed = 0;
    r = optional_u8(file, set, "Closed GOP Flag", &closed, &d->closed_gop_present);
    ZORVMXF_TRY_NEG(r);
    if (r == 0)
        d->closed_gop = closed != 0 ? 1 : 0;
    // Read as four bytes and stored in one, so it needs a local and its own test for r == 0 before
    // the field is touched.
    uint32_t alignment = 0;
    r = optional_u32(file, set, "Picture Essence Image Alignment Offset", &alignment,
                     &d->image_alignment_offset_present);
    ZORVMXF_TRY_NEG(r);
    if (r == 0)
        d->image_alignment_offset = static_cast<uint8_t>(alignment);
    ZORVMXF_TRY_NEG(optional_u8(file, set, "Picture Essence Field Dominance", &d->field_dominance,
                                &d->field_dominance_present));
    ZORVMXF_TRY_NEG(optional_u8(file, set, "Picture Essence Active Format Descriptor",
                                &d->active_format_descriptor, &d->active_format_descriptor_present));
    return 0;
}

} // namespace

// Fills rs->picture in place, so a failure part way leaves the fields read so far. The partition
// pack must have been parsed before, because it supplies both the descriptor key and the picture
// essence type used here.
int32_t zorvmxf_parse_picture_essence_descriptor(zorvmxf_file_t* file) {
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs) {
        ZORVMXF_NULL_ARG(kFn);
        return ZORVMXF_ERR_PARAM;
    }
    // The sub-descriptor structures are placed in this buffer and rs->picture only points to them,
    // so they last no longer than the buffer does.
    if (!file->static_metadata) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: static_metadata_buffer not available", kFn);
        return ZORVMXF_ERR_INTERNAL;
    }
    zorvmxf_picture_essence_descriptor_t* d = &rs->picture;
    void* slot = nullptr;
    if (zorvmxf_static_metadata_buffer_reserve(
            file, sizeof(zorvmxf_picture_essence_processing_subdescriptor_t), &slot) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not alloc buffer for picture essence subdescriptor", kFn);
        return ZORVMXF_ERR_NO_SPACE;
    }
    // Zeroed so that the presence bytes of items that are never read stay 0.
    std::memset(slot, 0, sizeof(zorvmxf_picture_essence_processing_subdescriptor_t));
    auto* processing = static_cast<zorvmxf_picture_essence_processing_subdescriptor_t*>(slot);
    // Attached before anything is parsed, because the sub-descriptor parser reaches the structure
    // through rs->picture and writes to it without a null test.
    d->image_essence_processing_subdescriptor = processing;

    zorvmxf_byte_range_t set{};
    // A null key means that no picture mapping was chosen and is treated like a descriptor set
    // that could not be found.
    int32_t r = rs->picture_descriptor_key ? zr_find_set(file, rs->picture_descriptor_key, &set)
                                           : ZORVMXF_ERR_NOT_FOUND;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no picture essence descriptor found", kFn);
        return r;
    }

    // Cleared by hand because the helpers only ever set a presence byte to 1; a value from an
    // earlier parse would otherwise survive an absent item.
    d->image_start_offset_present = 0;
    d->image_end_offset_present = 0;
    ZORVMXF_TRY_NEG(optional_u32(file, &set, "Picture Essence Image Start Offset", &d->image_start_offset,
                                 &d->image_start_offset_present));
    ZORVMXF_TRY_NEG(optional_u32(file, &set, "Picture Essence Image End Offset", &d->image_end_offset,
                                 &d->image_end_offset_present));
    ZORVMXF_TRY_NEG(required_u32(file, &set, "Picture Essence Stored Width", &d->stored_width));
    ZORVMXF_TRY_NEG(required_u32(file, &set, "Picture Essence Stored Height", &d->stored_height));

    // Sampled size defaults to stored size and is overwritten only if its own item exists. Stored
    // width and height have no default and must be present.
    d->sampled_width = d->stored_width;
    d->sampled_height = d->stored_height;
    ZORVMXF_TRY_NEG(optional_u32(file, &set, "Picture Essence Sampled Width", &d->sampled_width, nullptr));
    ZORVMXF_TRY_NEG(optional_u32(file, &set, "Picture Essence Sampled Height", &d->sampled_height, nullptr));
    // v is shared by several reads below and keeps its old value when an item is absent, so it is
    // used only after a result of 0.
    uint32_t v = 0;
    d->sampled_x_offset = 0;
    d->sampled_y_offset = 0;
    // ZR_CHECKED yields 0 or 1 as a value, while the return inside it leaves this whole function
    // on a negative code. It is a GNU statement expression, so it needs a compiler such as GCC or
    // Clang. The offsets are signed: the bytes FF FF FF FC give -4.
    if (ZR_CHECKED(optional_u32(file, &set, "Picture Essence SampledXOffset", &v, nullptr)) == 0)
        d->sampled_x_offset = static_cast<int32_t>(v);
    if (ZR_CHECKED(optional_u32(file, &set, "Picture Essence SampledYOffset", &v, nullptr)) == 0)
        d->sampled_y_offset = static_cast<int32_t>(v);
    // The display defaults must be taken after the sampled items were read. With a stored width of
    // 4096, a sampled width of 3840 and no display width, the display width becomes 3840; taken
    // earlier it would be 4096.
    d->display_width = d->sampled_width;
    d->display_height = d->sampled_height;
    ZORVMXF_TRY_NEG(optional_u32(file, &set, "Picture Essence DisplayWidth", &d->display_width, nullptr));
    ZORVMXF_TRY_NEG(optional_u32(file, &set, "Picture Essence DisplayHeight", &d->display_height, nullptr));
    d->display_x_offset = 0;
    d->display_y_offset = 0;
    if (ZR_CHECKED(optional_u32(file, &set, "Picture Essence DisplayXOffset", &v, nullptr)) == 0)
        d->display_x_offset = static_cast<int32_t>(v);
    if (ZR_CHECKED(optional_u32(file, &set, "Picture Essence DisplayYOffset", &v, nullptr)) == 0)
        d->display_y_offset = static_cast<int32_t>(v);

    zorvmxf_byte_range_t item{};
    // The sample rate is mandatory, so here an absent item ends the parse as well, not only a
    // negative code.
    r = zr_item(file, &set, zorvmxf_key_from_item_name_get("File Descriptor Sample Rate"), &item);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no sample rate found in picture essence descriptor", kFn);
        return r;
    }
    if (item.length != 8) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid sample rate tag", kFn);
        return ZORVMXF_ERR_INVALID;
    }
    // Eight bytes hold the numerator and then the denominator, for example 24000 and 1001. The
    // same rate becomes the edit rate in the read state.
    d->sample_rate.num = static_cast<int32_t>(zorvmxf_be32(item.data));
    d->sample_rate.den = zorvmxf_be32(item.data + 4);
    rs->edit_rate = d->sample_rate;

    // Taken at their field's width; a shorter item is malformed rather than read past its end.
    r = zr_descriptor_item(file, &set, "File Descriptor Linked Track ID", zr_need::optional, -4, &item, kFn);
    ZORVMXF_TRY_NEG(r);
    if (r == 0)
        d->linked_track_id = zorvmxf_be32(item.data);
    r = zr_descriptor_item(file, &set, "File Descriptor Essence Container", zr_need::optional, -16, &item,
                           kFn);
    ZORVMXF_TRY_NEG(r);
    if (r == 0)
        std::memcpy(d->essence_container, item.data, 16);
    // Taken from the key record that was used for the search, not from the bytes of the file. The
    // pointer cannot be null here, since a null key already returned above.
    std::memcpy(d->descriptor_ul, rs->picture_descriptor_key->ul, 16);

    ZORVMXF_TRY_NEG(optional_u8(file, &set, "Picture Essence Frame Layout", &d->frame_layout, nullptr,
                                "%s: invalid frame layout tag"));
    // The depth has to be read before the coding label, because the label handling below depends
    // on it.
    ZORVMXF_TRY_NEG(optional_u32(file, &set, "CDCI Component Depth", &d->component_depth, nullptr));

    // Bit-like values: 1 sets flop, 2 sets flip, 3 sets both and 0 sets neither. A present item
    // marks both flags as present even when they are 0, so "not mirrored" differs from "not
    // stated".
    uint8_t scanning = 0;
    r = optional_u8(file, &set, "ScanningDirection", &scanning, nullptr,
                    "%s: invalid scanning direction descriptor tag");
    ZORVMXF_TRY_NEG(r);
    if (r == 0) {
        processing->flip_present = 1;
        processing->flop_present = 1;
        processing->flip = (scanning == 2 || scanning == 3) ? 1 : 0;
        processing->flop = (scanning == 1 || scanning == 3) ? 1 : 0;
    }

    // Two 4-byte halves, numerator first. If the item is absent, the ratio keeps what it held
    // before.
    r = zr_descriptor_item(file, &set, "Picture Essence Aspect Ratio", zr_need::optional, 8, &item, kFn,
                           "%s: invalid aspect ratio descriptor tag");
    ZORVMXF_TRY_NEG(r);
    if (r == 0) {
        d->aspect_ratio.num = static_cast<int32_t>(zorvmxf_be32(item.data));
        d->aspect_ratio.den = zorvmxf_be32(item.data + 4);
    }

    // The coding label has no default either, so absence is an error. It is logged with its code
    // before the parse ends.
    r = zr_item(file, &set, zorvmxf_key_from_item_name_get("Picture Essence Coding"), &item);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: did not find coding label descriptor tag: %ld (%s)", kFn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    if (item.length != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid coding label descriptor tag", kFn);
        return ZORVMXF_ERR_INVALID;
    }
    // The general ZORVRAW label does not say which depth is meant, so it is replaced by one that
    // does. A depth of 13 selects the 13-bit label, and every other depth selects the 12-bit
    // reverse one.
    if (same_ul(item.data, "ZORVRAW Picture Essence Coding")) {
        zorvmxf_ul_from_item_name_get(d->picture_essence_coding,
                                      d->component_depth == 13 ? "ZORVRAW Essence 13-bit Coding"
                                                               : "ZORVRAW Essence 12-bit Reverse Coding");
    } else {
        // The label is stored first because the depth lookup below receives nothing but d. A depth
        // given by the descriptor takes precedence; the lookup runs only when the depth is 0.
        std::memcpy(d->picture_essence_coding, item.data, 16);
        if (d->component_depth == 0) {
            r = zorvmxf_component_depth_from_picture_essence_coding(d);
            if (r < 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR,
                            "zorvmxf_component_depth_from_picture_essence_coding failed: %ld (%s)",
                            static_cast<long>(r), zorvmxf_strerror(r));
                return r;
            }
        }
    }

    // Cleared for the same reason as the image offsets: a missing item leaves the presence byte as
    // it was.
    d->stored_f2_offset_present = 0;
    d->display_f2_offset_present = 0;
    if (ZR_CHECKED(optional_u32(file, &set, "Picture Essence StoredF2Offset", &v,
                                &d->stored_f2_offset_present)) == 0)
        d->stored_f2_offset = static_cast<int32_t>(v);
    if (ZR_CHECKED(optional_u32(file, &set, "Picture Essence DisplayF2Offset", &v,
                                &d->display_f2_offset_present)) == 0)
        d->display_f2_offset = static_cast<int32_t>(v);

    r = zr_descriptor_item(file, &set, "Picture Essence Video Line Map", zr_need::optional, 16, &item, kFn,
                           "%s: invalid video line map descriptor tag");
    ZORVMXF_TRY_NEG(r);
    // The 16 bytes are an 8-byte batch header, count and element size, followed by two 4-byte line
    // numbers. The entries therefore start at offsets 8 and 12.
    if (r == 0) {
        d->video_line_map[0] = zorvmxf_be32(item.data + 8);
        d->video_line_map[1] = zorvmxf_be32(item.data + 12);
    }
    ZORVMXF_TRY_NEG(optional_ul(file, &set, "Picture Essence Transfer Characteristic",
                                d->transfer_characteristic, nullptr,
                                "%s: invalid transfer characteristics label descriptor tag"));
    ZORVMXF_TRY_NEG(optional_ul(file, &set, "Picture Essence Color Primaries", d->color_primaries, nullptr,
                                "%s: invalid color primaries descriptor tag"));

    // Having no sub-descriptors is fine. If the array is there, however, any nonzero result from
    // its parser fails the whole descriptor.
    r = zr_descriptor_item(file, &set, "Sub-descriptors", zr_need::optional, 0, &item, kFn);
    ZORVMXF_TRY_NEG(r);
    if (r == 0) {
        r = zorvmxf_picture_essence_subdescriptors_parse(file, &item);
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: failed to parse subdescriptors", kFn);
            return r;
        }
    }

    // These extra items are read only for the two types listed, because the subsampling items
    // inside are required and would fail a file of another type that lacks them.
    const int32_t type = rs->picture_essence_type;
    if (type == 3 || type == 5)
        ZORVMXF_TRY_NEG(coded_items(file, &set, d));

    // Reduces the essence type to a picture type: 1 and 2 give 0, 3 and 5 give 1, 7 and 8 give 2.
    // Any other type leaves picture_type unchanged.
    switch (type) {
    case 1:
    case 2:
        d->picture_type = 0;
        // The partition pack parse sets metadata_variant to 0, so the Bayer pattern is required
        // unless the variant has become 3 since then. This runs after the sub-descriptors, so the
        // layout converted here replaces one they may have stored.
        if (file->metadata_variant != 3) {
            zorvmxf_byte_range_t bayer{};
            ZORVMXF_TRY_NEG(zr_descriptor_item(file, &set, "ZORVRAW Bayer Pattern Descriptor",
                                               zr_need::required, 4, &bayer, kFn));
            zorvmxf_metadata_convert_bayer_pattern_to_cfa_layout(zorvmxf_be32(bayer.data),
                                                                 processing->cfa_layout);
            processing->cfa_layout_present = 1;
        }
        break;
    case 3:
        d->picture_type = 1;
        ZORVMXF_TRY_NEG(mpeg_items(file, &set, d));
        break;
    case 5:
        d->picture_type = 1;
        break;
    case 7:
    case 8:
        d->picture_type = 2;
        break;
    default:
        break;
    }
    return 0;
}

// Resolves each reference of the array to its set and hands the set to the parser for its key. The
// results go into the structures hanging from rs->picture, whose processing structure must already
// be attached.
int32_t zorvmxf_picture_essence_subdescriptors_parse(zorvmxf_file_t* file,
                                                     const zorvmxf_byte_range_t* array) {
    static const char* const fn = "zorvmxf_picture_essence_subdescriptors_parse";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !array) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint32_t count = 0;
    // Confirms that the array really holds count entries of 16 bytes before the loop indexes into
    // it.
    if (zorvmxf_batch_check(array->data, array->length, 16, &count) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid sub-descriptor array", fn);
        return ZORVMXF_ERR_INVALID;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Entries follow the 8-byte batch header, so entry 0 starts at offset 8 and entry 1 at
        // offset 24.
        const uint8_t* uid = array->data + 8 + 16 * i;
        uint8_t* key = nullptr;
        zorvmxf_byte_range_t set{};
        // The array holds only instance UIDs. The search supplies the key, which tells the kind of
        // set, and the range of its items; a reference that leads nowhere ends the parse with an
        // error.
        const int32_t r = zorvmxf_find_set_by_instance_uid(file, uid, &key, nullptr, &set);
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: subdescriptor #%u of stream %u not found: %ld (%s)", fn, i,
                        0u, static_cast<long>(r), zorvmxf_strerror(r));
            return r;
        }
        // Tests the key of the current set against a named record. An unknown name gives false, so
        // its branch is just not taken.
        auto is = [&](const char* name) {
            const zorvmxf_match_key_t* k = zorvmxf_key_from_item_name_get(name);
            return k && zorvmxf_check_key(key, k) == 0;
        };
        // Recognised only so that it is passed over; nothing from it is stored, and it must not
        // reach the unmatched case at the end of the loop.
        if (is("Container Constraints Sub-Descriptor"))
            continue;
        zorvmxf_picture_essence_processing_subdescriptor_t* processing =
            rs->picture.image_essence_processing_subdescriptor;
        // These three kinds share one target structure and one parser signature, so a table can
        // serve them. Adding a kind with the same signature takes just another row.
        struct Kind {
            const char* name;
            int32_t (*parse)(zorvmxf_file_t*, const zorvmxf_byte_range_t*,
                             zorvmxf_picture_essence_processing_subdescriptor_t*);
            const char* label;
        } kinds[] = {
            {"Picture Essence Processing SubDescriptor",
             zorvmxf_picture_essence_processing_subdescriptor_parse,
             "picture essence processing subdescriptor"},
            {"ZORVRAW Picture Essence Processing SubDescriptor",
             zorvmxf_zorvraw_image_essence_processing_subdescriptor_parse,
             "zorvraw picture essence processing subdescriptor"},
            {"ZORVCORE Picture Essence Processing SubDescriptor",
             zorvmxf_zorvcore_image_essence_processing_subdescriptor_parse,
             "ZORVCORE picture essence processing subdescriptor"},
        };
        // The flag is needed because a continue inside the inner loop would move on to the next
        // kind, not to the next sub-descriptor.
        bool handled = false;
        for (const Kind& k : kinds) {
            if (!is(k.name))
                continue;
            // All three kinds write to the same structure, so if several occur, this label is that
            // of the last one parsed.
            std::memcpy(processing->subdescriptor_ul, key, 16);
            const int32_t pr = k.parse(file, &set, processing);
            if (pr != 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing %s %u failed: %ld (%s)", fn, k.label, i,
                            static_cast<long>(pr), zorvmxf_strerror(pr));
                return pr;
            }
            handled = true;
        }
        if (handled)
            continue;
        const bool gen1 = is("Texture Gen1 Processing SubDescriptor");
        if (gen1 || is("Texture Gen2 Processing SubDescriptor")) {
            // Reserved on first use and shared by both generations. A further texture
            // sub-descriptor fills the same structure again without clearing it, and
            // subdescriptor_ul then names the later one.
            if (!rs->picture.texture_processing_subdescriptor) {
                void* slot = nullptr;
                if (zorvmxf_static_metadata_buffer_reserve(
                        file, sizeof(zorvmxf_texture_processing_subdescriptor_t), &slot) != 0)
                    return ZORVMXF_ERR_NO_SPACE;
                std::memset(slot, 0, sizeof(zorvmxf_texture_processing_subdescriptor_t));
                rs->picture.texture_processing_subdescriptor =
                    static_cast<zorvmxf_texture_processing_subdescriptor_t*>(slot);
            }
            zorvmxf_texture_processing_subdescriptor_t* t = rs->picture.texture_processing_subdescriptor;
            std::memcpy(t->subdescriptor_ul, key, 16);
            const int32_t pr = gen1 ? zorvmxf_texture_gen1_processing_subdescriptor_parse(file, &set, t)
                                    : zorvmxf_texture_gen2_processing_subdescriptor_parse(file, &set, t);
            if (pr != 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing %s %u failed: %ld (%s)", fn,
                            gen1 ? "texture gen1 processing subdescriptor"
                                 : "texture gen2 processing subdescriptor",
                            i, static_cast<long>(pr), zorvmxf_strerror(pr));
                return pr;
            }
            continue;
        }
        if (is("Clip SubDescriptor")) {
            // Same pattern as for the texture data: the pointer stays null until a clip
            // sub-descriptor turns up, and a repeated one reuses the structure.
            if (!rs->picture.clip_subdescriptor) {
                void* slot = nullptr;
                if (zorvmxf_static_metadata_buffer_reserve(file, sizeof(zorvmxf_clip_subdescriptor_t),
                                                           &slot) != 0) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not alloc buffer for clip subdescriptor", fn);
                    return ZORVMXF_ERR_NO_SPACE;
                }
                std::memset(slot, 0, sizeof(zorvmxf_clip_subdescriptor_t));
                rs->picture.clip_subdescriptor = static_cast<zorvmxf_clip_subdescriptor_t*>(slot);
            }
            zorvmxf_clip_subdescriptor_t* clip = rs->picture.clip_subdescriptor;
            std::memcpy(clip->subdescriptor_ul, key, 16);
            const int32_t pr = zorvmxf_clip_subdescriptor_parse(file, clip, &set);
            if (pr != 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing clip subdescriptor %u failed: %ld (%s)", fn, i,
                            static_cast<long>(pr), zorvmxf_strerror(pr));
                return pr;
            }
            continue;
        }
        // An unmatched kind is logged, and the loop ends with 0, so the descriptor parse carries
        // on with what was read up to here.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no matching type for subdescriptor #%u of stream %u found, UL %s",
                    fn, i, 0u, zorvmxf_ul_pretty_format(key));
        return 0;
    }
    return 0;
}
