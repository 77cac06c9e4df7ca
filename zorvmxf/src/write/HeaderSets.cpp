// Header metadata set writers: the set frame, the local item encoders, Instance UID derivation, and the
// structural sets of an OP1a header (Preface, Identification, Content Storage, Essence Container Data, the
// two packages with their tracks, sequences and components, and the descriptive metadata sets).
//
// Children are never written inside their parent: a writer puts the child's Instance UID into its strong
// reference and pushes the child on the file's write stack; the set frame then drains the stack, so the tree
// comes out depth-first with the children of one parent in the reverse of their scheduling order.
#include "SetWriterSupport.h"

#include <cstring>

namespace {

// All 64 bits are set, so an 8-byte item holds eight 0xFF bytes, which a reader of signed lengths
// sees as -1.
constexpr uint64_t kUnknownDuration = ~uint64_t{0};
// Largest value of the 3-byte BER lengths the writer uses for sets and BER-form items.
constexpr uint64_t kMaxBer4 = 0xFFFFFF;

// The Preface and the material package both ask this question, so the live scheme label and the
// live metadata track appear together or not at all.
bool live_mode(const zorvmxf_write_state* ws) {
    return (ws->file.mode & zw_mode::live_metadata) != 0;
}

// The duration of the clip once finalisation started, else the "unknown" value -1.
uint64_t component_duration(const zorvmxf_write_state* ws) {
    // Both values go out in the same item width, so a header rewritten during finalisation keeps
    // the size of its duration items.
    return ws->finalise.finalising ? ws->file.frame_count : kUnknownDuration;
}

// Strong reference slots written before the child exists carry the UID derived from the clip UMID.
void derived_uid(const zorvmxf_write_state* ws, uint32_t index, uint8_t* out) {
    // The result depends only on the clip UMID and the index, so a set framed later under the same
    // index carries exactly the UID placed in the slot now.
    zorvmxf_derive_instance_uid(ws->file.umid, index, out);
}

// Package UID, creation and modification dates: the items both packages start with.
int32_t package_items(zw_items& w, const zorvmxf_write_state* ws, const uint8_t* package_uid) {
    // package_uid must point to as many bytes as the key's length; the callers pass either the
    // clip UMID itself or the 32-byte source package UID.
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_package_uid, package_uid));
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_package_creation_date, ws->file.creation_time));
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_package_modified_date, ws->file.modification_time));
    return 0;
}

// The timecode track, track 1 of both packages: schedules it into the slot at e and moves e to the next slot.
// track comes as the package's context and leaves as the timecode track's.
int32_t timecode_track(zorvmxf_file_t* file, uint8_t*& e, zw_set_context& track) {
    // The fields set here stay in the caller's context. A caller that goes on to essence tracks
    // must overwrite kind and track_id, while track_number and source_track_id stay 0 unless it
    // sets them.
    track.kind = &zorvmxf_key_smpte_12m_timecode_inactive_user;
    track.framework = nullptr;
    track.track_id = 1;
    track.track_number = 0;
    track.source_track_id = 0;
    // The context is copied onto the stack here, so the caller may change track for the next child
    // straight away.
    ZORVMXF_TRY_NEG(zw_schedule_child(file, e, &zorvmxf_key_timeline_track, track));
    e += 16;
    return 0;
}

// The Sequence reference every track ends with.
int32_t sequence_reference(zw_items& w, const zw_set_context* ctx) {
    // A copy is taken because ctx is shared with the rest of the track writer. Clearing ber makes
    // the Sequence use 2-byte item lengths even if its track was written in BER form.
    zw_set_context sequence = *ctx;
    sequence.ber = 0;
    return w.reference(zorvmxf_key_generic_track_sequence, &zorvmxf_key_generic_sequence, sequence);
}

// One set: key, length, Instance UID item and the writer's items. Children stay on the write stack.
int64_t write_set_frame(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, const zorvmxf_match_key_t* key,
                        int32_t instance_uid_index, const zw_set_context* ctx) {
    // The public entry point's name is used here, so log lines from this helper point to the
    // function the caller knows.
    static const char* fn = "zorvmxf_write_generic_structure";
    const uint8_t ber = ctx->ber ? 1 : 0;
    // The 20 bytes are the 16-byte set key plus the 4-byte length. They are written straight
    // through the pointer below, so the space has to be checked first.
    if (out->length < 20) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", fn,
                    __LINE__, 20ul, 0ul, static_cast<unsigned long>(out->length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // out->data moves forward as items are added, so the start is kept for patching the length and
    // for computing the size of the set.
    uint8_t* start = out->data;
    std::memcpy(start, key->ul, 16);
    // This byte of a SMPTE 336M local set key announces how item lengths are coded; 0x13 means
    // 2-byte tags with BER lengths. It has to agree with the ber flag given to the items, or a
    // reader would parse the set wrongly.
    if (ber)
        start[5] = 0x13;
    // The body size is not known yet, so a zero length holds the place until the writer has run.
    zorvmxf_put_ber4(start + 16, 0);
    ZORVMXF_TRY_NEG(zorvmxf_shrink_wbuffer_start_int(out, 20, fn, __LINE__));

    if (instance_uid_index != zw_uid::none) {
        // This call writes only tag and length and does not move out. It returns 20 in short form
        // (4 + 16) or 22 in BER form (6 + 16), so the value starts at offset 4 or 6.
        const int64_t total =
            zorvmxf_add_local_tag_header(file, out->data, &zorvmxf_key_instance_uid, ber, 16, out->length, 1);
        if (total < 0)
            return total;
        uint8_t* value = out->data + (total - 16);
        // zorvmxf_write_uid returns 0 and leaves the value untouched when a random UID is wanted
        // but no uuid callback is set. Clearing first makes the item zero in that case instead of
        // leftover buffer bytes.
        std::memset(value, 0, 16);
        // zorvmxf_write_uid knows the random request as index 0xFFFFFFFF; other values pass
        // through as derivation indexes.
        const uint32_t index =
            instance_uid_index == zw_uid::random ? 0xFFFFFFFFu : static_cast<uint32_t>(instance_uid_index);
        ZORVMXF_TRY_NEG(zorvmxf_write_uid(file, value, index));
        ZORVMXF_TRY_NEG(zorvmxf_shrink_wbuffer_start_int(out, static_cast<uint64_t>(total), fn, __LINE__));
    }

    // A key without a writer still gives a valid set, holding the Instance UID item or, with
    // zw_uid::none, an empty body.
    if (key->writer != nullptr) {
        // The writer gets its own copy of the context: children it schedules are copied onto the stack.
        zw_set_context own = *ctx;
        ZORVMXF_TRY_NEG(key->writer(file, out, &own));
    }

    // The 20 bytes of key and length do not count. A short-form set with nothing but its Instance
    // UID has a body of 20 and takes 40 bytes in the buffer.
    const uint64_t body = static_cast<uint64_t>(out->data - start) - 20;
    if (body > kMaxBer4) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: total length %lu > available length %lu", fn,
                    static_cast<unsigned long>(body), static_cast<unsigned long>(kMaxBer4));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // The length is patched in only after the writer succeeded. On an earlier error return the
    // buffer holds a set with length 0 and out may already have moved, so the caller must discard
    // the output.
    zorvmxf_put_ber4(start + 16, body);
    return out->data - start;
}

} // namespace

// ---- Shared pieces of the set writers
// ------------------------------------------------------------------------

