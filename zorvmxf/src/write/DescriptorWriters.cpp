// Descriptor writers of the Source Package: the Multiple Descriptor, the picture descriptors (ZORVRAW, MPEG,
// CDCI, generic picture) with their processing, texture and clip sub-descriptor trees, the AES3 sound
// descriptor and the data descriptors with their data-stream sub-descriptors. The values come from the
// descriptor records of the writing file's configuration, item by item as the reading side maps them.
#include "SetWriterSupport.h"

#include <cstring>

namespace {

// A key record by display name, looked up once per call site. Names the table does not know resolve to an
// empty record, which the item encoders refuse ("no local tag").
const zorvmxf_match_key_t& named(const char* name) {
    // Static because the function returns a reference: a record on the stack would be gone by the
    // time an item encoder reads it. One empty record serves all unknown names.
    static const zorvmxf_match_key_t kUnknown{};
    const zorvmxf_match_key_t* r = zorvmxf_key_from_item_name_get(name);
    return r != nullptr ? *r : kUnknown;
}
// Each place the macro is written gets its own lambda and so its own static record; the lookup by
// text runs the first time that place is reached, and later passes reuse the result. The lambda
// captures nothing, so the argument has to be a string literal. Where the name comes from a
// variable, as in the base image loop of the ZORVCORE writer, named() is called directly.
#define ZW_KEY(name)                                                                                         \
    ([]() -> const zorvmxf_match_key_t& {                                                                    \
        static const zorvmxf_match_key_t& record = named(name);                                              \
        return record;                                                                                       \
    }())

// Upper limits for counts taken from the configuration. processing_items,
// zorvmxf_write_color_processing and zorvmxf_write_tbcc_data_sets compare against them before a
// count is used to walk a table. The limit itself is still accepted: 16 parameter tables pass, 17
// are refused. Raising one is only sound if the configuration records really hold that many
// entries.
constexpr uint32_t kMaxParameterTables = 16;
constexpr uint32_t kMaxLuts = 8;
constexpr uint32_t kMaxNdFilters = 16;
// The 35 bytes the maker's writer once put into an empty Texture Data item; only logged here.
const char kTextureDataMissing[] = "req'd element texture_data is empty";

// Optional number item: written only when its presence byte is 1.
int32_t optional_number(zw_items& w, uint8_t present, const zorvmxf_match_key_t& key, uint64_t value) {
    // An absent item returns 0, which the callers' check for negative codes takes as success, so
    // the set simply goes without that item. The test is for exactly 1; a presence byte of 2
    // counts as absent.
    return present == 1 ? w.number(key, value) : 0;
}

// By value: the data stream sub-descriptor is a packed record, and a reference to one of its texts would
// be misaligned.
int32_t text(zw_items& w, const zorvmxf_match_key_t& key, zorvmxf_utf16_string_t s) {
    return w.text(key, s);
}

// A null data pointer forces the length to 0, so a length left over beside a null pointer never
// leads to a read. The item is then still written, with an empty value; callers that want no item
// at all have to test the presence byte themselves.
int32_t block(zw_items& w, const zorvmxf_match_key_t& key, const zorvmxf_data_block_t& b) {
    return w.bytes(key, b.data, b.data != nullptr ? b.length : 0);
}

// An array of two u32 line numbers: 00 00 00 02 00 00 00 04, then the values.
int32_t video_line_map(zw_items& w, const zorvmxf_picture_essence_descriptor_t& d) {
    // batch writes the count and element size and returns in e the address of the first element,
    // so only the 2 * 4 value bytes are filled in here. Line numbers 21 and 584 give 00 00 00 15
    // 00 00 02 48. e may be used only after the check for a negative result, since a failed batch
    // has no room behind it.
    uint8_t* e = nullptr;
    ZORVMXF_TRY_NEG(w.batch(ZW_KEY("Picture Essence Video Line Map"), 2, 4, &e));
    zorvmxf_put_be32(e, d.video_line_map[0]);
    zorvmxf_put_be32(e + 4, d.video_line_map[1]);
    return 0;
}

// An array of three floats: 00 00 00 03 00 00 00 04, then the big-endian words.
int32_t float_triple(zw_items& w, const zorvmxf_match_key_t& key, const float* values) {
    uint8_t* e = nullptr;
    ZORVMXF_TRY_NEG(w.batch(key, 3, 4, &e));
    for (int i = 0; i < 3; ++i) {
        // The float's bit pattern is copied into an integer so that it can be stored in big-endian
        // order; reading the float through an integer pointer would break the aliasing rules. 1.0
        // has the pattern 0x3F800000 and is stored as 3F 80 00 00 at byte 4 * i of the elements.
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        zorvmxf_put_be32(e + 4 * i, bits);
    }
    return 0;
}

// A batch of references to `count` children of one kind, the i-th written from records[i] with 4-byte BER
// item lengths and otherwise the parent's context.
template <typename T>
int32_t references(zorvmxf_file_t* file, zw_items& w, const zorvmxf_match_key_t& key,
                   const zorvmxf_match_key_t& child, uint32_t count, const zw_set_context* ctx,
                   const T* records) {
    // batch reserves one 16-byte slot per child, and each slot's address goes to zw_schedule_child
    // together with the child's key and context. The loop condition tests r first, so a failed
    // batch never has its slots used, and the first child that fails ends the loop with its code
    // as the result.
    uint8_t* e = nullptr;
    int32_t r = w.batch(key, count, 16, &e);
    for (uint32_t i = 0; r >= 0 && i < count; ++i, e += 16) {
        // A fresh copy for each child keeps the parent's context unchanged for the items it writes
        // afterwards. The child gets the address of its record, not a copy, so the array must stay
        // alive until the child set has been written; the callers here pass arrays that belong to
        // the configuration.
        zw_set_context c = *ctx;
        c.data = &records[i];
        // The children written this way (parameter tables, colour correction tables, 3D LUTs)
        // carry data blocks that may not fit a 2-byte item length, which ends at 65,535. A cube
        // with 33 mesh points and three 2-byte values per point would already need 33 * 33 * 33 *
        // 6 = 215,622 bytes.
        c.ber = 1;
        r = zw_schedule_child(file, e, &child, c);
    }
    // Non-negative results are flattened to 0: callers test only the sign, and the byte count of
    // the set is taken from the output range or the item writer.
    return r < 0 ? r : 0;
}

// Fetches the processing record that the picture configuration points to. `fn` is the name of the
// calling writer, so the log line tells which set could not be written. The callers turn the null
// result into ZORVMXF_ERR_INVALID before they write anything.
const zorvmxf_picture_essence_processing_subdescriptor_t* processing_record(const zorvmxf_write_state* ws,
                                                                            const char* fn) {
    const zorvmxf_picture_essence_processing_subdescriptor_t* p =
        ws->config.picture.image_essence_processing_subdescriptor;
    if (p == nullptr)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: image_essence_processing_subdescriptor unset", fn);
    return p;
}

// Used by the clip, sensor characteristics, sensor dimensions and colour processing writers. Each
// fetches the clip record from the configuration again instead of taking it from the context, so
// their parents need not put a record pointer into the child context for them.
const zorvmxf_clip_subdescriptor_t* clip_record(const zorvmxf_write_state* ws, const char* fn) {
    const zorvmxf_clip_subdescriptor_t* c = ws->config.picture.clip_subdescriptor;
    if (c == nullptr)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: clip_subdescriptor unset", fn);
    return c;
}

// Checks only that the record exists, not which generation's part is filled. The choice between
// gen1 and gen2 is made by which of the two texture writers runs, so the configuration must have
// filled the matching part.
const zorvmxf_texture_processing_subdescriptor_t* texture_record(const zorvmxf_write_state* ws,
                                                                 const char* fn) {
    const zorvmxf_texture_processing_subdescriptor_t* t = ws->config.picture.texture_processing_subdescriptor;
    if (t == nullptr)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: texture_processing_subdescriptor unset", fn);
    return t;
}

// The items both texture processing sub-descriptor generations start with.
int32_t texture_items(zw_items& w, const zorvmxf_texture_processing_subdescriptor_t& t) {
    // These three are written without presence bytes, so the record's values go into the file even
    // if they were left at zero.
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Texture Applied"), t.texture_applied));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Temporal Processing Applied"), t.temporal_processing_applied));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Burst Noise Reduction Applied"), t.burst_noise_reduction_applied));
    return 0;
}

