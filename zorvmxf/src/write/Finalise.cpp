// Finalisation of a written clip: the last segment's partitions, the footer with its index tables and the
// random index pack, and the rewrite of the header partition for files that are not written purely linearly.
// It is a state machine so that it can stop while a buffer is out with the caller and go on at the next call.
#include "Klv.h"
#include "WriteHelpers.h"
#include "WriteState.h"

#include <cstring>
#include <ctime>
#include <utility>

namespace {

constexpr uint32_t kLeastFill = 20;

bool has_mode(const zorvmxf_write_state* ws, uint32_t bit) {
    return (ws->file.mode & bit) != 0;
}

uint32_t io_alignment(const zorvmxf_file_t* file) {
    return file->callbacks.io_alignment ? static_cast<uint32_t>(file->callbacks.io_alignment) : 1u;
}

bool pure_linear(const zorvmxf_write_state* ws) {
    return has_mode(ws, zw_mode::pure_linear);
}
bool streaming(const zorvmxf_write_state* ws) {
    return has_mode(ws, zw_mode::streaming) || has_mode(ws, zw_mode::no_rip);
}
bool footer_aligned(const zorvmxf_write_state* ws) {
    return ws->config.file_layout == 5 || has_mode(ws, zw_mode::footer_alignment);
}

// The footer buffer's free part.
zorvmxf_byte_range_t footer_free(zorvmxf_file_t* file, const zw_finalise_state& fs) {
    return zorvmxf_byte_range_t{file->finalisation.data + fs.footer_filled,
                                fs.footer_buffer_size - fs.footer_filled};
}

// Position in the footer (relative to the footer partition) of the next byte to be filled.
uint64_t footer_position(const zw_finalise_state& fs) {
    return fs.footer_written + fs.footer_filled;
}

// Asks the reserve callback for room up to `wanted`; ZORVMXF_ERR_ALLOC for a refusal, ZORVMXF_ERR_NO_SPACE
// for a short grant.
int32_t reserve_footer(zorvmxf_file_t* file, zorvmxf_write_state* ws, uint64_t wanted, const char* fn) {
    ZORVMXF_TRY_NEG(zw_reserve(file, wanted, fn));
    if (file->callbacks.reserve != nullptr && ws->file.granted_end < wanted) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: footer (%lu) does not fit in file (%lu)", fn,
                    static_cast<unsigned long>(wanted), static_cast<unsigned long>(ws->file.granted_end));
        return ZORVMXF_ERR_NO_SPACE;
    }
    return ZORVMXF_OK;
}

// The writing state of a file, or null (logged as a null argument); with `footer`, null as well while the
// file has no footer buffer.
zorvmxf_write_state* finalise_state(zorvmxf_file_t* file, const char* fn, bool footer = false) {
    zorvmxf_write_state* ws = zw_state(file);
    if (ws == nullptr || (footer && file->finalisation.data == nullptr)) {
        ZORVMXF_NULL_ARG(fn);
        return nullptr;
    }
    return ws;
}

// Hands `length` bytes of the footer buffer to the write callback at file offset `position`.
int32_t write_footer(zorvmxf_file_t* file, zw_finalise_state& fs, uint64_t position, uint64_t length) {
    fs.footer_write_pending = true; // before the write: a synchronous caller notifies inside it
    const int32_t r =
        zorvmxf_write_chunk(file, &file->finalisation, 0, position, length, &file->finalisation);
    if (r < 0)
        fs.footer_write_pending = false;
    return r;
}

// ZORVMXF_OK when `needed` more bytes fit the footer buffer (with its rounding to the I/O alignment); else
// what the caller returns: ZORVMXF_ERR_NO_SPACE when they could never fit, else the result of writing out the
// buffer's whole part.
int32_t footer_room(zorvmxf_file_t* file, const zw_finalise_state& fs, uint64_t needed, uint32_t io,
                    const char* fn) {
    if (zw_align_up(fs.footer_filled + needed, io) <= fs.footer_buffer_size)
        return ZORVMXF_OK;
    if (needed + io > fs.footer_buffer_size) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough space in buffer", fn);
        return ZORVMXF_ERR_NO_SPACE;
    }
    return zorvmxf_finalization_write_buffer_segment(file);
}