int32_t zw_writer_entry(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context, const char* fn,
                        zorvmxf_write_state*& state, const zw_set_context*& ctx, bool context_required) {
    // The state is cleared first so that a failed entry check leaves the caller with a null state
    // instead of an old pointer.
    state = nullptr;
    if (file == nullptr || out == nullptr || out->data == nullptr ||
        (context_required && context == nullptr)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // A file opened for reading (it has no write state) is refused as not writing.
    int32_t code = ZORVMXF_OK;
    if ((state = zw_writing_state(file, fn, &code)) == nullptr)
        return code;
    // Writers that accept a null context read this default instead, so they need no null test of
    // their own. It is shared between calls, hence const.
    static const zw_set_context kNone{};
    ctx = context != nullptr ? static_cast<const zw_set_context*>(context) : &kNone;
    return ZORVMXF_OK;
}

// The item width comes from the key and not from the caller, so the value must fit that width. It
// is narrowed into a local of exactly that size because fixed() reads key.length bytes in host
// order; reading them from the 64-bit value would pick the wrong bytes on a big-endian host.
int32_t zw_items::number(const zorvmxf_match_key_t& key, uint64_t value) {
    switch (key.length) {
    case 1: {
        const uint8_t v = static_cast<uint8_t>(value);
        return fixed(key, &v);
    }
    case 2: {
        const uint16_t v = static_cast<uint16_t>(value);
        return fixed(key, &v);
    }
    case 4: {
        const uint32_t v = static_cast<uint32_t>(value);
        return fixed(key, &v);
    }
    case 8:
        return fixed(key, &value);
    default:
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle length %ld for key %s", fn_,
                    static_cast<long>(static_cast<int32_t>(key.length)), key.item_name);
        return ZORVMXF_ERR_INVALID;
    }
}

// value must point to key.length bytes in host byte order; zorvmxf_write_item turns them into file
// order.
int32_t zw_items::fixed(const zorvmxf_match_key_t& key, const void* value) {
    // The encoder advances the cursor it is given, so it gets a copy. The range itself moves only
    // through the shrink call, which keeps data and length in step, and stays put if the encoder
    // fails.
    uint8_t* cursor = out_->data;
    const int64_t r = zorvmxf_add_local_tag_inc_var(file_, &cursor, &key, ber_, value, out_->length);
    if (r < 0)
        return static_cast<int32_t>(r);
    return zorvmxf_shrink_wbuffer_start_int(out_, static_cast<uint64_t>(r), fn_, __LINE__);
}

// The bytes are copied unchanged, so multi-byte values must already be big-endian when they arrive
// here, unlike those given to fixed().
int32_t zw_items::bytes(const zorvmxf_match_key_t& key, const void* data, uint64_t length) {
    uint8_t* cursor = out_->data;
    const int64_t r = zorvmxf_add_local_tag_bin(file_, &cursor, &key, ber_, data, length, out_->length, 1);
    if (r < 0)
        return static_cast<int32_t>(r);
    return zorvmxf_shrink_wbuffer_start_int(out_, static_cast<uint64_t>(r), fn_, __LINE__);
}

int32_t zw_items::text(const zorvmxf_match_key_t& key, const zorvmxf_utf16_string_t& value) {
    // The length counts bytes, since it is compared with sizeof and later used as the copy size.
    // Without this test a larger length would read past the end of the text array.
    if (value.length > sizeof value.text) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %s length %u exceeds %u", fn_, key.item_name, value.length,
                    static_cast<unsigned>(sizeof value.text));
        return ZORVMXF_ERR_INVALID;
    }
    return bytes(key, value.text, value.length);
}

// The float's bit pattern takes the integer path to get its bytes into big-endian order. For a
// 4-byte item, 1.0 is 0x3F800000 and is stored as 3F 80 00 00.
int32_t zw_items::real(const zorvmxf_match_key_t& key, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return number(key, bits);
}

// A batch value is a 4-byte element count, a 4-byte element size and then the elements. The
// elements are not initialised here: the caller has to fill all count * element_size bytes through
// the returned pointer.
int32_t zw_items::batch(const zorvmxf_match_key_t& key, uint32_t count, uint32_t element_size,
                        uint8_t** elements) {
    // The product is taken in 64 bits so that a large count can not wrap. Two 16-byte references
    // give 8 + 32 = 40 bytes of value and a 44-byte item in short form.
    const uint64_t length = 8 + uint64_t{count} * element_size;
    const int64_t total =
        zorvmxf_add_local_tag_header(file_, out_->data, &key, ber_, length, out_->length, 1);
    if (total < 0)
        return static_cast<int32_t>(total);
    // total minus length is the size of the tag and length field, 4 or 6 bytes, so this is where
    // the value begins.
    uint8_t* value = out_->data + (static_cast<uint64_t>(total) - length);
    zorvmxf_put_be32(value, count);
    zorvmxf_put_be32(value + 4, element_size);
    if (elements != nullptr)
        *elements = value + 8;
    // The range moves past the elements before they are filled. The caller's element pointer stays
    // usable because only the range changes, not the buffer.
    return zorvmxf_shrink_wbuffer_start_int(out_, static_cast<uint64_t>(total), fn_, __LINE__);
}

int32_t zw_items::reference(const zorvmxf_match_key_t& key, const zorvmxf_match_key_t* child,
                            const zw_set_context& ctx) {
    const int64_t total = zorvmxf_add_local_tag_header(file_, out_->data, &key, ber_, 16, out_->length, 1);
    if (total < 0)
        return static_cast<int32_t>(total);
    // The reference is a bare 16-byte UID without a batch header, and it occupies the last 16
    // bytes of the item. The range is advanced only once the child has been scheduled.
    uint8_t* slot = out_->data + (static_cast<uint64_t>(total) - 16);
    ZORVMXF_TRY_NEG(zw_schedule_child(file_, slot, child, ctx));
    return zorvmxf_shrink_wbuffer_start_int(out_, static_cast<uint64_t>(total), fn_, __LINE__);
}

// Slot and stack entry get the same index, and this is what ties a reference to its set: the UID
// written here equals the Instance UID that write_set_frame derives when the entry is popped.
// Indexes are handed out in scheduling order although siblings are written in reverse.
int32_t zw_schedule_child(zorvmxf_file_t* file, uint8_t* slot, const zorvmxf_match_key_t* key,
                          const zw_set_context& ctx) {
    zorvmxf_write_state* ws = zw_state(file);
    if (ws == nullptr || slot == nullptr || key == nullptr) {
        ZORVMXF_NULL_ARG("zw_schedule_child");
        return ZORVMXF_ERR_PARAM;
    }
    const uint32_t index = ws->header.next_uid_index;
    const int64_t r = zorvmxf_write_uid(file, slot, index);
    if (r < 0)
        return static_cast<int32_t>(r);
    // The index is used up only after the UID was written. An index past zw_uid::max_index fails
    // above and leaves the counter as it was.
    ws->header.next_uid_index = index + 1;
    zorvmxf_write_stack_entry_t entry{};
    entry.key = key;
    entry.instance_uid_index = static_cast<int32_t>(index);
    // The context is stored as raw bytes, so zw_set_context must stay trivially copyable and fit
    // into the entry. Keys it points to, such as kind and framework, must live until the entry is
    // popped.
    std::memcpy(entry.context, &ctx, sizeof ctx);
    return zorvmxf_write_stack_push(file, &entry);
}