// Sub-descriptors item of a picture descriptor: one reference per sub-descriptor kind of the file, each child
// with the descriptor's context and its index as linked-track field.
int32_t picture_subdescriptors(zorvmxf_file_t* file, zw_items& w, const zorvmxf_write_state* ws,
                               const zw_set_context* ctx) {
    // The count is capped at 3 before the key table is walked. With no sub-descriptors the
    // function returns before batch, so the descriptor gets no Sub-descriptors item instead of an
    // empty one.
    const zw_header_state& h = ws->header;
    const uint32_t count = h.subdescriptor_count < 3 ? h.subdescriptor_count : 3;
    if (count == 0)
        return 0;
    uint8_t* e = nullptr;
    int32_t r = w.batch(ZW_KEY("Sub-descriptors"), count, 16, &e);
    for (uint32_t i = 0; r >= 0 && i < count; ++i, e += 16) {
        // Every counted entry needs a key, because its reference slot has already been reserved by
        // the batch. A hole in the table is therefore reported as an error and not skipped, which
        // would leave a slot without a target.
        if (h.subdescriptor_keys[i] == nullptr) {
            ZORVMXF_NULL_ARG("picture_subdescriptors");
            return ZORVMXF_ERR_PARAM;
        }
        zw_set_context child = *ctx;
        // The child reads this field as its position in the list, not as a track ID. The
        // descriptor's own track ID stays intact because `child` is a copy of the context.
        child.linked_track_id = i;
        child.ber = 0;
        r = zw_schedule_child(file, e, h.subdescriptor_keys[i], child);
    }
    return r < 0 ? r : 0;
}

// The items every processing sub-descriptor starts with.
int32_t processing_items(zorvmxf_file_t* file, zw_items& w,
                         const zorvmxf_picture_essence_processing_subdescriptor_t& p,
                         const zw_set_context* ctx, const char* fn) {
    // The two labels are mandatory and are written as they stand in the record; the flip, flop and
    // version items that follow depend on presence bytes. The three processing sub-descriptor
    // writers call this first and then add their own items.
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Image Processing Model"), p.image_processing_model));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Colorimetric Data Set Identifier"), p.colorimetric_data_set_identifier));
    ZORVMXF_TRY_NEG(optional_number(w, p.flip_present, ZW_KEY("Flip"), p.flip));
    ZORVMXF_TRY_NEG(optional_number(w, p.flop_present, ZW_KEY("Flop"), p.flop));
    if (p.image_processing_version_present == 1)
        ZORVMXF_TRY_NEG(text(w, ZW_KEY("Image Processing Version"), p.image_processing_version));
    if (p.minimum_required_image_processing_version_present == 1)
        ZORVMXF_TRY_NEG(text(w, ZW_KEY("Minimum Required Image Processing Version"),
                             p.minimum_required_image_processing_version));
    const zorvmxf_image_processing_model_parameters_tables_t& tables = p.model_parameter_tables;
    // Checked before references() indexes the table array with the count. A count of 0 passes and
    // writes no item, 1 to 16 write that many references, and 17 or more end the set with
    // ZORVMXF_ERR_INVALID.
    if (tables.count > kMaxParameterTables) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: image processing model parameter tables count is greater than allowed max count",
                    fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (tables.count > 0) {
        ZORVMXF_TRY_NEG(references(file, w, ZW_KEY("Image Processing Model Parameters Tables"),
                                   ZW_KEY("Image Processing Model Parameters Table"), tables.count, ctx,
                                   tables.tables));
    }
    if (p.video_codec_version_present == 1)
        ZORVMXF_TRY_NEG(text(w, ZW_KEY("Video Codec Version"), p.video_codec_version));
    return 0;
}

// Unit calibration data and its type: a type without data is refused.
int32_t calibration_items(zw_items& w, const zorvmxf_picture_essence_processing_subdescriptor_t& p,
                          const zorvmxf_match_key_t& data_key, const zorvmxf_match_key_t& type_key,
                          const char* fn) {
    // Data without a type is accepted and gives one item, data with a type gives two, and neither
    // gives none. The keys are parameters because the ZORVRAW and ZORVCORE sub-descriptors use
    // different items for the same two record fields.
    if (p.unit_calibration_data_present == 1)
        ZORVMXF_TRY_NEG(block(w, data_key, p.unit_calibration_data));
    if (p.unit_calibration_data_type_present == 1) {
        if (p.unit_calibration_data_present != 1) {
            zorvmxf_log(ZORVMXF_LOG_ERROR,
                        "%s: unit calibration data type is present, but unit calibration data is not", fn);
            return ZORVMXF_ERR_INVALID;
        }
        ZORVMXF_TRY_NEG(w.fixed(type_key, p.unit_calibration_data_type));
    }
    return 0;
}

// Signal standard 0, transfer characteristic, colour primaries and coding equations of ProRes essence.
int32_t prores_colour_items(zw_items& w, const zorvmxf_picture_essence_descriptor_t& d) {
    // The signal standard is a constant here, not the configured value that the MPEG descriptor
    // writes. The three labels are written without looking at a presence byte, so a ProRes
    // configuration has to supply all of them, coding equations included.
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence Signal Standard"), 0));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Transfer Characteristic"), d.transfer_characteristic));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Color Primaries"), d.color_primaries));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Coding Equations"), d.coding_equations));
    return 0;
}

// The optional CDCI items shared by the MPEG and CDCI descriptors.
int32_t cdci_optional_items(zw_items& w, const zorvmxf_picture_essence_descriptor_t& d) {
    // Component depth and the subsampling items are left out of this group because both callers
    // write them unconditionally, just before calling it.
    ZORVMXF_TRY_NEG(optional_number(w, d.color_siting_present, ZW_KEY("CDCI Color Siting"), d.color_siting));
    ZORVMXF_TRY_NEG(optional_number(w, d.reversed_byte_order_present, ZW_KEY("CDCI ReversedByteOrder"),
                                    d.reversed_byte_order));
    ZORVMXF_TRY_NEG(optional_number(w, d.padding_bits_present, ZW_KEY("CDCI PaddingBits"), d.padding_bits));
    ZORVMXF_TRY_NEG(
        optional_number(w, d.black_ref_level_present, ZW_KEY("CDCI Black Ref Level"), d.black_ref_level));
    ZORVMXF_TRY_NEG(
        optional_number(w, d.white_ref_level_present, ZW_KEY("CDCI White Ref Level"), d.white_ref_level));
    ZORVMXF_TRY_NEG(optional_number(w, d.color_range_present, ZW_KEY("CDCI Color Range"), d.color_range));
    ZORVMXF_TRY_NEG(optional_number(w, d.alpha_sample_depth_present, ZW_KEY("CDCI Alpha Sample Depth"),
                                    d.alpha_sample_depth));
    return 0;
}