// Flushes and partitions that the last segment of the clip still needs.
int32_t finish_last_segment(zorvmxf_file_t* file, zorvmxf_write_state* ws) {
    static const char* fn = "zorvmxf_finalize_clip";
    zw_finalise_state& fs = ws->finalise;
    const uint32_t layout = ws->config.file_layout;
    const bool entries_pending = has_mode(ws, zw_mode::index_entries) && ws->file.segment_entries != 0;
    if (layout == 5) {
        if (fs.last_segment_step == 0) {
            if (ws->config.index_type == zw_index::variable_size && entries_pending) {
                ZORVMXF_TRY_NEG(zorvmxf_start_bp_flush_its(file));
            }
            fs.last_segment_step = 1;
        }
        if (fs.last_segment_step == 1) {
            ZORVMXF_TRY_NEG(zorvmxf_start_bp_flush_triads(file, 1, has_mode(ws, zw_mode::recovered) ? 1 : 0));
            fs.last_segment_step = 2;
        }
        return ZORVMXF_OK;
    }
    if ((layout == 3 || layout == 4) && entries_pending && fs.last_segment_step == 0) {
        if (layout == 3 || file->partition_count > 1) {
            ZORVMXF_TRY_NEG(zorvmxf_start_bp_flush_its(file));
        } else {
            // A single body partition: the last segment is only collected for the footer.
            if (const int32_t busy = zw_check_busy(ws->file, zw_mode::scratch_busy,
                                                   zw_mode::scratch_busy_logged, "scratch", fn);
                busy != ZORVMXF_OK)
                return busy;
            zorvmxf_byte_range_t scratch{file->scratch.data, file->scratch_size};
            const int64_t r = zorvmxf_write_index_segment(file, &scratch);
            if (r < 0)
                return static_cast<int32_t>(r);
            ws->file.segment_entries = 0;
        }
        fs.last_segment_step = 1;
    }
    return ZORVMXF_OK;
}

} // namespace

// ---- Plan
// ------------------------------------------------------------------------------------------------------

