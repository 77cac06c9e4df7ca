// Structural metadata of an opened file: the material and source packages of the content storage, each
// package's tracks, each track's sequence and the one structural component of that sequence.
#include "ReadState.h"

#include "Klv.h"

#include <cstring>

namespace {

// A set found by its Instance UID and the item length size of its local set coding.
struct FoundSet {
    // The set's items only: the 16-byte key and the BER length field lie in front of this range
    // and are not part of it.
    zorvmxf_byte_range_t value{};
    // Bytes in the length field of each item. It stays at 2 unless the set's label states another
    // size.
    uint32_t length_size = 2;
};

// Finds the set and takes the item length size from the label the look-up hands back. It logs no
// message itself, so a caller can try a second key record before it reports anything.
int32_t find_by_uid(zorvmxf_file_t* file, const uint8_t* uid, const zorvmxf_match_key_t* record,
                    FoundSet* set) {
    uint8_t* key = nullptr;
    ZORVMXF_TRY(zorvmxf_find_set_by_instance_uid(file, uid, &key, record, &set->value));
    uint32_t ls = 2;
    // The size is stored only when the label gives one, so a missing key or a label without this
    // information leaves the default of 2 in the set.
    if (key && zorvmxf_local_set_length_length_from_ul(key, &ls) == 0)
        set->length_size = ls;
    return 0;
}

// Item of a set by its key record (local tag through the primer): 0, ZORVMXF_ERR_NOT_FOUND when absent, or
// the look-up's code.
int32_t item_of(zorvmxf_file_t* file, const FoundSet& set, const zorvmxf_match_key_t* record,
                zorvmxf_byte_range_t* value) {
    // The look-up takes the length size by pointer, so it gets a copy and the const set stays as
    // it is.
    uint32_t ls = set.length_size;
    return zorvmxf_find_local_tag_via_key(file, value, &set.value, record, &ls, 1);
}

// How one item is read: its look-up message ("%s: error getting ... of <set>") and, for labels and
// identifiers, the message for a value of another size.
struct ItemRule {
    const zorvmxf_match_key_t* record;
    // Exact length in bytes, not a maximum: a shorter or longer value is refused.
    uint32_t width;
    // Decides what absence means: an error with the look-up message when true, the plain result 1
    // without a message when false.
    bool required;
    const char* lookupMessage;
    const char* sizeMessage; // null: a value of another size is a look-up error (ZORVMXF_ERR_INVALID)
};

// Reads an item of exactly `rule.width` bytes into `out` (copied as it stands). 0 read; 1 optional and
// absent; negative after the rule's message.
int32_t read_item(zorvmxf_file_t* file, const FoundSet& set, const ItemRule& rule, const char* fn,
                  zorvmxf_byte_range_t* out) {
    // `out` receives only the range of the value; the callers copy or decode the bytes behind it.
    int32_t r = item_of(file, set, rule.record, out);
    // An absent required item does not return here but falls into the error branch below, which
    // logs it and passes on ZORVMXF_ERR_NOT_FOUND.
    if (r == ZORVMXF_ERR_NOT_FOUND && !rule.required)
        return 1;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, rule.lookupMessage, fn);
        return r;
    }
    // The callers copy or decode a fixed number of bytes from the range, so the length has to be
    // settled here. A 2-byte value under a rule of width 4 ends in ZORVMXF_ERR_INVALID.
    if (out->length != rule.width) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, rule.sizeMessage ? rule.sizeMessage : rule.lookupMessage, fn);
        return ZORVMXF_ERR_INVALID;
    }
    return 0;
}