// The decision rests on the configured picture container type, not on the picture coding label. It
// switches the extra colour items of the CDCI and generic picture descriptors on or off.
bool is_prores(const zorvmxf_write_state* ws) {
    return ws->config.picture_container_type == zw_container::prores;
}

} // namespace

extern "C" {

// ---- Common parts
// ---------------------------------------------------------------------------------------------

int64_t zorvmxf_write_essence_descriptor_common(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                uint32_t linked_track_id, const zorvmxf_rational* sample_rate,
                                                const uint8_t* essence_container_label) {
    // The macro supplies the names used without a declaration in the writers: fn and ws, and ctx
    // in those that take a context. This helper gets its values as arguments, so it passes no
    // context.
    ZW_SET_WRITER_BEGIN("zorvmxf_write_essence_descriptor_common", nullptr, false);
    // The label is often the result of a lookup in the caller, such as zw_first_container_label,
    // which may find none. Refusing null here covers the descriptors that do not test the label
    // themselves.
    if (sample_rate == nullptr || essence_container_label == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // The 0 selects the short item length form. The descriptor writers that call this helper open
    // their own item writer with 0 as well, and they must agree: the length form belongs to a
    // local set as a whole, so items of both forms in one set could not be read back.
    zw_items w(file, out, 0, fn);
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("File Descriptor Linked Track ID"), linked_track_id));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("File Descriptor Sample Rate"), sample_rate));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("File Descriptor Essence Container"), essence_container_label));
    return w.written();
}

// Writes the items the four picture descriptor writers start with: first the file descriptor part
// with the file's edit rate and first container label, then the picture geometry. The caller
// appends its own items at the advanced output position.
int64_t zorvmxf_write_picture_essence_descriptor_common(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                        uint32_t linked_track_id) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_picture_essence_descriptor_common", nullptr, false);
    const zorvmxf_picture_essence_descriptor_t& d = ws->config.picture;
    const zorvmxf_rational rate = zw_file_edit_rate(ws);
    // Taken before the nested writer runs. The item writers move out->data forward, so the
    // difference at the end covers the file descriptor items as well as the ones written here.
    uint8_t* start = out->data;
    ZORVMXF_TRY_NEG(zorvmxf_write_essence_descriptor_common(file, out, linked_track_id, &rate,
                                                            zw_first_container_label(ws)));
    zw_items w(file, out, 0, fn);
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence Stored Width"), d.stored_width));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence Stored Height"), d.stored_height));
    // Signed offsets are cast to 32 bits before they widen to the 64-bit value parameter. An
    // offset of -1 arrives as 0xFFFFFFFF; without the cast it would be sign-extended to
    // 0xFFFFFFFFFFFFFFFF. The same holds for the sampled and display offsets below.
    ZORVMXF_TRY_NEG(optional_number(w, d.stored_f2_offset_present, ZW_KEY("Picture Essence StoredF2Offset"),
                                    static_cast<uint32_t>(d.stored_f2_offset)));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence Sampled Width"), d.sampled_width));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence Sampled Height"), d.sampled_height));
    ZORVMXF_TRY_NEG(
        w.number(ZW_KEY("Picture Essence SampledXOffset"), static_cast<uint32_t>(d.sampled_x_offset)));
    ZORVMXF_TRY_NEG(
        w.number(ZW_KEY("Picture Essence SampledYOffset"), static_cast<uint32_t>(d.sampled_y_offset)));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence DisplayHeight"), d.display_height));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence DisplayWidth"), d.display_width));
    ZORVMXF_TRY_NEG(
        w.number(ZW_KEY("Picture Essence DisplayXOffset"), static_cast<uint32_t>(d.display_x_offset)));
    ZORVMXF_TRY_NEG(
        w.number(ZW_KEY("Picture Essence DisplayYOffset"), static_cast<uint32_t>(d.display_y_offset)));
    ZORVMXF_TRY_NEG(optional_number(w, d.display_f2_offset_present, ZW_KEY("Picture Essence DisplayF2Offset"),
                                    static_cast<uint32_t>(d.display_f2_offset)));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Aspect Ratio"), &d.aspect_ratio));
    ZORVMXF_TRY_NEG(optional_number(w, d.image_start_offset_present,
                                    ZW_KEY("Picture Essence Image Start Offset"), d.image_start_offset));
    ZORVMXF_TRY_NEG(optional_number(w, d.image_end_offset_present, ZW_KEY("Picture Essence Image End Offset"),
                                    d.image_end_offset));
    return out->data - start;
}

// ---- Multiple Descriptor and picture descriptors
// --------------------------------------------------------------

int64_t zorvmxf_write_multiple_descriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    // This set refers to one descriptor per stream. The stream counts fix the size of the
    // reference array, and the child contexts built here tell each descriptor writer which track
    // and which stream of its kind it describes.
    ZW_SET_WRITER_BEGIN("zorvmxf_write_multiple_descriptor", context);
    const zw_header_state& h = ws->header;
    zw_items w(file, out, ctx->ber, fn);
    const zorvmxf_rational rate = zw_file_edit_rate(ws);
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("File Descriptor Sample Rate"), &rate));
    // With multiple mappings the container is the generic label for that case, and the specific
    // containers appear in the individual descriptors. Otherwise the first container label stands
    // for the whole file, and it may be missing, hence the null check that follows.
    const uint8_t* label = zw_multiple_mappings(ws)
                               ? zorvmxf_key_smpte_generic_essence_multiple_mappings_container.ul
                               : zw_first_container_label(ws);
    if (label == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: internal error: no key", fn);
        return ZORVMXF_ERR_INVALID;
    }
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("File Descriptor Essence Container"), label));

    // The row order picture, sound, data fixes the order of the references and with it the linked
    // track IDs. It has to agree with the order in which the file's tracks are numbered.
    const struct {
        uint32_t count;
        const zorvmxf_match_key_t* key;
    } kinds[] = {{zw_picture_streams(ws), h.picture_descriptor_key},
                 {zw_sound_streams(ws), h.sound_descriptor_key},
                 {zw_data_streams(ws), h.data_descriptor_key}};
    uint32_t total = 0;
    for (const auto& k : kinds) {
        // A key is required only for kinds that have streams; a file without sound may leave the
        // sound key null. The check runs over all kinds before the batch, because the batch needs
        // the full total in advance. One picture, four sound and one data stream give 6
        // references, which is 96 bytes of slots.
        if (k.count > 0 && k.key == nullptr) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: internal error: no key", fn);
            return ZORVMXF_ERR_INVALID;
        }
        total += k.count;
    }
    uint8_t* e = nullptr;
    ZORVMXF_TRY_NEG(w.batch(ZW_KEY("File Descriptors"), total, 16, &e));
    // `linked` runs on across the kinds, while list_index restarts at 0 for each. With one
    // picture, four sound and one data stream and a first ID of 2, the picture gets 2, the sound
    // streams 3 to 6 and the data stream 7, with list indexes 0, then 0 to 3, then 0.
    uint32_t linked = ctx->linked_track_id;
    for (const auto& k : kinds) {
        for (uint32_t i = 0; i < k.count; ++i, ++linked, e += 16) {
            zw_set_context child = *ctx;
            // The child's own key travels along because a single writer can serve several kinds:
            // zorvmxf_write_gded takes its data essence coding from this field.
            child.kind = k.key;
            child.linked_track_id = linked;
            child.list_index = i;
            child.ber = 0;
            ZORVMXF_TRY_NEG(zw_schedule_child(file, e, k.key, child));
        }
    }
    // An additional array with a single reference. e is set anew by this batch; after the loops
    // above it points behind the last file descriptor slot and must not be reused. The child keeps
    // the linked track ID of this set.
    if (h.container_constraints) {
        zw_set_context child = *ctx;
        child.ber = 0;
        ZORVMXF_TRY_NEG(w.batch(ZW_KEY("Sub-descriptors"), 1, 16, &e));
        ZORVMXF_TRY_NEG(zw_schedule_child(file, e, &ZW_KEY("Container Constraints Sub-Descriptor"), child));
    }
    return w.written();
}