int32_t zorvmxf_finalization_init(zorvmxf_file_t* file) {
    static const char* fn = "zorvmxf_finalization_init";
    zorvmxf_write_state* ws = finalise_state(file, fn);
    if (ws == nullptr)
        return ZORVMXF_ERR_PARAM;
    zw_finalise_state& fs = ws->finalise;
    if (!has_mode(ws, zw_mode::modification_time_given))
        zorvmxf_unixtime_to_timestamp(ws->file.modification_time, static_cast<int64_t>(std::time(nullptr)));
    const uint32_t kag = zw_kag(ws->config);
    const uint32_t io = io_alignment(file);
    const bool linear = pure_linear(ws);

    uint64_t base = linear ? file->header_metadata_size
                           : 140u + (ws->config.sound_element_count ? 16u : 0u) +
                                 (ws->config.data_element_count ? 16u : 0u);
    // Constant-size essence gets one index table segment for the whole clip in the footer. In layouts 3 and 4
    // it would otherwise have no index table anywhere, and such a file cannot be read.
    const uint32_t layout = ws->config.file_layout;
    const bool one_segment =
        ws->config.index_type == zw_index::constant_size &&
        (layout == 5 || ((layout == 3 || layout == 4) && !has_mode(ws, zw_mode::index_entries)));
    const uint64_t index =
        one_segment ? zw_index_segment_size(file, 0) : zorvmxf_calc_expanded_index_table_size(file);
    if (index != 0)
        zorvmxf_align_size64(&base, kag, kLeastFill);
    const uint64_t index_start = base;
    fs.rip_size = streaming(ws) ? 0 : 12u * file->partition_count + 48u;
    uint64_t total = 0;
    if (footer_aligned(ws)) {
        fs.footer_alignment = ws->config.file_layout == 5 ? ws->config.constraints.alignment_size : kag;
        if (fs.footer_alignment == 0)
            fs.footer_alignment = 1;
        uint64_t end = index_start + index;
        zorvmxf_align_size64(&end, fs.footer_alignment, kLeastFill);
        fs.planned_index_bytes = index != 0 ? end - index_start : 0;
        total = end + fs.rip_size;
    } else {
        fs.footer_alignment = io;
        uint64_t end = index_start + index + fs.rip_size;
        zorvmxf_align_size64(&end, io, kLeastFill);
        fs.planned_index_bytes = index != 0 ? end - index_start - fs.rip_size : 0;
        total = end;
    }
    // A footer that holds the header metadata states the index bytes it is built with, so plan the same.
    if (linear && index != 0 && zw_footer_index_bytes(file) != 0)
        fs.planned_index_bytes = zw_footer_index_bytes(file);
    total = zw_align_up(total, io);

    const int64_t got = zorvmxf_media_alloc(file, &file->finalisation, total);
    if (got <= 0 || file->finalisation.data == nullptr) {
        if (got > 0 || file->finalisation.data != nullptr)
            zorvmxf_media_release(file, &file->finalisation);
        file->finalisation.data = nullptr;
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate footer buffer", fn);
        return ZORVMXF_ERR_ALLOC;
    }
    fs.footer_buffer_size = static_cast<uint64_t>(got) < total ? static_cast<uint64_t>(got) : total;
    fs.footer_buffer_whole = static_cast<uint64_t>(got) >= total;
    fs.footer_after_metadata = total - index_start;
    fs.footer_filled = 0;
    fs.footer_written = 0;
    fs.index_copy_position = 0;
    fs.index_start = 0;
    fs.parked_tail = 0;
    fs.tail_parked = false;
    fs.footer_write_pending = false;
    fs.footer_offset = ws->file.write_offset;
    fs.stage = kZwStageFooterPlanned;
    return ZORVMXF_OK;
}

// ---- Stage 1: the footer partition
// -------------------------------------------------------------------------------

int32_t zorvmxf_finalization_stage1(zorvmxf_file_t* file, bool recovered) {
    static const char* fn = "zorvmxf_finalization_stage1";
    zorvmxf_write_state* ws = finalise_state(file, fn, true);
    if (ws == nullptr)
        return ZORVMXF_ERR_PARAM;
    zw_finalise_state& fs = ws->finalise;
    if (pure_linear(ws)) {
        // The footer holds the final header metadata, built in the header buffer; that buffer must be back.
        if (const int32_t busy =
                zw_check_busy(ws->file, zw_mode::header_busy, zw_mode::header_busy_logged, "header", fn);
            busy != ZORVMXF_OK)
            return busy;
        zorvmxf_byte_range_t header{file->header_metadata.data, file->header_metadata_size};
        int64_t length = 0;
        if (recovered) {
            fs.footer_offset = ws->file.write_offset;
            length = zorvmxf_update_header(file, &header, kZwPartitionFooter);
        } else {
            length = zorvmxf_write_header(file, &header, kZwPartitionFooter);
        }
        if (length < 0)
            return static_cast<int32_t>(length);
        if (fs.footer_buffer_size < static_cast<uint64_t>(length)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: footer buffer too small, %lu < %lu", fn,
                        static_cast<unsigned long>(fs.footer_buffer_size),
                        static_cast<unsigned long>(length));
            return ZORVMXF_ERR_NO_SPACE;
        }
        // The footer starts with the header metadata just built in the header buffer. Where that buffer also
        // has room for all that the plan puts behind the metadata (with the slack of the fill to the KAG and
        // of the alignments), the two buffers trade places instead of the metadata being copied: the pages of
        // the fresh footer buffer, megabytes of them, are then never touched. A footer buffer the allocator
        // gave less than planned keeps its early writes as they are.
        const uint64_t behind = fs.footer_after_metadata + zw_kag(ws->config) + kLeastFill +
                                io_alignment(file) + fs.footer_alignment;
        if (!recovered && fs.footer_buffer_whole &&
            file->header_metadata_size >= static_cast<uint64_t>(length) + behind) {
            std::swap(file->finalisation, file->header_metadata);
            const uint64_t header_size = file->header_metadata_size;
            file->header_metadata_size = fs.footer_buffer_size;
            fs.footer_buffer_size = header_size;
        } else {
            std::memcpy(file->finalisation.data, file->header_metadata.data, static_cast<size_t>(length));
        }
        fs.footer_filled = static_cast<uint64_t>(length);
    } else {
        zorvmxf_byte_range_t out = footer_free(file, fs);
        const int64_t r = zorvmxf_write_partition_header(
            file, &out, kZwPartitionFooter, ws->file.write_offset, 0, fs.planned_index_bytes, false);
        if (r < 0)
            return static_cast<int32_t>(r);
        fs.footer_filled += static_cast<uint64_t>(r);
    }
    fs.stage = kZwStageFooterPartitionWritten;
    return ZORVMXF_OK;
}