zorvmxf_rational zw_file_edit_rate(const zorvmxf_write_state* state) {
    return zw_edit_rate(&state->config);
}

uint32_t zw_picture_streams(const zorvmxf_write_state* state) {
    const zw_config& c = state->config;
    switch (c.picture_container_type) {
    case zw_container::none:
    case zw_container::data_only:
        return 0;
    default:
        // A picture container whose element count was left at 0 still counts as one picture
        // stream, so its track and descriptor are written.
        return c.picture_element_count > 0 ? c.picture_element_count : 1;
    }
}

uint32_t zw_sound_streams(const zorvmxf_write_state* state) {
    return state->config.sound_streams;
}

uint32_t zw_data_streams(const zorvmxf_write_state* state) {
    return state->config.data_streams;
}

// Gaps are skipped: if slot 0 is null and slot 1 is set, slot 1 is returned. The result is null
// when none of the first three slots within the count is set, so callers must test it.
const uint8_t* zw_first_container_label(const zorvmxf_write_state* state) {
    const zw_config& c = state->config;
    for (uint32_t i = 0; i < c.essence_container_label_count && i < 3; ++i)
        if (c.essence_container_labels[i] != nullptr)
            return c.essence_container_labels[i]->ul;
    return nullptr;
}

// The Preface adds the multiple mappings label and the source package chooses the multiple
// descriptor from this one answer, so the two stay consistent. Either flag forces it even with a
// single container label.
bool zw_multiple_mappings(const zorvmxf_write_state* state) {
    return state->config.essence_container_label_count > 1 ||
           (state->file.mode & zw_mode::multiple_wrappings) != 0 ||
           (state->config.flags & zw_flag::multiple_wrappings) != 0;
}

extern "C" {

// ---- Set frame and item encoders --------------------------------------------------------------------------

int64_t zorvmxf_write_generic_structure(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                        const zorvmxf_match_key_t* key, int32_t instance_uid_index,
                                        void* options) {
    static const char* fn = "zorvmxf_write_generic_structure";
    if (file == nullptr || out == nullptr || out->data == nullptr || key == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t code = ZORVMXF_OK;
    if (zw_writing_state(file, fn, &code) == nullptr)
        return code;
    static const zw_set_context kNone{};
    // Without options the set is framed with a default context, which means 2-byte item lengths
    // and no kind.
    const zw_set_context* ctx = options != nullptr ? static_cast<const zw_set_context*>(options) : &kNone;
    // Children scheduled below this point belong to this call; a failure drops them so that a later header
    // write does not find stale entries.
    const uint32_t base = file->write_stack_count;
    uint8_t* start = out->data;
    int64_t r = write_set_frame(file, out, key, instance_uid_index, ctx);
    // Children pushed by a popped set lie above its waiting siblings, so its subtree is finished
    // first. For a source package with one picture stream, tracks 1 and 2 are pushed and then the
    // descriptor. The output is package, descriptor with its children, track 2, its Sequence and
    // source clip, then track 1 with its Sequence and timecode component.
    while (r >= 0 && file->write_stack_count > base) {
        zorvmxf_write_stack_entry_t entry;
        if (zorvmxf_write_stack_pop(file, &entry) != ZORVMXF_OK)
            break;
        zw_set_context child;
        // Copying the bytes out gives the frame writer a properly typed and aligned context, which
        // a cast of the stored bytes would not ensure.
        std::memcpy(&child, entry.context, sizeof child);
        // Only the sign of r matters inside the loop; the size of the whole tree is taken from the
        // distance the range has moved.
        r = write_set_frame(file, out, entry.key, entry.instance_uid_index, &child);
    }
    if (r < 0) {
        // Entries below base belong to an outer user of the stack and must survive. The bytes
        // written so far stay in the buffer, and the range is not moved back.
        file->write_stack_count = base;
        return r;
    }
    return out->data - start;
}

int32_t zorvmxf_shrink_wbuffer_start_int(zorvmxf_byte_range_t* range, uint64_t count, const char* caller,
                                         int line) {
    if (range == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_shrink_wbuffer_start_int");
        return ZORVMXF_ERR_PARAM;
    }
    // The range is left unchanged on failure, so data and length describe the same remaining space
    // on both exits.
    if (count > range->length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s@%s:%d: length error: %u > %u", "zorvmxf_shrink_wbuffer_start_int",
                    caller != nullptr ? caller : "?", line, static_cast<unsigned>(count),
                    static_cast<unsigned>(range->length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // The pointer and the length have to change together, because the item encoders take length as
    // the space available at data.
    range->data += count;
    range->length -= count;
    return ZORVMXF_OK;
}

int64_t zorvmxf_add_local_tag_header(zorvmxf_file_t* file, uint8_t* out, const zorvmxf_match_key_t* key,
                                     uint8_t ber, uint64_t length, uint64_t available, int32_t dynamic) {
    static const char* fn = "zorvmxf_add_local_tag_header";
    if (file == nullptr || out == nullptr || key == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // The name is used in messages only; the fallback keeps a null from reaching a %s conversion.
    const char* name = key->item_name != nullptr ? key->item_name : "";
    const uint8_t* tag = nullptr;
    int32_t r = zorvmxf_get_local_tag(file, &tag, key, dynamic != 0 ? 1 : 0);
    // The item header is a 2-byte tag with either a 2-byte length or a 4-byte BER length. A
    // 16-byte value therefore gives a total of 20 or 22.
    const uint64_t header = ber ? 6 : 4;
    // The tag is examined only when the lookup succeeded, because after an error it may still be
    // null. Each branch of this chain repeats the r == 0 test for that reason.
    if (r == 0 && tag[0] == 0 && tag[1] == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no local tag for key \"%s\" found", fn, name);
        r = ZORVMXF_ERR_NOT_AVAILABLE;
    } else if (r == 0 && tag[0] == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid tag %02x.%02x", fn, tag[0], tag[1]);
        r = ZORVMXF_ERR_INVALID;
    } else if (r == 0 && length > (ber ? kMaxBer4 : 0xFFFF)) {
        // A 2-byte (or 3-byte BER) length field cannot hold it: writing a cut length would corrupt the set.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: length %lu of key \"%s\" does not fit the item length field", fn,
                    static_cast<unsigned long>(length), name);
        r = ZORVMXF_ERR_INVALID;
    } else if (r == 0 && length + header > available) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: tag %02x%02x total length %lu > available length %lu", fn, tag[0],
                    tag[1], static_cast<unsigned long>(length + header),
                    static_cast<unsigned long>(available));
        r = ZORVMXF_ERR_NO_SPACE;
    }
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: adding local tag for key \"%s\" failed", fn, name);
        return r;
    }
    // Nothing is stored until every check has passed, so a refused item leaves the buffer as it
    // was.
    out[0] = tag[0];
    out[1] = tag[1];
    if (ber) {
        zorvmxf_put_ber4(out + 2, length);
    } else {
        zorvmxf_put_be16(out + 2, static_cast<uint16_t>(length));
    }
    // The total includes the value, though only tag and length were written. The caller has to
    // supply the value bytes and advance its own position.
    return static_cast<int64_t>(length + header);
}