// Optional big-endian number of `width` bytes into a presence byte and a value.
template <typename T>
int32_t read_number(zorvmxf_file_t* file, const FoundSet& set, const ItemRule& rule, const char* fn,
                    uint8_t* present, T* value) {
    zorvmxf_byte_range_t v{};
    const int32_t r = read_item(file, set, rule, fn, &v);
    if (r < 0)
        return r;
    // Required items are read with a null `present`, because their absence has already returned as
    // an error above.
    if (present)
        *present = r == 0 ? 1 : 0;
    // An absent item leaves *value as the caller had it, so the value counts only when the
    // presence byte is 1. The cast carries the sign over: eight 0xFF bytes read into a signed
    // 64-bit field become -1, the unknown length that other_track_length passes over.
    if (r == 0)
        *value = static_cast<T>(zorvmxf_be_n(v.data, rule.width));
    return 0;
}

// Optional generation UID: copied, or zero when the set has none.
int32_t read_generation(zorvmxf_file_t* file, const FoundSet& set, const char* fn, const char* lookupMessage,
                        const char* sizeMessage, uint8_t* out) {
    zorvmxf_byte_range_t v{};
    const int32_t r =
        read_item(file, set, {&zorvmxf_key_generation_uid, 16, false, lookupMessage, sizeMessage}, fn, &v);
    if (r < 0)
        return r;
    // The record has no presence byte for this UID, so absence must be written as zeros; otherwise
    // a reused record would keep the UID of the set read before.
    if (r == 0)
        std::memcpy(out, v.data, 16);
    else
        std::memset(out, 0, 16);
    return 0;
}

// "Source Clip" with byte 14 of its label widened to 0x10 to 0x17: source clips and the other structural
// components of that range, such as timecode components.
const zorvmxf_match_key_t* component_key() {
    // Built once from a copy, so the shared source clip record keeps its narrow match and the
    // returned pointer stays valid for the whole run.
    static const zorvmxf_match_key_t record = [] {
        zorvmxf_match_key_t r = zorvmxf_key_source_clip;
        r.ul[14] = 0x10;
        // The mask drops the low three bits of the byte: 0x14 & 0xF8 gives 0x10 and matches, while
        // 0x18 & 0xF8 stays 0x18 and does not.
        r.mask[14] = 0xF8;
        return r;
    }();
    return &record;
}

// Logs under the name of the calling function; the caller itself then returns ZORVMXF_ERR_PARAM.
bool args_present(zorvmxf_file_t* file, const void* a, const void* b, const char* fn) {
    if (!file || !a || !b) {
        ZORVMXF_NULL_ARG(fn);
        return false;
    }
    return true;
}

} // namespace