// ---- Early footer writes
// ------------------------------------------------------------------------------------------

int32_t zorvmxf_finalization_write_buffer_segment(zorvmxf_file_t* file) {
    static const char* fn = "zorvmxf_finalization_write_buffer_segment";
    zorvmxf_write_state* ws = finalise_state(file, fn);
    if (ws == nullptr)
        return ZORVMXF_ERR_PARAM;
    zw_finalise_state& fs = ws->finalise;
    const uint32_t io = io_alignment(file);
    const uint64_t aligned = fs.footer_filled - fs.footer_filled % io;
    const uint64_t tail = fs.footer_filled - aligned;
    if (aligned == 0) {
        // Nothing whole to write: the footer buffer is smaller than what has to go into it at once.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough space in buffer", fn);
        return ZORVMXF_ERR_NO_SPACE;
    }
    if (tail != 0) {
        if (has_mode(ws, zw_mode::scratch_busy) || file->scratch.data == nullptr ||
            file->scratch_size < tail) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: scratch buffer busy - internal error", fn);
            return ZORVMXF_ERR_INTERNAL;
        }
        std::memcpy(file->scratch.data, file->finalisation.data + aligned, tail);
        ws->file.mode |= zw_mode::scratch_busy;
    }
    fs.parked_tail = tail;
    fs.tail_parked = true;
    ZORVMXF_TRY_NEG(write_footer(file, fs, fs.footer_offset + fs.footer_written, aligned));
    fs.footer_written += aligned;
    fs.footer_filled = 0;
    return ZORVMXF_ERR_BUSY;
}

int32_t zorvmxf_finalization_reinit_buffer_after_segment_write(zorvmxf_file_t* file) {
    zorvmxf_write_state* ws = zw_state(file);
    if (ws == nullptr)
        return ZORVMXF_ERR_PARAM;
    zw_finalise_state& fs = ws->finalise;
    if (!fs.tail_parked)
        return ZORVMXF_OK;
    if (fs.parked_tail != 0) {
        std::memcpy(file->finalisation.data, file->scratch.data, fs.parked_tail);
        ws->file.mode &= ~zw_mode::scratch_busy;
    }
    fs.footer_filled = fs.parked_tail;
    fs.parked_tail = 0;
    fs.tail_parked = false;
    return ZORVMXF_OK;
}

// ---- Stages 2 to 4: fill and index tables
// ------------------------------------------------------------------------

