// Writing files: creation from a builder, the clip start (header partition and the partitions before the
// first frame), the file's UMID forms, time stamps, segment lengths and the reserve and write helpers shared
// by frame writing and finalisation.
#include "CpTemplate.h"
#include "FileWriter.h"
#include "HeaderWriters.h"
#include "PartitionWriter.h"
#include "WriteConfig.h"
#include "WriteState.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The SMPTE UMID header; bytes 1, 7 and 11 are not compared (label version, registry version, material
// number creation method).
constexpr uint8_t kUmidHeader[13] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01,
                                     0x05, 0x01, 0x01, 0x0D, 0x43, 0x13};

// Reads 13 bytes with no null or length check, so zorvmxf_file_create_int tests the pointer before
// calling. Bytes 13 to 31 are not examined, although all 32 are copied into the file later.
bool umid_header_ok(const uint8_t* umid) {
    for (uint32_t i = 0; i < 13; ++i) {
        if (i == 1 || i == 7 || i == 11)
            continue;
        if (umid[i] != kUmidHeader[i])
            return false;
    }
    return true;
}

// Bytes of the partition pack the file reserves before a partition's content is known.
uint32_t pack_reserve(const zw_config& c) {
    // Starts from a fixed 140 bytes and adds 16 for each condition that holds, so a file with both
    // AES3 sound and a data element comes to 172 before alignment. A KAG of zero is passed on as
    // 1.
    uint32_t reserve = 140;
    if (c.sound_container_type == zw_container::aes3 && c.sound_streams != 0)
        reserve += 16;
    if (c.data_element_key != nullptr)
        reserve += 16;
    zorvmxf_align_size32(&reserve, c.header_kag != 0 ? c.header_kag : 1, 20);
    return reserve;
}

// Per-frame index entries by picture container type and static variant.
bool keeps_index_entries(const zw_config& c) {
    // set_up_essence turns the answer into zw_mode::index_entries, which then decides whether
    // make_index_buffers allocates entries and whether zw_index_segment_size counts them. MPEG and
    // ProRes keep entries whatever the index type says; zorvcore_vbe needs both static variant 3
    // and a variable-size index.
    switch (c.picture_container_type) {
    case zw_container::zorvraw_hde:
        return c.index_type == zw_index::variable_size;
    case zw_container::mpeg:
    case zw_container::prores:
        return true;
    case zw_container::zorvcore_vbe:
        return c.static_variant == 3 && c.index_type == zw_index::variable_size;
    default:
        return false;
    }
}

// Chooses the picture descriptor and its sub-descriptors by container type; 0 or ZORVMXF_ERR_INVALID.
int32_t choose_picture_descriptor(zorvmxf_write_state& s, const char* fn) {
    zw_config& c = s.config;
    zw_header_state& h = s.header;
    const bool rdd55 = c.static_variant == 3;
    const zorvmxf_match_key_t* processing = nullptr;
    // The header state was copied from the builder, so the key and the count are reset first. The
    // key then stays null for data_only, and for the two zorvcore containers unless the static
    // variant is 3, and that still returns ZORVMXF_OK.
    h.picture_descriptor_key = nullptr;
    h.subdescriptor_count = 0;
    switch (c.picture_container_type) {
    case zw_container::zorvraw:
    case zw_container::zorvraw_hde:
        if (rdd55) {
            h.picture_descriptor_key = &zorvmxf_key_picture_descriptor;
            processing = &zorvmxf_key_zorvraw_picture_essence_processing_subdescriptor;
        } else {
            h.picture_descriptor_key = &zorvmxf_key_zorvraw_picture_essence_descriptor;
        }
        break;
    case zw_container::mpeg:
        h.picture_descriptor_key = &zorvmxf_key_mpeg_video_descriptor;
        s.file.mode |= zw_mode::footer_alignment;
        break;
    case zw_container::prores:
        h.picture_descriptor_key = &zorvmxf_key_cdci_descriptor;
        if (rdd55)
            processing = &zorvmxf_key_picture_essence_processing_subdescriptor;
        s.file.mode |= zw_mode::footer_alignment;
        break;
    case zw_container::data_only:
        break;
    case zw_container::zorvcore_cbe:
    case zw_container::zorvcore_vbe:
        if (rdd55) {
            h.picture_descriptor_key = &zorvmxf_key_picture_descriptor;
            processing = &zorvmxf_key_zorvcore_picture_essence_processing_subdescriptor;
        }
        break;
    default:
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid video container type", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // A processing key is set only for static variant 3, and not for MPEG even then. Without one,
    // the function ends with a count of zero, so no sub-descriptor is listed even when the
    // configuration holds records for them.
    if (processing == nullptr)
        return ZORVMXF_OK;
    // Each sub-descriptor is written when its record is given: a copy of another writer's clip, which had
    // none of the camera's, gets none either rather than records of zeros that would read as the camera's. An
    // all-zero texture label names no texture generation and counts as no texture record.
    const zorvmxf_texture_processing_subdescriptor_t* texture = c.picture.texture_processing_subdescriptor;
    static const uint8_t no_texture[16] = {};
    const zorvmxf_match_key_t* texture_key = nullptr;
    if (texture != nullptr && std::memcmp(texture->subdescriptor_ul, no_texture, sizeof no_texture) != 0) {
        texture_key = zorvmxf_key_from_ul_get(texture->subdescriptor_ul);
        // A label that is given but has no known key stops the creation of the file. It is not
        // silently dropped, unlike an absent record.
        if (texture_key == nullptr) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid texture processing subdescriptor", fn);
            return ZORVMXF_ERR_INVALID;
        }
    }
    // The count doubles as the next free index and moves only when a key is stored, so the list
    // has no gaps: with image and clip records but no texture, the clip key lands at index 1. At
    // most three keys are stored, in the order image, texture, clip.
    if (c.picture.image_essence_processing_subdescriptor != nullptr)
        h.subdescriptor_keys[h.subdescriptor_count++] = processing;
    if (texture_key != nullptr)
        h.subdescriptor_keys[h.subdescriptor_count++] = texture_key;
    if (c.picture.clip_subdescriptor != nullptr)
        h.subdescriptor_keys[h.subdescriptor_count++] = &zorvmxf_key_clip_subdescriptor;
    return ZORVMXF_OK;
}