// Reads one structural component, source clip or timecode, into `out`. The fields are filled one
// after another, so an error midway leaves a partly written record, and an optional value whose
// presence byte is 0 keeps its former content. Callers must go by the return code first and the
// presence bytes next.
int32_t zorvmxf_get_source_clip(zorvmxf_file_t* file, const uint8_t* component_uid,
                                zorvmxf_source_clip_t* out) {
    static const char* const fn = "zorvmxf_get_source_clip";
    if (!args_present(file, component_uid, out, fn))
        return ZORVMXF_ERR_PARAM;
    FoundSet set;
    int32_t r = find_by_uid(file, component_uid, component_key(), &set);
    // Whatever the failure was, the UID gets a second chance as a descriptive segment. `r` keeps
    // the first look-up's code, which is the one reported if the second fails too.
    if (r != 0) {
        FoundSet segment;
        if (find_by_uid(file, component_uid, &zorvmxf_key_structural_metadata_dm_segment, &segment) == 0) {
            // A descriptive metadata segment: only the flag says so; nothing else is read.
            out->duration_present = out->start_position_present = out->source_package_id_present = 0;
            out->source_track_id_present = out->start_timecode_present = 0;
            out->rounded_timecode_base_present = out->drop_frame_present = 0;
            // The presence bytes were cleared so that values left from an earlier use of the
            // record are not taken as read. The UIDs and the data definition keep their old
            // content, so a caller has to test this flag before using them.
            out->descriptive_segment = 1;
            return 0;
        }
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not find source clip with instance uid: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    out->descriptive_segment = 0;
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(
        read_item(file, set,
                  {&zorvmxf_key_instance_uid, 16, true, "%s: error getting instance uid of source clip",
                   "%s: unexpected instance uid size of source clip"},
                  fn, &v));
    std::memcpy(out->instance_uid, v.data, 16);
    ZORVMXF_TRY(read_generation(file, set, fn, "%s: error getting generation uid of source clip",
                                "%s: unexpected generation uid size of source clip", out->generation_uid));
    ZORVMXF_TRY(read_number(file, set,
                            {&zorvmxf_key_structural_component_duration, 8, false,
                             "%s: error getting duration of source clip", nullptr},
                            fn, &out->duration_present, &out->duration));
    ZORVMXF_TRY(read_item(file, set,
                          {&zorvmxf_key_structural_component_data_definition, 16, true,
                           "%s: error getting data definition of source clip",
                           "%s: unexpected data definition size of source clip"},
                          fn, &v));
    std::memcpy(out->data_definition, v.data, 16);
    ZORVMXF_TRY(read_number(file, set,
                            {&zorvmxf_key_source_clip_start_position, 8, false,
                             "%s: error getting start position of source clip", nullptr},
                            fn, &out->start_position_present, &out->start_position));
    // Called without ZORVMXF_TRY because three outcomes matter: negative is an error, 1 means
    // absent and 0 means 32 bytes are ready to copy.
    r = read_item(file, set,
                  {&zorvmxf_key_source_clip_source_package_id, 32, false,
                   "%s: error getting source package id of source clip",
                   "%s: unexpected source package id size of source clip"},
                  fn, &v);
    if (r < 0)
        return r;
    out->source_package_id_present = r == 0 ? 1 : 0;
    if (r == 0)
        std::memcpy(out->source_package_id, v.data, 32);
    ZORVMXF_TRY(read_number(file, set,
                            {&zorvmxf_key_source_clip_source_track_id, 4, false,
                             "%s: error getting source track id of source clip", nullptr},
                            fn, &out->source_track_id_present, &out->source_track_id));
    // This item and the two after it belong to timecode components. A plain source clip normally
    // has none of them, which simply sets their presence bytes to 0.
    ZORVMXF_TRY(read_number(file, set,
                            {&zorvmxf_key_timecode_component_start_timecode, 8, false,
                             "%s: error getting start timecode of source clip", nullptr},
                            fn, &out->start_timecode_present, &out->start_timecode));
    ZORVMXF_TRY(read_number(file, set,
                            {&zorvmxf_key_timecode_component_rounded_timecode_base, 2, false,
                             "%s: error getting rounded timecode base of source clip", nullptr},
                            fn, &out->rounded_timecode_base_present, &out->rounded_timecode_base));
    // An absent drop frame flag also gives 0 here, so the result of this last read can serve as
    // the result of the whole function.
    return read_number(file, set,
                       {&zorvmxf_key_timecode_component_drop_frame_flag, 1, false,
                        "%s: error getting drop frame of source clip", nullptr},
                       fn, &out->drop_frame_present, &out->drop_frame);
}

// Second step of the chain from track to component: it takes the sequence UID that
// zorvmxf_get_track delivers and yields the component UID that zorvmxf_get_source_clip needs. A
// sequence with any number of components other than one is refused.
int32_t zorvmxf_get_sequence(zorvmxf_file_t* file, const uint8_t* sequence_uid, zorvmxf_sequence_t* out) {
    static const char* const fn = "zorvmxf_get_sequence";
    if (!args_present(file, sequence_uid, out, fn))
        return ZORVMXF_ERR_PARAM;
    FoundSet set;
    int32_t r = find_by_uid(file, sequence_uid, &zorvmxf_key_generic_sequence, &set);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not find sequence with instance uid: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(read_item(file, set,
                          {&zorvmxf_key_instance_uid, 16, true, "%s: error getting instance uid of sequence",
                           "%s: unexpected instance uid size of sequence"},
                          fn, &v));
    std::memcpy(out->instance_uid, v.data, 16);
    ZORVMXF_TRY(read_generation(file, set, fn, "%s: error getting generation uid of sequence",
                                "%s: unexpected generation uid size of sequence", out->generation_uid));
    ZORVMXF_TRY(read_number(file, set,
                            {&zorvmxf_key_structural_component_duration, 8, false,
                             "%s: error getting duration of sequence", nullptr},
                            fn, &out->duration_present, &out->duration));
    // The data definition is required: an absent one counts as one of the wrong size.
    r = item_of(file, set, &zorvmxf_key_structural_component_data_definition, &v);
    if (r != 0 && r != ZORVMXF_ERR_NOT_FOUND) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error getting data definition of sequence", fn);
        return r;
    }
    // The length is looked at only when the item was found. read_item is not used because it would
    // report an absent required item with the look-up message and ZORVMXF_ERR_NOT_FOUND.
    if (r == ZORVMXF_ERR_NOT_FOUND || v.length != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: unexpected data definition size of sequence", fn);
        return ZORVMXF_ERR_INVALID;
    }
    std::memcpy(out->data_definition, v.data, 16);

    // Exactly one component: a batch of one 16-byte reference.
    r = item_of(file, set, &zorvmxf_key_structural_components, &v);
    if (r != 0 && r != ZORVMXF_ERR_NOT_FOUND) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error getting clip source reference(s) of sequence", fn);
        return r;
    }
    // 24 bytes are the 8-byte batch header plus one 16-byte reference. Two references would take 8
    // + 32 = 40 bytes and already fail here.
    if (r == ZORVMXF_ERR_NOT_FOUND || v.length != 24) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: unexpected clip source reference(s) of sequence", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // A batch starts with its count in bytes 0 to 3 and its element size in bytes 4 to 7; the
    // elements follow from byte 8. Both reads rely on the length check above.
    if (zorvmxf_be32(v.data + 4) != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "unexpected source clip entry size in sequence");
        return ZORVMXF_ERR_INVALID;
    }
    if (zorvmxf_be32(v.data) != 1) {
        // A 24-byte batch holds one reference whatever its count says; such a count is malformed.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: more than one source clip found in sequence", fn);
        return ZORVMXF_ERR_INVALID;
    }
    std::memcpy(out->component_uid, v.data + 8, 16);
    return 0;
}