int64_t zorvmxf_add_local_tag_inc_var(zorvmxf_file_t* file, uint8_t** cursor, const zorvmxf_match_key_t* key,
                                      uint8_t ber, const void* value, uint64_t available) {
    static const char* fn = "zorvmxf_add_local_tag_inc_var";
    if (file == nullptr || cursor == nullptr || *cursor == nullptr || key == nullptr || value == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Keys of variable length carry 0xFFFFFFFF, which becomes -1 here and is refused by the next
    // test. Such items go through zorvmxf_add_local_tag_bin, where the caller gives the length.
    const int32_t size = static_cast<int32_t>(key->length);
    if (size < 1) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle length %ld for key %s", fn,
                    static_cast<long>(size), key->item_name);
        return ZORVMXF_ERR_INVALID;
    }
    const uint64_t total = static_cast<uint64_t>(size) + (ber ? 6 : 4);
    if (total > available) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: total length %lu > available length %lu", fn,
                    static_cast<unsigned long>(total), static_cast<unsigned long>(available));
        return ZORVMXF_ERR_NO_SPACE;
    }
    ZORVMXF_TRY_NEG(
        zorvmxf_add_local_tag_header(file, *cursor, key, ber, static_cast<uint64_t>(size), available, 1));
    // The value goes right behind the header: for an 8-byte item in short form, total is 12 and
    // the offset is 4. An unsupported length, such as 3, fails here with the tag already stored
    // but the cursor not moved, so the next item overwrites it.
    ZORVMXF_TRY_NEG(zorvmxf_write_item(*cursor + (total - static_cast<uint64_t>(size)), key, value));
    *cursor += total;
    return static_cast<int64_t>(total);
}

int64_t zorvmxf_add_local_tag_bin(zorvmxf_file_t* file, uint8_t** cursor, const zorvmxf_match_key_t* key,
                                  uint8_t ber, const void* data, uint64_t length, uint64_t available,
                                  int32_t dynamic) {
    static const char* fn = "zorvmxf_add_local_tag_bin";
    if (file == nullptr || cursor == nullptr || *cursor == nullptr || key == nullptr ||
        (data == nullptr && length != 0)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    const int64_t total = zorvmxf_add_local_tag_header(file, *cursor, key, ber, length, available, dynamic);
    if (total < 0)
        return total;
    // Null data is allowed for an empty item, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (length != 0)
        std::memcpy(*cursor + (static_cast<uint64_t>(total) - length), data, length);
    *cursor += total;
    return total;
}

// value is in host byte order and may be unaligned, which is why the integers are loaded with
// memcpy. The return value is the number of bytes stored; the caller must have checked the space.
int64_t zorvmxf_write_item(uint8_t* out, const zorvmxf_match_key_t* key, const void* value) {
    static const char* fn = "zorvmxf_write_item";
    if (out == nullptr || key == nullptr || value == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    switch (key->length) {
    case 1:
        out[0] = *static_cast<const uint8_t*>(value);
        return 1;
    case 2: {
        uint16_t v;
        std::memcpy(&v, value, 2);
        zorvmxf_put_be16(out, v);
        return 2;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, value, 4);
        zorvmxf_put_be32(out, v);
        return 4;
    }
    case 8:
        // The two 32-bit halves are swapped separately. A rate held as 24000 and 1001 becomes 00
        // 00 5D C0 00 00 03 E9; treating it as one 64-bit number would exchange the halves on a
        // little-endian host.
        if ((key->flags & ZORVMXF_KF_RATIONAL) != 0) {
            uint32_t halves[2];
            std::memcpy(halves, value, 8);
            zorvmxf_put_be32(out, halves[0]);
            zorvmxf_put_be32(out + 4, halves[1]);
        } else if ((key->flags & ZORVMXF_KF_TIMESTAMP) != 0) {
            // A timestamp is copied without swapping, so the caller must hold it in file byte
            // order already.
            std::memcpy(out, value, 8);
        } else {
            uint64_t v;
            std::memcpy(&v, value, 8);
            zorvmxf_put_be64(out, v);
        }
        return 8;
    case 16:
    case 32:
        // Labels, UIDs and UMIDs are byte strings without a byte order and are copied as they are.
        std::memcpy(out, value, key->length);
        return key->length;
    default:
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle length %ld for key %s", fn,
                    static_cast<long>(static_cast<int32_t>(key->length)), key->item_name);
        return ZORVMXF_ERR_INVALID;
    }
}

int64_t zorvmxf_write_simple_array_items(uint8_t* out, const zorvmxf_match_key_t* key, const uint32_t* values,
                                         uint32_t count) {
    static const char* fn = "zorvmxf_write_simple_array_items";
    if (out == nullptr || key == nullptr || (values == nullptr && count != 0)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Only keys marked as variable in length are accepted. The values are written without a count
    // or element size in front, and out must have room for 4 * count bytes because no space is
    // checked here.
    if (key->length != 0xFFFFFFFFu) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: key has no variable length", fn);
        return ZORVMXF_ERR_INVALID;
    }
    for (uint32_t i = 0; i < count; ++i)
        zorvmxf_put_be32(out + 4 * i, values[i]);
    return int64_t{4} * count;
}

// ---- Instance UIDs ----------------------------------------------------------------------------------------

void zorvmxf_derive_instance_uid(const uint8_t* umid, uint32_t index, uint8_t* uid_out) {
    if (umid == nullptr || uid_out == nullptr)
        return;
    // Only the second half of the 32-byte UMID enters the result, so two clips need different
    // bytes there to get different Instance UIDs.
    const uint8_t* m = umid + 16;
    uint8_t u[16];
    // Bytes 0 to 7 keep their place, while the last eight are rotated by two: source bytes 14 and
    // 15 come first, then 8 to 13.
    std::memcpy(u, m, 8);
    u[8] = m[14];
    u[9] = m[15];
    std::memcpy(u + 10, m + 8, 4);
    u[14] = m[12];
    u[15] = m[13];
    // The high nibble of byte 6 becomes 1, the version field of a UUID. The index must stay out of
    // that nibble, so it goes into bytes 7 and 0 below.
    u[6] = static_cast<uint8_t>((u[6] & 0x0F) | 0x10);
    // The low six bits of the index are added modulo 64, and the top two bits of byte 7 stay. With
    // byte 7 at 0x3E and index 67, 62 + 67 = 129 leaves 1, so the byte becomes 0x01, and the
    // index's remaining 1 is added to byte 0.
    u[7] = static_cast<uint8_t>((u[7] & 0xC0) | ((u[7] + index) & 0x3F));
    // The next four index bits go into the low nibble of byte 0. Together with byte 7 this makes
    // 10 bits, so indexes 0 to 1023 give different UIDs and 1024 would repeat index 0.
    u[0] = static_cast<uint8_t>((u[0] & 0xF0) | ((u[0] + (index >> 6)) & 0x0F));
    std::memcpy(uid_out, u, 16);
}

// The function has no result, and out stays untouched on each of the error paths. A caller that
// has to tell these cases apart must test the callback itself, as zorvmxf_write_uid does.
void zorvmxf_get_uuid(zorvmxf_file_t* file, uint8_t* out) {
    static const char* fn = "zorvmxf_get_uuid";
    if (file == nullptr || out == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: Called with 0 pointer", fn);
        return;
    }
    if (!zorvmxf_is_write_file(file)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file is no write file", fn);
        return;
    }
    if (file->callbacks.uuid == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no uuid callback set", fn);
        return;
    }
    file->callbacks.uuid(out, file->callbacks.user_data);
}