// Body partitions a file may write per segment: triads write up to three, streaming files and segmented files
// with per-frame entries one, the rest none after the first.
uint64_t partitions_per_segment(const zw_config& c, bool entries, bool streaming) {
    // Layout 5 is tested first, so it gives three even when the file also streams or keeps
    // entries.
    if (c.file_layout == 5)
        return 3;
    return entries || streaming ? 1 : 0;
}

// Index entry buffer of one segment, partition tables for the maximum frame count and, where segments are
// repeated in the footer, the collection buffer. 0 or ZORVMXF_ERR_ALLOC.
int32_t make_index_buffers(zorvmxf_file_t* file, zorvmxf_write_state& s, uint64_t max_frames,
                           const char* fn) {
    zw_file_state& f = s.file;
    const bool entries = (f.mode & zw_mode::index_entries) != 0;
    // The extra one covers a last segment that is only partly filled: 1000 frames at 240 per
    // segment give 4 + 1 = 5. The division relies on set_up_index having refused a segment
    // duration of zero.
    const uint64_t segments = max_frames / f.segment_duration + 1;
    const uint64_t per_segment =
        partitions_per_segment(s.config, entries, (f.mode & zw_mode::streaming) != 0);
    if (entries) {
        // The buffer holds one segment, not the whole clip. If a later allocation in this function
        // fails, the buffer stays in the file state, where zorvmxf_write_state_free finds it.
        f.entries = static_cast<zw_index_entry*>(std::calloc(f.segment_duration, sizeof(zw_index_entry)));
        if (f.entries == nullptr) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of index buffer failed", fn);
            return ZORVMXF_ERR_ALLOC;
        }
        f.entry_capacity = f.segment_duration;
    }
    // A handle with a static slot of zero or more keeps the partition tables it already has; only
    // the others get tables sized here. Five segments of triads need 5 * 3 + 4 = 19 places, while
    // five segments with one partition each need 9 and get the minimum of 16.
    if (file->static_slot < 0) {
        // Sized for every partition the file can write up to its maximum frame count, so that the table
        // never limits a clip below that count.
        const uint64_t capacity = std::max<uint64_t>(segments * per_segment + 4, 16);
        if (capacity > UINT32_MAX) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of partition offset buffer failed", fn);
            return ZORVMXF_ERR_ALLOC;
        }
        auto* offsets = static_cast<uint64_t*>(std::calloc(capacity, sizeof(uint64_t)));
        auto* flags = static_cast<uint32_t*>(std::calloc(capacity, sizeof(uint32_t)));
        // Both tables must be had before the old ones are let go, so a failure leaves the handle
        // with its previous matching pair and capacity. Freeing the one that may be null is
        // harmless.
        if (offsets == nullptr || flags == nullptr) {
            std::free(offsets);
            std::free(flags);
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of partition offset buffer failed", fn);
            return ZORVMXF_ERR_ALLOC;
        }
        std::free(file->partition_offsets);
        std::free(file->partition_flags);
        file->partition_offsets = offsets;
        file->partition_flags = flags;
        file->partition_capacity = static_cast<uint32_t>(capacity);
    } else if (segments * per_segment + 4 > file->partition_capacity) {
        // This is a warning and not an error: creation goes on with the existing table. The
        // divisor is kept at 1 or more because per_segment is zero for files that write no further
        // body partitions.
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: limiting frame_count to %llu due to max. partition count %lu",
                    fn,
                    static_cast<unsigned long long>(f.segment_duration * file->partition_capacity /
                                                    std::max<uint64_t>(per_segment, 1)),
                    static_cast<unsigned long>(file->partition_capacity));
    }
    file->partition_count = 0;
    // The length of a full segment depends on the index_entries mode bit, so set_up_essence has to
    // run before this. The collection buffer below is sized in multiples of it.
    f.its_length = zw_index_segment_size(file, f.segment_duration);
    if (entries && (s.config.file_layout == 4 || s.config.file_layout == 5)) {
        // The collection grows with the segments written (zw_collect_index_segment); start with room for a
        // few so that short clips never grow it.
        const uint64_t initial = std::min<uint64_t>(segments, 16) * f.its_length;
        f.collected = static_cast<uint8_t*>(std::malloc(initial));
        if (f.collected == nullptr) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of index table buffer failed", fn);
            return ZORVMXF_ERR_ALLOC;
        }
        f.collected_capacity = initial;
    }
    return ZORVMXF_OK;
}