// First step of the chain: the sequence UID it yields leads to zorvmxf_get_sequence. Timeline
// tracks and static tracks share this reader, which is why edit rate and origin are optional here
// while track id, track number and sequence are required.
int32_t zorvmxf_get_track(zorvmxf_file_t* file, const uint8_t* track_uid, zorvmxf_track_t* out) {
    static const char* const fn = "zorvmxf_get_track";
    if (!args_present(file, track_uid, out, fn))
        return ZORVMXF_ERR_PARAM;
    FoundSet set;
    int32_t r = find_by_uid(file, track_uid, &zorvmxf_key_timeline_track, &set);
    // The static track look-up fills the same `set`, and everything below reads from whichever
    // matched. If both fail, the code of the timeline look-up is reported.
    if (r != 0 && find_by_uid(file, track_uid, &zorvmxf_key_static_track_dm, &set) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not find track with instance uid: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(read_item(file, set,
                          {&zorvmxf_key_instance_uid, 16, true, "%s: error getting instance uid of track",
                           "%s: unexpected instance uid size of track"},
                          fn, &v));
    std::memcpy(out->instance_uid, v.data, 16);
    ZORVMXF_TRY(read_generation(file, set, fn, "%s: error getting generation uid of track",
                                "%s: unexpected generation uid size of track", out->generation_uid));
    // Required, so no presence byte is passed: a missing id ends the read instead of leaving an
    // unset number in the record.
    ZORVMXF_TRY(read_number(
        file, set, {&zorvmxf_key_generic_track_id, 4, true, "%s: error getting track id of track", nullptr},
        fn, static_cast<uint8_t*>(nullptr), &out->track_id));
    ZORVMXF_TRY(read_number(
        file, set,
        {&zorvmxf_key_generic_track_number, 4, true, "%s: error getting track number of track", nullptr}, fn,
        static_cast<uint8_t*>(nullptr), &out->track_number));
    // Read as raw bytes rather than through read_number, since the eight bytes are two separate
    // 32-bit numbers.
    r = read_item(
        file, set,
        {&zorvmxf_key_timeline_edit_rate, 8, false, "%s: error getting track edit rate of track", nullptr},
        fn, &v);
    if (r < 0)
        return r;
    out->edit_rate_present = r == 0 ? 1 : 0;
    if (r == 0) {
        // Numerator first, then denominator: 00 00 00 19 00 00 00 01 is 25/1. A denominator of 0
        // is stored as it stands; same_rate later treats such a rate as equal to none.
        out->edit_rate.num = static_cast<int32_t>(zorvmxf_be32(v.data));
        out->edit_rate.den = zorvmxf_be32(v.data + 4);
    }
    ZORVMXF_TRY(read_number(
        file, set, {&zorvmxf_key_timeline_origin, 8, false, "%s: error getting origin of track", nullptr}, fn,
        &out->origin_present, &out->origin));
    ZORVMXF_TRY(
        read_item(file, set,
                  {&zorvmxf_key_generic_track_sequence, 16, true, "%s: error getting sequence of track",
                   "%s: unexpected sequence uid size of track"},
                  fn, &v));
    std::memcpy(out->sequence_uid, v.data, 16);
    return 0;
}

namespace {

// The Tracks batch of a package set: `count` track UIDs at `uids`.
int32_t package_track_uids(zorvmxf_file_t* file, const zorvmxf_byte_range_t& package, uint32_t berSize,
                           const char* which, const uint8_t** uids, uint32_t* count) {
    static const char* const fn = "zorvmxf_get_tracks";
    FoundSet set;
    set.value = package;
    // The set's key lies in front of its value and BER length field.
    uint32_t ls = 2;
    // Steps back from the value over the BER field and the 16-byte key, so with a 4-byte BER field
    // the key starts 20 bytes before the value. `package` must therefore be the range inside the
    // file's own bytes, with the matching `berSize`; a separate copy of the value would have no
    // key in front.
    if (zorvmxf_local_set_length_length_from_ul(package.data - berSize - 16, &ls) == 0)
        set.length_size = ls;
    zorvmxf_byte_range_t tracks{};
    int32_t r = item_of(file, set, &zorvmxf_key_package_tracks, &tracks);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no source package descriptor in source package set", fn);
        return r;
    }
    // The order matters: the element size at byte 4 can be read only once the length is known to
    // cover the 8-byte header. zorvmxf_batch_check then supplies the count; three tracks, for
    // example, take 8 + 3 * 16 = 56 bytes.
    if (tracks.length < 8 || zorvmxf_be32(tracks.data + 4) != 16 ||
        zorvmxf_batch_check(tracks.data, tracks.length, 16, count) != 0) {
        // A batch too short for its header has no element size to show, so 0 is printed.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: track element size in %s package is %lu", fn, which,
                    static_cast<unsigned long>(tracks.length >= 8 ? zorvmxf_be32(tracks.data + 4) : 0));
        return ZORVMXF_ERR_INVALID;
    }
    *uids = tracks.data + 8;
    return 0;
}