int32_t zorvmxf_write_expand_index_table(zorvmxf_file_t* file, zorvmxf_byte_range_t* footer) {
    static const char* fn = "zorvmxf_write_expand_index_table";
    zorvmxf_write_state* ws = zw_state(file);
    if (ws == nullptr || footer == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zw_finalise_state& fs = ws->finalise;
    const uint8_t* collected = ws->file.collected;
    const uint64_t size = ws->file.collected_size;
    if (collected == nullptr || size == 0)
        return ZORVMXF_OK;
    if (fs.stage == kZwStageFooterFillWritten) {
        fs.stage = kZwStageIndexCopy;
        fs.index_copy_position = 0;
    }
    const uint32_t kag = zw_kag(ws->config);
    const uint32_t io = io_alignment(file);
    while (fs.index_copy_position < size) {
        zorvmxf_klv segment{};
        if (zorvmxf_klv_read(collected + fs.index_copy_position, size - fs.index_copy_position, &segment) !=
            0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: length error in index buffer", fn);
            return ZORVMXF_ERR_INVALID;
        }
        const bool more = fs.index_copy_position + segment.total < size;
        // The fill behind a segment that is not the last needs room too.
        uint64_t after = footer_position(fs) + segment.total;
        if (more)
            zorvmxf_align_size64(&after, kag, kLeastFill);
        if (const int32_t room = footer_room(file, fs, after - footer_position(fs), io, fn);
            room != ZORVMXF_OK)
            return room;
        *footer = footer_free(file, fs);
        if (footer->length < segment.total) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough space in buffer", fn);
            return ZORVMXF_ERR_NO_SPACE;
        }
        std::memcpy(footer->data, collected + fs.index_copy_position, segment.total);
        footer->data += segment.total;
        footer->length -= segment.total;
        fs.footer_filled += segment.total;
        fs.index_copy_position += segment.total;
        if (more) {
            const int64_t r = zw_write_fill_to(footer, footer_position(fs), kag, kLeastFill);
            if (r < 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: filler does not fit in buffer", fn);
                return ZORVMXF_ERR_NO_SPACE;
            }
            fs.footer_filled += static_cast<uint64_t>(r);
        }
    }
    return ZORVMXF_OK;
}

int32_t zorvmxf_finalization_stage2_4(zorvmxf_file_t* file) {
    static const char* fn = "zorvmxf_finalization_stage2_4";
    zorvmxf_write_state* ws = finalise_state(file, fn, true);
    if (ws == nullptr)
        return ZORVMXF_ERR_PARAM;
    zw_finalise_state& fs = ws->finalise;
    ZORVMXF_TRY_NEG(zorvmxf_finalization_reinit_buffer_after_segment_write(file));
    if (fs.stage == kZwStageFooterPartitionWritten) {
        zorvmxf_byte_range_t out = footer_free(file, fs);
        const int64_t fill = zw_write_fill_to(&out, footer_position(fs), zw_kag(ws->config), kLeastFill);
        if (fill < 0)
            return static_cast<int32_t>(fill);
        fs.footer_filled += static_cast<uint64_t>(fill);
        fs.index_start = footer_position(fs);
        fs.stage = kZwStageFooterFillWritten;
    }
    if (ws->file.collected != nullptr && ws->file.collected_size != 0) {
        zorvmxf_byte_range_t out = footer_free(file, fs);
        return zorvmxf_write_expand_index_table(file, &out);
    }
    if (fs.stage == kZwStageFooterFillWritten) {
        // One index table segment; without entries its Index Duration is the clip's frame count.
        const uint64_t segment =
            zw_index_segment_size(file, has_mode(ws, zw_mode::index_entries) ? ws->file.segment_entries : 0);
        if (zw_align_up(fs.footer_filled + segment, io_alignment(file)) > fs.footer_buffer_size)
            return zorvmxf_finalization_write_buffer_segment(file);
        zorvmxf_byte_range_t out = footer_free(file, fs);
        const int64_t written = zorvmxf_write_index_segment(file, &out);
        if (written < 0)
            return static_cast<int32_t>(written);
        fs.footer_filled += static_cast<uint64_t>(written);
        fs.stage = kZwStageIndexCopy;
    }
    return ZORVMXF_OK;
}

// ---- Stage 5: fill, random index pack, the footer write
// ---------------------------------------------------------