// Copies the builder's adopted metadata history into a buffer of the file's own; 0 or ZORVMXF_ERR_ALLOC.
int32_t copy_history(zorvmxf_file_t* file, zw_config& c, const char* fn) {
    // At this point the configuration still holds the builder's pointer, copied by
    // adopt_builder_state. A null pointer and a zero size count as the same thing, and both fields
    // are cleared so that later code sees one consistent form of "no history".
    if (c.history == nullptr || c.history_size == 0) {
        c.history = nullptr;
        c.history_size = 0;
        return ZORVMXF_OK;
    }
    const uint8_t* source = c.history;
    // The pointer is cleared before the allocation is tried, so a failed creation never leaves the
    // file's configuration pointing into the builder's memory.
    c.history = nullptr;
    const int64_t got = zorvmxf_media_alloc(file, &file->adopted_generations, c.history_size);
    // A grant smaller than requested is treated as a failure, but it is memory that was handed out
    // and has to be given back. A zero or negative result leaves nothing to release.
    if (got < static_cast<int64_t>(c.history_size) || file->adopted_generations.data == nullptr) {
        if (got > 0)
            zorvmxf_media_release(file, &file->adopted_generations);
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: prev metadata buffer alloc failed (needed %lu bytes)", fn,
                    static_cast<unsigned long>(c.history_size));
        c.history_size = 0;
        return ZORVMXF_ERR_ALLOC;
    }
    std::memcpy(file->adopted_generations.data, source, c.history_size);
    c.history = file->adopted_generations.data;
    return ZORVMXF_OK;
}

void current_timestamp(uint8_t* out) {
    zorvmxf_unixtime_to_timestamp(out, static_cast<int64_t>(std::time(nullptr)));
}

// Takes a caller's 8-byte timestamp into the file field `field` and marks it given with the mode bit `given`.
int32_t set_timestamp(zorvmxf_file_t* file, const uint8_t* timestamp, uint8_t (zw_file_state::*field)[8],
                      uint32_t given, const char* fn) {
    int32_t code = 0;
    zorvmxf_write_state* s = zw_writing_state(file, timestamp, fn, &code);
    if (s == nullptr)
        return code;
    std::memcpy(s->file.*field, timestamp, 8);
    // This bit is what zorvmxf_start_clip tests before it fills the field with the current time.
    // Without it the caller's value would be overwritten.
    s->file.mode |= given;
    return ZORVMXF_OK;
}

// Write mode, the caller's callbacks, the writing record and the scratch buffer of a new handle. Logged;
// ZORVMXF_ERR_ALLOC when a buffer cannot be had.
int32_t set_up_handle(zorvmxf_file_t* file, const zw_config& config, const char* fn) {
    file->flags = zorvmxf_flags::writing;
    file->callbacks = config.callbacks;
    if (file->callbacks.io_alignment == 0)
        file->callbacks.io_alignment = 1;
    // The content-package buffer record is taken over (with its use count) only once the file is set up.
    file->cpbuffers = nullptr;
    // The record has to start zeroed: if set-up fails before adopt_builder_state runs,
    // zorvmxf_write_state_free still frees the pointers in it, and null ones are harmless there.
    file->write_state = static_cast<zorvmxf_write_state*>(std::calloc(1, sizeof(zorvmxf_write_state)));
    int32_t init = file->write_state != nullptr ? ZORVMXF_OK : ZORVMXF_ERR_ALLOC;
    if (init == ZORVMXF_OK) {
        const int64_t got = zorvmxf_media_alloc(file, &file->scratch, ZORVMXF_SCRATCH_BUFFER_SIZE);
        if (got < ZORVMXF_SCRATCH_BUFFER_SIZE || file->scratch.data == nullptr) {
            if (got > 0)
                zorvmxf_media_release(file, &file->scratch);
            init = ZORVMXF_ERR_ALLOC;
        } else {
            file->scratch_size = ZORVMXF_SCRATCH_BUFFER_SIZE;
        }
    }
    if (init != ZORVMXF_OK)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not initialize zorvmxf_file_t object", fn);
    return init;
}

// The builder's whole writing record: configuration, set-writer state, template offsets. What points into
// the builder's own buffers is copied again below.
void adopt_builder_state(zorvmxf_file_t* file, const zorvmxf_write_state& builder_state, int32_t streaming) {
    zorvmxf_write_state& s = *file->write_state;
    // A plain member-by-member copy, so every pointer in it still refers to the builder's memory
    // for the moment. The finalise and file parts are then replaced by empty ones, since progress
    // and buffers belong to one file alone.
    s = builder_state;
    s.finalise = zw_finalise_state{};
    s.file = zw_file_state{};
    // The descriptive record, the region sizes and the three sub-descriptor pointers are emptied
    // here and filled with the file's own copies by set_up_essence and set_up_content_package.
    // Until then a failure cannot touch the builder's data through them. The history pointer is
    // the exception; copy_history deals with it next.
    std::memset(&s.config.descriptive, 0, sizeof s.config.descriptive);
    s.config.payload_region_size = 0;
    s.config.subdescriptor_region_size = 0;
    s.config.picture.image_essence_processing_subdescriptor = nullptr;
    s.config.picture.texture_processing_subdescriptor = nullptr;
    s.config.picture.clip_subdescriptor = nullptr;
    zw_config& c = s.config;
    zw_file_state& f = s.file;

    f.mode = zw_mode::writing;
    // Layout 5 is written linearly even when the builder did not ask for it.
    if ((c.flags & zw_flag::pure_linear_write) != 0 || c.file_layout == 5)
        f.mode |= zw_mode::pure_linear;
    if ((c.flags & zw_flag::multiple_wrappings) != 0)
        f.mode |= zw_mode::multiple_wrappings;
    if ((c.flags & zw_flag::extended_umid) != 0)
        f.mode |= zw_mode::extended_umid;
    f.index_sid = 2;
    f.body_sid = 1;
    file->metadata_variant = c.static_variant;
    file->dynamic_variant = c.dynamic_variant;
    if (streaming != 0) {
        f.mode |= zw_mode::streaming | zw_mode::live_metadata;
        // Durations from 0 to 3 are kept and larger ones become 1. This has to happen before
        // set_up_index, which derives the segment length from this value.
        if (c.partition_duration >= 4)
            c.partition_duration = 1;
    }
}