// The tracks of one package set into its record: track, sequence and component of each track in order.
int32_t read_package_tracks(zorvmxf_file_t* file, const zorvmxf_byte_range_t& package, uint32_t berSize,
                            const char* which, zorvmxf_package_tracks_t* record) {
    static const char* const fn = "zorvmxf_get_tracks";
    const uint8_t* uids = nullptr;
    uint32_t count = 0;
    ZORVMXF_TRY(package_track_uids(file, package, berSize, which, &uids, &count));
    // The record holds nine tracks; a package with more is refused rather than cut short.
    if (count > ZORVMXF_PACKAGE_TRACK_CAPACITY) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %lu tracks in %s package, at most %u can be read", fn,
                    static_cast<unsigned long>(count), which,
                    static_cast<unsigned>(ZORVMXF_PACKAGE_TRACK_CAPACITY));
        return ZORVMXF_ERR_INVALID;
    }
    // Each step takes its UID from the record the step before has just filled, so the order is
    // fixed. Entries with the same index in the three arrays belong together, and the capacity
    // check above keeps the index within them.
    for (uint32_t i = 0; i < count; ++i) {
        ZORVMXF_TRY(zorvmxf_get_track(file, uids + 16 * i, &record->tracks[i]));
        ZORVMXF_TRY(zorvmxf_get_sequence(file, record->tracks[i].sequence_uid, &record->sequences[i]));
        ZORVMXF_TRY(
            zorvmxf_get_source_clip(file, record->sequences[i].component_uid, &record->components[i]));
    }
    // Set only after every track was read. On an error some entries may be overwritten while the
    // count is still the caller's, so a failed record must not be used.
    record->track_count = count;
    return 0;
}

