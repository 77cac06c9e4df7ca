// Writing what surrounds the essence: partition packs, the primer pack, header metadata partitions in their
// fixed order, the in-place update of a partition built earlier, and the random index pack.
#include "Klv.h"
#include "WriteHelpers.h"
#include "WriteState.h"

#include <cstring>

namespace {

// 16 bytes of key, 4 of length and 88 of fixed fields. Each label adds 16, so a pack with one
// label takes 124 bytes.
constexpr uint64_t kPackFixed = 108;       // partition pack without its container labels
// Four labels make a pack of 172 bytes, more than this, so the pack writer tests the true size as
// well.
constexpr uint64_t kPackMinimumRoom = 146; // what every caller's buffer holds at least
// A fill item needs a 16-byte key and a 4-byte length even when its value is empty, so a gap of 1
// to 19 bytes cannot be filled.
constexpr uint32_t kLeastFill = 20;

bool has_mode(const zorvmxf_write_state* ws, uint32_t bit) {
    return (ws->file.mode & bit) != 0;
}

// ZORVMXF_OK for a partition kind the caller takes (header, body, footer, and the reserve pack where
// `reserve` allows it), else ZORVMXF_ERR_PARAM (logged).
int32_t kind_check(uint8_t kind, bool reserve, const char* fn) {
    if (kind == kZwPartitionHeader || kind == kZwPartitionBody || kind == kZwPartitionFooter ||
        (reserve && kind == kZwPartitionReserve))
        return ZORVMXF_OK;
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: called with unknown type 0x%02x", fn, kind);
    return ZORVMXF_ERR_PARAM;
}

// A configured size of zero counts as 1, so callers can use the result as a rounding unit without
// testing it.
uint32_t alignment_of(const zorvmxf_write_state* ws) {
    return ws->config.constraints.alignment_size ? ws->config.constraints.alignment_size : 1;
}

// The essence container labels a partition pack lists, multiple-mappings label first when it applies.
// Missing labels are logged (when `fn` is given) and skipped.
uint32_t pack_labels(const zorvmxf_write_state* ws, const uint8_t* labels[4], const char* fn) {
    uint32_t n = 0;
    // The limit of three keeps the result within the callers' arrays of four: the
    // multiple-mappings label plus three configured ones.
    const uint32_t count =
        ws->config.essence_container_label_count > 3 ? 3 : ws->config.essence_container_label_count;
    // The configured count decides, not the number of labels that turn out to be present. Two
    // configured labels give three entries and a pack of 108 + 48 = 156 bytes.
    if (count >= 2 || has_mode(ws, zw_mode::multiple_wrappings))
        labels[n++] = zorvmxf_key_smpte_generic_essence_multiple_mappings_container.ul;
    for (uint32_t i = 0; i < count; ++i) {
        const zorvmxf_match_key_t* key = ws->config.essence_container_labels[i];
        if (key == nullptr) {
            // Sizing and reserving calls pass a null name, so a missing label is logged when the
            // real pack is written and not on each measurement. It is skipped either way, which
            // keeps all the sizes equal.
            if (fn != nullptr)
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: internal error: no key", "zorvmxf_add_ul_key");
            continue;
        }
        labels[n++] = key->ul;
    }
    return n;
}

// Partition bytes of the metadata written from the primer pack, in `out` from `start`.
uint64_t used(const zorvmxf_byte_range_t* out, const uint8_t* start) {
    // zorvmxf_write_header passes the first byte of the partition as `start`, so there the result
    // includes the partition pack. Both pointers must lie in the same buffer.
    return static_cast<uint64_t>(out->data - start);
}

// Moves the range past bytes that are already in the buffer. When the count does not fit, the
// range stays where it was.
int32_t advance(zorvmxf_byte_range_t* out, uint64_t count, const char* fn) {
    if (count > out->length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", fn,
                    __LINE__, static_cast<unsigned long>(count), 0ul,
                    static_cast<unsigned long>(out->length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    out->data += count;
    out->length -= count;
    return ZORVMXF_OK;
}

// The common entry test of the writers: on false the caller returns `*code`, on true `*ws` is
// usable. It looks at the range pointer and not at the data pointer inside it, so the callers test
// that one themselves.
bool write_checks(zorvmxf_file_t* file, const void* out, const char* fn, zorvmxf_write_state** ws,
                  int32_t* code) {
    if (out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        *code = ZORVMXF_ERR_PARAM;
        return false;
    }
    *ws = zw_writing_state(file, fn, code);
    return *ws != nullptr;
}

} // namespace

// ---- Fill items
// ----------------------------------------------------------------------------------------------

int64_t zw_write_fill(zorvmxf_byte_range_t* out, uint64_t total) {
    // `total` is the size of the whole item with key and length, not of its value. Zero writes
    // nothing and returns 0, so callers need no special case for a position that is already
    // aligned. The range moves on success only.
    if (out == nullptr)
        return ZORVMXF_ERR_PARAM;
    if (total == 0)
        return 0;
    if (total < kLeastFill) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: gap of %lu bytes cannot hold a fill item", "zw_write_fill",
                    static_cast<unsigned long>(total));
        return ZORVMXF_ERR_INTERNAL;
    }
    if (total > out->length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: total length %lu > available length %lu", "zw_write_fill",
                    static_cast<unsigned long>(total), static_cast<unsigned long>(out->length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // The value is cleared from byte 20 on, which relies on a length field of exactly 4 bytes
    // after the 16-byte key.
    uint32_t size = 4;
    ZORVMXF_TRY_NEG(zorvmxf_write_filler_header(out->data, total - 20, &size));
    // The value is zeroed: whatever the buffer held before must not reach the file.
    std::memset(out->data + 20, 0, total - 20);
    out->data += total;
    out->length -= total;
    return static_cast<int64_t>(total);
}

// `position` is counted in whatever frame the alignment refers to, the partition or the whole
// file, and need not match the place in the buffer. The least fill goes into the rounding because
// zw_write_fill refuses a gap of 1 to 19 bytes.
int64_t zw_write_fill_to(zorvmxf_byte_range_t* out, uint64_t position, uint32_t alignment,
                         uint32_t least_fill) {
    uint64_t end = position;
    zorvmxf_align_size64(&end, alignment ? alignment : 1, least_fill);
    return zw_write_fill(out, end - position);
}

// ---- Partition packs
// -----------------------------------------------------------------------------------------

uint32_t zorvmxf_partition_pack_size(zorvmxf_file_t* file) {
    // Counts the labels with the same function as the pack writer, so the announced size and the
    // written size agree. Without a write state it returns the size of a pack with no labels.
    zorvmxf_write_state* ws = zw_state(file);
    if (ws == nullptr)
        return static_cast<uint32_t>(kPackFixed);
    const uint8_t* labels[4];
    return static_cast<uint32_t>(kPackFixed + 16u * pack_labels(ws, labels, nullptr));
}

// The pack writer and zorvmxf_update_header both take the status byte from here, so a partition
// updated in place follows the same rules as a newly written one.
uint8_t zorvmxf_partition_status(zorvmxf_file_t* file, uint8_t kind, uint64_t header_bytes) {
    zorvmxf_write_state* ws = zw_state(file);
    if (ws == nullptr)
        return kZwStatusClosedComplete;
    const bool finalising = ws->finalise.finalising;
    // A partition without header metadata has nothing that could be incomplete, so the
    // distinguished-values mode matters only when the header byte count is not zero.
    const bool incomplete = header_bytes != 0 && has_mode(ws, zw_mode::distinguished_values);
    switch (kind) {
    case kZwPartitionHeader:
        // Until finalisation the header is open and incomplete whatever the mode. Updating it
        // while finalising is what can turn it into closed and complete.
        if (!finalising)
            return kZwStatusOpenIncomplete;
        return incomplete ? kZwStatusOpenIncomplete : kZwStatusClosedComplete;
    case kZwPartitionBody:
        // Outside streaming, a body partition can be marked closed and complete as soon as it is
        // written. A streaming one has to wait for finalisation.
        if (has_mode(ws, zw_mode::streaming) && !finalising)
            return kZwStatusOpenIncomplete;
        return incomplete ? kZwStatusOpenIncomplete : kZwStatusClosedComplete;
    case kZwPartitionFooter:
        // A footer is closed in either case; the distinguished values affect only its
        // completeness.
        return incomplete ? kZwStatusClosedIncomplete : kZwStatusClosedComplete;
    default:
        return kZwStatusClosedComplete;
    }
}

// The table is optional. With both arrays present the capacity is enforced and a full table leaves
// the count unchanged; without them the partition is merely counted.
int32_t zorvmxf_record_body_partition(zorvmxf_file_t* file, uint64_t offset, uint32_t flags) {
    if (file == nullptr)
        return ZORVMXF_ERR_PARAM;
    if (file->partition_offsets != nullptr && file->partition_flags != nullptr) {
        if (file->partition_count >= file->partition_capacity) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no more than %lu body partitions",
                        "zorvmxf_write_partition_header",
                        static_cast<unsigned long>(file->partition_capacity));
            return ZORVMXF_ERR_NO_SPACE;
        }
        file->partition_offsets[file->partition_count] = offset;
        file->partition_flags[file->partition_count] = flags;
    }
    // Counted even without a table, because the random index pack takes its size from this number.
    ++file->partition_count;
    return ZORVMXF_OK;
}