// The header buffer: the descriptor data, the sets and the adopted history; a streaming file also puts an
// index table segment behind its metadata. Logged; ZORVMXF_ERR_ALLOC when it cannot be had.
int32_t allocate_header_buffer(zorvmxf_file_t* file, uint64_t static_metadata_size, int32_t streaming,
                               const char* fn) {
    const zw_config& c = file->write_state->config;
    // Uses the history size after copy_history has settled it, so that call has to come first. The
    // 65536 bytes are room for the sets on top of the descriptor data and the history;
    // zorvmxf_start_clip builds its whole header region, partitions included, in this one buffer.
    uint64_t header_size = static_metadata_size + 65536 + c.history_size;
    if (streaming != 0) {
        uint64_t its = zw_index_segment_size(file, 0);
        zorvmxf_align_size64(&its, c.constraints.alignment_size != 0 ? c.constraints.alignment_size : 1, 20);
        header_size += its + 63;
    }
    const int64_t got = zorvmxf_media_alloc(file, &file->header_metadata, header_size);
    if (got < static_cast<int64_t>(header_size) || file->header_metadata.data == nullptr) {
        if (got > 0)
            zorvmxf_media_release(file, &file->header_metadata);
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: header buffer alloc failed (needed %lu bytes)", fn,
                    static_cast<unsigned long>(header_size));
        return ZORVMXF_ERR_ALLOC;
    }
    file->header_metadata_size = header_size;
    std::memset(file->header_metadata.data, 0, header_size);
    return ZORVMXF_OK;
}

// The essence side: picture sub-descriptors and their data into the file's descriptor buffer, the sound
// sample sequence, and the picture, sound and data descriptor kinds.
int32_t set_up_essence(zorvmxf_file_t* file, const zw_config& builder_config, const char* fn) {
    zorvmxf_write_state& s = *file->write_state;
    zw_config& c = s.config;
    int32_t r = ZORVMXF_OK;
    // Picture sub-descriptors and their data blocks into the file's descriptor buffer.
    if (builder_config.picture.image_essence_processing_subdescriptor != nullptr ||
        builder_config.picture.texture_processing_subdescriptor != nullptr ||
        builder_config.picture.clip_subdescriptor != nullptr) {
        // Goes in as the size of the file's descriptor buffer. What the copy leaves in it is then
        // recorded as the size of the sub-descriptor region and as the reserved part of the
        // buffer.
        uint64_t length = file->static_metadata_size;
        r = zorvmxf_essence_subdescriptors_copy(&builder_config.picture, &c.picture, file->static_metadata,
                                                &length);
        if (r != ZORVMXF_OK) {
            // The log carries the copy's own error code, while the caller gets ZORVMXF_ERR_INVALID
            // whatever the cause was.
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: copying picture essence descriptor data failed, %ld (%s)",
                        fn, static_cast<long>(r), zorvmxf_strerror(r));
            return ZORVMXF_ERR_INVALID;
        }
        c.subdescriptor_region_size = static_cast<uint32_t>(length);
        file->static_metadata_reserved = static_cast<uint32_t>(length);
    }

    // The sequence is set up from the first stream's sample rate alone. It is needed because a
    // frame need not hold a whole number of samples: at 48000 Hz and 30000/1001 frames per second
    // a frame lasts 1601.6 samples, which makes 8008 over five frames.
    if (c.sound_streams != 0) {
        const zorvmxf_rational rate = zw_edit_rate(&c);
        r = zorvmxf_setup_audio_sample_sequence(&c.audio_sequence, &c.sound[0].sample_rate, &rate);
        if (r != ZORVMXF_OK) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: unable to set up audio sample sequence", fn);
            return r;
        }
        if (c.sound_container_type != zw_container::aes3) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid audio container type", fn);
            return ZORVMXF_ERR_INVALID;
        }
        s.header.sound_descriptor_key = &zorvmxf_key_aes3_sound_essence_descriptor;
    } else {
        s.header.sound_descriptor_key = nullptr;
    }

    r = choose_picture_descriptor(s, fn);
    if (r != ZORVMXF_OK)
        return r;
    // The bit has to be in place before set_up_index runs, which reads it to choose the streaming
    // modes, the entry buffer and the segment size.
    if (keeps_index_entries(c))
        s.file.mode |= zw_mode::index_entries;
    s.header.data_descriptor_key =
        c.dynamic_variant == 3 ? &zorvmxf_key_supplemental_data_essence_descriptor : nullptr;

    return ZORVMXF_OK;
}

// Index: segment length, entry buffer for up to max_frames, partition tables, collection of segments for
// the footer.
int32_t set_up_index(zorvmxf_file_t* file, uint64_t max_frames, const char* fn) {
    zorvmxf_write_state& s = *file->write_state;
    const zw_config& c = s.config;
    zw_file_state& f = s.file;
    const zorvmxf_rational edit_rate = zw_edit_rate(&c);
    f.segment_duration = zorvmxf_calc_segment_duration(edit_rate, c.partition_duration);
    // The segment duration is a divisor in make_index_buffers and the length of the entry buffer,
    // so zero is refused here, before either use.
    if (f.segment_duration == 0 || edit_rate.den == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: edit rate %ld/%lu and partition duration %lu give no segment length", fn,
                    static_cast<long>(edit_rate.num), static_cast<unsigned long>(edit_rate.den),
                    static_cast<unsigned long>(c.partition_duration));
        return ZORVMXF_ERR_INVALID;
    }
    // Applies only to streaming files without per-frame entries; a streaming file that keeps
    // entries leaves these three bits as they were set earlier.
    if ((f.mode & zw_mode::streaming) != 0 && (f.mode & zw_mode::index_entries) == 0)
        f.mode |= zw_mode::footer_alignment | zw_mode::multiple_wrappings | zw_mode::no_rip;
    return make_index_buffers(file, s, max_frames, fn);
}

