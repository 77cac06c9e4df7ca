// The writing side of a recovered triad file: the writer's state made from what opening and recovery found,
// and the in-place finalisation, which writes the last partitions and closes the header partition.
#include "WriteState.h"

#include "Klv.h"
#include "ReadRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kFillHeader = 20; // key and 4-byte BER length of a fill item

// Largest power of two up to 64 KiB that divides every value: the grid the writer put partitions and packages
// on (its alignment_size).
uint32_t common_alignment(const std::vector<uint64_t>& values, uint32_t least) {
    uint32_t a = 65536;
    for (uint64_t v : values)
        while (a > 1 && v % a != 0)
            a /= 2;
    return std::max(a, least);
}

// The writing state of a recovered triad file, from what opening and recovery found.
int32_t make_write_state(zorvmxf_file_t* file, uint32_t header_kag, const char* fn) {
    zorvmxf_read_state* rs = file->read_state;
    zorvmxf_cp_sizes_t sizes{};
    ZORVMXF_TRY(zorvmxf_cp_sizes(file, &sizes));
    // Finished in place, the file is written as this writer writes its own: with no more sound than that.
    if (rs->has_sound && rs->sound_count > kZwMaxSoundStreams) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %u sound streams, more than the %u a written file holds", fn,
                    rs->sound_count, kZwMaxSoundStreams);
        return ZORVMXF_ERR_RANGE;
    }
    const bool variable = (file->flags & zorvmxf_flags::index_entry_array) != 0;
    // A constant-size package whose fill the cut took ends before its edit unit does: the finished file
    // gives it the whole unit back, a fill item from its last element on, so that its partition holds as
    // many units as the index counts and the partitions behind it stand where the index puts them.
    uint64_t unitEnd = rs->recovery_write_offset;
    if (!variable && rs->edit_unit_byte_count != 0 && rs->duration != 0) {
        uint64_t last = 0;
        ZORVMXF_TRY(zorvmxf_get_cp_offset(file, rs->duration - 1, &last));
        unitEnd = std::max(unitEnd, last + rs->edit_unit_byte_count);
    }
    const uint64_t gap = unitEnd - rs->recovery_write_offset;
    if (gap != 0 && (gap < kFillHeader || !file->scratch.data || file->scratch_size < kFillHeader)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: gap of %llu bytes behind the last package takes no fill item", fn,
                    static_cast<unsigned long long>(gap));
        return ZORVMXF_ERR_INVALID;
    }
    auto* ws = static_cast<zorvmxf_write_state*>(std::calloc(1, sizeof(zorvmxf_write_state)));
    if (!ws) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate writing state", fn);
        return ZORVMXF_ERR_ALLOC;
    }
    zw_config& c = ws->config;
    c.callbacks = file->callbacks;
    c.header_kag = header_kag;
    std::vector<uint64_t> grid{rs->cp.first_cp_offset, rs->header_pack_skip + rs->header_byte_count};
    for (uint32_t i = 0; i < file->partition_count; ++i)
        grid.push_back(file->partition_offsets[i]);
    c.constraints.alignment_size = common_alignment(grid, c.header_kag);
    c.constraints.kag = c.header_kag;
    c.item_alignment = c.header_kag;
    c.file_layout = 5;
    c.sound_streams = c.hw_sound_streams = rs->has_sound ? rs->sound_count : 0;
    for (uint32_t i = 0; i < c.sound_streams && i < kZwMaxSoundStreams; ++i)
        c.sound[i] = rs->sound[i];
    c.data_streams = rs->data_element_key ? 1 : 0;
    if (c.data_streams)
        c.data[0] = rs->data[0];
    c.static_variant = file->metadata_variant;
    c.dynamic_variant = file->dynamic_variant;
    c.picture = rs->picture;
    c.timecode = rs->timecode;
    c.essence_state = zw_essence_state::picture_descriptor | zw_essence_state::timecode_descriptor |
                      zw_essence_state::configuration_done;
    c.picture_container_type = static_cast<uint32_t>(rs->picture_essence_type);
    c.sound_container_type = c.sound_streams ? zw_container::aes3 : zw_container::none;
    c.picture_element_key = rs->picture_element_key;
    c.sound_element_key = rs->sound_element_key;
    c.data_element_key = rs->data_element_key;
    for (const zorvmxf_match_key_t* label :
         {rs->picture_container_key, rs->sound_container_key, rs->data_container_key})
        if (label && c.essence_container_label_count < 3)
            c.essence_container_labels[c.essence_container_label_count++] = label;
    if (rs->multiple_mappings)
        c.flags |= zw_flag::multiple_wrappings;
    c.flags |= zw_flag::pure_linear_write;
    c.index_type = variable ? zw_index::variable_size : zw_index::constant_size;
    c.slice_count = rs->slice_count;
    c.picture_element_count = 1;
    c.sound_element_count = c.sound_streams;
    c.data_element_count = c.data_streams;
    c.cp_sizes = sizes;
    c.cp_sizes_valid = true;
    c.audio_sequence = rs->cp.sequence;
    c.estimated_frame_size = rs->estimated_frame_size;
    c.distinguished_values = file->dynamic_variant == 3 ? 1 : 0;

    zw_file_state& f = ws->file;
    f.mode = zw_mode::writing | zw_mode::clip_started | zw_mode::pure_linear | zw_mode::recovered;
    if (variable)
        f.mode |= zw_mode::index_entries | zw_mode::footer_alignment;
    if (rs->multiple_mappings)
        f.mode |= zw_mode::multiple_wrappings;
    if (c.distinguished_values)
        f.mode |= zw_mode::distinguished_values;
    f.index_sid = 2;
    f.body_sid = 1;
    std::memcpy(f.umid, rs->umid, 32);
    std::memcpy(f.creation_time, rs->creation_date, 8);
    std::memcpy(f.modification_time, rs->modified_date, 8);
    f.write_offset = unitEnd;
    f.granted_end = unitEnd;
    uint64_t reserve = 140u + (c.sound_streams ? 16u : 0u) + (c.data_streams ? 16u : 0u);
    zorvmxf_align_size64(&reserve, c.header_kag, 20);
    f.partition_pack_reserve = static_cast<uint32_t>(reserve);
    f.header_partition_length = rs->header_pack_skip + rs->header_byte_count;
    f.frame_count = rs->duration;
    f.index_start_position = rs->index_start_position;
    f.segment_duration = rs->segment_duration;
    f.essence_base = rs->cp.first_cp_offset;
    f.last_frame_end = unitEnd;
    if (variable) {
        f.entries = static_cast<zw_index_entry*>(
            std::calloc(rs->segment_duration ? rs->segment_duration : 1, sizeof(zw_index_entry)));
        f.entry_capacity = rs->segment_duration;
        const uint8_t* pending = rs->index_buffer + rs->pending_entries_offset;
        for (uint64_t i = 0; f.entries && i < rs->pending_entries && i < f.entry_capacity; ++i) {
            const uint8_t* e = pending + 15 * i;
            f.entries[i] = zw_index_entry{static_cast<int8_t>(e[0]), static_cast<int8_t>(e[1]), e[2],
                                          zorvmxf_be64(e + 3), zorvmxf_be32(e + 11)};
        }
        f.segment_entries = static_cast<uint32_t>(rs->pending_entries);
        f.its_length = rs->its_length;
        const uint64_t collected = rs->collected_segments * rs->its_length;
        f.collected = static_cast<uint8_t*>(std::malloc(collected ? collected : 1));
        if (f.collected && collected)
            std::memcpy(f.collected, rs->index_buffer, collected);
        f.collected_size = collected;
        f.collected_capacity = collected;
        f.collected_count = static_cast<uint32_t>(rs->collected_segments);
        if (!f.entries || !f.collected) {
            std::free(f.entries);
            std::free(f.collected);
            std::free(ws);
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate index buffers", fn);
            return ZORVMXF_ERR_ALLOC;
        }
    }

    zw_finalise_state& z = ws->finalise;
    z.previous_partition = file->partition_count ? file->partition_offsets[file->partition_count - 1] : 0;
    for (uint32_t i = 0; i < file->partition_count; ++i) {
        if (file->partition_flags[i] & 0x8) {
            z.essence_start = file->partition_offsets[i];
            z.has_essence_start = true;
            break;
        }
    }
    // The header partition pack as it stands in the file: the last partitions and the footer are made from
    // the same bytes and change them.
    zorvmxf_klv pack{};
    if (zorvmxf_klv_read(file->header_metadata.data, file->header_metadata_size, &pack) != 0 ||
        pack.total > sizeof rs->header_pack) {
        std::free(f.entries);
        std::free(f.collected);
        std::free(ws);
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no header partition pack", fn);
        return ZORVMXF_ERR_INVALID;
    }
    std::memcpy(rs->header_pack, file->header_metadata.data, pack.total);
    rs->header_pack_length = static_cast<uint32_t>(pack.total);
    file->write_state = ws;
    file->flags |= zorvmxf_flags::writing;
    if (gap != 0) {
        // The fill's key and length, and as much of its zeroed value as the scratch buffer holds; the rest
        // of the value is whatever the file holds there.
        const uint64_t length = std::min<uint64_t>(gap, file->scratch_size);
        uint32_t lengthSize = 4;
        ZORVMXF_TRY_NEG(zorvmxf_write_filler_header(file->scratch.data, gap - kFillHeader, &lengthSize));
        std::memset(file->scratch.data + kFillHeader, 0, length - kFillHeader);
        ws->file.mode |= zw_mode::scratch_busy;
        const int32_t r =
            zorvmxf_write_chunk(file, &file->scratch, 0, rs->recovery_write_offset, length, &file->scratch);
        if (r != 0) {
            ws->file.mode &= ~zw_mode::scratch_busy;
            return r;
        }
    }
    return 0;
}

} // namespace