// Cross-multiplies instead of dividing, so unreduced rates compare as equal: 50/2 and 25/1 give 50
// * 1 == 25 * 2. The products of 32-bit parts are formed in 64 bits, and a zero denominator
// matches nothing, not even itself.
bool same_rate(const zorvmxf_rational& a, const zorvmxf_rational& b) {
    return a.den != 0 && b.den != 0 && int64_t{a.num} * b.den == int64_t{b.num} * a.den;
}

// The first length a track of the package states other than `frames`, in the picture's edit rate `rate`: its
// sequence's duration or its component's. Tracks of other rates (sound counted in samples), descriptive
// segments and lengths given as unknown (-1) state none. 1 with *other set, 0 when none differs; a track that
// cannot be read (the open checked the sets it reads) is passed over.
int32_t other_track_length(zorvmxf_file_t* file, const zorvmxf_byte_range_t& package, uint32_t berSize,
                           const char* which, uint64_t frames, const zorvmxf_rational& rate,
                           uint64_t* other) {
    const uint8_t* uids = nullptr;
    uint32_t count = 0;
    // A failure here returns a negative code. Callers compare the result with 1, so for them an
    // unreadable Tracks batch counts as no difference.
    ZORVMXF_TRY(package_track_uids(file, package, berSize, which, &uids, &count));
    // -1 has to be tested before the cast, which would turn it into the largest 64-bit number and
    // report a difference. With 100 frames, a duration of 98 sets *other to 98, while 100 leaves
    // it untouched.
    auto differs = [&](uint8_t present, int64_t duration) {
        if (!present || duration == -1 || static_cast<uint64_t>(duration) == frames)
            return false;
        *other = static_cast<uint64_t>(duration);
        return true;
    };
    for (uint32_t i = 0; i < count; ++i) {
        // Fresh zeroed records in each pass, because the readers leave absent values as they find
        // them and nothing may carry over from the previous track.
        zorvmxf_track_t track{};
        zorvmxf_sequence_t sequence{};
        zorvmxf_source_clip_t component{};
        // The rate is compared before the sequence is read, so a sound track at 48000/1 beside a
        // picture at 25/1 is passed over without another look-up.
        if (zorvmxf_get_track(file, uids + 16 * i, &track) != 0 || !track.edit_rate_present ||
            !same_rate(track.edit_rate, rate) ||
            zorvmxf_get_sequence(file, track.sequence_uid, &sequence) != 0)
            continue;
        // The sequence is asked before its component, so when both differ from `frames` the
        // sequence's length is the one returned.
        if (differs(sequence.duration_present, sequence.duration))
            return 1;
        if (zorvmxf_get_source_clip(file, sequence.component_uid, &component) == 0 &&
            !component.descriptive_segment && differs(component.duration_present, component.duration))
            return 1;
    }
    return 0;
}