// Writes the ZORVRAW picture descriptor. The processing record, the CFA layout and the flip and
// flop values are all checked and the Bayer value converted before the first item is written, so a
// refusal at this stage leaves the output position where it was.
int64_t zorvmxf_write_aped(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_aped", context);
    const zorvmxf_picture_essence_descriptor_t& d = ws->config.picture;
    const zorvmxf_picture_essence_processing_subdescriptor_t* p = processing_record(ws, fn);
    if (p == nullptr)
        return ZORVMXF_ERR_INVALID;
    if (!p->cfa_layout_present) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no bayer pattern set", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (!p->flip_present || !p->flop_present) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no flip/flop data set", fn);
        return ZORVMXF_ERR_INVALID;
    }
    uint32_t bayer = 0;
    // The record holds the CFA layout as a label, while the descriptor item needs a number. A
    // label the conversion does not know ends the writer, because there is no default pattern to
    // fall back on.
    if (zorvmxf_metadata_convert_cfa_layout_to_bayer_pattern(p->cfa_layout, &bayer) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid bayer pattern UL", fn);
        return ZORVMXF_ERR_INVALID;
    }
    uint8_t* start = out->data;
    ZORVMXF_TRY_NEG(zorvmxf_write_picture_essence_descriptor_common(file, out, ctx->linked_track_id));
    zw_items w(file, out, 0, fn);
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Coding"), d.picture_essence_coding));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI Component Depth"), d.component_depth));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI PaddingBits"), 0));
    // Flip contributes 2 and flop 1, which gives the values 0 to 3: flip alone is 2, flop alone is
    // 1, both are 3. A stored value other than 1 counts as not set.
    ZORVMXF_TRY_NEG(
        w.number(ZW_KEY("ScanningDirection"), 2 * (p->flip == 1 ? 1 : 0) + (p->flop == 1 ? 1 : 0)));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("ZORVRAW Bayer Pattern Descriptor"), bayer));
    return out->data - start;
}

// Writes the MPEG descriptor: common picture items, then colour and layout, the CDCI items and
// last the MPEG-specific ones. The latter all depend on presence bytes, so a sparsely filled
// configuration gives a shorter set and not an error.
int64_t zorvmxf_write_mped(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_mped", context);
    const zorvmxf_picture_essence_descriptor_t& d = ws->config.picture;
    uint8_t* start = out->data;
    ZORVMXF_TRY_NEG(zorvmxf_write_picture_essence_descriptor_common(file, out, ctx->linked_track_id));
    zw_items w(file, out, 0, fn);
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence Signal Standard"), d.signal_standard));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence Frame Layout"), d.frame_layout));
    ZORVMXF_TRY_NEG(video_line_map(w, d));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Transfer Characteristic"), d.transfer_characteristic));
    if (d.coding_equations_present == 1)
        ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Coding Equations"), d.coding_equations));
    ZORVMXF_TRY_NEG(optional_number(w, d.image_alignment_offset_present,
                                    ZW_KEY("Picture Essence Image Alignment Offset"),
                                    d.image_alignment_offset));
    ZORVMXF_TRY_NEG(optional_number(w, d.field_dominance_present, ZW_KEY("Picture Essence Field Dominance"),
                                    d.field_dominance));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Coding"), d.picture_essence_coding));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI Component Depth"), d.component_depth));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI Horizontal Subsampling"), d.horizontal_subsampling));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI Vertical Subsampling"), d.vertical_subsampling));
    ZORVMXF_TRY_NEG(cdci_optional_items(w, d));
    // This flag and the constant B frame flag are reduced to 0 or 1, so a configured 255 is
    // written as 1. The low delay, closed GOP and identical GOP values below are passed through
    // unchanged.
    ZORVMXF_TRY_NEG(optional_number(w, d.single_sequence_present, ZW_KEY("Single MPEG Sequence Flag"),
                                    d.single_sequence != 0 ? 1 : 0));
    ZORVMXF_TRY_NEG(optional_number(w, d.constant_b_frames_present, ZW_KEY("Constant B Frame Flag"),
                                    d.constant_b_frames != 0 ? 1 : 0));
    ZORVMXF_TRY_NEG(
        optional_number(w, d.coded_content_type_present, ZW_KEY("Coded Content Type"), d.coded_content_type));
    ZORVMXF_TRY_NEG(optional_number(w, d.low_delay_present, ZW_KEY("Low Delay Flag"), d.low_delay));
    ZORVMXF_TRY_NEG(optional_number(w, d.closed_gop_present, ZW_KEY("Closed GOP Flag"), d.closed_gop));
    ZORVMXF_TRY_NEG(
        optional_number(w, d.identical_gop_present, ZW_KEY("Identical GOP Flag"), d.identical_gop));
    ZORVMXF_TRY_NEG(optional_number(w, d.max_gop_present, ZW_KEY("MPEG Video Maximum GOP Size"), d.max_gop));
    ZORVMXF_TRY_NEG(
        optional_number(w, d.b_picture_count_present, ZW_KEY("B Picture Count"), d.b_picture_count));
    ZORVMXF_TRY_NEG(optional_number(w, d.bit_rate_present, ZW_KEY("Bit Rate"), d.bit_rate));
    ZORVMXF_TRY_NEG(
        optional_number(w, d.profile_and_level_present, ZW_KEY("Profile and Level"), d.profile_and_level));
    ZORVMXF_TRY_NEG(optional_number(w, d.active_format_descriptor_present,
                                    ZW_KEY("Picture Essence Active Format Descriptor"),
                                    d.active_format_descriptor));
    return out->data - start;
}

// Writes the CDCI descriptor for ProRes and other essence. Both get layout, depth, subsampling and
// the optional CDCI items; only ProRes adds signal standard and colour labels.
int64_t zorvmxf_write_cdci_descriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_cdci_descriptor", context);
    const zorvmxf_picture_essence_descriptor_t& d = ws->config.picture;
    uint8_t* start = out->data;
    ZORVMXF_TRY_NEG(zorvmxf_write_picture_essence_descriptor_common(file, out, ctx->linked_track_id));
    zw_items w(file, out, 0, fn);
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence Frame Layout"), d.frame_layout));
    ZORVMXF_TRY_NEG(video_line_map(w, d));
    if (is_prores(ws))
        ZORVMXF_TRY_NEG(prores_colour_items(w, d));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI Component Depth"), d.component_depth));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI Horizontal Subsampling"), d.horizontal_subsampling));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI Vertical Subsampling"), d.vertical_subsampling));
    ZORVMXF_TRY_NEG(cdci_optional_items(w, d));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Coding"), d.picture_essence_coding));
    // The sub-descriptor references come last and are the only items here that create further
    // sets. The CDCI and generic picture writers add them; the ZORVRAW and MPEG descriptor writers
    // above do not.
    ZORVMXF_TRY_NEG(picture_subdescriptors(file, w, ws, ctx));
    return out->data - start;
}