// Writes one pack at the start of `out` and updates the offsets that later packs refer to. The
// byte counts go in as given, so the caller must know the sizes of the metadata and index
// beforehand, or reserve the room and write the pack last. The range moves only on success.
int64_t zorvmxf_write_partition_header(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, uint8_t kind,
                                       uint64_t this_offset, uint64_t header_bytes, uint64_t index_bytes,
                                       bool essence) {
    static const char* fn = "zorvmxf_write_partition_header";
    if (out == nullptr || out->data == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_write_state* ws = nullptr;
    int32_t code = 0;
    if (!write_checks(file, out, fn, &ws, &code))
        return code;
    if ((code = kind_check(kind, true, fn)) != ZORVMXF_OK)
        return code;
    const uint8_t* labels[4];
    // The reserve call stays silent about missing labels, since the real pack for the same place
    // reports them.
    const uint32_t n = pack_labels(ws, labels, kind == kZwPartitionReserve ? nullptr : fn);
    const uint64_t size = kPackFixed + 16u * n;
    // Both limits apply: a pack of 124 bytes still asks for 146 bytes of room, while one of 172
    // bytes asks for its full size.
    if (out->length < kPackMinimumRoom || out->length < size) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough buffer space", fn);
        return ZORVMXF_ERR_NO_SPACE;
    }
    uint8_t* p = out->data;
    std::memset(p, 0, size);
    // A reserve leaves zeroed room of the size the real pack will have and touches no state. It is
    // neither recorded as a partition nor used as the previous one.
    if (kind == kZwPartitionReserve) {
        out->data += size;
        out->length -= size;
        return static_cast<int64_t>(size);
    }
    zw_finalise_state& fs = ws->finalise;

    // Body partition bookkeeping: essence start, Body Offset and the overhead that Body Offsets leave out.
    uint64_t body_offset = 0;
    const bool essence_bearing = kind == kZwPartitionBody && essence;
    // A body partition written while finalising may be passed as bearing essence, but it gets no
    // BodySID, no essence flag and a Body Offset of 0.
    const bool with_body_sid = essence_bearing && !fs.finalising;
    if (kind == kZwPartitionBody) {
        // Worked out first and kept only once the partition is recorded, so that a refused pack changes
        // nothing.
        const bool first_essence = essence_bearing && !fs.has_essence_start;
        // The first essence partition sets the origin of all Body Offsets, and its own is 0. Until
        // then nothing is accumulated, so body partitions placed before it do not count.
        const uint64_t essence_start = first_essence ? this_offset : fs.essence_start;
        uint64_t accumulated = first_essence ? 0 : fs.accumulated_overhead;
        // File distance since the first essence partition minus everything that was not essence.
        // With that partition at 8192, 512 bytes of overhead and 10240 bytes of essence, the next
        // pack is at 18944 and gets 18944 - 8192 - 512 = 10240.
        if (essence_bearing && !first_essence && !fs.finalising)
            body_offset = this_offset - essence_start - accumulated;
        // Body partitions without essence add their size too once essence has started, because
        // they also lie between two runs of essence. The room reserved for a pack is counted here,
        // not the bytes the pack itself fills.
        if (first_essence || fs.has_essence_start) {
            uint64_t overhead = ws->file.partition_pack_reserve + header_bytes + index_bytes;
            // Essence begins on an aligned file offset after its pack, so the padding up to there
            // is overhead as well and has to be left out of later Body Offsets.
            if (essence_bearing) {
                uint64_t end = this_offset + overhead;
                zorvmxf_align_size64(&end, alignment_of(ws), 0);
                overhead = end - this_offset;
            }
            accumulated += overhead;
        }
        // These bits outlive the pack: the random index pack later takes the BodySID of the entry
        // from them.
        uint32_t flags = 0;
        if (index_bytes != 0)
            flags |= kZwPartitionHasIndex;
        if (header_bytes != 0)
            flags |= kZwPartitionHasHeader;
        // The essence bit says what the reader's flag word says: the pack names the essence by its BodySID.
        if (with_body_sid)
            flags |= kZwPartitionHasEssence;
        ZORVMXF_TRY_NEG(zorvmxf_record_body_partition(file, this_offset, flags));
        fs.has_essence_start = fs.has_essence_start || first_essence;
        fs.essence_start = essence_start;
        fs.accumulated_overhead = accumulated;
    } else if (kind == kZwPartitionFooter) {
        // Set before the fields are written, so the footer's own pack already holds its own offset
        // in the footer field.
        fs.footer_offset = this_offset;
    }

    std::memcpy(p, zorvmxf_key_generic_partition_pack.ul, 16);
    // Bytes 13 and 14 of the key carry kind and status. This is why zorvmxf_update_header compares
    // only the first 13 bytes when it looks for a pack.
    p[13] = kind;
    p[14] = zorvmxf_partition_status(file, kind, header_bytes);
    // The length leaves out the 16-byte key and the 4-byte length: with one label it is 124 - 20 =
    // 104.
    zorvmxf_put_ber4(p + 16, size - 20);
    // The offsets from here on follow the MXF partition pack. zorvmxf_update_header patches the
    // fields at 8, 16, 24, 40 and 48 and reads the one at 32, so both functions must keep the same
    // layout.
    uint8_t* v = p + 20;
    zorvmxf_put_be16(v + 0, 1);
    zorvmxf_put_be16(v + 2, 3);
    const bool payload_aligned = (ws->config.cp_flags & zw_cp_flag::align_picture_payload) != 0;
    // Where the picture payload itself is aligned, body partitions declare a KAG of 1, since their
    // items do not start on the configured grid.
    zorvmxf_put_be32(v + 4, kind == kZwPartitionBody && payload_aligned ? 1u : zw_kag(ws->config));
    zorvmxf_put_be64(v + 8, this_offset);
    // The header is the first partition and has none before it. The others link back to the pack
    // written or updated last.
    zorvmxf_put_be64(v + 16, kind == kZwPartitionHeader ? 0 : fs.previous_partition);
    zorvmxf_put_be64(v + 24, fs.footer_offset);
    zorvmxf_put_be64(v + 32, header_bytes);
    zorvmxf_put_be64(v + 40, index_bytes);
    // IndexSID and index byte count go together: a partition without index bytes must not name an
    // index stream.
    zorvmxf_put_be32(v + 48, index_bytes != 0 ? ws->file.index_sid : 0);
    zorvmxf_put_be64(v + 52, body_offset);
    zorvmxf_put_be32(v + 60, with_body_sid ? ws->file.body_sid : 0);
    std::memcpy(v + 64, zorvmxf_key_operational_pattern_1a.ul, 16);
    zorvmxf_put_be32(v + 80, n);
    zorvmxf_put_be32(v + 84, 16);
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(v + 88 + 16 * i, labels[i], 16);
    // Changed last, because the pack just written still needed the old value for its own back
    // link.
    fs.previous_partition = this_offset;
    out->data += size;
    out->length -= size;
    return static_cast<int64_t>(size);
}