// The content-package buffer record, shared with the builder when it has one, the template in it, and the
// builder's descriptive metadata.
int32_t set_up_content_package(zorvmxf_file_t* file, zorvmxf_builder_t* builder, const char* fn) {
    const zw_config& builder_config = builder->write_state->config;
    int32_t r = ZORVMXF_OK;
    if (builder->cpbuffers != nullptr) {
        // The pointer and the use count change together. From here on zorvmxf_write_state_free
        // gives back exactly one use, also when a later step of the creation fails, and the
        // builder's own use remains.
        file->cpbuffers = builder->cpbuffers;
        ++file->cpbuffers->use_count;
    } else {
        file->cpbuffers = zorvmxf_cpbuffers_alloc();
        if (file->cpbuffers == nullptr) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error creating content package template", fn);
            return ZORVMXF_ERR_ALLOC;
        }
    }
    r = zorvmxf_create_cp_template(file->write_state, file->cpbuffers);
    if (r != ZORVMXF_OK) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error creating content package template", fn);
        return r;
    }

    // The source is the builder's configuration, because the file's own descriptive record was
    // emptied by adopt_builder_state and would show a count of zero.
    if (builder_config.descriptive.count != 0) {
        r = zorvmxf_descriptive_metadata_set(file, &builder_config.descriptive);
        if (r != ZORVMXF_OK) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error copying descriptive metadata", fn);
            return r;
        }
    }

    return ZORVMXF_OK;
}

} // namespace

// ---- Shared helpers
// -------------------------------------------------------------------------------------------

zorvmxf_write_state* zw_writing_state(zorvmxf_file_t* file, const char* fn, int32_t* code) {
    // A null return always comes with an error in *code, and a non-null one with ZORVMXF_OK, so
    // callers test the pointer and pass the code on unchanged.
    if (file == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        *code = ZORVMXF_ERR_PARAM;
        return nullptr;
    }
    if (!zorvmxf_is_write_file(file) || file->write_state == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file is no write file", fn);
        *code = ZORVMXF_ERR_FILE_MODE;
        return nullptr;
    }
    *code = ZORVMXF_OK;
    return file->write_state;
}

// Holds the counters that writing a partition or an index segment moves, not the buffers behind
// them. Table places and collected bytes beyond the restored counts are simply overwritten next
// time. The mode bits and granted_end are not included: a caller has to undo its own bits, and a
// reservation once granted stays granted.
zw_write_snapshot zw_take_snapshot(const zorvmxf_file_t* file, const zorvmxf_write_state& s) {
    return {file->partition_count, s.finalise,
            s.file.write_offset,   s.file.index_start_position,
            s.file.collected_size, s.file.collected_count};
}

// Puts back the bookkeeping only; bytes already handed to the write callback are not taken back.
// The snapshot has to come from the same file.
void zw_restore_snapshot(zorvmxf_file_t* file, zorvmxf_write_state& s, const zw_write_snapshot& snap) {
    file->partition_count = snap.partition_count;
    s.finalise = snap.finalise;
    s.file.write_offset = snap.write_offset;
    s.file.index_start_position = snap.index_start_position;
    s.file.collected_size = snap.collected_size;
    s.file.collected_count = snap.collected_count;
}

// This overload adds a check of one further pointer and tests it before the file, so a null
// argument is reported as such even when the file is not open for writing.
zorvmxf_write_state* zw_writing_state(zorvmxf_file_t* file, const void* argument, const char* fn,
                                      int32_t* code) {
    if (argument == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        *code = ZORVMXF_ERR_PARAM;
        return nullptr;
    }
    return zw_writing_state(file, fn, code);
}

uint64_t zw_index_segment_size(zorvmxf_file_t* file, uint64_t entries) {
    const zorvmxf_write_state* s = zw_state(file);
    if (s == nullptr)
        return 0;
    const zw_config& c = s->config;
    // Delta entries as the segment writer lists them: system item, picture, one per sound element, data.
    const uint64_t deltas = 1 + (c.picture_element_count != 0 ? 1 : 0) +
                            std::min<uint64_t>(c.sound_element_count, kZwMaxSoundStreams) +
                            (c.data_element_count != 0 ? 1 : 0);
    // Key and length, Instance UID, edit rate, start, duration, edit unit byte count, SIDs, slice count and
    // the delta entry array, each local item with a 2-byte tag and a 2-byte length.
    uint64_t size = 20 + 20 + 12 + 12 + 12 + 8 + 8 + 8 + 5 + (4 + 8 + 6 * deltas);
    // Example: system item, picture, two sound elements and data make 5 deltas, so the base is 105
    // + 12 + 30 = 147 bytes. With 240 entries of 11 bytes it grows by 12 + 2640 to 2799; with
    // slices an entry takes 15 bytes and the total is 3759. Passing zero entries gives the base
    // size alone.
    if (entries != 0 && (s->file.mode & zw_mode::index_entries) != 0)
        size += 4 + 8 + entries * (c.slice_count != 0 ? 15u : 11u);
    return size;
}