extern "C" {

int32_t zorvmxf_recovered_write_state(zorvmxf_file_t* file, uint32_t header_kag) {
    return make_write_state(file, header_kag, "zorvmxf_recover_finalize_clip");
}

int32_t zorvmxf_recovered_write_finalize(zorvmxf_file_t* file, uint32_t io_alignment,
                                         uint64_t* file_size_out) {
    static const char* const fn = "zorvmxf_recover_finalize_clip";
    zorvmxf_read_state* rs = file->read_state;
    zorvmxf_write_state* ws = file->write_state;
    if (!ws || !(ws->file.mode & zw_mode::recovered)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file is no read file", fn);
        return ZORVMXF_ERR_FILE_MODE;
    }
    zw_finalise_state& fs = ws->finalise;
    if (fs.stage == kZwStageNotStarted) {
        fs.finalising = true;
        fs.footer_offset = 0; // the last partitions are no footer
    }
    if (fs.stage == kZwStageNotStarted || fs.last_segment_step < 2) {
        // The last segment's index partition and the last metadata partition.
        if (ws->config.index_type == zw_index::variable_size && ws->file.segment_entries != 0 &&
            fs.last_segment_step == 0) {
            ZORVMXF_TRY_NEG(zorvmxf_start_bp_flush_its(file));
        }
        fs.last_segment_step = std::max<uint32_t>(fs.last_segment_step, 1);
        if (fs.last_segment_step == 1) {
            ZORVMXF_TRY_NEG(zorvmxf_start_bp_flush_triads(file, 1, 1));
            fs.last_segment_step = 2;
        }
    }
    int32_t r = zorvmxf_finalization_run(file, true, file_size_out);
    if (r != 0)
        return r;
    if (!rs->recovery_finalised) {
        // The header partition in place: closed, with the footer's position, durations and dates.
        if (ws->file.mode & zw_mode::header_busy)
            return ZORVMXF_ERR_BUSY;
        // Its own pack fields (this and previous partition, index bytes) as they were, not the footer's.
        std::memcpy(file->header_metadata.data, rs->header_pack, rs->header_pack_length);
        zorvmxf_byte_range_t header{file->header_metadata.data, ws->file.header_partition_length};
        const int64_t length = zorvmxf_update_header(file, &header, kZwPartitionHeader);
        if (length < 0)
            return static_cast<int32_t>(length);
        uint64_t size = static_cast<uint64_t>(length);
        zorvmxf_align_size64(&size, io_alignment, 0);
        size = std::min<uint64_t>(size, file->header_metadata_size);
        ws->file.mode |= zw_mode::header_busy;
        rs->recovery_finalised = true;
        r = zorvmxf_write_chunk(file, &file->header_metadata, 0, 0, size, &file->header_metadata);
        if (r != 0) {
            ws->file.mode &= ~zw_mode::header_busy;
            return r;
        }
    }
    if (file_size_out)
        *file_size_out = fs.file_size;
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: done, file size %llu", fn,
                static_cast<unsigned long long>(fs.file_size));
    return 0;
}

} // extern "C"