// Works out the index size before the index exists, since the footer's pack has to state it. The
// result includes the fill after the index and must match what is written there later. Layouts
// other than 3, 4 and 5 give 0.
uint64_t zw_footer_index_bytes(zorvmxf_file_t* file) {
    zorvmxf_write_state* ws = zw_state(file);
    if (ws == nullptr)
        return 0;
    uint64_t bytes = 0;
    // In this layout the variable-size index is the whole expanded table, and other index types
    // use one segment. That segment is sized for the pending entries if index entries are kept and
    // for none otherwise.
    if (ws->config.file_layout == 5) {
        bytes = ws->config.index_type == zw_index::variable_size
                    ? zorvmxf_calc_expanded_index_table_size(file)
                    : zw_index_segment_size(
                          file, has_mode(ws, zw_mode::index_entries) ? ws->file.segment_entries : 0);
        zorvmxf_align_size64(&bytes, alignment_of(ws), kLeastFill);
    } else if (ws->config.file_layout == 3 || ws->config.file_layout == 4) {
        // Constant-size essence: the one segment finalisation puts into the footer (see Finalise.cpp).
        bytes = ws->config.index_type == zw_index::constant_size && !has_mode(ws, zw_mode::index_entries)
                    ? zw_index_segment_size(file, 0)
                : ws->config.file_layout == 4 ? zorvmxf_calc_expanded_index_table_size(file)
                                              : 0;
        // Zero is left alone: rounding it up could announce an index where there is none.
        if (bytes != 0)
            zorvmxf_align_size64(&bytes, zw_kag(ws->config), kLeastFill);
    }
    return bytes;
}

// ---- Primer pack
// ---------------------------------------------------------------------------------------------