int32_t zw_reserve(zorvmxf_file_t* file, uint64_t wanted_end, const char* fn) {
    zorvmxf_write_state* s = zw_state(file);
    if (s == nullptr)
        return ZORVMXF_ERR_PARAM;
    zw_file_state& f = s->file;
    // Without a callback any end is accepted, and the mark only moves up: asking for less than
    // before changes nothing.
    if (file->callbacks.reserve == nullptr) {
        f.granted_end = std::max(f.granted_end, wanted_end);
        return ZORVMXF_OK;
    }
    // The callback receives the absolute end offset wanted, not an increment, and answers with the
    // absolute end it grants.
    const int64_t granted =
        file->callbacks.reserve(static_cast<int64_t>(wanted_end), file->callbacks.user_data);
    // Only an error or a step back is refused: after a grant of 1000, an answer of 900 fails and
    // the mark stays at 1000. A grant below wanted_end is accepted, so callers that need a certain
    // end must compare granted_end themselves, as zorvmxf_start_clip does.
    if (granted < 0 || static_cast<uint64_t>(granted) < f.granted_end) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: reserve callback refused %llu bytes (%lld, granted before %llu)",
                    fn, static_cast<unsigned long long>(wanted_end), static_cast<long long>(granted),
                    static_cast<unsigned long long>(f.granted_end));
        return ZORVMXF_ERR_ALLOC;
    }
    f.granted_end = static_cast<uint64_t>(granted);
    return ZORVMXF_OK;
}

int32_t zw_collect_index_segment(zorvmxf_file_t* file, const uint8_t* segment, uint64_t length) {
    zorvmxf_write_state* s = zw_state(file);
    if (s == nullptr || segment == nullptr) {
        ZORVMXF_NULL_ARG("zw_collect_index_segment");
        return ZORVMXF_ERR_PARAM;
    }
    zw_file_state& f = s->file;
    if (f.collected_size + length > f.collected_capacity) {
        // Doubles from the present capacity, or from 4096 if that is larger, until the segment
        // fits: a need of 9000 bytes goes from 4096 through 8192 to 16384. Repeated appends
        // therefore copy the old content only rarely.
        uint64_t capacity = std::max<uint64_t>(f.collected_capacity, 4096);
        while (capacity < f.collected_size + length)
            capacity *= 2;
        // The result goes into its own variable because a failed realloc leaves the old block
        // valid; the segments collected so far are kept. With no buffer yet, realloc acts as
        // malloc.
        auto* grown = static_cast<uint8_t*>(std::realloc(f.collected, capacity));
        if (grown == nullptr) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of index table buffer failed",
                        "zw_collect_index_segment");
            return ZORVMXF_ERR_ALLOC;
        }
        f.collected = grown;
        f.collected_capacity = capacity;
    }
    std::memcpy(f.collected + f.collected_size, segment, length);
    f.collected_size += length;
    ++f.collected_count;
    return ZORVMXF_OK;
}

extern "C" {

// May be called twice or on a handle that never got a writing record, since the pointer is cleared
// at the end. The entry and collection buffers belong to the record and are freed before it.
void zorvmxf_write_state_free(zorvmxf_file_t* file) {
    if (file == nullptr || file->write_state == nullptr)
        return;
    zorvmxf_write_state* s = file->write_state;
    std::free(s->file.entries);
    std::free(s->file.collected);
    // The history copy is the handle's adopted_generations buffer, released with the handle.
    s->config.history = nullptr;
    // The content-package buffer record may still serve the builder: drop only this file's use of it.
    if (file->cpbuffers != nullptr) {
        zorvmxf_cpbuffers_free(file->cpbuffers);
        file->cpbuffers = nullptr;
    }
    std::free(s);
    file->write_state = nullptr;
}

// Returns the length fixed by set_up_index when there is one, and otherwise works it out from the
// edit rate and partition duration in the same way. Zero means that there is no writing state or
// that these values give no length.
uint64_t zorvmxf_segment_frames(zorvmxf_file_t* file) {
    zorvmxf_write_state* s = zw_state(file);
    if (s == nullptr)
        return 0;
    if (s->file.segment_duration != 0)
        return s->file.segment_duration;
    return zorvmxf_calc_segment_duration(zw_edit_rate(&s->config), s->config.partition_duration);
}

int32_t zorvmxf_write_umid(zorvmxf_file_t* file, uint8_t* umid_out, uint64_t variant) {
    static const char* const fn = "zorvmxf_write_umid";
    int32_t code = 0;
    zorvmxf_write_state* s = zw_writing_state(file, umid_out, fn, &code);
    if (s == nullptr)
        return code;
    if (variant > 2) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: called invalid type %lu", fn,
                    static_cast<unsigned long>(variant));
        return ZORVMXF_ERR_RANGE;
    }
    // The output must have room for 32 bytes and is left untouched on every error path. Variant 0
    // is the stored UMID; variants 1 and 2 raise byte 16 by one, which wraps from 255 to 0, so the
    // result differs from the stored form.
    std::memcpy(umid_out, s->file.umid, 32);
    if (variant >= 1)
        umid_out[16] = static_cast<uint8_t>(umid_out[16] + 1);
    // Byte 12 is the UMID's length byte: 0x13 announces 19 bytes to follow, 0x33 announces 51.
    // Even for the extended form only the first 32 bytes are written here. For a file without the
    // extended mode, variant 2 gives the same bytes as variant 1.
    if (variant == 2 && (s->file.mode & zw_mode::extended_umid) != 0)
        umid_out[12] = 0x33;
    return ZORVMXF_OK;
}