int64_t zorvmxf_write_uid(zorvmxf_file_t* file, uint8_t* out, uint32_t index) {
    static const char* fn = "zorvmxf_write_uid";
    if (file == nullptr || out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t code = ZORVMXF_OK;
    if (zw_writing_state(file, fn, &code) == nullptr)
        return code;
    // The random request has to be recognised before the range check, which would otherwise refuse
    // it as too large.
    if (index == 0xFFFFFFFFu) {
        if (file->callbacks.uuid == nullptr) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no uuid callback set", fn);
            // Zero is not an error for callers that test for negative values: they go on with
            // whatever the 16 bytes held, which is why write_set_frame clears them beforehand.
            return 0;
        }
        zorvmxf_get_uuid(file, out);
        return 16;
    }
    // The derivation has only a limited number of index bits, so an unbounded index would give two
    // sets the same UID.
    if (index > zw_uid::max_index) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle offset %lu", fn,
                    static_cast<unsigned long>(index));
        return ZORVMXF_ERR_RANGE;
    }
    derived_uid(zw_state(file), index, out);
    return 16;
}

void zorvmxf_source_package_uid(zorvmxf_file_t* file, uint8_t* umid_out) {
    const zorvmxf_write_state* ws = zw_state(file);
    if (ws == nullptr || umid_out == nullptr)
        return;
    // umid_out must have room for 32 bytes. The source package differs from the material package
    // only in byte 16, where 0xFF wraps to 0x00. Package, essence container data and source clips
    // all get the UID from here, so their links match.
    std::memcpy(umid_out, ws->file.umid, 32);
    umid_out[16] = static_cast<uint8_t>(umid_out[16] + 1);
}

int32_t zorvmxf_fill_umid_smpte_header(uint8_t* umid) {
    static const uint8_t kUmidHeader[16] = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05,
                                            0x01, 0x01, 0x0d, 0x43, 0x13, 0x00, 0x00, 0x00};
    if (umid == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_fill_umid_smpte_header");
        return ZORVMXF_ERR_PARAM;
    }
    // Only bytes 0 to 15 are set. Bytes 16 to 31, from which the Instance UIDs are derived, stay
    // as the caller left them.
    std::memcpy(umid, kUmidHeader, 16);
    return ZORVMXF_OK;
}

bool zorvmxf_cdmd_needs_ber_encoding(const zorvmxf_dm_set_t* set) {
    if (set == nullptr)
        return false;
    // The 32 bytes are the 20-byte Instance UID item and three 4-byte item headers for name, media
    // type and payload; an optional schema URI adds a fourth header.
    uint64_t length = uint64_t{set->name.length} + set->media_type.length + set->payload_length + 32;
    if (set->schema_uri_present == 1)
        length += uint64_t{set->schema_uri.length} + 4;
    // Lengths of 10 and 20 with a payload of 65474 reach 65536 and select BER, while one payload
    // byte less stays in short form. Testing the sum also keeps every single item of a short-form
    // set within its 2-byte length.
    return length >= 0x10000;
}

// ---- Preface, Identification, Content Storage, Essence Container Data
// ---------------------------------------

int64_t zorvmxf_write_ps(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_ps", context, false);
    const zw_config& c = ws->config;
    zw_items w(file, out, ctx->ber, fn);

    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_last_modified_date, ws->file.modification_time));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_version, 0x0103));
    // With the no_rip mode bit the item is left out altogether; it is not written as 0.
    if ((ws->file.mode & zw_mode::no_rip) == 0)
        ZORVMXF_TRY_NEG(w.number(zorvmxf_key_is_rip_present, 1));

    // Identifications: the earlier generations' stored sets, the adopted list, then the file's own set.
    // The file's own copy of the adopted history, else the configuration's.
    const uint8_t* block =
        file->adopted_generations.data != nullptr ? file->adopted_generations.data : c.history;
    // The count comes from the configuration whichever block was chosen, so the file's adopted
    // copy must hold at least that many generations.
    const uint32_t g = block != nullptr ? c.history_generations : 0;
    // The list holds at most 10 records; the header writer writes no more identification sets than that.
    const uint32_t capacity =
        sizeof c.identification_list.identification / sizeof c.identification_list.identification[0];
    const uint32_t n = c.identification_list.count < capacity ? c.identification_list.count : capacity;
    uint8_t* e = nullptr;
    // The extra one is the file's own identification. With g = 2 and n = 1 there are four slots:
    // two copied from the history, and two derived by the loop that runs to k <= n.
    ZORVMXF_TRY_NEG(w.batch(zorvmxf_key_identifications, g + n + 1, 16, &e));
    const auto* history = reinterpret_cast<const zw_history_generation*>(block);
    for (uint32_t i = 0; i < g; ++i, e += 16)
        std::memcpy(e, history[i].instance_uid, 16);
    // The index steps by 2, and the Identification sets must be written under the same indexes,
    // otherwise these references point to nothing.
    for (uint32_t k = 0; k <= n; ++k, e += 16)
        derived_uid(ws, zw_uid::first_identification + 2 * k, e);

    uint8_t uid[16];
    // The UID is written directly and not through w.reference(), because that would also push the
    // set on the write stack.
    derived_uid(ws, zw_uid::content_storage, uid);
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_content_storage, uid));
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_operational_pattern, zorvmxf_key_operational_pattern_1a.ul));

    const bool multiple = zw_multiple_mappings(ws);
    const zorvmxf_match_key_t* labels[3] = {};
    uint32_t count = 0;
    // The labels are gathered before the batch is opened because the element count is written
    // first. Null entries are skipped, so they leave no unfilled slot.
    for (uint32_t i = 0; i < c.essence_container_label_count && i < 3; ++i) {
        if (c.essence_container_labels[i] == nullptr)
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: internal error: no key", fn);
        else
            labels[count++] = c.essence_container_labels[i];
    }
    // The generic label is counted only when it is written. Two container labels make three
    // elements with the multiple mappings label in front; one label without the flags makes one.
    ZORVMXF_TRY_NEG(w.batch(zorvmxf_key_essence_containers, count + (multiple ? 1 : 0), 16, &e));
    if (multiple) {
        std::memcpy(e, zorvmxf_key_smpte_generic_essence_multiple_mappings_container.ul, 16);
        e += 16;
    }
    for (uint32_t i = 0; i < count; ++i, e += 16)
        std::memcpy(e, labels[i]->ul, 16);

    // zorvmxf_write_material_package uses the same two tests for its descriptive tracks, so a
    // change here has to be made there too.
    const bool clipDm = c.static_variant == 3;
    const bool liveDm = live_mode(ws);
    // The batch is written even when it is empty, as 8 bytes with count 0.
    ZORVMXF_TRY_NEG(w.batch(zorvmxf_key_dm_schemes, (clipDm ? 1 : 0) + (liveDm ? 1 : 0), 16, &e));
    if (clipDm) {
        std::memcpy(e, zorvmxf_key_clip_descriptive_metadata_scheme.ul, 16);
        e += 16;
    }
    if (liveDm)
        std::memcpy(e, zorvmxf_key_zorv_mxf_live_descriptive_metadata_framework_label.ul, 16);
    return w.written();
}