namespace {

// Tests the room for the complete list first, at 18 bytes for each entry (a 2-byte tag and a
// 16-byte label), so a list that does not fit is refused before any of it is written. The product
// is taken in 64 bits and cannot wrap.
int32_t add_list(zorvmxf_byte_range_t* out, const zw_primer_list& list, uint16_t* tag, const char* fn) {
    if (uint64_t{list.count} * 18 > out->length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", fn,
                    __LINE__, static_cast<unsigned long>(uint64_t{list.count} * 18), 0ul,
                    static_cast<unsigned long>(out->length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    const int64_t r = zorvmxf_add_primer_pack_list(out, list.records, list.count, tag);
    return r < 0 ? static_cast<int32_t>(r) : ZORVMXF_OK;
}

// `tag` is the local tag asked for, and `next` is the running counter shared by all the lists of
// one primer pack. The result is reduced to zero or an error, so calls can be chained.
int32_t add_entry(zorvmxf_byte_range_t* out, const uint8_t* ul, uint16_t tag, uint16_t* next,
                  const char* fn) {
    if (out->length < 18) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", fn,
                    __LINE__, 18ul, 0ul, static_cast<unsigned long>(out->length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    const int64_t r = zorvmxf_add_primer_pack_entry(out, ul, tag, next);
    return r < 0 ? static_cast<int32_t>(r) : ZORVMXF_OK;
}

// The adopted history block: the file's own copy, else the configuration's.
const uint8_t* history_block(zorvmxf_file_t* file, const zorvmxf_write_state* ws) {
    // With no generations configured there is no history, even if the file holds a copy of a
    // block.
    if (ws->config.history_generations == 0)
        return nullptr;
    if (file->adopted_generations.data != nullptr)
        return file->adopted_generations.data;
    return ws->config.history;
}

// The block starts with one record per generation. The offsets in these records count from the
// start of the block, not from the end of the table.
const zw_history_generation* history_table(zorvmxf_file_t* file, const zorvmxf_write_state* ws) {
    return reinterpret_cast<const zw_history_generation*>(history_block(file, ws));
}

// The adopted primer pack value (batch header and entries), or null.
const uint8_t* history_primer(zorvmxf_file_t* file, const zorvmxf_write_state* ws, uint32_t* count) {
    const uint8_t* block = history_block(file, ws);
    *count = 0;
    // The adopted value needs at least its 8-byte batch header before count and item size can be
    // read.
    if (block == nullptr || ws->config.history_primer_length < 8)
        return nullptr;
    const uint8_t* primer = block + ws->config.history_primer_offset;
    const uint32_t n = zorvmxf_be32(primer);
    // The count comes from adopted data and is checked against the stored length. A length of 44
    // leaves 36 bytes and allows two entries. On refusal the reported count stays 0, so loops over
    // the entries do not run.
    if (zorvmxf_be32(primer + 4) != 18 || uint64_t{n} * 18 > ws->config.history_primer_length - 8)
        return nullptr;
    *count = n;
    return primer;
}

} // namespace

// Gathers the entries first and fills in length and count afterwards, as their number depends on
// picture type, metadata variant, mode and adopted history. `out` moves only when everything has
// fitted.
int64_t zorvmxf_write_primer_pack(zorvmxf_file_t* file, zorvmxf_byte_range_t* out) {
    static const char* fn = "zorvmxf_write_primer_pack";
    zorvmxf_write_state* ws = nullptr;
    int32_t code = 0;
    if (!write_checks(file, out, fn, &ws, &code))
        return code;
    if (out->data == nullptr || out->length < 28) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", fn,
                    __LINE__, 28ul, 0ul, static_cast<unsigned long>(out->data ? out->length : 0));
        return ZORVMXF_ERR_NO_SPACE;
    }
    uint8_t* start = out->data;
    std::memcpy(start, zorvmxf_key_primerpack.ul, 16);
    // Entries start after the 16-byte key, the 4-byte length, the 4-byte count and the 4-byte item
    // size.
    zorvmxf_byte_range_t cursor{start + 28, out->length - 28};
    // The start of the MXF range for dynamic local tags. All the lists below share this counter,
    // so that no two of them hand out the same dynamic tag.
    uint16_t tag = 0x8000;
    const zw_config& c = ws->config;
    const uint32_t type = c.picture_container_type;
    int32_t r = add_list(&cursor,
                         type == zw_container::data_only ? zorvmxf_minimum_primerpack_entries
                                                         : zorvmxf_standard_primerpack_entries,
                         &tag, fn);
    if (r == 0) {
        // Only the items specific to a picture type are added here. Types without a list of their
        // own use the common entries alone.
        switch (type) {
        case zw_container::zorvraw:
        case zw_container::zorvraw_hde:
            r = add_list(&cursor,
                         c.static_variant == 3 ? zorvmxf_zorvraw_additional_primerpack_entries_rdd54
                                               : zorvmxf_zorvraw_additional_primerpack_entries_old,
                         &tag, fn);
            break;
        case zw_container::mpeg:
            r = add_list(&cursor, zorvmxf_mpeg_additional_primerpack_entries, &tag, fn);
            break;
        case zw_container::prores:
            r = add_list(&cursor, zorvmxf_prores_additional_primerpack_entries, &tag, fn);
            break;
        case zw_container::zorvcore_cbe:
        case zw_container::zorvcore_vbe:
            r = add_list(&cursor, zorvmxf_dli_additional_primerpack_entries_rdd61, &tag, fn);
            break;
        default:
            break;
        }
    }
    // The alpha sample depth is an item only pictures with alpha carry: listed only then, so that the header
    // of every other file keeps its size.
    if (r == 0 && type != zw_container::data_only && c.picture.alpha_sample_depth_present == 1)
        r = add_entry(&cursor, zorvmxf_key_cdci_alpha_sample_depth.ul, 0x3309, &tag, fn);
    if (r == 0 && c.static_variant == 1)
        r = add_list(&cursor, zorvmxf_zorv_metadata_primerpack_entries_old, &tag, fn);
    // MPEG is left out of this group, so it gets neither the look labels nor the metadata lists
    // chosen below.
    const bool maker_picture = type == zw_container::zorvraw || type == zw_container::zorvraw_hde ||
                               type == zw_container::prores || type == zw_container::zorvcore_cbe ||
                               type == zw_container::zorvcore_vbe;
    if (r == 0 && maker_picture) {
        if (c.static_variant == 3) {
            r = add_list(&cursor, zorvmxf_zorvraw_additional_primerpack_entries_rdd55, &tag, fn);
        } else {
            // The four labels differ in the last byte alone, 0 to 3. The constant is copied for
            // each one because it must not be changed.
            const zorvmxf_match_key_t* const lut = &zorvmxf_key_zorv_look_3d_lut_data;
            for (uint8_t i = 0; r == 0 && i < 4; ++i) {
                uint8_t ul[16];
                std::memcpy(ul, lut->ul, 16);
                ul[15] = i;
                r = add_entry(&cursor, ul, 0, &tag, fn);
            }
            if (r == 0)
                r = add_list(&cursor, zorvmxf_zorv_metadata_primerpack_entries_old, &tag, fn);
        }
    }
    if (r == 0 && has_mode(ws, zw_mode::live_metadata))
        r = add_list(&cursor, zorvmxf_mxf_live_metadata_primerpack_entries, &tag, fn);
    // Entries of the adopted generations' primer pack that this file's lists do not hold yet.
    uint32_t adopted = 0;
    const uint8_t* old = r == 0 ? history_primer(file, ws, &adopted) : nullptr;
    for (uint32_t i = 0; r == 0 && i < adopted; ++i) {
        const uint8_t* e = old + 8 + 18u * i;
        bool present = false;
        // Compares labels and ignores tags, against everything written so far. A label listed
        // twice in the adopted pack is thus added once, and a known label keeps the tag this file
        // has given it. The adopted sets are remapped to those tags later.
        for (const uint8_t* q = start + 28; q < cursor.data && !present; q += 18)
            present = std::memcmp(q + 2, e + 2, 16) == 0;
        // The entry's old tag is passed as the wanted one, along with the counter for dynamic
        // tags.
        if (!present)
            r = add_entry(&cursor, e + 2, zorvmxf_be16(e), &tag, fn);
    }
    if (r < 0)
        return r;
    // Counted from the bytes written and not from the list sizes, so the number is right whichever
    // lists were chosen. With 100 entries the pack takes 28 + 1800 = 1828 bytes and its length
    // field says 1808.
    const uint64_t entries = static_cast<uint64_t>(cursor.data - (start + 28)) / 18;
    const uint64_t total = 28 + 18 * entries;
    zorvmxf_put_ber4(start + 16, total - 20);
    zorvmxf_put_be32(start + 20, static_cast<uint32_t>(entries));
    zorvmxf_put_be32(start + 24, 18);
    // Points at the batch header inside the caller's buffer, not at a copy, so it is valid only as
    // long as that buffer keeps its contents.
    file->primer = start + 20;
    out->data += total;
    out->length -= total;
    return static_cast<int64_t>(total);
}

// ---- Header metadata partition
// -------------------------------------------------------------------------------

namespace {

int32_t write_set(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, const zorvmxf_match_key_t* key,
                  int32_t index, const void* data) {
    // The byte count is dropped and success becomes 0, which lets zorvmxf_write_header chain the
    // sets on `s == 0`. `data` is null for sets that need nothing from the caller.
    zw_set_context ctx{};
    ctx.data = data;
    const int64_t r = zorvmxf_write_generic_structure(file, out, key, index, &ctx);
    return r < 0 ? static_cast<int32_t>(r) : ZORVMXF_OK;
}

// Earlier generations' identification sets, copied as they were adopted (with this file's local tags).
int32_t write_adopted_identifications(zorvmxf_file_t* file, zorvmxf_write_state* ws,
                                      zorvmxf_byte_range_t* out) {
    static const char* fn = "zorvmxf_write_header";
    const zw_history_generation* table = history_table(file, ws);
    if (table == nullptr)
        return ZORVMXF_OK;
    // Remapping changes tags in place, so the block must be writable even where it is the
    // configuration's own.
    uint8_t* block = const_cast<uint8_t*>(history_block(file, ws));
    const uint32_t generations = ws->config.history_generations;
    // Several partitions of a file can carry header metadata, but the tags may be translated just
    // once: a second pass would read the new tags as if they were the old ones.
    if (!ws->finalise.history_remapped) {
        uint32_t count = 0;
        const uint8_t* old = history_primer(file, ws, &count);
        if (old != nullptr) {
            for (uint32_t g = 0; g < generations; ++g) {
                zorvmxf_byte_range_t id{block + table[g].identification_offset,
                                        table[g].identification_length};
                int32_t r = zorvmxf_remap_local_tags(file, &id, old, 2);
                // A generation's metadata is not copied here, but it is remapped together with its
                // identification because one flag stands for both.
                if (r == 0 && table[g].metadata_length != 0) {
                    zorvmxf_byte_range_t md{block + table[g].metadata_offset, table[g].metadata_length};
                    r = zorvmxf_remap_local_tags(file, &md, old, 0);
                }
                if (r < 0)
                    return r;
            }
        }
        // Also set when there is no usable old primer pack; the sets are then copied with the tags
        // they came with.
        ws->finalise.history_remapped = true;
    }
    for (uint32_t g = 0; g < generations; ++g) {
        // The stored part is the value alone. Key and length are written anew, which is why 20
        // bytes are added to the room needed.
        const uint64_t length = table[g].identification_length;
        if (out->length < 20 + length) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: old generation id does not fit!", fn);
            return ZORVMXF_ERR_NO_SPACE;
        }
        std::memcpy(out->data, zorvmxf_key_identification_set.ul, 16);
        zorvmxf_put_ber4(out->data + 16, length);
        std::memcpy(out->data + 20, block + table[g].identification_offset, length);
        out->data += 20 + length;
        out->length -= 20 + length;
    }
    return ZORVMXF_OK;
}

// A static metadata block writer's result applied to out.
int32_t take_block(zorvmxf_byte_range_t* out, int64_t written, const char* fn) {
    // These writers fill the buffer at the cursor and report a byte count without moving the
    // range, so it is moved here.
    if (written < 0)
        return static_cast<int32_t>(written);
    return advance(out, static_cast<uint64_t>(written), fn);
}

} // namespace