int32_t zorvmxf_write_chunk(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t buffer_offset,
                            uint64_t file_offset, uint64_t length, void* token) {
    static const char* const fn = "zorvmxf_write_chunk";
    if (file == nullptr || buffer == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (file->callbacks.write == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no write callback set", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    const zorvmxf_fileoffset_t position{static_cast<int64_t>(file_offset), 0};
    const int64_t written =
        file->callbacks.write(buffer, buffer_offset, position, length, file->callbacks.user_data, token);
    // A short write counts as a failure and is not continued. The function moves no offsets and
    // does not compare with granted_end; both are left to the caller.
    if (written != static_cast<int64_t>(length)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: write failed, %ld != %ld", fn, static_cast<long>(written),
                    static_cast<long>(length));
        return ZORVMXF_ERR_WRITE;
    }
    return ZORVMXF_OK;
}

zorvmxf_file_t* zorvmxf_file_create(zorvmxf_builder_t* builder, const uint8_t* umid, int32_t* result) {
    return zorvmxf_file_create_int(builder, umid, result, 0);
}

zorvmxf_file_t* zorvmxf_stream_create(zorvmxf_builder_t* builder, const uint8_t* umid, int32_t* result) {
    return zorvmxf_file_create_int(builder, umid, result, 1);
}

int32_t zorvmxf_set_streaming_md(zorvmxf_file_t* file, const zorvmxf_streaming_md_t* record) {
    static const char* const fn = "zorvmxf_set_streaming_md";
    int32_t code = 0;
    zorvmxf_write_state* s = zw_writing_state(file, record, fn, &code);
    if (s == nullptr)
        return code;
    // The two values are taken over only for files made by zorvmxf_stream_create, since that path
    // alone sets the streaming bit here.
    if ((s->file.mode & zw_mode::streaming) == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file is no streaming file", fn);
        return ZORVMXF_ERR_FILE_MODE;
    }
    s->file.stream_generation_index = record->stream_generation_index;
    s->file.streaming_mode = record->streaming_mode;
    return ZORVMXF_OK;
}

int32_t zorvmxf_creation_time(zorvmxf_file_t* file, const uint8_t* timestamp) {
    return set_timestamp(file, timestamp, &zw_file_state::creation_time, zw_mode::creation_time_given,
                         "zorvmxf_creation_time");
}

int32_t zorvmxf_modification_time(zorvmxf_file_t* file, const uint8_t* timestamp) {
    return set_timestamp(file, timestamp, &zw_file_state::modification_time, zw_mode::modification_time_given,
                         "zorvmxf_modification_time");
}

} // extern "C"

// The steps depend on each other: the builder's state is adopted first, the history copy settles
// the size used for the header buffer, and set_up_essence sets the mode bits that set_up_index
// reads. A handle is returned only with ZORVMXF_OK in *result; null always comes with an error
// there if result itself is not null.
zorvmxf_file_t* zorvmxf_file_create_int(zorvmxf_builder_t* builder, const uint8_t* umid, int32_t* result,
                                        int32_t streaming) {
    static const char* const fn = "zorvmxf_file_create_int";
    if (builder == nullptr || umid == nullptr || result == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: called with (void*) 0 pointer", fn);
        if (result != nullptr)
            *result = ZORVMXF_ERR_PARAM;
        return nullptr;
    }
    const zorvmxf_write_state* bs = builder->write_state;
    // Whatever the prerequisite check reports, the caller sees ZORVMXF_ERR_NOT_INITIALIZED. The
    // callbacks are tested separately because set_up_handle copies them and the first buffer
    // request follows at once.
    if (bs == nullptr || zw_check_prerequisites(&bs->config, fn) != ZORVMXF_OK ||
        (bs->config.config_state & zw_config_state::callbacks) == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: prerequisites missing, could not create file", fn);
        *result = ZORVMXF_ERR_NOT_INITIALIZED;
        return nullptr;
    }
    if (!umid_header_ok(umid)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: UMID must start with SMPTE header!", fn);
        *result = ZORVMXF_ERR_INVALID;
        return nullptr;
    }

    zorvmxf_file_t* file = zorvmxf_file_alloc(builder);
    if (file == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate zorvmxf_file_t object", fn);
        *result = ZORVMXF_ERR_ALLOC;
        return nullptr;
    }
    // From here on every failure releases the handle; the builder stays as it was.
    auto fail = [&](int32_t code) -> zorvmxf_file_t* {
        *result = code;
        zorvmxf_release(file);
        return nullptr;
    };

    int32_t r = set_up_handle(file, bs->config, fn);
    if (r != ZORVMXF_OK)
        return fail(r);
    adopt_builder_state(file, *bs, streaming);
    zorvmxf_write_state& s = *file->write_state;
    zw_config& c = s.config;
    zw_file_state& f = s.file;

    r = copy_history(file, c, fn);
    if (r != ZORVMXF_OK)
        return fail(r);

    // Works on the file's copy of the configuration, so the builder's values do not change and it
    // can be used for further files.
    r = zw_cp_data_calculate(&c, fn);
    if (r != ZORVMXF_OK) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: unable to set up content package", fn);
        return fail(r);
    }
    // A failed estimate does not stop the creation: the value adopted from the builder stays.
    // zorvmxf_start_clip multiplies it by a number of frames to decide how much space to ask for.
    uint64_t estimate = 0;
    if (zw_estimate_frame_size(&c, &estimate) == ZORVMXF_OK)
        c.estimated_frame_size = estimate;

    r = allocate_header_buffer(file, builder->static_metadata_size, streaming, fn);
    if (r != ZORVMXF_OK)
        return fail(r);
    f.partition_pack_reserve = pack_reserve(c);

    // Identity: the UMID and the generation UID of the file's own identification set.
    std::memcpy(f.umid, umid, 32);
    // Needs f.umid filled in first, as the UID is derived from it. The number passed depends on
    // the identification list: with three earlier entries it is 2 * 3 + 8 = 14.
    zorvmxf_derive_instance_uid(f.umid, 2 * c.identification_list.count + 8,
                                c.identification.this_generation_uid);

    // The order is fixed, and the first failure skips the remaining steps. Whatever had been
    // allocated by then is reachable from the handle and goes with it.
    if ((r = set_up_essence(file, bs->config, fn)) != ZORVMXF_OK ||
        (r = set_up_index(file, builder->frame_capacity, fn)) != ZORVMXF_OK ||
        (r = set_up_content_package(file, builder, fn)) != ZORVMXF_OK)
        return fail(r);

    // 1 turns the mode on, a negative value leaves the choice to the dynamic variant, and 0 keeps
    // it off.
    if (c.distinguished_values == 1 || (c.distinguished_values < 0 && c.dynamic_variant == 3))
        f.mode |= zw_mode::distinguished_values;
    *result = ZORVMXF_OK;
    return file;
}