int32_t zorvmxf_finalization_stage5(zorvmxf_file_t* file, uint64_t* file_size_out) {
    static const char* fn = "zorvmxf_finalization_stage5";
    zorvmxf_write_state* ws = finalise_state(file, fn, true);
    if (ws == nullptr)
        return ZORVMXF_ERR_PARAM;
    zw_finalise_state& fs = ws->finalise;
    int32_t r = zorvmxf_finalization_reinit_buffer_after_segment_write(file);
    if (r < 0)
        return r;
    fs.stage = kZwStageRip;
    const uint32_t io = io_alignment(file);
    const uint64_t position = footer_position(fs);
    uint64_t end = position;
    if (footer_aligned(ws)) {
        zorvmxf_align_size64(&end, fs.footer_alignment, kLeastFill);
        end += fs.rip_size;
    } else {
        end += fs.rip_size;
        zorvmxf_align_size64(&end, io, kLeastFill);
    }
    // The index tables and their fill take exactly the Index Byte Count the footer partition states, also
    // when a footer with header metadata stated it before the footer's own length was known.
    if (fs.planned_index_bytes != 0 && fs.index_start != 0) {
        const uint64_t index_end = fs.index_start + fs.planned_index_bytes;
        if (index_end == position || (index_end > position && index_end - position >= kLeastFill))
            end = index_end + fs.rip_size;
    } else if (pure_linear(ws) && fs.planned_index_bytes == 0) {
        // A footer with header metadata and no index tables states where its content ends; a fill there would
        // hide the random index pack from a reader. The rounding to the I/O alignment goes behind the pack.
        end = position + fs.rip_size;
    }
    if ((r = footer_room(file, fs, end - position, io, fn)) != ZORVMXF_OK)
        return r;
    const uint64_t content = fs.footer_filled + (end - position);
    zorvmxf_byte_range_t out = footer_free(file, fs);
    const int64_t fill = zw_write_fill(&out, end - position - fs.rip_size);
    if (fill < 0)
        return static_cast<int32_t>(fill);
    if (fs.rip_size != 0) {
        const int64_t rip = zorvmxf_write_random_index_pack(file, &out);
        if (rip < 0)
            return static_cast<int32_t>(rip);
    }
    fs.footer_filled = content;
    const uint64_t length = zw_align_up(content, io);
    std::memset(file->finalisation.data + content, 0, length - content);
    const uint64_t start = fs.footer_offset + fs.footer_written;
    ZORVMXF_TRY_NEG(reserve_footer(file, ws, start + length, fn));
    ZORVMXF_TRY_NEG(write_footer(file, fs, start, length));
    fs.file_size = start + content;
    ZORVMXF_TRY_NEG(reserve_footer(file, ws, fs.file_size, fn));
    if (file_size_out != nullptr)
        *file_size_out = fs.file_size;
    fs.stage = kZwStageDone;
    return ZORVMXF_OK;
}

// ---- The whole run
// -----------------------------------------------------------------------------------------------

int32_t zorvmxf_finalization_run(zorvmxf_file_t* file, bool recovered, uint64_t* file_size_out) {
    static const char* fn = "zorvmxf_finalize_clip";
    zorvmxf_write_state* ws = finalise_state(file, fn);
    if (ws == nullptr)
        return ZORVMXF_ERR_PARAM;
    zw_finalise_state& fs = ws->finalise;
    int32_t r = ZORVMXF_OK;
    if (fs.stage == kZwStageNotStarted)
        r = zorvmxf_finalization_init(file);
    if (r == 0 && fs.footer_write_pending)
        return ZORVMXF_ERR_BUSY;
    if (r == 0 && fs.stage == kZwStageFooterPlanned)
        r = zorvmxf_finalization_stage1(file, recovered);
    if (r == 0 && fs.planned_index_bytes != 0 && fs.stage <= kZwStageIndexCopy)
        r = zorvmxf_finalization_stage2_4(file);
    if (r == 0 && fs.stage < kZwStageDone)
        r = zorvmxf_finalization_stage5(file, file_size_out);
    if (r == ZORVMXF_ERR_BUSY)
        return r;
    if (r < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error %ld happened", fn, static_cast<long>(r));
        zorvmxf_finalization_release(file);
        return r;
    }
    if (file_size_out != nullptr)
        *file_size_out = fs.file_size;
    return ZORVMXF_OK;
}