int64_t zorvmxf_write_id(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_id", context);
    const auto* id = zw_context_record<zorvmxf_identification_t>(ctx, fn, "identification data is unset");
    if (id == nullptr)
        return ZORVMXF_ERR_INVALID;
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_this_generation_uid, id->this_generation_uid));
    ZORVMXF_TRY_NEG(w.text(zorvmxf_key_company_name, id->company_name));
    ZORVMXF_TRY_NEG(w.text(zorvmxf_key_application_name, id->product_name));
    ZORVMXF_TRY_NEG(w.text(zorvmxf_key_application_version_string, id->version_string));
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_product_uid, id->product_uid));
    // Five 16-bit numbers make 10 bytes. They are put in big-endian order by hand because bytes()
    // does not swap. One buffer can serve both versions since each is copied out before it is
    // refilled.
    uint8_t version[10];
    if (id->product_version_present) {
        for (int i = 0; i < 5; ++i)
            zorvmxf_put_be16(version + 2 * i, id->product_version[i]);
        ZORVMXF_TRY_NEG(w.bytes(zorvmxf_key_application_version_number, version, sizeof version));
    }
    if (id->toolkit_version_present) {
        for (int i = 0; i < 5; ++i)
            zorvmxf_put_be16(version + 2 * i, id->toolkit_version[i]);
        ZORVMXF_TRY_NEG(w.bytes(zorvmxf_key_toolkit_version, version, sizeof version));
    }
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_modification_date, id->modification_date));
    return w.written();
}

int64_t zorvmxf_write_cs(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_cs", context, false);
    zw_items w(file, out, ctx->ber, fn);
    uint8_t* e = nullptr;
    ZORVMXF_TRY_NEG(w.batch(zorvmxf_key_packages, 2, 16, &e));
    // The package tree functions frame their sets under these same two indexes, so the references
    // hold without scheduling the packages here.
    derived_uid(ws, zw_uid::material_package, e);
    derived_uid(ws, zw_uid::source_package, e + 16);
    ZORVMXF_TRY_NEG(w.batch(zorvmxf_key_essence_container_data, 1, 16, &e));
    derived_uid(ws, zw_uid::essence_container_data, e);
    return w.written();
}

int64_t zorvmxf_write_ecd(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_ecd", context, false);
    zw_items w(file, out, ctx->ber, fn);
    // This link goes by the package's 32-byte UMID and not by an Instance UID, so it must equal
    // the UID the source package writes for itself.
    uint8_t package[32];
    zorvmxf_source_package_uid(file, package);
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_linked_package_uid, package));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_body_sid, ws->file.body_sid));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_index_sid, ws->file.index_sid));
    return w.written();
}

// ---- Packages and tracks ----------------------------------------------------------------------------------

int64_t zorvmxf_write_material_package(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_material_package", context);
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(package_items(w, ws, ws->file.umid));

    const uint32_t p = zw_picture_streams(ws), s = zw_sound_streams(ws), d = zw_data_streams(ws);
    const bool clipDm = ws->config.static_variant == 3;
    const bool liveDm = live_mode(ws);
    uint8_t* e = nullptr;
    // The count must match the slots filled below, since unfilled ones would hold stale bytes. One
    // picture and two sound streams with clip metadata give five tracks: 1 timecode, 2 picture, 3
    // and 4 sound, 5 metadata.
    ZORVMXF_TRY_NEG(
        w.batch(zorvmxf_key_package_tracks, 1 + p + s + d + (clipDm ? 1 : 0) + (liveDm ? 1 : 0), 16, &e));

    // Working on a copy lets the fields change from track to track while ctx stays constant.
    zw_set_context track = *ctx;
    ZORVMXF_TRY_NEG(timecode_track(file, e, track));
    uint32_t id = 2;
    // The order picture, sound, data has to match the table in zorvmxf_write_smspd, because track
    // IDs are counted along it in both packages.
    const struct {
        uint32_t count;
        const zorvmxf_match_key_t* kind;
    } kinds[] = {{p, &zorvmxf_key_picture_essence_track},
                 {s, &zorvmxf_key_sound_essence_track},
                 {d, &zorvmxf_key_data_essence_track}};
    for (const auto& k : kinds) {
        for (uint32_t i = 0; i < k.count; ++i, ++id, e += 16) {
            track.kind = k.kind;
            track.track_id = id;
            // Essence tracks have the same ID in both packages, so the source clip can name the
            // source package's track by this track's own ID.
            track.source_track_id = id;
            ZORVMXF_TRY_NEG(zw_schedule_child(file, e, &zorvmxf_key_timeline_track, track));
        }
    }
    track.kind = &zorvmxf_key_descriptive_metadata_track_data_definition_label;
    // Metadata tracks have no counterpart in the source package, so the ID left over from the last
    // essence track is cleared.
    track.source_track_id = 0;
    if (clipDm) {
        track.framework = &zorvmxf_key_clip_descriptive_metadata_framework;
        track.track_id = id++;
        // A static track is used here, which has neither edit rate nor origin.
        ZORVMXF_TRY_NEG(zw_schedule_child(file, e, &zorvmxf_key_static_track_dm, track));
        e += 16;
    }
    if (liveDm) {
        track.framework = &zorvmxf_key_mxf_live_descriptive_metadata_framework_set;
        track.track_id = id++;
        // zw_schedule_child takes exactly this index for the track, so it must be saved before the
        // call; afterwards the counter is already one further.
        ws->header.live_dm_track_uid_index = ws->header.next_uid_index;
        ZORVMXF_TRY_NEG(zw_schedule_child(file, e, &zorvmxf_key_static_track_dm, track));
    }
    return w.written();
}

int64_t zorvmxf_write_smspd(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_smspd", context);
    const zw_config& c = ws->config;
    zw_items w(file, out, ctx->ber, fn);
    uint8_t package[32];
    zorvmxf_source_package_uid(file, package);
    ZORVMXF_TRY_NEG(package_items(w, ws, package));

    const uint32_t p = zw_picture_streams(ws), s = zw_sound_streams(ws), d = zw_data_streams(ws);
    uint8_t* e = nullptr;
    // The descriptive metadata tracks exist in the material package only, so they are not counted
    // here.
    ZORVMXF_TRY_NEG(w.batch(zorvmxf_key_package_tracks, 1 + p + s + d, 16, &e));
    zw_set_context track = *ctx;
    ZORVMXF_TRY_NEG(timecode_track(file, e, track));
    // Track numbers: item type, stream count, element type and stream index of the essence element key.
    const bool legacyRaw = c.picture_container_type == zw_container::zorvraw && c.static_variant == 1;
    const struct {
        uint32_t count;
        const zorvmxf_match_key_t* kind;
        const zorvmxf_match_key_t* element;
    } kinds[] = {{p, &zorvmxf_key_picture_essence_track, c.picture_element_key},
                 {s, &zorvmxf_key_sound_essence_track, c.sound_element_key},
                 {d, &zorvmxf_key_data_essence_track, c.data_element_key}};
    uint32_t id = 2;
    for (const auto& k : kinds) {
        for (uint32_t i = 0; i < k.count; ++i, ++id, e += 16) {
            track.kind = k.kind;
            track.track_id = id;
            // The key's own count and index bytes are not used; those two come from the
            // configuration and the loop. Without an element key both bytes taken here are 0.
            const uint8_t item = k.element != nullptr ? k.element->ul[12] : 0;
            const uint8_t element = k.element != nullptr ? k.element->ul[14] : 0;
            // Item byte 0x16, two streams, element byte 0x01 and stream index 1 give 0x16020101.
            // Count and index are masked to 8 bits so that they can not spill into the
            // neighbouring fields.
            track.track_number =
                (uint32_t{item} << 24) | ((k.count & 0xFF) << 16) | (uint32_t{element} << 8) | (i & 0xFF);
            if (legacyRaw && k.kind == &zorvmxf_key_picture_essence_track)
                track.track_number = 0x15010500;
            // source_track_id is still 0 from timecode_track, which makes the source clips below
            // this package end the reference chain.
            ZORVMXF_TRY_NEG(zw_schedule_child(file, e, &zorvmxf_key_timeline_track, track));
        }
    }
    // The incoming context's kind is the descriptor key chosen by
    // zorvmxf_write_source_package_tree, so ctx is used here and not track. The descriptor is
    // pushed after the tracks and is therefore the first set to follow the package.
    if (ctx->kind != nullptr)
        ZORVMXF_TRY_NEG(w.reference(zorvmxf_key_source_package_descriptor, ctx->kind, *ctx));
    return w.written();
}