extern "C" int32_t zorvmxf_start_clip(zorvmxf_file_t* file, uint64_t start_timecode_frames) {
    static const char* const fn = "zorvmxf_start_clip";
    int32_t code = 0;
    zorvmxf_write_state* s = zw_writing_state(file, fn, &code);
    if (s == nullptr)
        return code;
    zw_file_state& f = s->file;
    const zw_config& c = s->config;
    // The bit is set only at the very end of a successful start, so a call that failed can be
    // repeated on the same file.
    if ((f.mode & zw_mode::clip_started) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: clip has already been started", fn);
        return ZORVMXF_ERR_INVALID;
    }
    f.start_timecode = start_timecode_frames;
    // The given bit is not set here, so a repeated call after a failure takes the time afresh.
    if ((f.mode & zw_mode::creation_time_given) == 0)
        current_timestamp(f.creation_time);
    if ((f.mode & zw_mode::modification_time_given) == 0)
        current_timestamp(f.modification_time);

    const zw_write_snapshot snap = zw_take_snapshot(file, *s);
    auto refuse = [&](int32_t r) {
        // The snapshot holds no mode bits, so header_busy has to be cleared separately.
        zw_restore_snapshot(file, *s, snap);
        f.mode &= ~zw_mode::header_busy;
        return r;
    };

    uint8_t* const base = file->header_metadata.data;
    zorvmxf_byte_range_t out{base, file->header_metadata_size};
    const int64_t header = zorvmxf_write_header(file, &out, kZwPartitionHeader);
    if (header < 0)
        return refuse(static_cast<int32_t>(header));
    f.header_partition_length = static_cast<uint64_t>(header);
    out = zorvmxf_byte_range_t{base + header, file->header_metadata_size - static_cast<uint64_t>(header)};
    // The region is built from file offset 0, so a position in the buffer is also an offset in the
    // file. position() below depends on this and on the writers moving out.data forward as they
    // write.
    f.write_offset = static_cast<uint64_t>(header);

    const uint32_t alignment = c.constraints.alignment_size != 0 ? c.constraints.alignment_size : 1;
    const bool constant_triads = c.file_layout == 5 && c.index_type != zw_index::variable_size;
    const bool first_index = c.file_layout == 2 || constant_triads;
    uint64_t index_bytes = 0;
    // The partition header states the index byte count before the segment exists, so it is worked
    // out ahead. It is rounded with the same alignment and the same minimum of 20 as the fill
    // written behind the segment; if one changes, the other has to follow.
    if (first_index) {
        index_bytes = zw_index_segment_size(file, 0);
        zorvmxf_align_size64(&index_bytes, alignment, 20);
    }
    auto position = [&]() { return static_cast<uint64_t>(out.data - base); };
    int64_t w = zorvmxf_write_partition_header(file, &out, kZwPartitionBody, position(), 0, index_bytes,
                                               !constant_triads);
    if (w < 0)
        return refuse(static_cast<int32_t>(w));
    if (first_index) {
        // Brings the segment to an aligned start. Without this the rounded index_bytes would not
        // match where the segment and its fill end.
        if ((w = zw_write_fill_to(&out, position(), alignment, 20)) < 0)
            return refuse(static_cast<int32_t>(w));
        if ((w = zorvmxf_write_index_segment(file, &out)) < 0)
            return refuse(static_cast<int32_t>(w));
    }
    if ((w = zw_write_fill_to(&out, position(), alignment, 20)) < 0)
        return refuse(static_cast<int32_t>(w));
    // With constant-size triads the first body partition carried only the index. This second one
    // states no index bytes and passes true where the first passed false; the frames follow it.
    if (constant_triads) {
        if ((w = zorvmxf_write_partition_header(file, &out, kZwPartitionBody, position(), 0, 0, true)) < 0)
            return refuse(static_cast<int32_t>(w));
        if ((w = zw_write_fill_to(&out, position(), alignment, 20)) < 0)
            return refuse(static_cast<int32_t>(w));
    }
    const uint64_t region = position();

    f.mode |= zw_mode::header_busy;
    // Asks for a segment of frames plus five more behind the header region: at 240 frames per
    // segment and an estimate of 1000000 bytes that is 245000000 bytes past region, then rounded
    // up to the alignment.
    uint64_t wanted = region + (f.segment_duration + 5) * c.estimated_frame_size;
    zorvmxf_align_size64(&wanted, alignment, 0);
    if (const int32_t r = zw_reserve(file, wanted, fn); r != ZORVMXF_OK)
        return refuse(r);
    // A grant smaller than wanted is enough to start, as long as the header region itself fits.
    if (f.granted_end < region) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: header does not fit in file", fn);
        return refuse(ZORVMXF_ERR_NO_SPACE);
    }
    f.write_offset = region;
    f.last_frame_end = region;
    // Everything built so far goes out in a single write from offset 0, with the buffer record
    // itself as the token. The offsets were already moved to the end of the region; if the write
    // fails, refuse puts write_offset back. On success header_busy stays set when this function
    // returns.
    const int32_t written =
        zorvmxf_write_chunk(file, &file->header_metadata, 0, 0, region, &file->header_metadata);
    if (written != ZORVMXF_OK)
        return refuse(written);
    f.header_region_length = region;
    f.mode |= zw_mode::clip_started;
    return ZORVMXF_OK;
}