// Writes a picture descriptor without CDCI depth items. For ProRes it adds the colour labels and
// the two subsampling items, which other essence goes without in this set.
int64_t zorvmxf_write_generic_picture_essence_descriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                         void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_generic_picture_essence_descriptor", context);
    const zorvmxf_picture_essence_descriptor_t& d = ws->config.picture;
    uint8_t* start = out->data;
    ZORVMXF_TRY_NEG(zorvmxf_write_picture_essence_descriptor_common(file, out, ctx->linked_track_id));
    zw_items w(file, out, 0, fn);
    if (is_prores(ws)) {
        ZORVMXF_TRY_NEG(prores_colour_items(w, d));
        ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI Horizontal Subsampling"), d.horizontal_subsampling));
        ZORVMXF_TRY_NEG(w.number(ZW_KEY("CDCI Vertical Subsampling"), d.vertical_subsampling));
    }
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Picture Essence Coding"), d.picture_essence_coding));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Picture Essence Frame Layout"), d.frame_layout));
    ZORVMXF_TRY_NEG(video_line_map(w, d));
    ZORVMXF_TRY_NEG(picture_subdescriptors(file, w, ws, ctx));
    return out->data - start;
}

// ---- Processing and texture sub-descriptors
// --------------------------------------------------------------------

int64_t zorvmxf_write_picture_essence_processing_subdescriptor(zorvmxf_file_t* file,
                                                               zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_picture_essence_processing_subdescriptor", context);
    const zorvmxf_picture_essence_processing_subdescriptor_t* p = processing_record(ws, fn);
    if (p == nullptr)
        return ZORVMXF_ERR_INVALID;
    // The length form comes from the context here, unlike in the descriptor writers, because the
    // parent decides it for each child. picture_subdescriptors passes 0.
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(processing_items(file, w, *p, ctx, fn));
    return w.written();
}

// The common processing items followed by the ZORVRAW ones. The CFA layout is the one mandatory
// addition and is checked before anything is written; calibration data, black level offset and
// maximum sample value follow their presence bytes.
int64_t zorvmxf_write_zorvraw_picture_essence_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                            void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_zorvraw_picture_essence_subdescriptor", context);
    const zorvmxf_picture_essence_processing_subdescriptor_t* p = processing_record(ws, fn);
    if (p == nullptr)
        return ZORVMXF_ERR_INVALID;
    if (!p->cfa_layout_present) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no bayer pattern set", fn);
        return ZORVMXF_ERR_INVALID;
    }
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(processing_items(file, w, *p, ctx, fn));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("CFA Layout"), p->cfa_layout));
    ZORVMXF_TRY_NEG(
        calibration_items(w, *p, ZW_KEY("Unit Calibration Data"), ZW_KEY("Unit Calibration Data Type"), fn));
    ZORVMXF_TRY_NEG(optional_number(w, p->black_level_offset_present, ZW_KEY("Black Level Offset"),
                                    p->black_level_offset));
    ZORVMXF_TRY_NEG(
        optional_number(w, p->max_sample_value_present, ZW_KEY("Max Sample Value"), p->max_sample_value));
    return w.written();
}

// The ZORVCORE variant is stricter than the ZORVRAW one: black level offset, maximum sample value
// and all six base image values are required. They are checked first and later written without a
// presence test, so a set never goes out with part of them.
int64_t zorvmxf_write_zorvcore_picture_essence_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                             void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_zorvcore_picture_essence_subdescriptor", context);
    const zorvmxf_picture_essence_processing_subdescriptor_t* p = processing_record(ws, fn);
    if (p == nullptr)
        return ZORVMXF_ERR_INVALID;
    if (p->black_level_offset_present != 1 || p->max_sample_value_present == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: black level offset and max sample value must be set for ZORVCORE essence.", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // One table drives both the check and the writing, so a row added here is covered by both.
    // `item` is the key's display name and `what` is the wording for the log line.
    const struct {
        uint8_t present;
        uint32_t value;
        const char* item;
        const char* what;
    } base[] = {
        {p->base_image_stored_width_present, p->base_image_stored_width, "Base Image Stored Width",
         "stored width"},
        {p->base_image_stored_height_present, p->base_image_stored_height, "Base Image Stored Height",
         "stored height"},
        {p->base_image_sampled_width_present, p->base_image_sampled_width, "Base Image Sampled Width",
         "sampled width"},
        {p->base_image_sampled_height_present, p->base_image_sampled_height, "Base Image Sampled Height",
         "sampled height"},
        {p->base_image_sampled_x_offset_present, p->base_image_sampled_x_offset,
         "Base Image Sampled X Offset", "sampled x offset"},
        {p->base_image_sampled_y_offset_present, p->base_image_sampled_y_offset,
         "Base Image Sampled Y Offset", "sampled y offset"},
    };
    for (const auto& b : base) {
        if (b.present != 1) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: base image %s must be set in subdescriptor.", fn, b.what);
            return ZORVMXF_ERR_INVALID;
        }
    }
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(processing_items(file, w, *p, ctx, fn));
    // The item name changes with each pass, so the record is looked up by name here. The static
    // record behind ZW_KEY would be fixed to the first name it saw.
    for (const auto& b : base)
        ZORVMXF_TRY_NEG(w.number(named(b.item), b.value));
    ZORVMXF_TRY_NEG(calibration_items(w, *p, ZW_KEY("ZORVCORE Unit Calibration Data"),
                                      ZW_KEY("ZORVCORE Unit Calibration Data Type"), fn));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("ZORVCORE Black Level Offset"), p->black_level_offset));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("ZORVCORE Max Sample Value"), p->max_sample_value));
    return w.written();
}

// Writes one parameters table. The record comes from the context, where references() stored the
// address of the table in question, so several of these sets can be scheduled from one parent.
// Name, version and data are written unconditionally; a table with a null data pointer gives an
// empty data item.
int64_t zorvmxf_write_image_processing_model_parameters_table(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                              void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_image_processing_model_parameters_table", context);
    const auto* table = zw_context_record<zorvmxf_image_processing_model_parameters_table_t>(ctx, fn);
    if (table == nullptr)
        return ZORVMXF_ERR_INVALID;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(text(w, ZW_KEY("Image Processing Model Parameters Name"), table->name));
    ZORVMXF_TRY_NEG(text(w, ZW_KEY("Image Processing Model Parameters Version"), table->version));
    ZORVMXF_TRY_NEG(block(w, ZW_KEY("Image Processing Model Parameters Data"), table->data));
    return w.written();
}

// The first texture generation describes its processing by plain numbers. Only the noise reduction
// strength is optional; mode, sharpness and detail are written in any case.
int64_t zorvmxf_write_texture_gen1_processing_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                            void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_texture_gen1_processing_subdescriptor", context);
    const zorvmxf_texture_processing_subdescriptor_t* t = texture_record(ws, fn);
    if (t == nullptr)
        return ZORVMXF_ERR_INVALID;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(texture_items(w, *t));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Texture Noise Reduction Mode"), t->gen1.noise_reduction_mode));
    if (t->gen1.noise_reduction_strength_present == 1)
        ZORVMXF_TRY_NEG(w.real(ZW_KEY("Texture Noise Reduction Strength"), t->gen1.noise_reduction_strength));
    ZORVMXF_TRY_NEG(w.real(ZW_KEY("Texture Image Sharpness"), t->gen1.image_sharpness));
    ZORVMXF_TRY_NEG(w.real(ZW_KEY("Texture Image Detail"), t->gen1.image_detail));
    return w.written();
}