// The value of the content storage's Packages batch, found from the preface.
int32_t content_packages(zorvmxf_file_t* file, const char* fn, zorvmxf_byte_range_t* packages,
                         uint32_t* count) {
    // Follows the references from preface to content storage UID, from there to the content
    // storage set and then to its Packages batch. On success `packages` still includes the 8-byte
    // batch header, so callers start reading UIDs at data + 8.
    zorvmxf_byte_range_t preface{};
    int32_t r = zr_find_set(file, &zorvmxf_key_preface_set, &preface);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: error in preface set", fn);
        return r;
    }
    zorvmxf_byte_range_t storageUid{};
    r = zr_item(file, &preface, &zorvmxf_key_content_storage, &storageUid);
    // The UID look-up below takes a bare pointer without a length, so a reference of another size
    // must be turned away before that.
    if (r == 0 && storageUid.length != 16)
        r = ZORVMXF_ERR_INVALID;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no content storage reference in preface set", fn);
        return r;
    }
    zorvmxf_byte_range_t storage{};
    // Establishes only that some content storage set exists, so that a file without one gets its
    // own message. The set actually read is the one the preface names, looked up next by UID.
    if ((r = zr_find_set(file, &zorvmxf_key_content_storage_md_set, &storage)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package error: content storage not found", fn);
        return r;
    }
    FoundSet cs;
    if ((r = find_by_uid(file, storageUid.data, &zorvmxf_key_content_storage_md_set, &cs)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: content package error: faulty source package, no content storage found: %ld (%s)",
                    fn, static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    if ((r = item_of(file, cs, &zorvmxf_key_packages, packages)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no packages in content storage", fn);
        return r;
    }
    // A malformed batch leaves nothing to read: an error, not a success with empty records.
    if (packages->length < 8 || zorvmxf_be32(packages->data + 4) != 16 ||
        zorvmxf_batch_check(packages->data, packages->length, 16, count) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: packages element size in content storage is %lu", fn,
                    static_cast<unsigned long>(packages->length >= 8 ? zorvmxf_be32(packages->data + 4) : 0));
        return ZORVMXF_ERR_INVALID;
    }
    // One material and one source package are the least that can be handled. The limit also keeps
    // `count - 1` in zorvmxf_get_tracks at 1 or more.
    if (*count < 2) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle %lu packages in content storage", fn,
                    static_cast<unsigned long>(*count));
        return ZORVMXF_ERR_INVALID;
    }
    return 0;
}

} // namespace

// Fills `material_package` first and `source_package` second, the reverse of the parameter order.
// A failure in the source package therefore leaves the material record already complete.
int32_t zorvmxf_get_tracks(zorvmxf_file_t* file, zorvmxf_package_tracks_t* source_package,
                           zorvmxf_package_tracks_t* material_package, int32_t unused) {
    static const char* const fn = "zorvmxf_get_tracks";
    (void)unused;
    if (!file || !source_package || !material_package) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!zr_is_read_file(file, fn))
        return ZORVMXF_ERR_FILE_MODE;
    if (!file->header_window.data) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t packages{};
    uint32_t count = 0;
    ZORVMXF_TRY(content_packages(file, fn, &packages, &count));
    const uint8_t* uids = packages.data + 8;

    zorvmxf_byte_range_t material{};
    uint32_t ber = 0;
    // The look-up also returns the size of the BER length field in `ber`, which
    // read_package_tracks needs to step back from the value to the set's key.
    int32_t r = zorvmxf_find_section_of_instance_with_len(file, &material, &ber, &file->header_window,
                                                          &zorvmxf_key_material_package, count, uids);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package error: faulty material package: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    ZORVMXF_TRY(read_package_tracks(file, material, ber, "material", material_package));

    zorvmxf_byte_range_t source{};
    // The first UID of the batch is left out: with three packages, the second and third are the
    // candidates. One source package is read, even when several would match.
    r = zorvmxf_find_section_of_instance_with_len(file, &source, &ber, &file->header_window,
                                                  &zorvmxf_key_structural_metadata_source_package_descriptor,
                                                  count - 1, uids + 16);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package error: faulty source package: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    return read_package_tracks(file, source, ber, "source", source_package);
}

