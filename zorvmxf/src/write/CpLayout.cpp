// Layout of written content packages: the sizes record, the KLV structure of one package in the caller's
// buffer, the estimated frame size, sound element headers and trailers, and how many frames fit into a
// byte budget.
#include "WriteHelpers.h"
#include "WriteState.h"

#include <cstring>

namespace {

// Doubles as the smallest gap a fill item can cover, because even an empty fill item needs its
// whole header. The distance between two items must therefore be 0 or at least 20 bytes; a gap of
// 12, for example, cannot be described.
constexpr uint32_t kKlvHeader4 = 20; // 16-byte key and 4-byte BER length

// Maps an unset alignment of 0 to 1, so that rounding up to it changes nothing and later code
// needs no special case.
uint32_t nonzero(uint32_t alignment) {
    return alignment == 0 ? 1 : alignment;
}

// Alignment of content-package items: alignment_size when items are aligned to it, else the item alignment.
uint32_t items_alignment(const zw_config* c) {
    return nonzero((c->flags & zw_flag::items_aligned) != 0 ? c->constraints.alignment_size
                                                            : c->item_alignment);
}

uint32_t sound_bits(const zw_config* c, uint32_t stream) {
    // A stream index past the table falls back to the bit depth of stream 0 instead of reading
    // outside the array.
    return c->sound[stream < kZwMaxSoundStreams ? stream : 0].quantization_bits;
}

// Both stream counts must be set: hw_sound_streams decides how many slots the layout reserves,
// sound_streams how many of them get an element written.
bool has_sound(const zw_config* c) {
    return c->sound_container_type == zw_container::aes3 && c->hw_sound_streams > 0 && c->sound_streams > 0;
}

// Copies structure bytes into a caller's media buffer: through the copy-out callback when one is set,
// else into its memory.
int32_t put_bytes(const zorvmxf_callbacks_t& callbacks, zorvmxf_media_buffer_t* buffer, uint64_t offset,
                  const void* source, uint64_t count, const char* fn) {
    if (buffer == nullptr || source == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (callbacks.copy_out != nullptr) {
        // A context stored in the buffer itself wins over the user data of the callbacks, so
        // single buffers can carry their own handle through the same callback.
        void* context = buffer->context != 0
                            ? reinterpret_cast<void*>(static_cast<uintptr_t>(buffer->context))
                            : callbacks.user_data;
        const int64_t n = callbacks.copy_out(buffer, offset, source, count, context);
        // A short copy and a negative result from the callback both end here as a write error;
        // partial progress is not resumed.
        if (n != static_cast<int64_t>(count)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: copy out failed, %ld != %ld", fn, static_cast<long>(n),
                        static_cast<long>(count));
            return ZORVMXF_ERR_WRITE;
        }
        return ZORVMXF_OK;
    }
    // Plain memory is needed only without a callback, so this check comes after the callback
    // branch. A buffer served by the callback may leave data null.
    if (buffer->data == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    std::memcpy(buffer->data + offset, source, count);
    return ZORVMXF_OK;
}

// Makes a descriptor for a part of the package without copying media bytes. The address advances
// even when data is null, so a view stays usable for buffers that are reached through the
// callback; the remaining fields are those of the whole buffer.
zorvmxf_media_buffer_t view_at(const zorvmxf_media_buffer_t& buffer, uint64_t offset) {
    zorvmxf_media_buffer_t v = buffer;
    if (v.data != nullptr)
        v.data += offset;
    v.address += offset;
    return v;
}

// An element key with its element count (byte 13) and element number (byte 15).
void element_key(uint8_t out[16], const zorvmxf_match_key_t* key, uint32_t count, uint32_t number) {
    // The key table entry stays untouched because the two bytes are patched in the copy. Count and
    // number are cut to their low 8 bits.
    std::memcpy(out, key->ul, 16);
    out[13] = static_cast<uint8_t>(count);
    out[15] = static_cast<uint8_t>(number);
}

// Writes a KLV fill item that covers `gap` bytes (at least 20) at `offset`.
int32_t put_fill(const zorvmxf_callbacks_t& cb, zorvmxf_media_buffer_t* buffer, uint64_t offset, uint64_t gap,
                 const char* fn) {
    // Only the 20 header bytes are written; the rest of the gap keeps whatever the buffer held.
    // The length field counts the bytes after the header, so a gap of 364 gives 344 and a gap of
    // 20 gives 0. A smaller gap would wrap the subtraction, so callers must rule it out first.
    uint8_t header[kKlvHeader4];
    uint32_t ls = 4;
    ZORVMXF_TRY_NEG(zorvmxf_write_filler_header(header, gap - kKlvHeader4, &ls));
    return put_bytes(cb, buffer, offset, header, kKlvHeader4, fn);
}

// Length of the picture item's BER field for ZORVRAW outside layout 5: the least size for the payload with
// its worst-case start padding, at least 4.
uint32_t zorvraw_length_size(uint64_t payload, uint32_t picture_start_alignment) {
    // Each of two paddings can take up to alignment - 1 bytes, hence twice the alignment minus 2.
    // With payload 12441600 and alignment 4096 the value is 12449790, which is below 0x1000000 and
    // gives a 4-byte field. A payload of 16770000 reaches 16778190 and needs 8.
    const uint64_t v = payload + 2ULL * picture_start_alignment - 2;
    // A BER field of 4 bytes has one byte for the form and three for the value, which sets the
    // limit at 0x1000000. With the minimum applied below, the result is either 4 or 8.
    uint32_t size = v < 0x80 ? 1 : v < 0x100 ? 2 : v < 0x1000000 ? 4 : 8;
    return size < 4 ? 4 : size;
}

// Widening the first factor makes the whole product 64-bit, so large pictures do not overflow
// before the division by 8. A 3840 x 2160 picture of depth 12 gives 12441600 bytes.
uint64_t zorvraw_payload(const zorvmxf_picture_essence_descriptor_t& p) {
    return uint64_t{p.stored_width} * p.stored_height * p.component_depth / 8;
}

// Sound item offset and picture end of a frame from the layout.
uint64_t sound_offset_of(const zw_config* c, uint64_t picture_end) {
    const zorvmxf_cp_sizes_t& s = c->cp_sizes;
    // In a package of fixed size the sound is located by counting back from the package end, so
    // picture_end plays no part and the caller has to check that the picture stops before it.
    if (s.cp_length != 0)
        return uint64_t{s.cp_length} - s.sound_length - s.data_length;
    // Without a fixed size the end of the sound is put on the alignment, not its start. With
    // picture_end 1000100, sound_length 24576 and alignment 4096, the sum 1024676 rounds up to
    // 1028096, so the sound starts at 1003520.
    return zw_align_up(picture_end + s.sound_length, c->constraints.alignment_size, 20) - s.sound_length;
}

uint64_t picture_end_of(const zw_config* c, uint32_t picture_size) {
    // video_hdr already contains the start padding that zw_cp_data_calculate added to it, so
    // image_start_offset must not be added here again.
    const zorvmxf_cp_sizes_t& s = c->cp_sizes;
    return uint64_t{s.system_length} + s.video_hdr + picture_size + c->picture.image_end_offset;
}

// The layout of the builder, computed when needed.
zw_config* builder_layout(zorvmxf_builder_t* builder, const char* fn, int32_t* result) {
    // Public builder calls go through this to get a layout on first use; later calls reuse it for
    // as long as cp_sizes_valid stays set. It returns null on failure and puts the reason in
    // result.
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr) {
        *result = ZORVMXF_ERR_PARAM;
        return nullptr;
    }
    *result = ZORVMXF_OK;
    if (!c->cp_sizes_valid) {
        *result = zw_cp_data_calculate(c, fn);
        if (*result < 0)
            return nullptr;
        // zw_cp_data_calculate can return OK without a layout, namely when the CBE image size is
        // missing. That case becomes an error here, so a non-null return means that cp_sizes can
        // be used.
        if (!c->cp_sizes_valid) {
            *result = ZORVMXF_ERR_NOT_INITIALIZED;
            return nullptr;
        }
    }
    return c;
}

} // namespace