// The second generation names a texture file and embeds its data. Missing data is logged as an
// error, but the set is still completed and its byte count returned.
int64_t zorvmxf_write_texture_gen2_processing_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                            void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_texture_gen2_processing_subdescriptor", context);
    const zorvmxf_texture_processing_subdescriptor_t* t = texture_record(ws, fn);
    if (t == nullptr)
        return ZORVMXF_ERR_INVALID;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(texture_items(w, *t));
    ZORVMXF_TRY_NEG(text(w, ZW_KEY("Texture File Name"), t->gen2.texture_file_name));
    // Missing texture data gives an empty item: the message text is not texture data.
    if (t->gen2.texture_data.data == nullptr)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s", kTextureDataMissing);
    ZORVMXF_TRY_NEG(block(w, ZW_KEY("Texture Data"), t->gen2.texture_data));
    return w.written();
}

// ---- Clip sub-descriptor tree
// ----------------------------------------------------------------------------------

int64_t zorvmxf_write_clip_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_clip_subdescriptor", context);
    const zorvmxf_clip_subdescriptor_t* c = clip_record(ws, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_INVALID;
    const zorvmxf_sensor_characteristics_t& s = c->sensor_characteristics;
    zw_items w(file, out, ctx->ber, fn);
    zw_set_context child = *ctx;
    // The length form of the sensor set is chosen here, by its parent, because the child takes it
    // from the context. A 2-byte item length reaches 65,535, so a pixel mask of that size still
    // uses the short form and one of 65,536 bytes switches the whole set to 4-byte lengths.
    // Without this a large mask could not be given its true length.
    child.ber =
        (s.sensor_user_pixel_mask_data_present == 1 && s.sensor_user_pixel_mask_data.length >= 0x10000) ? 1
                                                                                                        : 0;
    ZORVMXF_TRY_NEG(
        w.reference(ZW_KEY("Image Sensor Characteristics"), &ZW_KEY("Sensor Characteristics"), child));
    // The same context copy serves the second child, so the length form has to be put back;
    // otherwise the colour processing set would follow the size of the pixel mask.
    child.ber = 0;
    ZORVMXF_TRY_NEG(w.reference(ZW_KEY("Clip Color Processing"), &ZW_KEY("Color Processing"), child));
    ZORVMXF_TRY_NEG(optional_number(w, c->image_checksum_type_present, ZW_KEY("Image Checksum Type"),
                                    c->image_checksum_type));
    return w.written();
}

// Writes the sensor set that may hold the large pixel mask, in the length form picked by the clip
// writer. The mask data follows its presence byte, whereas the flag telling whether the mask is
// active is written either way.
int64_t zorvmxf_write_sensor_characteristics(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_sensor_characteristics", context);
    const zorvmxf_clip_subdescriptor_t* c = clip_record(ws, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_INVALID;
    const zorvmxf_sensor_characteristics_t& s = c->sensor_characteristics;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(text(w, ZW_KEY("Sensor Name"), s.sensor_name));
    ZORVMXF_TRY_NEG(w.real(ZW_KEY("Sensor Pixel Pitch"), s.pixel_pitch));
    zw_set_context child = *ctx;
    // The two children hold just a few numbers and go back to the short form, even when this set
    // itself uses 4-byte lengths for the mask.
    child.ber = 0;
    ZORVMXF_TRY_NEG(w.reference(ZW_KEY("Overall Sensor Dimensions"), &ZW_KEY("Sensor Dimensions"), child));
    // Set for the rectangle only, whose writer takes its values from the context. The dimensions
    // writer scheduled just before reads the clip record instead and needs no pointer.
    child.data = &s.acquisition_rectangle;
    ZORVMXF_TRY_NEG(w.reference(ZW_KEY("Sensor Acquisition Rectangle"), &ZW_KEY("Rectangle"), child));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Sensor User Pixel Mask Active"), s.sensor_user_pixel_mask_active));
    if (s.sensor_user_pixel_mask_data_present == 1)
        ZORVMXF_TRY_NEG(block(w, ZW_KEY("Sensor User Pixel Mask Data"), s.sensor_user_pixel_mask_data));
    return w.written();
}

// Width and height come straight from the clip record of the configuration, so whatever record
// pointer the inherited context carries plays no part here.
int64_t zorvmxf_write_sensor_dimensions(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_sensor_dimensions", context);
    const zorvmxf_clip_subdescriptor_t* c = clip_record(ws, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_INVALID;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.real(ZW_KEY("Sensor Width"), c->sensor_characteristics.dimensions.width));
    ZORVMXF_TRY_NEG(w.real(ZW_KEY("Sensor Height"), c->sensor_characteristics.dimensions.height));
    return w.written();
}

// Knows nothing about the rectangle's role: the parent puts the record into the context, here the
// sensor acquisition rectangle. Another parent could use the same writer with its own record.
int64_t zorvmxf_write_rectangle(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_rectangle", context);
    const auto* r = zw_context_record<zorvmxf_rectangle_t>(ctx, fn, "data is unset");
    if (r == nullptr)
        return ZORVMXF_ERR_INVALID;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Rectangle Top Offset"), r->top_offset));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Rectangle Left Offset"), r->left_offset));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Rectangle Width"), r->width));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Rectangle Height"), r->height));
    return w.written();
}

// Writes the clip's colour settings and hangs the larger data below them: the scene encoding, the
// 3D LUTs and the colour correction tables are separate sets reached by reference. The LUT count
// is checked before the first item because references() indexes the LUT array with it.
int64_t zorvmxf_write_color_processing(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_color_processing", context);
    const zorvmxf_clip_subdescriptor_t* c = clip_record(ws, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_INVALID;
    const zorvmxf_color_processing_t& cp = c->color_processing;
    if (cp.lut3d_count > kMaxLuts) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: 3D LUT count %u exceeds max count %u", fn, cp.lut3d_count,
                    kMaxLuts);
        return ZORVMXF_ERR_INVALID;
    }
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("White Balance Applied"), cp.white_balance_applied));
    zw_set_context child = *ctx;
    child.ber = 0;
    // The colour encoding writer has no fixed source for its values, so the parent selects the
    // record through this pointer.
    child.data = &cp.scene_color_encoding;
    ZORVMXF_TRY_NEG(w.reference(ZW_KEY("Scene Color Encoding"), &ZW_KEY("Color Encoding"), child));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Color Look Applied"), cp.color_look_applied));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Look Modified"), cp.look_modified));
    ZORVMXF_TRY_NEG(float_triple(w, ZW_KEY("CDL Slope"), cp.cdl_slope));
    ZORVMXF_TRY_NEG(float_triple(w, ZW_KEY("CDL Offset"), cp.cdl_offset));
    ZORVMXF_TRY_NEG(float_triple(w, ZW_KEY("CDL Power"), cp.cdl_power));
    ZORVMXF_TRY_NEG(w.real(ZW_KEY("CDL Saturation"), cp.cdl_saturation));
    ZORVMXF_TRY_NEG(
        optional_number(w, cp.look_intensity_present, ZW_KEY("Look Intensity"), cp.look_intensity));
    if (cp.look_file_name_present == 1)
        ZORVMXF_TRY_NEG(text(w, ZW_KEY("Look File Name"), cp.look_file_name));
    if (cp.look_note_present == 1)
        ZORVMXF_TRY_NEG(text(w, ZW_KEY("Look Note"), cp.look_note));
    if (cp.video_rendering_version_present == 1)
        ZORVMXF_TRY_NEG(text(w, ZW_KEY("Video Rendering Version"), cp.video_rendering_version));
    // Without LUTs the item is left out altogether. With them each LUT becomes a set of its own,
    // so this set grows by 16 bytes per LUT, whatever the size of the LUT data.
    if (cp.lut3d_count > 0) {
        ZORVMXF_TRY_NEG(
            references(file, w, ZW_KEY("3D LUTs"), ZW_KEY("3D LUT"), cp.lut3d_count, ctx, cp.lut_3ds));
    }
    const zw_set_context* tables = ctx;
    // The forward and inverse tables go through the same function and continue at the same output
    // position. They share one ND filter count, so both maps have the same number of entries,
    // while each direction has its own tables and its own pair of keys.
    ZORVMXF_TRY_NEG(zorvmxf_write_tbcc_data_sets(file, out, tables, &cp.forward_tbcc, cp.nd_filter_count,
                                                 &ZW_KEY("Forward Color Correction Tables"),
                                                 &ZW_KEY("Forward Color Correction Map")));
    ZORVMXF_TRY_NEG(zorvmxf_write_tbcc_data_sets(file, out, tables, &cp.inverse_tbcc, cp.nd_filter_count,
                                                 &ZW_KEY("Inverse Color Correction Tables"),
                                                 &ZW_KEY("Inverse Color Correction Map")));
    return w.written();
}