// Builds a complete metadata partition in the buffer and returns its size with fills. The pack
// comes first in the file but is written last, because its byte counts are known only once the
// metadata is in place. Until then a zeroed reserve holds its room.
int64_t zorvmxf_write_header(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, uint8_t kind) {
    static const char* fn = "zorvmxf_write_header";
    zorvmxf_write_state* ws = nullptr;
    int32_t code = 0;
    if (!write_checks(file, out, fn, &ws, &code))
        return code;
    if (out->data == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if ((code = kind_check(kind, false, fn)) != ZORVMXF_OK)
        return code;
    const zw_config& c = ws->config;
    const uint32_t kag = zw_kag(ws->config);
    const uint32_t alignment = alignment_of(ws);
    // Offset of the partition in the file. Positions in the buffer are relative to it, and adding
    // it gives the absolute position that alignment needs.
    const uint64_t partition = kind == kZwPartitionHeader ? 0 : ws->file.write_offset;
    const uint32_t layout = c.file_layout;
    // All the work is done on this copy, so after an error the caller's range still points to the
    // start of the partition.
    zorvmxf_byte_range_t w = *out;
    uint8_t* const start = w.data;

    // 1. Room for the partition pack, then a fill to the KAG.
    int64_t r = zorvmxf_write_partition_header(file, &w, kZwPartitionReserve, partition, 0, 0, false);
    if (r >= 0)
        r = zw_write_fill_to(&w, used(&w, start), kag, kLeastFill);
    if (r < 0)
        return r;
    // 2. Primer pack and a fill to the KAG.
    const uint64_t primer_position = used(&w, start);
    // The header byte count starts at this pack, so `primer_position` is taken after the first
    // fill. The sets follow later because their local tags are defined here.
    ZORVMXF_TRY_NEG(zorvmxf_write_primer_pack(file, &w));
    ZORVMXF_TRY_NEG(zw_write_fill_to(&w, used(&w, start), kag, kLeastFill));

    // 3. to 6. Preface, identifications, content storage, essence container data.
    const uint32_t n = c.identification_list.count > 10 ? 10 : c.identification_list.count;
    int32_t s = write_set(file, &w, &zorvmxf_key_preface_set, zw_uid::preface, nullptr);
    if (s == 0)
        s = write_adopted_identifications(file, ws, &w);
    // Listed identifications take every second index. With three of them they get offsets 0, 2 and
    // 4 from the first, and the file's own gets 6.
    for (uint32_t k = 0; s == 0 && k < n; ++k)
        s = write_set(file, &w, &zorvmxf_key_identification_set,
                      static_cast<int32_t>(zw_uid::first_identification + 2 * k),
                      &c.identification_list.identification[k]);
    // The file's own identification must stay the last one: zorvmxf_update_header recognises it by
    // that position when it sets the modification date.
    if (s == 0)
        s = write_set(file, &w, &zorvmxf_key_identification_set,
                      static_cast<int32_t>(zw_uid::first_identification + 2 * n), &c.identification);
    if (s == 0)
        s = write_set(file, &w, &zorvmxf_key_content_storage_md_set, zw_uid::content_storage, nullptr);
    if (s == 0)
        s = write_set(file, &w, &zorvmxf_key_essence_container_md_set, zw_uid::essence_container_data,
                      nullptr);
    if (s < 0)
        return s;
    // Moves on by the same two per listed identification as the indices above: 9 with none, 13
    // with two. It is set before the package trees are written.
    ws->header.next_uid_index = 9 + 2 * n;

    // 7. Package trees, the adopted generations' maker metadata and the static metadata of the variant.
    if ((r = zorvmxf_write_material_package_tree(file, &w)) < 0 ||
        (r = zorvmxf_write_source_package_tree(file, &w)) < 0)
        return r;
    // The block writer gets its absolute file position, not the one within the buffer.
    ZORVMXF_TRY_NEG(take_block(
        &w, zorvmxf_write_old_generation_static_md(file, w.data, w.length, partition + used(&w, start)), fn));
    if (c.static_variant == 2) {
        ZORVMXF_TRY_NEG(take_block(&w, zorvmxf_static_md_xdcam_write(file, w.data, w.length), fn));
    } else if (c.static_variant == 1) {
        ZORVMXF_TRY_NEG(take_block(
            &w, zorvmxf_static_md_zorvraw_legacy_write(file, w.data, w.length, partition + used(&w, start)),
            fn));
    }
    // Counted from the start of the partition, before any of the closing fills.
    ws->finalise.metadata_end = used(&w, start);

    // 8. Index byte count; in layout 1 the header partition carries the index table segment.
    uint64_t index_bytes = 0;
    const uint32_t reserve = ws->file.partition_pack_reserve;
    // This case is complete in itself and returns early: the index is written straight into the
    // partition, so its size is measured instead of predicted, and steps 9 to 12 do not apply.
    if (kind == kZwPartitionHeader && layout == 1) {
        ZORVMXF_TRY_NEG(zw_write_fill_to(&w, used(&w, start), kag, kLeastFill));
        const uint64_t header_end = used(&w, start);
        ZORVMXF_TRY_NEG(zorvmxf_write_index_segment(file, &w));
        // The room for the next partition pack is added before rounding, so that the essence after
        // that pack starts aligned, not the pack itself.
        ZORVMXF_TRY_NEG(zw_write_fill_to(&w, partition + used(&w, start) + reserve, alignment, kLeastFill));
        const uint64_t end = used(&w, start);
        // Includes the fill behind the segment. The header byte count ends where the index begins,
        // so no byte is counted twice.
        index_bytes = end - header_end;
        zorvmxf_byte_range_t pack{start, out->length};
        ZORVMXF_TRY_NEG(zorvmxf_write_partition_header(file, &pack, kind, partition,
                                                       header_end - primer_position, index_bytes, false));
        *out = w;
        return static_cast<int64_t>(end);
    }
    if (kind == kZwPartitionFooter) {
        // The index itself is not written here. The pack announces it, and the caller has to put
        // exactly this many bytes behind the partition.
        index_bytes = zw_footer_index_bytes(file);
    } else if (kind == kZwPartitionBody && has_mode(ws, zw_mode::streaming) && layout != 1 &&
               !ws->finalise.finalising) {
        // A streaming partition is followed by the index table segment of the pending entries; the metadata
        // partition written at finalisation is not (the last segment's index has its own partition).
        index_bytes = zw_index_segment_size(file, ws->file.segment_entries);
        zorvmxf_align_size64(&index_bytes, kag, kLeastFill);
    }

    // 9. Minimum header size of the library configuration.
    uint64_t end = used(&w, start);
    // The minimum applies to the header bytes from the primer pack on, without the partition pack.
    // With a minimum of 65536 and the primer pack at 512, shorter metadata is stretched to end at
    // 66048, provided the alignment divides 65536.
    const uint64_t minimum = zorvmxf_static_state.header_byte_count;
    if (minimum != 0 && end - primer_position < minimum) {
        uint64_t rounded = minimum;
        zorvmxf_align_size64(&rounded, alignment, 0);
        end = primer_position + rounded;
    }
    // 10. End of the header metadata: aligned, or so that the essence after the next pack is aligned.
    if (layout == 5) {
        // In this layout the end of the metadata itself is put on the alignment, with no room
        // added for a following pack.
        uint64_t absolute = partition + end;
        zorvmxf_align_size64(&absolute, alignment, kLeastFill);
        end = absolute - partition;
    } else {
        // With the partition at 0, metadata ending at 20000, 512 bytes of reserve and an alignment
        // of 4096, 20512 is rounded to 24576 and the metadata ends at 24064. The next pack takes
        // 512 bytes, and the essence starts at 24576.
        uint64_t absolute = partition + end + reserve;
        zorvmxf_align_size64(&absolute, alignment, kLeastFill);
        end = absolute - partition - reserve;
    }
    // 11. One fill from the metadata to that end.
    const uint64_t metadata = used(&w, start);
    if (end > metadata && end - metadata < kLeastFill) {
        // Only the minimum-size step can leave a short gap; the alignment moves on by a whole unit then.
        end += alignment;
    }
    ZORVMXF_TRY_NEG(zw_write_fill(&w, end - metadata));
    // 12. The partition pack over its reserved room.
    zorvmxf_byte_range_t pack{start, out->length};
    // Stays true for a streaming body partition at finalisation as well; the pack writer then
    // leaves out the BodySID by itself.
    const bool essence = kind == kZwPartitionBody && has_mode(ws, zw_mode::streaming);
    ZORVMXF_TRY_NEG(zorvmxf_write_partition_header(file, &pack, kind, partition, end - primer_position,
                                                   index_bytes, essence));
    *out = w;
    return static_cast<int64_t>(end);
}

// ---- In-place update of a built partition
// ----------------------------------------------------------------------

namespace {

// The local tag of `record` in a primer pack value (batch header and entries), else the record's own tag.
void tag_of(const uint8_t* primer, uint64_t primer_length, const zorvmxf_match_key_t* record,
            uint8_t tag[2]) {
    // The record's own tag is the fallback when the primer pack is missing, malformed or does not
    // list the label.
    tag[0] = record->local_tag[0];
    tag[1] = record->local_tag[1];
    if (primer == nullptr || primer_length < 8)
        return;
    // Held in 64 bits so that the product with 18 cannot wrap before it is compared with the
    // length.
    const uint64_t count = zorvmxf_be32(primer);
    if (zorvmxf_be32(primer + 4) != 18 || count * 18 > primer_length - 8)
        return;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = primer + 8 + 18 * i;
        bool match = true;
        // Only the bits set in the record's mask are compared, so labels that differ in other bits
        // still match. The first matching entry wins.
        for (int b = 0; b < 16 && match; ++b)
            match = (e[2 + b] & record->mask[b]) == (record->ul[b] & record->mask[b]);
        if (match) {
            tag[0] = e[0];
            tag[1] = e[1];
            return;
        }
    }
}

// Overwrites the 8-byte value of every item tagged `tag` in a set's value. Items use 2-byte lengths, or
// 4-byte BER lengths in sets whose key has byte 5 = 0x13.
int32_t patch_item(uint8_t* value, uint64_t length, bool ber, const uint8_t tag[2], const uint8_t bytes[8]) {
    // Walks the whole set. Having no matching item is not an error, and a matching tag with
    // another length than 8 is left as it is. Only a broken item structure gives an error.
    uint64_t at = 0;
    while (at < length) {
        // The smallest item header is a 2-byte tag with a 2-byte length, or with a 4-byte length
        // in the BER form.
        if (length - at < (ber ? 6u : 4u))
            return ZORVMXF_ERR_INVALID;
        uint8_t* item = value + at;
        uint64_t item_length = 0;
        uint32_t field = 2;
        if (ber) {
            field = 0;
            if (zorvmxf_parse_length(item + 2, &item_length, &field) != 0 || length - at - 2 < field)
                return ZORVMXF_ERR_INVALID;
        } else {
            item_length = zorvmxf_be16(item + 2);
        }
        const uint64_t head = 2 + field;
        // The header was found to fit above, so the subtraction cannot wrap. An item may end
        // exactly at the end of the set but not beyond it.
        if (item_length > length - at - head)
            return ZORVMXF_ERR_INVALID;
        if (item[0] == tag[0] && item[1] == tag[1] && item_length == 8)
            std::memcpy(item + head, bytes, 8);
        at += head + item_length;
    }
    return ZORVMXF_OK;
}

} // namespace