// ---- Layout computation ----

int32_t zw_cp_data_calculate(zw_config* c, const char* fn) {
    // Works from front to back: length field, system item, picture padding, sound, data, then the
    // totals. Sizes and flags are collected in locals and stored in the configuration at the end,
    // so an early return does not leave a half-filled sizes record.
    ZORVMXF_TRY(zw_check_prerequisites(c, fn));
    uint32_t labels = 0;
    ZORVMXF_TRY_NEG(zorvmxf_cp_derived_data_calculate(c, c->static_variant, &labels));

    zorvmxf_cp_sizes_t s{};
    uint32_t flags = 0;
    const uint32_t psa = c->constraints.picture_start_alignment;
    const uint32_t pea = nonzero(c->constraints.picture_end_alignment);
    const uint32_t alignment_size = nonzero(c->constraints.alignment_size);
    // A start alignment of 0 or 1 asks for no padding, so the flag is left out even if the
    // configuration requests it.
    if ((c->flags & zw_flag::align_picture_payload) != 0 && psa > 1)
        flags |= zw_cp_flag::align_picture_payload;
    if ((c->flags & zw_flag::items_aligned) != 0)
        flags |= zw_cp_flag::items_aligned;
    if ((c->flags & zw_flag::extended_umid) != 0)
        flags |= zw_cp_flag::extended_umid;
    const uint32_t ia = items_alignment(c);

    // Picture length field and payload.
    const uint32_t type = c->picture_container_type;
    uint64_t payload = 0;
    switch (type) {
    case zw_container::mpeg:
        s.picture_length_size = 4;
        flags |= zw_cp_flag::timecode;
        break;
    case zw_container::prores:
        // This type aligns its payload whenever the start alignment is 2 or more, without needing
        // the configuration flag.
        s.picture_length_size = 5;
        if (psa >= 2)
            flags |= zw_cp_flag::align_picture_payload;
        break;
    case zw_container::zorvraw:
        payload = zorvraw_payload(c->picture);
        s.picture_length_size = c->file_layout == 5 ? 8 : zorvraw_length_size(payload, psa);
        break;
    case zw_container::zorvraw_hde:
    case zw_container::zorvcore_vbe:
        s.picture_length_size = 8;
        break;
    case zw_container::zorvcore_cbe:
        s.picture_length_size = 8;
        // The size of a CBE picture cannot be derived from the descriptor and has to be set
        // beforehand.
        payload = c->cbe_image_size;
        if (payload == 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no CBE video size is set for CBE ZORVCORE", fn);
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: unable to set up content package", fn);
            // Returns OK, but before cp_sizes_valid is set. Callers that need the layout must test
            // that field as well as the return code.
            return ZORVMXF_OK;
        }
        break;
    default:
        s.picture_length_size = 4;
        break;
    }
    // The sizes record holds 32-bit values, so a larger payload is refused before the casts
    // further down could cut it.
    if (payload > UINT32_MAX) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: picture size %llu too large for a content package", fn,
                    static_cast<unsigned long long>(payload));
        return ZORVMXF_ERR_RANGE;
    }
    // The picture item's key and length field: 20 bytes with a 4-byte field, 24 with an 8-byte
    // one.
    s.video_hdr = 16 + s.picture_length_size;

    // System item.
    s.system_length = zorvmxf_calculate_cp_header_length(flags, ia, psa, s.video_hdr);
    if (s.system_length == 0)
        return ZORVMXF_ERR_INVALID;

    // Image start and end offsets; constant-size pictures pad their payload start.
    uint32_t image_start = 0;
    uint32_t image_end = 0;
    if ((type == zw_container::zorvraw || type == zw_container::zorvcore_cbe) &&
        (flags & zw_cp_flag::align_picture_payload) == 0 && psa > 1) {
        // The padding is part of the picture item's value, not a separate fill item. With
        // system_length 512, video_hdr 24 and alignment 4096, the payload would start at 536;
        // image_start becomes 3560 and video_hdr 3584, which puts the payload at 4096.
        const uint64_t start = uint64_t{s.system_length} + s.video_hdr;
        image_start = static_cast<uint32_t>(zw_align_up(start, psa, 0) - start);
        s.video_hdr += image_start;
    }

    // Sound.
    zorvmxf_audio_sample_sequence_t sequence{};
    if (has_sound(c)) {
        const zorvmxf_rational edit_rate = zw_edit_rate(c);
        ZORVMXF_TRY_NEG(zorvmxf_setup_audio_sample_sequence(&sequence, &c->sound[0].sample_rate, &edit_rate));
        // Every slot has the same length, taken from the sample rate and bit depth of stream 0.
        // Streams with other depths have to fit into it, which zorvmxf_add_cp_structures_data
        // checks for each element.
        s.sound_slot_length = zorvmxf_audio_channel_offset(&sequence, sound_bits(c, 0), ia);
        // Space is reserved for every hardware stream, even when fewer streams are written. The
        // fill item of the last written element later covers the unused slots.
        uint64_t sound = uint64_t{c->hw_sound_streams} * s.sound_slot_length;
        if ((flags & zw_cp_flag::items_aligned) != 0)
            sound = zw_align_up(sound, alignment_size, 0);
        s.sound_length = static_cast<uint32_t>(sound);
        s.sound_header_length = kKlvHeader4;
    }
    s.data_length = c->dynamic_variant == 3 ? kZwDataItemLength : 0;

    // Totals.
    const bool constant_index = c->index_type == zw_index::constant_size;
    if (type == zw_container::zorvraw || type == zw_container::zorvcore_cbe ||
        ((type == zw_container::zorvraw_hde || type == zw_container::zorvcore_vbe) && constant_index)) {
        // Three roundings follow one another. The picture end padding stays inside the picture
        // value, the next gap takes a fill item, and the last one aligns the package. With
        // system_length 512, video_hdr 3584, payload 12441600 and end alignment 4096, end is
        // 12445696, padded is 12447744 and image_end is 2048. Adding 49152 bytes of sound gives a
        // total of 12496896.
        const uint64_t end = uint64_t{s.system_length} + s.video_hdr + payload;
        const uint64_t padded = zw_align_up(end, pea, 0);
        image_end = static_cast<uint32_t>(padded - end);
        // From here on 20 is passed as the last argument, the size of a fill header, because these
        // gaps are closed by fill items. The picture paddings above pass 0 since they need no
        // header of their own.
        const uint64_t items = zw_align_up(padded, ia, 20);
        const uint64_t total = zw_align_up(items + s.sound_length + s.data_length, alignment_size, 20);
        if (total > UINT32_MAX) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package size %llu too large", fn,
                        static_cast<unsigned long long>(total));
            return ZORVMXF_ERR_RANGE;
        }
        s.cp_length = static_cast<uint32_t>(total);
        // Counting back from the package end puts any alignment slack in front of the sound and
        // none behind it. This must stay the same formula as in sound_offset_of.
        if (s.sound_length != 0)
            s.sound_offset = s.cp_length - s.data_length - s.sound_length;
        if (type == zw_container::zorvraw || type == zw_container::zorvcore_cbe)
            s.picture_length = static_cast<uint32_t>(payload);
    } else if (type == zw_container::data_only) {
        // Types that reach neither branch keep cp_length at 0. That value marks packages of
        // varying size, and sound_offset_of and the writing code test for it.
        s.cp_length =
            static_cast<uint32_t>(zw_align_up(uint64_t{s.system_length} + s.data_length, alignment_size, 20));
    }

    // Points at the payload when the payload itself is aligned, otherwise at the key of the
    // picture item.
    s.picture_start = s.system_length + ((flags & zw_cp_flag::align_picture_payload) != 0 ? s.video_hdr : 0);
    if (s.sound_length != 0 || s.data_length != 0 || (c->flags & zw_flag::multiple_wrappings) != 0)
        flags |= zw_cp_flag::sound_or_data;

    // The offsets belong to the layout as much as the sizes do: picture_end_of and the picture
    // length in each package read them, so they have to be replaced together.
    c->picture.image_start_offset_present = 1;
    c->picture.image_start_offset = image_start;
    c->picture.image_end_offset_present = 1;
    c->picture.image_end_offset = image_end;
    c->cp_sizes = s;
    c->cp_flags = flags;
    c->audio_sequence = sequence;
    // Set after all results are stored, because other functions take this as permission to use
    // them.
    c->cp_sizes_valid = true;
    c->essence_state |= zw_essence_state::configuration_done;
    return ZORVMXF_OK;
}