// Writes two matching items into the parent's set: references to the colour correction tables and
// a map with one table index per ND filter. Several filters can share a table this way. It creates
// no set of its own, only the table sets it refers to.
int64_t zorvmxf_write_tbcc_data_sets(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                     const zw_set_context* context, const zorvmxf_tbcc_data_sets_t* tables,
                                     uint32_t nd_filter_count, const zorvmxf_match_key_t* tables_key,
                                     const zorvmxf_match_key_t* map_key) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_tbcc_data_sets", const_cast<zw_set_context*>(context));
    if (tables == nullptr || tables_key == nullptr || map_key == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // No tables means that neither item is written, whatever the filter count. The checks below do
    // not apply in that case.
    if (tables->count == 0)
        return 0;
    // This limit comes first because the loop below and the copy at the end read that many map
    // entries.
    if (nd_filter_count > kMaxNdFilters) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: nd_filter_count %d exceeds max ND filter count %d", fn,
                    static_cast<int>(nd_filter_count), static_cast<int>(kMaxNdFilters));
        return ZORVMXF_ERR_PARAM;
    }
    // The table count needs no limit of its own: it may not exceed the filter count, which is at
    // most 16 by now. With more tables than filters at least one table could not be reached
    // through the map.
    if (nd_filter_count < tables->count) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: more tbcc data sets then ND filters", fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Each used map entry must name an existing table. With 3 filters and 2 tables the map 0, 1, 1
    // passes, while 0, 2, 1 is refused, since valid indexes end at 1. Entries beyond the filter
    // count are not looked at.
    for (uint32_t i = 0; i < nd_filter_count; ++i) {
        if (tables->map[i] >= tables->count) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: tbcc data set index is out of bounds", fn);
            return ZORVMXF_ERR_PARAM;
        }
    }
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(
        references(file, w, *tables_key, ZW_KEY("Color Correction Table"), tables->count, ctx, tables->data));
    uint8_t* e = nullptr;
    // One byte per filter, so there is no byte order to convert and the map can be copied as it
    // is. Its indexes count the table references written just above, so the two arrays must keep
    // the same table order. The map 0, 1, 1 is stored as 00 00 00 03 00 00 00 01 00 01 01.
    ZORVMXF_TRY_NEG(w.batch(*map_key, nd_filter_count, 1, &e));
    std::memcpy(e, tables->map, nd_filter_count);
    return w.written();
}

// A set with a single item: the block of one colour correction table, found through the context.
// It is scheduled by references(), which selects 4-byte lengths for it.
int64_t zorvmxf_write_tbcc_data(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_tbcc_data", context);
    const auto* table = zw_context_record<zorvmxf_data_block_t>(ctx, fn);
    if (table == nullptr)
        return ZORVMXF_ERR_INVALID;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(block(w, ZW_KEY("Color Correction Table Data"), *table));
    return w.written();
}

// Writes one 3D LUT with its scaling, mesh size, data and layout, plus the encodings it converts
// between. The LUT record comes from the context; the identifier alone depends on a presence byte.
int64_t zorvmxf_write_3d_lut(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_3d_lut", context);
    const auto* lut = zw_context_record<zorvmxf_3d_lut_t>(ctx, fn);
    if (lut == nullptr)
        return ZORVMXF_ERR_INVALID;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("3D LUT Scaling Factor"), lut->scaling_factor));
    ZORVMXF_TRY_NEG(w.real(ZW_KEY("3D LUT Normalization Gain"), lut->normalization_gain));
    ZORVMXF_TRY_NEG(w.real(ZW_KEY("3D LUT Normalization Offset"), lut->normalization_offset));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("3D LUT Mesh Points Per Channel"), lut->mesh_points_per_channel));
    ZORVMXF_TRY_NEG(block(w, ZW_KEY("3D LUT Data"), lut->lut_3d_data));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("3D LUT Data Layout"), lut->data_layout));
    zw_set_context encoding = *ctx;
    // LUT sets are scheduled with 4-byte lengths for the sake of their data. The encodings hold
    // only two labels, so the inherited setting is reset for them.
    encoding.ber = 0;
    encoding.data = &lut->source_color_encoding;
    ZORVMXF_TRY_NEG(w.reference(ZW_KEY("3D LUT Source Color Encoding"), &ZW_KEY("Color Encoding"), encoding));
    // Only the record pointer changes between the two references. The source and target encodings
    // are written as separate sets even when their values are equal.
    encoding.data = &lut->target_color_encoding;
    ZORVMXF_TRY_NEG(w.reference(ZW_KEY("3D LUT Target Color Encoding"), &ZW_KEY("Color Encoding"), encoding));
    if (lut->identifier_present == 1)
        ZORVMXF_TRY_NEG(text(w, ZW_KEY("3D LUT Identifier"), lut->identifier));
    return w.written();
}

// Serves three roles: the scene encoding of the clip and the source and target encodings of each
// LUT. Which one it writes depends solely on the record its parent put into the context.
int64_t zorvmxf_write_color_encoding(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_color_encoding", context);
    const auto* e = zw_context_record<zorvmxf_color_encoding_t>(ctx, fn);
    if (e == nullptr)
        return ZORVMXF_ERR_INVALID;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(
        w.fixed(ZW_KEY("Color Encoding Primaries And White Point"), e->primaries_and_white_point));
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Color Encoding Transfer Function"), e->transfer_function));
    return w.written();
}

// ---- Sound and data descriptors
// --------------------------------------------------------------------------------