// Returns the first length in the header that disagrees with the duration held in the read state,
// or that duration when none does. A caller detects a mismatch by comparing the two. The order of
// the search is the stated duration, the material package, then the source packages that hold the
// essence.
int32_t zorvmxf_get_header_duration(zorvmxf_file_t* file, uint64_t* frames_out, uint8_t* indexed_out) {
    static const char* const fn = "zorvmxf_get_header_duration";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, frames_out != nullptr && indexed_out != nullptr, fn, rs));
    // Refused before the outputs are written, so both keep the caller's values.
    if (rs->recovery_needed)
        return ZORVMXF_ERR_NOT_AVAILABLE;
    *frames_out = rs->duration;
    *indexed_out = rs->duration_from_index ? 1 : 0;
    // A recovered file's header never knew its length.
    if (!rs->durations_comparable)
        return ZORVMXF_OK;
    // A differing stated duration settles the answer at once, and no package is looked at.
    if (rs->stated_duration != rs->duration) {
        *frames_out = rs->stated_duration;
        return ZORVMXF_OK;
    }
    // The material package's tracks, then those of the file packages that hold the essence.
    zorvmxf_byte_range_t packages{};
    uint32_t count = 0;
    // Unlike a single unreadable track, a broken path to the packages is an error. The outputs
    // then already hold the read state's values, so the return code has to be checked.
    ZORVMXF_TRY(content_packages(file, fn, &packages, &count));
    const uint8_t* uids = packages.data + 8;
    zorvmxf_byte_range_t package{};
    uint32_t ber = 0;
    uint64_t other = 0;
    // A material package that is not found or cannot be read is no error here; the search goes on
    // with the source packages.
    if (zorvmxf_find_section_of_instance_with_len(file, &package, &ber, &file->header_window,
                                                  &zorvmxf_key_material_package, count, uids) == 0 &&
        other_track_length(file, package, ber, "material", rs->duration, rs->edit_rate, &other) == 1) {
        *frames_out = other;
        return ZORVMXF_OK;
    }
    // A copy of the range, because the loop moves its start forward and the file's own header
    // window has to stay whole.
    zorvmxf_byte_range_t rest = file->header_window;
    // All UIDs of the batch are offered in each pass, and the key record picks out the source
    // packages. Any code other than 0 ends the loop.
    while (zorvmxf_find_section_of_instance_with_len(
               file, &package, &ber, &rest, &zorvmxf_key_structural_metadata_source_package_descriptor, count,
               uids) == 0) {
        // Distance from the start of `rest` to the end of the found set. With a value starting 300
        // bytes in and 200 bytes long, 500 bytes are dropped, and the next search begins behind
        // this package. Without this step the same set would be found again and again.
        const uint64_t behind = static_cast<uint64_t>(package.data - rest.data) + package.length;
        rest = zorvmxf_byte_range_t{rest.data + behind, rest.length - behind};
        FoundSet set;
        set.value = package;
        uint32_t ls = 2;
        // The set was found by section and not through find_by_uid, so its item length size has to
        // be taken from the key in front of it before any item is looked up.
        if (zorvmxf_local_set_length_length_from_ul(package.data - ber - 16, &ls) == 0)
            set.length_size = ls;
        zorvmxf_byte_range_t id{};
        bool holdsEssence = false;
        // The 32-byte package UID is compared whole with each source UMID of the read state. A
        // package whose UID is absent or of another size counts as not holding the essence.
        if (item_of(file, set, &zorvmxf_key_package_uid, &id) == 0 && id.length == 32)
            for (uint32_t i = 0; i < rs->source_umid_count; ++i)
                holdsEssence = holdsEssence || std::memcmp(id.data, rs->source_umids[i], 32) == 0;
        // Other source packages are passed over, since their lengths may rightly differ, as with
        // one that describes a longer tape the material was taken from.
        if (holdsEssence &&
            other_track_length(file, package, ber, "source", rs->duration, rs->edit_rate, &other) == 1) {
            *frames_out = other;
            return ZORVMXF_OK;
        }
    }
    // No track disagreed, so *frames_out still holds the read state's duration set at the start.
    return ZORVMXF_OK;
}