// Changes a partition in the buffer without moving a byte: offsets, status, dates and durations
// are overwritten at their old size. It returns how many bytes from the start of the buffer belong
// to the partition. The pack is patched before the metadata is checked, so after an error the
// buffer may already be partly changed.
int64_t zorvmxf_update_header(zorvmxf_file_t* file, zorvmxf_byte_range_t* partition, uint8_t kind) {
    static const char* fn = "zorvmxf_update_header";
    zorvmxf_write_state* ws = nullptr;
    int32_t code = 0;
    if (!write_checks(file, partition, fn, &ws, &code))
        return code;
    if ((code = kind_check(kind, false, fn)) != ZORVMXF_OK)
        return code;
    uint8_t* p = partition->data;
    // The last three key bytes are left out because kind and status vary. 20 + 88 bytes is the
    // smallest pack with a 4-byte length and no labels.
    if (p == nullptr || partition->length < 20 + 88 ||
        std::memcmp(p, zorvmxf_key_generic_partition_pack.ul, 13) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no partition header in buffer!", fn);
        return ZORVMXF_ERR_INVALID;
    }
    zorvmxf_klv pack{};
    // The fixed fields must all be there, since they are read and patched below without further
    // tests.
    if (zorvmxf_klv_read(p, partition->length, &pack) != 0 || pack.length < 88) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no partition header in buffer!", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // Uses the length field's real size and does not assume 4 bytes, so a pack with another BER
    // form is patched at the right place.
    uint8_t* v = p + 16 + pack.ber_size;
    zw_finalise_state& fs = ws->finalise;
    const uint64_t header_bytes = zorvmxf_be64(v + 32);
    p[13] = kind;
    p[14] = zorvmxf_partition_status(file, kind, header_bytes);
    const uint64_t current = ws->file.write_offset;
    // The last recorded body partition is the predecessor. Without a table, or before any body
    // partition, the last pack written or updated stands in.
    const uint64_t last_body = file->partition_count != 0 && file->partition_offsets != nullptr
                                   ? file->partition_offsets[file->partition_count - 1]
                                   : fs.previous_partition;
    if (kind == kZwPartitionFooter) {
        // A planned size of zero leaves the index fields as they were when the partition was
        // built.
        if (fs.planned_index_bytes != 0) {
            zorvmxf_put_be64(v + 40, fs.planned_index_bytes);
            zorvmxf_put_be32(v + 48, ws->file.index_sid);
        }
        // Kept in the state as well, because the header's update and the random index pack read
        // the footer offset from there. The footer therefore has to be placed before them.
        fs.footer_offset = current;
        zorvmxf_put_be64(v + 8, current);
        zorvmxf_put_be64(v + 24, current);
        zorvmxf_put_be64(v + 16, last_body);
    } else if (kind == kZwPartitionBody) {
        zorvmxf_put_be64(v + 8, current);
        zorvmxf_put_be64(v + 16, last_body);
        // Zero is MXF's value for a footer position that is not known in this partition.
        zorvmxf_put_be64(v + 24, 0);
        // Later packs link back to this one. The partition is not entered in the partition table
        // here.
        fs.previous_partition = current;
    } else {
        // The header keeps its own offset and its back link; only the position of the footer was
        // unknown when it was built.
        zorvmxf_put_be64(v + 24, fs.footer_offset);
    }

    // The header metadata: the primer pack after the pack and its fill, then the sets.
    uint64_t at = pack.total;
    const uint8_t* primer = nullptr;
    uint64_t primer_length = 0;
    uint64_t metadata_start = 0;
    while (at < partition->length) {
        zorvmxf_klv klv{};
        if (zorvmxf_klv_read(p + at, partition->length - at, &klv) != 0)
            break;
        // Fill between the partition pack and the primer pack is skipped. The first other item
        // ends the search, and it has to be the primer pack.
        if (zorvmxf_check_key(klv.key, &zorvmxf_key_fill_item) == 0) {
            at += klv.total;
            continue;
        }
        if (std::memcmp(klv.key, zorvmxf_key_primerpack.ul, 16) == 0) {
            primer = klv.value;
            primer_length = klv.length;
            metadata_start = at;
        }
        break;
    }
    if (primer == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no primer pack in partition", fn);
        return ZORVMXF_ERR_NOT_FOUND;
    }
    // Tested before the walk, which relies on the metadata lying wholly inside the buffer.
    // `metadata_start` is below the buffer's length, so the subtraction cannot wrap.
    if (header_bytes > partition->length - metadata_start) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: header byte count %lu beyond the buffer", fn,
                    static_cast<unsigned long>(header_bytes));
        return ZORVMXF_ERR_INVALID;
    }
    uint8_t modified_tag[2], last_modified_tag[2], package_modified_tag[2], duration_tag[2];
    // The tags come from the primer pack in this buffer, because dynamic tags are valid only
    // together with the primer pack of their own partition.
    tag_of(primer, primer_length, &zorvmxf_key_last_modified_date, last_modified_tag);
    tag_of(primer, primer_length, &zorvmxf_key_modification_date, modified_tag);
    tag_of(primer, primer_length, &zorvmxf_key_package_modified_date, package_modified_tag);
    tag_of(primer, primer_length, &zorvmxf_key_structural_component_duration, duration_tag);
    uint8_t duration[8];
    // One frame count serves every sequence, source clip and timecode component in the partition,
    // since they all get the same duration.
    zorvmxf_put_be64(duration, ws->file.frame_count);
    const uint8_t* modified = ws->file.modification_time;

    bool preface = false;
    bool material = false;
    bool source = false;
    uint8_t* own_identification = nullptr;
    uint64_t own_identification_length = 0;
    bool own_identification_ber = false;
    const uint64_t end = metadata_start + header_bytes;
    at = metadata_start;
    while (at < end) {
        zorvmxf_klv klv{};
        if (zorvmxf_klv_read(p + at, end - at, &klv) != 0)
            break; // the fill at the end of the metadata may reach beyond a header byte count cut short
        uint8_t* value = p + at + 16 + klv.ber_size;
        const bool ber = klv.key[5] == 0x13;
        int32_t r = 0;
        if (zorvmxf_check_key(klv.key, &zorvmxf_key_preface_set) == 0) {
            preface = true;
            r = patch_item(value, klv.length, ber, last_modified_tag, modified);
        } else if (zorvmxf_check_key(klv.key, &zorvmxf_key_identification_set) == 0) {
            // The file's own identification is the last one; earlier ones belong to earlier tools.
            own_identification = value;
            own_identification_length = klv.length;
            own_identification_ber = ber;
        } else if (zorvmxf_check_key(klv.key, &zorvmxf_key_material_package) == 0) {
            material = true;
            r = patch_item(value, klv.length, ber, package_modified_tag, modified);
        } else if (zorvmxf_check_key(klv.key, &zorvmxf_key_structural_metadata_source_package_descriptor) ==
                   0) {
            source = true;
            r = patch_item(value, klv.length, ber, package_modified_tag, modified);
        } else if (zorvmxf_check_key(klv.key, &zorvmxf_key_generic_sequence) == 0 ||
                   zorvmxf_check_key(klv.key, &zorvmxf_key_source_clip) == 0 ||
                   zorvmxf_check_key(klv.key, &zorvmxf_key_structural_metadata_timecode_component) == 0) {
            r = patch_item(value, klv.length, ber, duration_tag, duration);
        }
        if (r < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: malformed set at %lu", fn, static_cast<unsigned long>(at));
            return r;
        }
        at += klv.total;
    }
    // Patched after the walk because only then is it known which identification was the last.
    // Those of earlier generations keep their dates.
    if (own_identification != nullptr) {
        ZORVMXF_TRY_NEG(patch_item(own_identification, own_identification_length, own_identification_ber,
                                   modified_tag, modified));
    }
    // Asks for the presence of the four kinds of set, not for the items in them: a set without a
    // date item still counts as found.
    if (!preface || !material || !source || own_identification == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: header metadata incomplete (preface %d, identification %d, packages %d/%d)", fn,
                    preface, own_identification != nullptr, material, source);
        return ZORVMXF_ERR_NOT_FOUND;
    }
    uint64_t length = metadata_start + header_bytes;
    if (kind == kZwPartitionHeader) {
        // The header partition's index table segment (layout 1) is part of it and must be in the buffer too.
        const uint64_t index_bytes = zorvmxf_be64(v + 40);
        // Header metadata was shown to fit above, so `length` does not exceed the buffer. For body
        // and footer partitions, index bytes that follow are not included in the result.
        if (index_bytes > partition->length - length) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index byte count %lu beyond the buffer", fn,
                        static_cast<unsigned long>(index_bytes));
            return ZORVMXF_ERR_INVALID;
        }
        length += index_bytes;
    }
    return static_cast<int64_t>(length);
}