bool zorvmxf_finalization_notify(zorvmxf_file_t* file, void* token) {
    zorvmxf_write_state* ws = zw_state(file);
    if (ws == nullptr || token != &file->finalisation)
        return false;
    ws->finalise.footer_write_pending = false;
    if (ws->finalise.stage == kZwStageDone)
        zorvmxf_finalization_release(file);
    return true;
}

void zorvmxf_finalization_release(zorvmxf_file_t* file) {
    zorvmxf_write_state* ws = zw_state(file);
    if (file == nullptr || file->finalisation.data == nullptr)
        return;
    zorvmxf_media_release(file, &file->finalisation);
    file->finalisation.data = nullptr;
    if (ws != nullptr)
        ws->finalise.footer_buffer_size = 0;
}

extern "C" int32_t zorvmxf_finalize_clip(zorvmxf_file_t* file, uint64_t* file_size_out) {
    static const char* fn = "zorvmxf_finalize_clip";
    int32_t code = ZORVMXF_OK;
    zorvmxf_write_state* ws = zw_writing_state(file, fn, &code);
    if (ws == nullptr)
        return code;
    if (file->cpbuffers != nullptr) {
        zorvmxf_cpbuffers_free(file->cpbuffers);
        file->cpbuffers = nullptr;
    }
    if (!has_mode(ws, zw_mode::clip_started)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: clip has not been started", fn);
        return ZORVMXF_ERR_INVALID;
    }
    zw_finalise_state& fs = ws->finalise;
    if (!fs.finalising) {
        fs.stage = kZwStageNotStarted;
        fs.finalising = true;
    }
    if (fs.stage == kZwStageNotStarted) {
        ZORVMXF_TRY_NEG(finish_last_segment(file, ws));
    }
    int32_t r = zorvmxf_finalization_run(file, false, file_size_out);
    if (r < 0 || pure_linear(ws))
        return r;

    // The header partition at offset 0 gets its final values.
    if (fs.header_rewrite_issued)
        return ZORVMXF_OK;
    if (has_mode(ws, zw_mode::header_busy))
        return ZORVMXF_ERR_BUSY;
    zorvmxf_byte_range_t header{file->header_metadata.data, file->header_metadata_size};
    const int64_t length = zorvmxf_write_header(file, &header, kZwPartitionHeader);
    if (length < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error %ld happened", fn, static_cast<long>(length));
        return static_cast<int32_t>(length);
    }
    uint64_t write_length = zw_align_up(static_cast<uint64_t>(length), io_alignment(file));
    // The rounding reaches into what followed the header at clip start, never into the essence.
    const uint64_t region = ws->file.header_region_length > static_cast<uint64_t>(length)
                                ? ws->file.header_region_length
                                : static_cast<uint64_t>(length);
    if (write_length > region)
        write_length = region;
    if (write_length > file->header_metadata_size)
        write_length = file->header_metadata_size;
    // Streaming partitions were built in the header buffer after clip start, so the bytes behind the header
    // partition there are no longer those in the file: rounding into them would overwrite the first body
    // partition.
    if (write_length > static_cast<uint64_t>(length) && has_mode(ws, zw_mode::streaming)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: header buffer no longer holds what follows the header partition",
                    fn);
        return ZORVMXF_ERR_INTERNAL;
    }
    ws->file.mode |= zw_mode::header_busy | zw_mode::header_release_after_write;
    fs.header_rewrite_issued = true;
    return zorvmxf_write_chunk(file, &file->header_metadata, 0, 0, write_length, &file->header_metadata);
}
