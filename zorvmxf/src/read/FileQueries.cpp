// Queries on an open file: descriptors, stream counts, duration, timecode descriptor, metadata variants,
// XML metadata, the audio sample arithmetic, the constant content-package size and the content-package sizes.
#include "ReadState.h"

#include <algorithm>

namespace {

// Gate shared by the queries below: a null handle, a null out pointer and a handle without a
// read_state all end in nullptr, which the callers turn into ZORVMXF_ERR_PARAM before they touch
// the out value. Callers pass their own __func__ as fn, so the report carries the name of the
// query and not of this helper.
zorvmxf_read_state* read_state(zorvmxf_file_t* file, const void* out, const char* fn) {
    if (!file || !out || !file->read_state) {
        ZORVMXF_NULL_ARG(fn);
        return nullptr;
    }
    return file->read_state;
}

// True when the file has a stream `index` of `streams`; logs the range otherwise.
bool stream_in_range(uint32_t index, uint32_t streams, const char* fn) {
    // With no streams at all even index 0 fails here, so callers need no separate test for an
    // empty file.
    if (index < streams)
        return true;
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: stream_index out of range (%u / %u)", fn, index, streams);
    return false;
}

} // namespace

// Hands out a pointer into the read state, not a copy. The caller must not free it or use it after
// the read state is gone, and writing through it changes what later queries see.
int32_t zorvmxf_picture_essence_descriptor_get(zorvmxf_file_t* file,
                                               zorvmxf_picture_essence_descriptor_t** out) {
    zorvmxf_read_state* rs = read_state(file, out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    *out = &rs->picture;
    return 0;
}

int32_t zorvmxf_number_of_audio_streams_get(zorvmxf_file_t* file, uint32_t* count_out) {
    zorvmxf_read_state* rs = read_state(file, count_out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    *count_out = rs->sound_count;
    return 0;
}

int32_t zorvmxf_aes3_sound_essence_descriptor_get(zorvmxf_file_t* file, uint32_t stream_index,
                                                  zorvmxf_aes3_sound_essence_descriptor_t** out) {
    zorvmxf_read_state* rs = read_state(file, out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    // The range test has to come before the address is formed, since the index is used on
    // rs->sound unchecked. On failure the out pointer keeps its old value.
    if (!stream_in_range(stream_index, rs->sound_count, __func__))
        return ZORVMXF_ERR_RANGE;
    *out = &rs->sound[stream_index];
    return 0;
}

int32_t zorvmxf_number_of_audio_channels_get(zorvmxf_file_t* file, uint32_t stream_index,
                                             uint32_t* count_out) {
    zorvmxf_read_state* rs = read_state(file, count_out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    // Checked here so that zr_sound_stream_channels is called only with an index below
    // sound_count.
    if (!stream_in_range(stream_index, rs->sound_count, __func__))
        return ZORVMXF_ERR_RANGE;
    *count_out = zr_sound_stream_channels(rs, stream_index);
    return 0;
}

// Copies the whole struct out, so the caller's copy does not follow later changes in the read
// state, unlike the descriptor getters that return pointers.
int32_t zorvmxf_unread_tracks_get(zorvmxf_file_t* file, zorvmxf_unread_tracks_t* out) {
    zorvmxf_read_state* rs = read_state(file, out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    *out = rs->unread_tracks;
    return 0;
}

// The count is derived on each call from the flags and the metadata variant and is either 0 or 1.
// The conditional operator binds more loosely than ||, so either the rdd55 flag or variant 3 alone
// is enough for 1.
int32_t zorvmxf_number_of_data_streams_get(zorvmxf_file_t* file, uint32_t* count_out) {
    zorvmxf_read_state* rs = read_state(file, count_out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    *count_out = (file->flags & zorvmxf_flags::rdd55) || file->metadata_variant == 3 ? 1 : 0;
    return 0;
}

int32_t zorvmxf_data_essence_descriptor_get(zorvmxf_file_t* file, uint32_t stream_index,
                                            zorvmxf_data_essence_descriptor_t** out) {
    zorvmxf_read_state* rs = read_state(file, out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    uint32_t count = 0;
    // Asks the public query so that both functions apply the same condition. Its result can be
    // ignored because file and read_state were checked above and count is a local; the initial 0
    // would make the range test fail anyway.
    zorvmxf_number_of_data_streams_get(file, &count);
    if (!stream_in_range(stream_index, count, __func__))
        return ZORVMXF_ERR_RANGE;
    *out = &rs->data[stream_index];
    return 0;
}

int32_t zorvmxf_timecode_descriptor_get(zorvmxf_file_t* file, zorvmxf_timecode_descriptor_t** out) {
    zorvmxf_read_state* rs = read_state(file, out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    *out = &rs->timecode;
    return 0;
}

int32_t zorvmxf_clip_xml_metadata_get(zorvmxf_file_t* file, zorvmxf_clip_xml_metadata_t** out) {
    zorvmxf_read_state* rs = read_state(file, out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    // Clips without XML give ZORVMXF_ERR_NOT_AVAILABLE and leave the out pointer unset, so callers
    // must look at the result before using it.
    if (!rs->xml.present)
        return ZORVMXF_ERR_NOT_AVAILABLE;
    *out = &rs->xml;
    return 0;
}

int32_t zorvmxf_metadata_variants_get(zorvmxf_file_t* file, uint32_t* static_out, uint32_t* dynamic_out) {
    zorvmxf_read_state* rs = read_state(file, static_out, __func__);
    // read_state() takes just one out pointer, so the second is tested here. The inner test keeps
    // a failure that read_state() has already reported from being reported twice. Neither value is
    // written unless both pointers are valid.
    if (!rs || !dynamic_out) {
        if (rs)
            ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    *static_out = file->metadata_variant;
    *dynamic_out = file->dynamic_variant;
    return 0;
}

int32_t zorvmxf_audio_sample_sequence_get(zorvmxf_file_t* file, zorvmxf_audio_sample_sequence_t* out) {
    zorvmxf_read_state* rs = read_state(file, out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    *out = rs->cp.sequence;
    return 0;
}

int32_t zorvmxf_get_duration(zorvmxf_file_t* file, uint64_t* frames_out) {
    zorvmxf_read_state* rs = read_state(file, frames_out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    // While recovery is needed the stored duration is not handed out. The out value is set to 0
    // along with the error, so a caller that ignores the result sees an empty clip and not a stale
    // number.
    if (rs->recovery_needed) {
        *frames_out = 0;
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    *frames_out = rs->duration;
    return 0;
}

// Gives the number of samples that belong to one frame: the base count of the sequence, plus one
// where the frame's bit in the repeating pattern is set.
int32_t zorvmxf_get_audio_samples(zorvmxf_file_t* file, uint64_t frame, uint32_t* samples_out) {
    zorvmxf_read_state* rs = read_state(file, samples_out, __func__);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    // The sequence is used only once the content-package layout is known and the file has sound;
    // otherwise base and pattern would be meaningless.
    if (!rs->cp.known || !rs->has_sound) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s called for uninitialized file", __func__);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    // The upper bound applies only when the duration can be relied on. With recovery_needed set,
    // as in zorvmxf_get_duration, it is not used, and any frame number gets an answer from the
    // cycle.
    if (frame >= rs->duration && !rs->recovery_needed) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s frame id out of range (%llu)", __func__,
                    static_cast<unsigned long long>(frame));
        return ZORVMXF_ERR_RANGE;
    }
    const zorvmxf_audio_sample_sequence_t& s = rs->cp.sequence;
    // Bit 0 belongs to the first frame of the cycle. With base 1601, cycle 5 and pattern 21
    // (binary 10101), frames 0 to 4 get 1602, 1601, 1602, 1601 and 1602 samples, 8008 together,
    // and frame 5 starts over. Testing cycle_length first also keeps the modulo from dividing by
    // zero.
    const bool extra = s.cycle_length != 0 && ((s.pattern >> (frame % s.cycle_length)) & 1u);
    *samples_out = s.base + (extra ? 1 : 0);
    return 0;
}

// Derives the sequence that zorvmxf_get_audio_samples evaluates: the whole samples per frame go
// into base, and the fraction is spread over a cycle chosen by edit rate.
int32_t zorvmxf_setup_audio_sample_sequence(zorvmxf_audio_sample_sequence_t* sequence_out,
                                            const zorvmxf_rational* audio_sampling_rate,
                                            const zorvmxf_rational* edit_rate) {
    if (!sequence_out || !audio_sampling_rate || !edit_rate) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    // Both denominators and the edit rate numerator end up as divisors, so they must not be zero.
    // Negative numerators are refused because the casts to unsigned below would turn them into
    // huge values.
    if (audio_sampling_rate->den == 0 || edit_rate->num <= 0 || edit_rate->den == 0 ||
        audio_sampling_rate->num < 0)
        return ZORVMXF_ERR_PARAM;
    const uint64_t editNum = static_cast<uint64_t>(edit_rate->num);
    // Samples per frame, rounded down, multiplied in 64 bits to avoid overflow. For 48000/1 and
    // 30000/1001 this is 1001 * 48000 / 30000 = 1601.6, stored as 1601. The base is written before
    // the edit rate is looked up, so it changes even when the call ends in ZORVMXF_ERR_RANGE.
    sequence_out->base =
        static_cast<uint32_t>((uint64_t{edit_rate->den} * static_cast<uint64_t>(audio_sampling_rate->num)) /
                              (uint64_t{audio_sampling_rate->den} * editNum));
    // Edit rate in thousandths, cut to an integer so that fractional rates can be case labels:
    // 30000/1001 gives 29970 and 24000/1001 gives 23976.
    const uint64_t rate = editNum * 1000 / edit_rate->den;
    switch (rate) {
    // At 48000 Hz these rates divide evenly, for example 2002 samples at 24000/1001 and 1920 at
    // 25, so no frame needs an extra sample. A cycle length of 0 says so.
    case 23976:
    case 24000:
    case 25000:
    case 30000:
    case 47952:
    case 48000:
    case 50000:
    case 60000:
        sequence_out->cycle_length = 0;
        sequence_out->pattern = 0;
        return 0;
    case 29970:
        // The lost 0.6 sample per frame adds up to 3 in 5 frames, and 21 has three of its five low
        // bits set.
        sequence_out->cycle_length = 5;
        sequence_out->pattern = 21;
        return 0;
    case 59940:
        // Here 48000 Hz gives 800.8 samples per frame, so 4 extra samples fall in 5 frames. 27 is
        // binary 11011, which leaves only the middle frame at 800.
        sequence_out->cycle_length = 5;
        sequence_out->pattern = 27;
        return 0;
    default:
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s does not know edit rate %lu/%lu", __func__,
                    static_cast<unsigned long>(edit_rate->num), static_cast<unsigned long>(edit_rate->den));
        return ZORVMXF_ERR_RANGE;
    }
}

// Computes the distance between channels from the largest frame of the sequence, so it stays the
// same for every frame. There is no error code: a null sequence gives 0.
uint32_t zorvmxf_audio_channel_offset(const zorvmxf_audio_sample_sequence_t* sequence,
                                      uint32_t bits_per_sample, uint32_t alignment) {
    if (!sequence) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: called with zero pointer", __func__);
        return 0;
    }
    // Any cycle means some frames carry one sample more, so room is made for it. With base 1601
    // and 24 bits, 1602 samples take 4806 bytes, 4826 with the 20 added below, before alignment.
    const uint32_t samples = sequence->base + (sequence->cycle_length != 0 ? 1 : 0);
    uint32_t size = bits_per_sample * samples / 8 + 20;
    zorvmxf_align_size32(&size, alignment, 20);
    return size;
}

int32_t zorvmxf_edit_unit_size(zorvmxf_file_t* file, uint64_t* size_out) {
    if (!file || !size_out || !file->read_state) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: called with zero pointer", __func__);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_read_state* rs = file->read_state;
    // The package layout is worked out on first use, so the byte count must be read after this
    // step and not before.
    if (!rs->cp.known) {
        ZORVMXF_TRY(zorvmxf_init_cp_internals(file));
    }
    *size_out = rs->edit_unit_byte_count;
    return 0;
}

int32_t zorvmxf_cp_sizes(zorvmxf_file_t* file, zorvmxf_cp_sizes_t* sizes_out) {
    if (!file || !sizes_out) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    // Write files are answered by their own function, and this comes before the read_state test
    // because that path does not use the read state.
    if (zorvmxf_is_write_file(file)) {
        return zorvmxf_write_file_cp_sizes(file, sizes_out);
    }
    zorvmxf_read_state* rs = file->read_state;
    if (!rs) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    if (!rs->cp.known) {
        ZORVMXF_TRY(zorvmxf_init_cp_internals(file));
    }
    // A read file's packages in the writer's terms: the system item ends where the picture element starts
    // (picture delta); the picture header is the element's key and length (plus an image start offset); the
    // constant picture size is the payload of a constant-size package, whose edit unit is the package length;
    // the first sound element lies at the sound delta, one channel element (with its fill) is the channel
    // stride and all of them the sound span; the data item is the data span; the payload starts behind the
    // picture header.
    const zorvmxf_cp_layout& cp = rs->cp;
    // Filled as a zeroed local and copied out at the end, so the caller's struct is left alone on
    // the error paths above and any member not set here reads as zero.
    zorvmxf_cp_sizes_t s{};
    s.cp_length = static_cast<uint32_t>(rs->edit_unit_byte_count);
    s.system_length = cp.picture_delta;
    s.picture_length_size = cp.picture_length_size;
    s.video_hdr = cp.picture_header_length;
    s.picture_length = static_cast<uint32_t>(cp.constant_picture_size);
    s.sound_offset = cp.sound_delta;
    s.sound_header_length = cp.sound_header_length;
    s.sound_slot_length = cp.sound_channel_stride;
    s.sound_length = cp.sound_span;
    s.data_length = cp.data_span;
    s.picture_start = cp.picture_delta + cp.picture_header_length;
    *sizes_out = s;
    return 0;
}