// Needs a computed layout except in the CBE case handled first. The result is also kept in the
// configuration, where the functions for remaining frames pick it up.
int32_t zw_estimate_frame_size(zw_config* c, uint64_t* size_out) {
    static const char* fn = "zorvmxfb_estimate_frame_size";
    const uint32_t type = c->picture_container_type;
    if (type == zw_container::zorvcore_cbe && c->cbe_image_size == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no CBE video size is set for CBE ZORVCORE", fn);
        // 0xFFFFFFFF stands for an estimate that could not be made. The call still returns OK, so
        // users of the value have to compare against it, as the capacity functions do.
        c->estimated_frame_size = 0xFFFFFFFFu;
        *size_out = c->estimated_frame_size;
        return ZORVMXF_OK;
    }
    const zorvmxf_cp_sizes_t& s = c->cp_sizes;
    uint64_t picture = 0;
    if (type == zw_container::zorvcore_cbe) {
        picture = c->cbe_image_size;
    } else if (type == zw_container::zorvraw) {
        picture = zorvraw_payload(c->picture);
    } else {
        const zorvmxf_rational rate = zw_edit_rate(c);
        // Converts bits per second to bytes per frame. Multiplying by the denominator first keeps
        // the precision: 100000000 bit/s at 30000/1001 gives 417083 bytes, at 25/1 it gives
        // 500000. A rate without a positive numerator leaves the picture share at 0.
        if (rate.num > 0)
            picture = c->vbe_bit_rate * rate.den / static_cast<uint64_t>(rate.num) / 8;
    }
    // System item and picture key up to the payload start, then the payload up to the picture end alignment.
    uint64_t header = uint64_t{s.system_length} + kKlvHeader4;
    if ((c->cp_flags & zw_cp_flag::align_picture_payload) == 0)
        header = zw_align_up(header, c->constraints.picture_start_alignment, 0);
    uint64_t size = zw_align_up(picture + header, c->constraints.picture_end_alignment, 0);
    size += s.sound_length;
    if (c->dynamic_variant == 3)
        size += kZwDataItemLength;
    size = zw_align_up(size, c->constraints.alignment_size, 20);
    c->estimated_frame_size = size;
    *size_out = size;
    return ZORVMXF_OK;
}