int64_t zorvmxf_write_timeline_track(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_timeline_track", context);
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_generic_track_id, ctx->track_id));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_generic_track_number, ctx->track_number));
    // Timecode and essence tracks share the file's one edit rate, so positions and durations count
    // the same units on each of them.
    const zorvmxf_rational rate = zw_file_edit_rate(ws);
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_timeline_edit_rate, &rate));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_timeline_origin, 0));
    ZORVMXF_TRY_NEG(sequence_reference(w, ctx));
    return w.written();
}

int64_t zorvmxf_write_smst(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_smst", context);
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_generic_track_id, ctx->track_id));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_generic_track_number, ctx->track_number));
    ZORVMXF_TRY_NEG(sequence_reference(w, ctx));
    return w.written();
}

int64_t zorvmxf_write_smgs(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_smgs", context);
    ZORVMXF_TRY_NEG(zw_require_kind(ctx, fn));
    zw_items w(file, out, ctx->ber, fn);
    // Kinds are compared by address, so a context must point to the key table's own entry; a copy
    // with equal bytes would be treated as essence.
    const bool dm = ctx->kind == &zorvmxf_key_descriptive_metadata_track_data_definition_label;
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_structural_component_data_definition, ctx->kind->ul));
    // A descriptive metadata sequence covers no stretch of time here and gets no duration item.
    if (!dm)
        ZORVMXF_TRY_NEG(w.number(zorvmxf_key_structural_component_duration, component_duration(ws)));
    // Picture, sound and data kinds fall through to a source clip, as would a kind not tested
    // below.
    const zorvmxf_match_key_t* component = &zorvmxf_key_source_clip;
    if (ctx->kind == &zorvmxf_key_smpte_12m_timecode_inactive_user)
        component = &zorvmxf_key_structural_metadata_timecode_component;
    else if (dm)
        component = &zorvmxf_key_structural_metadata_dm_segment;
    uint8_t* e = nullptr;
    ZORVMXF_TRY_NEG(w.batch(zorvmxf_key_structural_components, 1, 16, &e));
    // The whole context is passed on, so the component sees the same kind and source track ID as
    // its Sequence.
    ZORVMXF_TRY_NEG(zw_schedule_child(file, e, component, *ctx));
    return w.written();
}

int64_t zorvmxf_write_smtc(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_smtc", context);
    ZORVMXF_TRY_NEG(zw_require_kind(ctx, fn));
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_structural_component_data_definition, ctx->kind->ul));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_structural_component_duration, component_duration(ws)));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_timecode_component_rounded_timecode_base,
                             ws->config.timecode.rounded_timecode_base));
    // Repeated headers of a clip still being written name the timecode of their own position.
    uint64_t start = ws->file.start_timecode;
    // With a start of 90000 and 250 frames written, such a header names 90250. Once finalising,
    // the start is 90000 again, to go with the full duration written above.
    if (!ws->finalise.finalising && (live_mode(ws) || ws->config.file_layout == 5))
        start += ws->file.frame_count;
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_timecode_component_start_timecode, start));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_timecode_component_drop_frame_flag, ws->config.timecode.drop_frame));
    return w.written();
}

int64_t zorvmxf_write_source_clip(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_source_clip", context);
    ZORVMXF_TRY_NEG(zw_require_kind(ctx, fn));
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_structural_component_data_definition, ctx->kind->ul));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_source_clip_start_position, 0));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_structural_component_duration, component_duration(ws)));
    // A source track ID of 0 marks the end of the reference chain, and it goes with an all-zero
    // package UID. A material package track with ID 2 names the source package and its track 2
    // instead.
    uint8_t package[32] = {};
    if (ctx->source_track_id != 0)
        zorvmxf_source_package_uid(file, package);
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_source_clip_source_package_id, package));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_source_clip_source_track_id, ctx->source_track_id));
    return w.written();
}

// ---- Descriptive metadata
// -----------------------------------------------------------------------------------

int64_t zorvmxf_write_smds(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_smds", context);
    ZORVMXF_TRY_NEG(zw_require_kind(ctx, fn));
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_structural_component_data_definition, ctx->kind->ul));
    // Without a framework the segment is still written, only without the reference item.
    if (ctx->framework != nullptr)
        ZORVMXF_TRY_NEG(w.reference(zorvmxf_key_descriptive_metadata_framework, ctx->framework, *ctx));
    return w.written();
}

int64_t zorvmxf_write_cdmf(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_cdmf", context);
    const zorvmxf_descriptive_metadata_t& list = ws->config.descriptive;
    // The count is limited to the capacity before the batch is opened, so the slots and the
    // scheduled children agree in number.
    const uint32_t count = list.count < kZwMaxDescriptiveSets ? list.count : kZwMaxDescriptiveSets;
    zw_items w(file, out, ctx->ber, fn);
    uint8_t* e = nullptr;
    ZORVMXF_TRY_NEG(w.batch(zorvmxf_key_descriptive_metadata, count, 16, &e));
    for (uint32_t i = 0; i < count; ++i, e += 16) {
        zw_set_context child = *ctx;
        // Each child gets its own copy, because list_index is the only thing that tells
        // zorvmxf_write_cdmd which record to write.
        child.list_index = i;
        // The length form has to be fixed before the set is framed, since it decides the set key
        // as well as every item header.
        child.ber = zorvmxf_cdmd_needs_ber_encoding(&list.sets[i]) ? 1 : 0;
        ZORVMXF_TRY_NEG(zw_schedule_child(file, e, &zorvmxf_key_clip_descriptive_metadata, child));
    }
    return w.written();
}

int64_t zorvmxf_write_cdmd(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_cdmd", context);
    const zorvmxf_descriptive_metadata_t& list = ws->config.descriptive;
    // The record is looked up again when the set is written, so the index is checked against the
    // list as it is then.
    if (ctx->list_index >= list.count || ctx->list_index >= kZwMaxDescriptiveSets) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index out of bounds", fn);
        return ZORVMXF_ERR_RANGE;
    }
    const zorvmxf_dm_set_t& set = list.sets[ctx->list_index];
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.text(zorvmxf_key_descriptive_metadata_name, set.name));
    ZORVMXF_TRY_NEG(w.text(zorvmxf_key_descriptive_metadata_media_type, set.media_type));
    ZORVMXF_TRY_NEG(w.bytes(zorvmxf_key_descriptive_metadata_payload, set.payload, set.payload_length));
    // This must stay the same test as in zorvmxf_cdmd_needs_ber_encoding, or the size on which the
    // length form was chosen would be wrong.
    if (set.schema_uri_present == 1)
        ZORVMXF_TRY_NEG(w.text(zorvmxf_key_descriptive_metadata_schema_uri, set.schema_uri));
    return w.written();
}