// ---- Random index pack
// -----------------------------------------------------------------------------------------

int64_t zorvmxf_write_random_index_pack(zorvmxf_file_t* file, zorvmxf_byte_range_t* out) {
    static const char* fn = "zorvmxf_write_random_index_pack";
    zorvmxf_write_state* ws = nullptr;
    int32_t code = 0;
    if (!write_checks(file, out, fn, &ws, &code))
        return code;
    const uint64_t bodies = file->partition_count;
    // The 48 bytes are 20 for key and length, 12 each for the header and footer entries and 4 for
    // the closing length. Three body partitions give 84 bytes.
    const uint64_t total = 12 * bodies + 48;
    if (out->data == nullptr || out->length < total) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: total length %lu > available length %lu", fn,
                    static_cast<unsigned long>(total),
                    static_cast<unsigned long>(out->data ? out->length : 0));
        return ZORVMXF_ERR_NO_SPACE;
    }
    const bool tables = file->partition_offsets != nullptr && file->partition_flags != nullptr;
    // One body partition can do without a table, since its offset is the start of the essence.
    // With more, the offsets of the others would be unknown.
    if (bodies > 1 && !tables) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %lu body partitions but no partition table", fn,
                    static_cast<unsigned long>(bodies));
        return ZORVMXF_ERR_INTERNAL;
    }
    uint8_t* p = out->data;
    std::memcpy(p, zorvmxf_key_random_index_pack.ul, 16);
    zorvmxf_put_ber4(p + 16, total - 20);
    uint8_t* e = p + 20;
    // The header partition is at offset 0 and holds no essence, hence BodySID 0.
    zorvmxf_put_be32(e, 0);
    zorvmxf_put_be64(e + 4, 0);
    e += 12;
    const zw_finalise_state& fs = ws->finalise;
    // Each entry carries the BodySID its partition pack was written with: 1 for the partitions that hold
    // essence, 0 for metadata and index partitions and for those written while finalising (in layouts 3 and 4
    // the index partition of the last segment).
    for (uint64_t i = 0; i < bodies; ++i, e += 12) {
        // Without a table there is at most one body partition, and it is listed with the essence
        // BodySID. With a table the recorded flags decide.
        uint32_t sid = ws->file.body_sid;
        uint64_t offset = tables ? file->partition_offsets[i] : fs.essence_start;
        if (tables)
            sid = (file->partition_flags[i] & kZwPartitionHasEssence) != 0 ? ws->file.body_sid : 0;
        // Outside layout 5 the first entry takes the essence start even if a table exists; in
        // layout 5 the recorded offset is kept.
        if (i == 0 && ws->config.file_layout != 5)
            offset = fs.essence_start;
        zorvmxf_put_be32(e, sid);
        zorvmxf_put_be64(e + 4, offset);
    }
    zorvmxf_put_be32(e, 0);
    zorvmxf_put_be64(e + 4, fs.footer_offset);
    // The size of the whole pack, key included, stands in the last four bytes, so a reader can
    // find the pack from the end of the file.
    zorvmxf_put_be32(e + 12, static_cast<uint32_t>(total));
    out->data += total;
    out->length -= total;
    return static_cast<int64_t>(total);
}