int32_t zorvmxf_frame_audio_offset_from_cpd(const zw_config* c, zorvmxf_cp_data_t* frame) {
    if (c == nullptr || frame == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_frame_audio_offset_from_cpd");
        return ZORVMXF_ERR_PARAM;
    }
    // Reads picture_size and stores the start of the sound item in picture_end, so the stored
    // value includes any fill after the picture. Nothing is written to the media buffer.
    const uint64_t picture_end = picture_end_of(c, frame->picture_size);
    frame->picture_end = static_cast<uint32_t>(sound_offset_of(c, picture_end));
    return ZORVMXF_OK;
}

// ---- Structure of one content package ----

int32_t zorvmxf_add_cp_structures_data(zorvmxf_write_state* ws, zorvmxf_file_t* file,
                                       zorvmxf_cpbuffers_t* buffers, zorvmxf_cp_data_t* frame,
                                       uint32_t samples_per_channel) {
    // Writes what surrounds the media: the template header, keys and lengths, fill headers, the
    // data item and the timestamp. Picture and sound payloads are left to the caller, who gets
    // views and offsets back in frame. After an error the buffer may already hold some of these
    // pieces.
    static const char* fn = "zorvmxf_add_cp_structures_data";
    if (ws == nullptr || frame == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    const zw_config* c = &ws->config;
    const zw_cp_template* tpl = &ws->cp_template;
    // The callbacks of an open file take precedence; the builder path passes no file and uses
    // those of the configuration.
    const zorvmxf_callbacks_t& cb = file != nullptr ? file->callbacks : c->callbacks;
    if (!c->cp_sizes_valid) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package layout not set up", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    const uint8_t* header = zw_cp_template_header(tpl, buffers);
    if (header == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package template not built", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    const zorvmxf_cp_sizes_t& s = c->cp_sizes;
    zorvmxf_media_buffer_t* cp = &frame->cp;
    const uint32_t alignment_size = nonzero(c->constraints.alignment_size);
    const uint32_t suppression = c->constraints.suppression;

    int32_t r = put_bytes(cb, cp, 0, header, tpl->header_length, fn);
    if (r != 0)
        return r;

    // Picture item.
    const bool picture = c->picture_element_key != nullptr && c->picture_element_count > 0;
    // Without a picture the following item starts directly behind the system item.
    uint64_t end = s.system_length;
    if (picture) {
        frame->picture = view_at(*cp, s.system_length);
        // Both paddings count as part of the value. With 3560 bytes in front, 12441600 of picture
        // and 2048 behind, the length field holds 12447208.
        const uint64_t value =
            uint64_t{c->picture.image_start_offset} + frame->picture_size + c->picture.image_end_offset;
        // Suppression leaves out the bytes only. All offsets stay the same, so the caller can put
        // an own header in this place.
        if ((suppression & zw_suppress::picture_klv) == 0) {
            uint8_t klv[24];
            element_key(klv, c->picture_element_key, c->picture_element_count, 0);
            uint32_t ls = s.picture_length_size;
            // The local array has room for a 16-byte key and at most 8 length bytes, so the size
            // is checked before anything is written behind the key.
            if (ls == 0 || ls > 8 || (r = zorvmxf_write_ber_length(klv + 16, value, &ls)) < 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: picture length %llu does not fit its length field", fn,
                            static_cast<unsigned long long>(value));
                return ZORVMXF_ERR_RANGE;
            }
            ZORVMXF_TRY(put_bytes(cb, cp, s.system_length, klv, 16 + ls, fn));
        }
        end = picture_end_of(c, frame->picture_size);
    }

    uint64_t total = 0;
    if (has_sound(c)) {
        const uint64_t sound = sound_offset_of(c, end);
        // The gap before the sound must be 0 or large enough for a fill header. In a package of
        // fixed size this is also where a picture that is too large gets caught, before sound
        // headers could overwrite it.
        if (sound < end || (sound > end && sound - end < kKlvHeader4)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: picture of %u bytes does not fit the content package", fn,
                        frame->picture_size);
            return ZORVMXF_ERR_RANGE;
        }
        if (sound > end && (r = put_fill(cb, cp, end, sound - end, fn)) != 0)
            return r;
        const uint32_t count = c->sound_streams;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = sound + uint64_t{i} * s.sound_slot_length;
            const uint64_t payload = uint64_t{samples_per_channel} * sound_bits(c, i) / 8;
            // Besides catching too many samples, this keeps the unsigned subtraction for the fill
            // room below from wrapping.
            if (kKlvHeader4 + payload > s.sound_slot_length) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %u samples do not fit the sound element", fn,
                            samples_per_channel);
                return ZORVMXF_ERR_RANGE;
            }
            if ((suppression & zw_suppress::sound_klv) == 0) {
                uint8_t klv[kKlvHeader4];
                element_key(klv, c->sound_element_key, c->sound_element_count, i);
                uint32_t ls = 4;
                ZORVMXF_TRY_NEG(zorvmxf_write_ber_length(klv + 16, payload, &ls));
                ZORVMXF_TRY(put_bytes(cb, cp, at, klv, kKlvHeader4, fn));
            }
            if ((suppression & zw_suppress::sound_fill) == 0) {
                // Room left in the slot after header and payload. With a slot of 6144 bytes and
                // 1920 samples of 24 bits, the payload is 5760 and the room 364.
                uint64_t room = s.sound_slot_length - kKlvHeader4 - payload;
                // The last element also covers slots without a stream and any padding of the sound
                // item. With 8 slots of 6144 bytes and 2 streams, the room grows from 364 by 49152
                // - 12288 to 37228.
                if (i + 1 == count)
                    room += s.sound_length - uint64_t{count} * s.sound_slot_length;
                if (room >= kKlvHeader4 && (r = put_fill(cb, cp, at + kKlvHeader4 + payload, room, fn)) != 0)
                    return r;
            }
        }
        // The sound view is set only on this path, and the picture view only when there is a
        // picture; otherwise the fields keep what the caller had in them.
        frame->sound = view_at(*cp, sound);
        frame->picture_end = static_cast<uint32_t>(sound);
        frame->slice_offset = static_cast<uint32_t>(sound);
        total = sound + s.sound_length;
    } else if (picture) {
        // A fixed package leaves space for the data item at its end, so the picture part has to
        // stop that much earlier. Otherwise the end of the picture is rounded up by itself.
        const uint64_t aligned =
            s.cp_length != 0 ? uint64_t{s.cp_length} - s.data_length : zw_align_up(end, alignment_size, 20);
        if (aligned < end || (aligned > end && aligned - end < kKlvHeader4)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: picture of %u bytes does not fit the content package", fn,
                        frame->picture_size);
            return ZORVMXF_ERR_RANGE;
        }
        if (aligned > end && (r = put_fill(cb, cp, end, aligned - end, fn)) != 0)
            return r;
        frame->picture_end = static_cast<uint32_t>(aligned);
        frame->slice_offset = static_cast<uint32_t>(aligned);
        total = aligned;
    } else {
        // With neither picture nor sound there is no gap to fill, and the data item, if any,
        // follows the system item directly.
        frame->picture_end = s.system_length;
        frame->slice_offset = s.system_length;
        total = s.system_length;
    }

    // Data item: the prepared per-frame metadata.
    frame->data_size = s.data_length;
    if (c->dynamic_variant == 3 && s.data_length != 0) {
        frame->data = view_at(*cp, total);
        const uint8_t* item = zw_cp_template_data_item(tpl, buffers);
        uint32_t length = item != nullptr ? tpl->data_item_length : 0;
        // A mismatch is only logged. A longer item is cut to the reserved size so that it cannot
        // run past its place, and total advances by the reserved size in either case, which keeps
        // the package length as laid out.
        if (length != s.data_length) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: buffer size mismatch, %lu != %lu", fn,
                        static_cast<unsigned long>(length), static_cast<unsigned long>(s.data_length));
            if (length > s.data_length)
                length = s.data_length;
        }
        if (length != 0 && (r = put_bytes(cb, cp, total, item, length, fn)) != 0)
            return r;
        total += s.data_length;
    }

    // PTP timestamp of the package.
    if (c->ptp_flag != 0 && tpl->ptp_offset != 0) {
        uint8_t ptp[8];
        zorvmxf_put_be32(ptp, tpl->ptp_first);
        zorvmxf_put_be32(ptp + 4, tpl->ptp_second);
        ZORVMXF_TRY(put_bytes(cb, cp, uint64_t{tpl->ptp_offset} + 2, ptp, sizeof ptp, fn));
    }
    if (total > UINT32_MAX)
        return ZORVMXF_ERR_RANGE;
    frame->total_length = static_cast<uint32_t>(total);
    return ZORVMXF_OK;
}