int64_t zorvmxf_write_ased(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_ased", context);
    const zw_config& c = ws->config;
    // A container type of 0 means that sound was never configured, in which case the fallback
    // record below would hold no usable values either.
    if (c.sound_container_type == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no audio type set", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // Each stream's own record when it was configured, else the first stream's.
    const uint32_t stream = ctx->list_index;
    // The range test stands first so that the configured table is not read past its end. With four
    // streams of which 0 and 2 are configured, stream 2 uses its own record and streams 1 and 3
    // use that of stream 0.
    const zorvmxf_aes3_sound_essence_descriptor_t& a =
        (stream < kZwMaxSoundStreams && c.sound_configured[stream]) ? c.sound[stream] : c.sound[0];
    uint8_t* start = out->data;
    // The sample rate of a sound descriptor is the audio rate of the stream, not the file's edit
    // rate that the picture and data descriptors use. The same value is written again as the audio
    // sampling rate below.
    ZORVMXF_TRY_NEG(zorvmxf_write_essence_descriptor_common(
        file, out, ctx->linked_track_id, &a.sample_rate, zorvmxf_key_aes_audio_frame_wrapped_container.ul));
    zw_items w(file, out, 0, fn);
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Generic Sound Essence Audio Sampling Rate"), &a.sample_rate));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Generic Sound Essence Locked/Unlocked"), a.locked_unlocked));
    // The level is a signed value stored in one byte. The cast keeps it to 8 bits: -20 becomes
    // 0xEC, where widening it directly would fill the upper bytes with sign bits.
    ZORVMXF_TRY_NEG(
        w.number(ZW_KEY("Generic Sound Essence Audio Ref Level"), static_cast<uint8_t>(a.audio_ref_level)));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Generic Sound Essence ChannelCount"), 1));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Generic Sound Essence Quantization Bits"), a.quantization_bits));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Sample Block Alignment"), a.block_align));
    ZORVMXF_TRY_NEG(w.number(ZW_KEY("Average Bytes Per Second"), a.average_bytes_per_second));
    uint8_t* e = nullptr;
    // Channel status is stored as arrays with one element each, matching the channel count of 1
    // written above. The element of the second array has 24 bytes because an AES3 channel status
    // block is 192 bits long.
    ZORVMXF_TRY_NEG(w.batch(ZW_KEY("Channel Status Mode"), 1, 1, &e));
    e[0] = a.channel_status_mode;
    ZORVMXF_TRY_NEG(w.batch(ZW_KEY("Fixed Channel Status Data"), 1, 24, &e));
    std::memcpy(e, a.fixed_channel_status_data, 24);
    return out->data - start;
}

// Writes the descriptor of one supplemental data stream and schedules the sub-descriptor that
// belongs to it. The stream is chosen by the list index that the Multiple Descriptor counts per
// kind.
int64_t zorvmxf_write_supplemental_data_element_essence_descriptor(zorvmxf_file_t* file,
                                                                   zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_supplemental_data_element_essence_descriptor", context);
    const zw_config& c = ws->config;
    const uint32_t stream = ctx->list_index;
    // Two bounds with different purposes: the constant keeps the index inside the configuration
    // array, and the configured stream count keeps it off entries that no stream uses.
    if (stream >= kZwMaxDataStreams || stream >= c.data_streams) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index out of bounds", fn);
        return ZORVMXF_ERR_RANGE;
    }
    // The label stored in the configuration decides which of the two sub-descriptor kinds follows,
    // the plain one or the one with device items. The match is made before the first item is
    // written, so an unknown label leaves the output unchanged.
    const uint8_t* label = c.data[stream].subdescriptor.subdescriptor_ul;
    const zorvmxf_match_key_t* kind = nullptr;
    if (zorvmxf_ul_by_item_name_check(label, "Data Stream SubDescriptor"))
        kind = &ZW_KEY("Data Stream SubDescriptor");
    else if (zorvmxf_ul_by_item_name_check(label, "Data Stream Device SubDescriptor"))
        kind = &ZW_KEY("Data Stream Device SubDescriptor");
    if (kind == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "invalid data stream subdescriptor UL");
        return ZORVMXF_ERR_INVALID;
    }
    const zorvmxf_rational rate = zw_file_edit_rate(ws);
    uint8_t* start = out->data;
    ZORVMXF_TRY_NEG(zorvmxf_write_essence_descriptor_common(
        file, out, ctx->linked_track_id, &rate, ZW_KEY("Supplemental Data Essence Container").ul));
    zw_items w(file, out, 0, fn);
    // One reference: the sub-descriptor of this descriptor's own data stream.
    uint8_t* e = nullptr;
    ZORVMXF_TRY_NEG(w.batch(ZW_KEY("Sub-descriptors"), 1, 16, &e));
    zw_set_context child = *ctx;
    child.kind = kind;
    // For the sub-descriptor this field carries the stream index, which its writer uses to pick
    // the configuration entry. The linked track ID of this descriptor has been written already and
    // is not affected.
    child.linked_track_id = stream;
    child.ber = 0;
    ZORVMXF_TRY_NEG(zw_schedule_child(file, e, kind, child));
    return out->data - start;
}

// Writes the items both data stream sub-descriptor kinds begin with, either as a complete set or
// as the first part of the device variant. linked_track_id is an index into the configured data
// streams here and is checked against the array size first.
int64_t zorvmxf_write_data_stream_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_data_stream_subdescriptor", context);
    if (ctx->linked_track_id >= kZwMaxDataStreams) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index out of bounds", fn);
        return ZORVMXF_ERR_RANGE;
    }
    const zorvmxf_data_stream_subdescriptor_t& s = ws->config.data[ctx->linked_track_id].subdescriptor;
    zw_items w(file, out, ctx->ber, fn);
    uint8_t id[16];
    std::memcpy(id, s.linked_data_stream_id, 16);
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Linked Data Stream ID"), id));
    ZORVMXF_TRY_NEG(text(w, ZW_KEY("Data Stream Scheme URI"), s.scheme_uri));
    if (s.sample_rate_present == 1) {
        // A local rational is built because the record keeps the rate as a two-element array. The
        // numerator is cast explicitly, since brace initialisation does not allow a narrowing
        // conversion.
        const zorvmxf_rational rate{static_cast<int32_t>(s.sample_rate[0]), s.sample_rate[1]};
        ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Data Stream Sample Rate"), &rate));
    }
    return w.written();
}

// Extends the plain data stream sub-descriptor by four device texts within the same set. Both
// parts take their length form from the same context, so the items stay uniform.
int64_t zorvmxf_write_data_stream_device_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                       void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_data_stream_device_subdescriptor", context);
    uint8_t* start = out->data;
    // This call has to come first for another reason than item order: it rejects an index out of
    // range, and the configuration entry below is read with the same index without a further
    // check.
    ZORVMXF_TRY_NEG(zorvmxf_write_data_stream_subdescriptor(file, out, context));
    const zorvmxf_data_stream_subdescriptor_t& s = ws->config.data[ctx->linked_track_id].subdescriptor;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(text(w, ZW_KEY("Device Creator Name"), s.device_creator_name));
    ZORVMXF_TRY_NEG(text(w, ZW_KEY("Device Product Name"), s.device_product_name));
    ZORVMXF_TRY_NEG(text(w, ZW_KEY("Device Version"), s.device_version));
    ZORVMXF_TRY_NEG(text(w, ZW_KEY("Device Instance Identifier"), s.device_instance_identifier));
    return out->data - start;
}

// Writes a generic data descriptor. The coding item repeats the key under which the descriptor was
// scheduled, so the context must carry it; this is checked before anything else, and
// zorvmxf_write_multiple_descriptor fills it in for each stream.
int64_t zorvmxf_write_gded(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_gded", context);
    ZORVMXF_TRY_NEG(zw_require_kind(ctx, fn));
    // The file mode alone selects the container label: live metadata files get the RDD 18 label,
    // all others the auxiliary data one. The remaining items are written the same way in both
    // cases.
    const bool live = (ws->file.mode & zw_mode::live_metadata) != 0;
    const zorvmxf_match_key_t& label =
        live ? ZW_KEY("ZORV RDD18 Frame-wrapped Track Container Label (Broken Version)")
             : ZW_KEY("Aux Data Essence Container");
    const zorvmxf_rational rate = zw_file_edit_rate(ws);
    uint8_t* start = out->data;
    ZORVMXF_TRY_NEG(
        zorvmxf_write_essence_descriptor_common(file, out, ctx->linked_track_id, &rate, label.ul));
    zw_items w(file, out, 0, fn);
    ZORVMXF_TRY_NEG(w.fixed(ZW_KEY("Generic Data Essence Coding"), ctx->kind->ul));
    return out->data - start;
}

} // extern "C"