int64_t zorvmxf_write_mldm(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_mldm", context);
    zw_items w(file, out, ctx->ber, fn);
    // The segment-of-interest and primary-stream flags are not among the streaming fields a file keeps.
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_mxf_live_segment_of_interest_flag, 0));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_mxf_live_stream_generation_index, ws->file.stream_generation_index));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_mxf_live_primary_stream_flag, 0));
    ZORVMXF_TRY_NEG(w.number(zorvmxf_key_mxf_live_streaming_mode, ws->file.streaming_mode));
    return w.written();
}

int64_t zorvmxf_write_rdd18udam(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    ZW_SET_WRITER_BEGIN("zorvmxf_write_rdd18udam", context);
    ZORVMXF_TRY_NEG(zw_require_kind(ctx, fn));
    zw_items w(file, out, ctx->ber, fn);
    ZORVMXF_TRY_NEG(w.fixed(zorvmxf_key_rdd18_udam_set_identifier, ctx->kind->ul));
    // The bytes this writer has used so far are taken only for the error message.
    const uint32_t used = static_cast<uint32_t>(w.written());
    // The space is capped before narrowing. A plain cast would turn 5 GiB of room into 1 GiB and
    // could refuse a reservation that fits.
    const uint32_t available = static_cast<uint32_t>(out->length > 0xFFFFFFFFu ? 0xFFFFFFFFu : out->length);
    const zorvmxf_match_key_t* dynamicLabel = ws->config.dynamic_md_udam_label;
    // If the label matches neither kind, the reservation stays 0 and the set holds only its
    // identifier. The message below can not meet a null name, since 0 never exceeds the available
    // space.
    uint32_t reserve = 0;
    const char* which = nullptr;
    if (zorvmxf_ul_identity_check(ctx->kind->ul, zorvmxf_key_zorv_static_metadata_rdd18_udam_label.ul)) {
        reserve = ws->header.static_udam_size;
        which = "static";
    } else if (dynamicLabel != nullptr && zorvmxf_ul_identity_check(ctx->kind->ul, dynamicLabel->ul)) {
        reserve = ws->header.dynamic_udam_size;
        which = "dynamic";
    }
    if (reserve > available) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %s_rdd18udam size too large (%u + %u > %u)", fn, which, used,
                    reserve, used + available);
        return ZORVMXF_ERR_NO_SPACE;
    }
    // The reservation is zeroed: its producer fills it later, and until then no stale buffer bytes reach the
    // file.
    std::memset(out->data, 0, reserve);
    // Moving the range past the reservation makes it count in the set length that the frame
    // patches in afterwards.
    ZORVMXF_TRY_NEG(zorvmxf_shrink_wbuffer_start_int(out, reserve, fn, __LINE__));
    return w.written();
}

// ---- Package trees
// --------------------------------------------------------------------------------------------

int64_t zorvmxf_write_material_package_tree(zorvmxf_file_t* file, zorvmxf_byte_range_t* out) {
    zw_set_context ctx{};
    // The index is the one zorvmxf_write_cs placed in the Content Storage, which is how a reader
    // finds this package.
    return zorvmxf_write_generic_structure(file, out, &zorvmxf_key_material_package, zw_uid::material_package,
                                           &ctx);
}

int64_t zorvmxf_write_source_package_tree(zorvmxf_file_t* file, zorvmxf_byte_range_t* out) {
    static const char* fn = "zorvmxf_write_source_package_tree";
    int32_t code = ZORVMXF_OK;
    zorvmxf_write_state* ws = zw_writing_state(file, out, fn, &code);
    if (ws == nullptr)
        return code;
    const zw_config& c = ws->config;
    const uint32_t p = zw_picture_streams(ws), d = zw_data_streams(ws);
    // This is stored before the tree is written, because the set writers run inside the call
    // below.
    ws->header.container_constraints =
        (c.picture_container_type == zw_container::prores || c.static_variant == 3) ? 1 : 0;
    zw_set_context ctx{};
    // Track 1 is the timecode track, so 2 is the ID that zorvmxf_write_smspd gives to the first
    // essence track.
    ctx.linked_track_id = 2;
    // One picture and one data stream under a single label, without the flags, do not meet this
    // test; the picture branch comes first and its descriptor is used.
    if (c.essence_container_label_count >= 2 || p >= 2 || d >= 2 || zw_multiple_mappings(ws)) {
        ctx.kind = &zorvmxf_key_multiple_descriptor;
    } else if (p > 0) {
        ctx.kind = ws->header.picture_descriptor_key;
    } else if (d > 0) {
        ctx.kind = ws->header.data_descriptor_key;
    }
    // The missing descriptor is only logged. The package is still written, and zorvmxf_write_smspd
    // leaves out the descriptor reference when kind is null.
    if (ctx.kind == nullptr)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid data, either video or data needs to be present", fn);
    return zorvmxf_write_generic_structure(
        file, out, &zorvmxf_key_structural_metadata_source_package_descriptor, zw_uid::source_package, &ctx);
}

// Every set writer the key table names. The table's references to them are weak, which does not bring a
// writer's object out of the static library; this strong table does, for every program that writes sets (they
// all come through zorvmxf_write_generic_structure above).
__attribute__((used)) extern const zorvmxf_set_writer_t zorvmxf_set_writers[] = {
    zorvmxf_write_ps,
    zorvmxf_write_id,
    zorvmxf_write_cs,
    zorvmxf_write_ecd,
    zorvmxf_write_material_package,
    zorvmxf_write_smspd,
    zorvmxf_write_timeline_track,
    zorvmxf_write_smst,
    zorvmxf_write_smgs,
    zorvmxf_write_smtc,
    zorvmxf_write_source_clip,
    zorvmxf_write_smds,
    zorvmxf_write_cdmf,
    zorvmxf_write_cdmd,
    zorvmxf_write_mldm,
    zorvmxf_write_rdd18udam,
    zorvmxf_write_its,
    zorvmxf_write_multiple_descriptor,
    zorvmxf_write_aped,
    zorvmxf_write_mped,
    zorvmxf_write_cdci_descriptor,
    zorvmxf_write_generic_picture_essence_descriptor,
    zorvmxf_write_zorvraw_picture_essence_subdescriptor,
    zorvmxf_write_picture_essence_processing_subdescriptor,
    zorvmxf_write_zorvcore_picture_essence_subdescriptor,
    zorvmxf_write_image_processing_model_parameters_table,
    zorvmxf_write_texture_gen1_processing_subdescriptor,
    zorvmxf_write_texture_gen2_processing_subdescriptor,
    zorvmxf_write_clip_subdescriptor,
    zorvmxf_write_sensor_characteristics,
    zorvmxf_write_sensor_dimensions,
    zorvmxf_write_rectangle,
    zorvmxf_write_color_processing,
    zorvmxf_write_color_encoding,
    zorvmxf_write_3d_lut,
    zorvmxf_write_tbcc_data,
    zorvmxf_write_ased,
    zorvmxf_write_supplemental_data_element_essence_descriptor,
    zorvmxf_write_data_stream_subdescriptor,
    zorvmxf_write_data_stream_device_subdescriptor,
    zorvmxf_write_gded,
};

} // extern "C"