// ---- Capacity ----

int32_t zorvmxf_calc_body_frames_from_size(const zw_config* c, uint32_t alignment, uint64_t bytes,
                                           uint64_t frame_size, uint32_t partition_duration,
                                           int32_t index_repetition, uint64_t metadata_length,
                                           uint64_t* frames_out) {
    static const char* fn = "zorvmxf_calc_body_frames_from_size";
    if (c == nullptr || frames_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    *frames_out = 0;
    // The length of an index table is split into a fixed part f and a part p per entry by
    // comparing tables of one and two entries. Lengths of 100 and 111 give p = 11 and f = 89.
    const zorvmxf_index_layout_t layout = zw_index_layout(c);
    const uint64_t one = zorvmxf_calc_its_length(&layout, 1);
    const uint64_t p = zorvmxf_calc_its_length(&layout, 2) - one;
    const uint64_t f = one - p;
    const uint64_t segment = zorvmxf_calc_segment_duration(zw_edit_rate(c), partition_duration);
    const uint32_t a = nonzero(alignment);
    const uint32_t g = nonzero(c->constraints.alignment_size);

    // The first two comparisons make the later subtractions safe from unsigned wrap. The third
    // asks for room for at least one frame with its index table.
    if (bytes < a || bytes < g || bytes - g < uint64_t{a} + frame_size + one)
        return ZORVMXF_ERR_NO_SPACE;

    // Bytes taken by one full segment: index table and alignment allowance, rounded up, then the
    // frames. With p 11, f 89, segment 250, a 512, g 4096 and frames of 100000 bytes, 3351 rounds
    // up to 4096 and the cost is 25004096.
    uint64_t cost = zw_align_up(p * segment + f + a, g, 20) + frame_size * segment;
    // Metadata and a second index table are charged once for each segment when the caller says
    // they are repeated.
    if (metadata_length != 0)
        cost = zw_align_up(cost + metadata_length, g, 20);
    if (index_repetition != 0)
        cost += zw_align_up(f + p * segment, a, 20);

    // Sets aside 12 bytes for each segment that could fit, plus 48. The segment count is taken
    // before this deduction, so it can only be too high, which errs towards reserving more.
    const uint64_t rip = zw_align_up((bytes - g - a) / cost * 12 + 48, a, 20);
    if (bytes - g < rip)
        return ZORVMXF_ERR_NO_SPACE;
    const uint64_t budget = bytes - g - rip;
    const uint64_t segments = budget / cost;
    uint64_t frames = segment * segments;
    // What remains after the full segments can hold a shorter one. Its fixed costs come off first,
    // then each frame needs its index entry and its own bytes: a rest of 1000000 with the numbers
    // above and no metadata gives 999911 / 100011, so 9 frames.
    const uint64_t rest = budget - segments * cost;
    if (rest > f + metadata_length && p + frame_size != 0)
        frames += (rest - f - metadata_length) / (p + frame_size);
    *frames_out = frames;
    return ZORVMXF_OK;
}

extern "C" {

// Computes the layout anew even if a valid one exists, unlike the calls that go through
// builder_layout. Use it after changing settings that affect the sizes.
int32_t zorvmxfb_cp_data_calculate(zorvmxf_builder_t* builder) {
    static const char* fn = "zorvmxfb_cp_data_calculate";
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    return zw_cp_data_calculate(c, fn);
}

int32_t zorvmxfb_cp_sizes(zorvmxf_builder_t* builder, zorvmxf_cp_sizes_t* sizes) {
    static const char* fn = "zorvmxfb_cp_sizes";
    if (builder == nullptr || sizes == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t r = ZORVMXF_OK;
    // The layout is computed here if there is none yet, so no separate calculate call has to come
    // first. The caller receives a copy.
    const zw_config* c = builder_layout(builder, fn, &r);
    if (c == nullptr)
        return r;
    *sizes = c->cp_sizes;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_estimate_frame_size(zorvmxf_builder_t* builder, uint64_t* size_out) {
    static const char* fn = "zorvmxfb_estimate_frame_size";
    if (builder == nullptr || size_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t r = ZORVMXF_OK;
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Has to come before builder_layout, which would turn the missing CBE size into an error. This
    // way the caller gets OK and the 0xFFFFFFFF marker.
    if (c->picture_container_type == zw_container::zorvcore_cbe && c->cbe_image_size == 0)
        return zw_estimate_frame_size(c, size_out);
    if (builder_layout(builder, fn, &r) == nullptr) {
        if (r == ZORVMXF_ERR_NOT_INITIALIZED)
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: called too early", fn);
        return r;
    }
    return zw_estimate_frame_size(c, size_out);
}

int32_t zorvmxfb_add_cp_structures(zorvmxf_builder_t* builder, zorvmxf_cp_data_t* frame,
                                   uint32_t samples_per_channel) {
    static const char* fn = "zorvmxfb_add_cp_structures";
    if (builder == nullptr || frame == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t r = ZORVMXF_OK;
    if (builder_layout(builder, fn, &r) == nullptr)
        return r;
    zorvmxf_write_state* ws = builder->write_state;
    // The buffers are allocated on first use and kept in the builder for later packages. In static
    // mode nothing is allocated and the pointer is passed on as it is.
    if (builder->cpbuffers == nullptr && zorvmxf_static_mode() == 0) {
        builder->cpbuffers = zorvmxf_cpbuffers_alloc();
        if (builder->cpbuffers == nullptr) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation failed", fn);
            return ZORVMXF_ERR_ALLOC;
        }
    }
    // Both marks must be present for the template to be reused; if one is missing, the template is
    // built again before the package is written.
    if (ws->cp_template.made == 0 || (ws->config.essence_state & zw_essence_state::cp_template_built) == 0) {
        ZORVMXF_TRY_NEG(zorvmxf_create_cp_template(ws, builder->cpbuffers));
    }
    return zorvmxf_add_cp_structures_data(ws, nullptr, builder->cpbuffers, frame, samples_per_channel);
}

int32_t zorvmxf_add_cp_structures(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame,
                                  uint32_t samples_per_channel) {
    static const char* fn = "zorvmxf_add_cp_structures";
    if (file == nullptr || frame == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t code = ZORVMXF_OK;
    // The file has to be in a writing state. Unlike the builder call, this path does not build a
    // template or compute a layout; if one is missing, the shared function reports it as not
    // initialized.
    zorvmxf_write_state* ws = zw_writing_state(file, fn, &code);
    if (ws == nullptr)
        return code;
    return zorvmxf_add_cp_structures_data(ws, file, file->cpbuffers, frame, samples_per_channel);
}

int32_t zorvmxf_frame_audio_offset(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame) {
    static const char* fn = "zorvmxf_frame_audio_offset";
    if (file == nullptr || frame == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t code = ZORVMXF_OK;
    zorvmxf_write_state* ws = zw_writing_state(file, fn, &code);
    if (ws == nullptr)
        return code;
    return zorvmxf_frame_audio_offset_from_cpd(&ws->config, frame);
}

int64_t zorvmxf_cpyout(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t offset,
                       const void* source, uint64_t count) {
    static const char* fn = "zorvmxf_cpyout";
    if (file == nullptr || buffer == nullptr || source == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    const int32_t r = put_bytes(file->callbacks, buffer, offset, source, count, fn);
    // The result is either the full count or an error, because put_bytes already turns a short
    // copy into one.
    return r < 0 ? r : static_cast<int64_t>(count);
}

} // extern "C"

// ---- Sound element header and trailer for callers that build sound elements themselves ----

namespace {
// Common checks for the sound header and trailer calls. On entry buffer->length is the capacity
// and must hold 20 bytes; out is set only on success.
int32_t audio_element_prepare(zorvmxf_builder_t* builder, zorvmxf_byte_range_t* buffer, const char* fn,
                              zw_config** out) {
    if (builder == nullptr || buffer == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t r = ZORVMXF_OK;
    zw_config* c = builder_layout(builder, fn, &r);
    if (c == nullptr)
        return r;
    if (!has_sound(c)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no audio configured", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (buffer->data == nullptr || buffer->length < kKlvHeader4) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough space", fn);
        return ZORVMXF_ERR_NO_SPACE;
    }
    *out = c;
    return ZORVMXF_OK;
}

uint64_t audio_payload(const zw_config* c, uint32_t element_index, int32_t long_frame) {
    const zorvmxf_audio_sample_sequence_t& q = c->audio_sequence;
    // A cycle length of 0 means that every frame has the same number of samples, and long_frame is
    // then ignored. With base 1601 and 24 bits, a normal frame has 4803 bytes and a long one 4806.
    const uint64_t samples = q.base + (q.cycle_length != 0 && long_frame != 0 ? 1 : 0);
    return samples * sound_bits(c, element_index) / 8;
}
} // namespace

extern "C" {

int32_t zorvmxfb_get_audio_header(zorvmxf_builder_t* builder, zorvmxf_byte_range_t* buffer,
                                  uint32_t element_index, int32_t long_frame) {
    static const char* fn = "zorvmxfb_get_audio_header";
    zw_config* c = nullptr;
    int32_t r = audio_element_prepare(builder, buffer, fn, &c);
    if (r != 0)
        return r;
    element_key(buffer->data, c->sound_element_key, c->sound_streams, element_index);
    uint32_t ls = 4;
    ZORVMXF_TRY_NEG(
        zorvmxf_write_ber_length(buffer->data + 16, audio_payload(c, element_index, long_frame), &ls));
    // The length changes its meaning from capacity to bytes written, so a caller that reuses the
    // range must set it again. The sound payload belongs directly behind these 20 bytes.
    buffer->length = kKlvHeader4;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_get_audio_trailer(zorvmxf_builder_t* builder, zorvmxf_byte_range_t* buffer,
                                   uint32_t element_index, int32_t long_frame) {
    static const char* fn = "zorvmxfb_get_audio_trailer";
    zw_config* c = nullptr;
    int32_t r = audio_element_prepare(builder, buffer, fn, &c);
    if (r != 0)
        return r;
    const zorvmxf_cp_sizes_t& s = c->cp_sizes;
    const uint64_t payload = audio_payload(c, element_index, long_frame);
    // The slot must hold the element header, the payload and a fill header. Checking this first
    // also keeps the next subtraction from wrapping.
    if (uint64_t{s.sound_slot_length} < 2 * kKlvHeader4 + payload) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no room for a fill item in the sound element", fn);
        return ZORVMXF_ERR_RANGE;
    }
    // Counts the bytes after the fill header: a slot of 6144 with a payload of 5760 gives 344, the
    // same value that the package writer produces through put_fill.
    uint64_t length = s.sound_slot_length - 2 * kKlvHeader4 - payload;
    // As in the package writer, the last stream's fill runs on over unused slots to the end of the
    // sound item.
    if (element_index + 1 == c->sound_streams)
        length += s.sound_length - uint64_t{c->sound_streams} * s.sound_slot_length;
    uint32_t ls = 4;
    ZORVMXF_TRY_NEG(zorvmxf_write_filler_header(buffer->data, length, &ls));
    buffer->length = kKlvHeader4;
    return ZORVMXF_OK;
}

// ---- Capacity ----

int32_t zorvmxfb_get_remaining_frames(zorvmxf_builder_t* builder, uint64_t bytes, uint64_t* frames_out) {
    static const char* fn = "zorvmxfb_get_remaining_frames";
    if (builder == nullptr || frames_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    *frames_out = 0;
    int32_t r = ZORVMXF_OK;
    zw_config* c = builder_layout(builder, fn, &r);
    if (c == nullptr)
        return r;
    // An estimate stored earlier is reused; 0 means that none was made yet, and it is computed now
    // from the layout.
    uint64_t frame_size = c->estimated_frame_size;
    if (frame_size == 0)
        zw_estimate_frame_size(c, &frame_size);
    if (frame_size == 0 || frame_size == 0xFFFFFFFFu) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no frame size estimate", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    const uint64_t reserve = uint64_t{builder->static_metadata_size} + 65536 + c->history_size;
    // A purely linear file is charged for the header space twice.
    const uint64_t header = (c->flags & zw_flag::pure_linear_write) != 0 ? 2 * reserve : reserve;
    if (bytes < header)
        return ZORVMXF_ERR_NO_SPACE;
    const uint64_t budget = bytes - header;
    // Packages of constant size in these layouts need no index calculation per segment, so a plain
    // division is enough.
    if (c->index_type == zw_index::constant_size && (c->file_layout == 1 || c->file_layout == 2)) {
        if (budget < c->header_kag)
            return ZORVMXF_ERR_NO_SPACE;
        *frames_out = (budget - c->header_kag) / frame_size;
        return ZORVMXF_OK;
    }
    // Layouts 4 and 5 repeat the index table in each segment; layout 5 also repeats the metadata,
    // which is charged with the same reserve as the header.
    const bool repetition = c->file_layout == 4 || c->file_layout == 5;
    return zorvmxf_calc_body_frames_from_size(c, c->item_alignment, budget, frame_size, c->partition_duration,
                                              repetition ? 1 : 0, c->file_layout == 5 ? reserve : 0,
                                              frames_out);
}

int32_t zorvmxf_get_remaining_frames(zorvmxf_file_t* file, uint64_t bytes, uint64_t* frames_out) {
    static const char* fn = "zorvmxf_get_remaining_frames";
    if (file == nullptr || frames_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    *frames_out = 0;
    int32_t code = ZORVMXF_OK;
    zorvmxf_write_state* ws = zw_writing_state(file, fn, &code);
    if (ws == nullptr)
        return code;
    const zw_config* c = &ws->config;
    const zw_file_state& fs = ws->file;
    // Signed, so that the deductions can run below zero and be tested once afterwards instead of
    // before each step.
    int64_t budget = static_cast<int64_t>(bytes);
    if ((c->flags & zw_flag::pure_linear_write) != 0 || c->file_layout == 5)
        budget -= static_cast<int64_t>(file->header_metadata_size);
    budget -= static_cast<int64_t>(zorvmxf_calc_expanded_index_table_size(file));
    // Space that was already granted but not yet written is available in addition to the bytes
    // passed in. It counts only when a reserve callback is in use.
    if (file->callbacks.reserve != nullptr && fs.granted_end > fs.write_offset)
        budget += static_cast<int64_t>(fs.granted_end - fs.write_offset);
    if (budget < 0)
        return ZORVMXF_ERR_NO_SPACE;
    if (c->index_type == zw_index::constant_size && (c->file_layout == 1 || c->file_layout == 2)) {
        budget -= fs.partition_pack_reserve;
        // A package length of 0 means varying sizes and would also be an invalid divisor. Where it
        // is set, the exact length is used instead of the estimate.
        if (budget < 0 || c->cp_sizes.cp_length == 0)
            return ZORVMXF_ERR_NO_SPACE;
        *frames_out = static_cast<uint64_t>(budget) / c->cp_sizes.cp_length;
        return ZORVMXF_OK;
    }
    // The estimate is not computed here, unlike in the builder call; it has to be present in the
    // configuration already.
    if (c->estimated_frame_size == 0 || c->estimated_frame_size == 0xFFFFFFFFu) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no frame size estimate", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    const bool repetition = c->file_layout == 4 || c->file_layout == 5;
    return zorvmxf_calc_body_frames_from_size(
        c, c->header_kag, static_cast<uint64_t>(budget), c->estimated_frame_size, c->partition_duration,
        repetition ? 1 : 0, c->file_layout == 5 ? file->header_metadata_size : 0, frames_out);
}

} // extern "C"

// The package sizes a writing file's configuration computed for every package of the clip.
int32_t zorvmxf_write_file_cp_sizes(const zorvmxf_file_t* file, zorvmxf_cp_sizes_t* sizes_out) {
    // A file without write state has no layout to report and gets a parameter error. The file
    // pointer itself must not be null.
    if (!file->write_state) {
        ZORVMXF_NULL_ARG("zorvmxf_cp_sizes");
        return ZORVMXF_ERR_PARAM;
    }
    *sizes_out = file->write_state->config.cp_sizes;
    return 0;
}
