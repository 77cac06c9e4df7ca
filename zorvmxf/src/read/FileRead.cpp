// Reading primitives (file reads through the caller's callback, copies out of media buffers, range advance)
// and the clip-level queries of a reading handle.
#include "ReadState.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Reads up to length bytes, calling the callback again after short reads. Returns the bytes read,
// which may be fewer than asked at the end of the file, or a negative error. A negative
// file_offset counts back from the end.
int64_t zorvmxf_file_read(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t buffer_offset,
                          int64_t file_offset, int64_t length) {
    if (!file || !buffer) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    if (!file->callbacks.read) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s no read callback set", __func__);
        return ZORVMXF_ERR_PARAM;
    }
    if (length <= 0)
        return 0;
    const zorvmxf_read_state* rs = file->read_state;
    // Size 0 stands for unknown, which also covers a handle without a read state. With a known
    // size, a negative offset is turned into an absolute one: -100 in a file of 1000 bytes becomes
    // 900.
    const uint64_t size = rs ? rs->file_size : 0;
    int64_t position = file_offset;
    if (position < 0 && size != 0)
        position = static_cast<int64_t>(size) + position;
    int64_t done = 0;
    while (done < length) {
        // With a known size the end is detected here, without asking the callback to read past it.
        if (size != 0 && position >= 0 && static_cast<uint64_t>(position) >= size)
            break;
        // From the end of a file of unknown size: the end is reached once -file_offset bytes are in; going
        // on would wrap to the start of the file.
        if (file_offset < 0 && size == 0 && done >= -file_offset)
            break;
        // The second member tells the callback that the position is relative to the end. It is
        // worked out anew in each round because position moves with the bytes read.
        zorvmxf_fileoffset_t where{position, position < 0 ? 1u : 0u};
        // Cleared so that the message below cannot show an error number left over from an earlier
        // call.
        errno = 0;
        const int64_t got =
            file->callbacks.read(buffer, buffer_offset + static_cast<uint64_t>(done), where,
                                 static_cast<uint64_t>(length - done), file->callbacks.user_data);
        if (got < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "error during read (%d/%s)", errno, std::strerror(errno));
            // Bytes from earlier rounds may already be in the buffer, but their count is not
            // reported.
            return ZORVMXF_ERR_READ;
        }
        // Zero bytes means end of data; without this exit the loop would never finish.
        if (got == 0)
            break;
        done += got;
        position += got;
    }
    return done;
}

// Copies media buffer bytes to plain memory, through the copy_in callback if one is set and with
// memcpy otherwise. Returns length on success, so callers need only test for a negative result.
int64_t zorvmxf_cpyin(zorvmxf_file_t* file, void* destination, zorvmxf_media_buffer_t* buffer,
                      uint64_t offset, uint64_t length) {
    if (!file || !destination || !buffer) {
        ZORVMXF_NULL_ARG("zorvmxf_cpyin");
        return ZORVMXF_ERR_PARAM;
    }
    if (length == 0)
        return 0;
    if (file->callbacks.copy_in) {
        // A context stored in the buffer takes precedence over the general user_data.
        void* context = buffer->context ? reinterpret_cast<void*>(static_cast<uintptr_t>(buffer->context))
                                        : file->callbacks.user_data;
        const int64_t r = file->callbacks.copy_in(destination, buffer, offset, length, context);
        // Whatever non-negative value the callback returns is replaced by the full length; a
        // partial copy cannot be signalled this way.
        return r < 0 ? r : static_cast<int64_t>(length);
    }
    if (!buffer->data) {
        ZORVMXF_NULL_ARG("zorvmxf_cpyin");
        return ZORVMXF_ERR_PARAM;
    }
    // No bounds are tested here: the caller must make sure that offset plus length lies within the
    // buffer and that the destination can hold length bytes.
    std::memcpy(destination, buffer->data + offset, length);
    return static_cast<int64_t>(length);
}

// An unset alignment becomes 1, because callers divide by the result and take remainders with it.
// With 1, their rounding changes nothing.
uint32_t zr_io_alignment(const zorvmxf_file_t* file) {
    const uintptr_t a = file->callbacks.io_alignment;
    return a == 0 ? 1u : static_cast<uint32_t>(a);
}

// Returns a pointer to the bytes at position, reloading the scratch buffer only when the loaded
// window does not serve. available may be less than need near the end, so callers must check it.
// The pointer holds until the next load, and nothing else may read into the scratch buffer between
// calls, since the cursor relies on its contents and on scratch_delta.
const uint8_t* zr_scratch_cursor::at(uint64_t position, uint64_t need, uint64_t* available, int32_t* code) {
    *code = 0;
    // Half the buffer is requested at most, which leaves the other half for the lead-in and the
    // rounding that zr_read_scratch adds for alignment. need is capped to the same size, as a
    // larger demand could never be met.
    const uint64_t window = file_->scratch_size / 2;
    need = std::min(need, window);
    const bool inside = loaded_ && position >= start_ && position - start_ <= valid_;
    // Too few bytes left in the window cause a reload from position, unless the last load already
    // hit the end and another read would bring nothing more.
    if (!inside || (valid_ - (position - start_) < need && !ends_)) {
        // Past limit_ the length becomes 0 and the read is skipped, which yields an empty window
        // and not an error.
        const uint64_t length = std::min(window, position < limit_ ? limit_ - position : 0);
        const int64_t got = length == 0 ? 0 : zr_read_scratch(file_, position, length, nullptr, fn_);
        if (got < 0) {
            *code = static_cast<int32_t>(got);
            return nullptr;
        }
        start_ = position;
        valid_ = static_cast<uint64_t>(got);
        loaded_ = true;
        // A load that brings less than a full window marks the end, which stops repeated reads for
        // bytes that do not exist.
        ends_ = valid_ < window;
    }
    *available = valid_ - (position - start_);
    return file_->scratch.data + file_->read_state->scratch_delta + (position - start_);
}

// Copies from a media buffer with start and size widened to the I/O alignment. The wanted bytes
// begin delta bytes into the scratch buffer. The source must be readable over the whole widened
// range, not just over length.
int32_t zorvmxf_copy_to_scratch_aligned(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t offset,
                                        uint32_t length, uint32_t* delta) {
    if (!file || !buffer || !delta) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    const uint32_t align = zr_io_alignment(file);
    // With alignment 512, offset 1000 and length 100, start is 512, delta is 488, and the 588
    // bytes needed are rounded up to 1024.
    const uint64_t start = offset - offset % align;
    *delta = static_cast<uint32_t>(offset - start);
    uint64_t size = *delta + static_cast<uint64_t>(length);
    size = (size + align - 1) / align * align;
    if (size > file->scratch_size) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error: read size %lu > buffer size %lu", __func__,
                    static_cast<unsigned long>(size), static_cast<unsigned long>(file->scratch_size));
        return ZORVMXF_ERR_INTERNAL;
    }
    const int64_t r = zorvmxf_cpyin(file, file->scratch.data, buffer, start, size);
    if (r < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error during cpyin: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(static_cast<int32_t>(r)));
        return static_cast<int32_t>(r);
    }
    return 0;
}

// Drops count bytes from the front of a range. caller and line serve only the log message.
void zorvmxf_shrink_buffer_start_int(zorvmxf_byte_range_t* range, uint32_t count, const char* caller,
                                     int line) {
    if (!range)
        return;
    if (count > range->length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s@%s:%d: length error: %u > %u", "zorvmxf_shrink_buffer_start_int",
                    caller, line, count, static_cast<unsigned>(range->length));
        // Asking for more than is left empties the range instead of letting the unsigned length
        // wrap to a huge value. data stays where it was, so callers notice the failure by the zero
        // length.
        range->length = 0;
        return;
    }
    range->data += count;
    range->length -= count;
}

// Reads from the file into the scratch buffer at an aligned start and returns the usable bytes
// from position on, or a negative error. Rounding up can make this more than length, and the end
// of the file can make it less.
int64_t zr_read_scratch(zorvmxf_file_t* file, uint64_t position, uint64_t length, uint32_t* delta,
                        const char* caller) {
    const uint32_t align = zr_io_alignment(file);
    const uint64_t absolute = position;
    const uint64_t start = absolute - absolute % align;
    const uint32_t d = static_cast<uint32_t>(absolute - start);
    uint64_t size = d + length;
    // With alignment 4096, position 5000 and length 100, the read starts at 4096 with a lead of
    // 904, and 1004 bytes are rounded up to 4096. A full read then leaves 3192 usable bytes.
    size = (size + align - 1) / align * align;
    if (size > file->scratch_size) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d error: read size %lu > buffer size %lu", caller, __LINE__,
                    static_cast<unsigned long>(size), static_cast<unsigned long>(file->scratch_size));
        return ZORVMXF_ERR_INTERNAL;
    }
    const int64_t got =
        zorvmxf_file_read(file, &file->scratch, 0, static_cast<int64_t>(start), static_cast<int64_t>(size));
    if (got < 0)
        return got;
    // The lead-in bytes before position do not count. A read that ends within them gives 0, not a
    // negative number that would look like an error.
    const int64_t usable = got > d ? got - d : 0;
    if (delta)
        *delta = d;
    if (file->read_state) {
        // Recorded for later users of the buffer: zr_scratch_cursor::at passes no delta pointer
        // and finds its data through this value.
        file->read_state->scratch_delta = d;
        file->read_state->scratch_valid = static_cast<uint64_t>(usable);
    }
    return usable;
}

// ---------------------------------------------------------------------------------------------------------
// Clip queries

#define ZR_QUERY_PROLOGUE(cond)                                                                              \
    zorvmxf_read_state* rs = zr_state(file);                                                                 \
    if (!file || !rs || !(cond)) {                                                                           \
        ZORVMXF_NULL_ARG(__func__);                                                                          \
        return ZORVMXF_ERR_PARAM;                                                                            \
    }

int32_t zorvmxf_get_essence_types(zorvmxf_file_t* file, int32_t* picture_type, int32_t* sound_type) {
    // The prologue macro declares rs, which the lines below rely on, and returns ZORVMXF_ERR_PARAM
    // if any pointer is null, so either both types are written or neither.
    ZR_QUERY_PROLOGUE(picture_type && sound_type)
    *picture_type = rs->picture_essence_type;
    *sound_type = rs->sound_essence_type;
    return 0;
}

int32_t zorvmxf_get_file_layout(zorvmxf_file_t* file, int32_t* layout) {
    ZR_QUERY_PROLOGUE(layout)
    *layout = rs->layout;
    return 0;
}

// The three values come from different places: rate and drop-frame from the read state itself, the
// frame layout from the picture descriptor.
int32_t zorvmxf_get_framerate(zorvmxf_file_t* file, zorvmxf_rational* edit_rate, int32_t* frame_layout,
                              int32_t* drop_frame) {
    ZR_QUERY_PROLOGUE(edit_rate && frame_layout && drop_frame)
    *edit_rate = rs->edit_rate;
    *frame_layout = rs->picture.frame_layout;
    *drop_frame = rs->drop_frame;
    return 0;
}

int32_t zorvmxf_get_start_timecode(zorvmxf_file_t* file, uint64_t* frames_out) {
    ZR_QUERY_PROLOGUE(frames_out)
    *frames_out = rs->start_timecode;
    return 0;
}

// Copies 32 bytes without a length parameter, so umid_out must have room for all of them.
int32_t zorvmxf_get_clip_umid(zorvmxf_file_t* file, uint8_t* umid_out) {
    ZR_QUERY_PROLOGUE(umid_out)
    std::memcpy(umid_out, rs->umid, 32);
    return 0;
}

// Takes the eight bytes in memory order without swapping, so the number depends on the byte order
// of the host. memcpy is used because the byte array need not be aligned for a 64-bit load.
static uint64_t timestamp_as_stored(const uint8_t* bytes) {
    uint64_t v;
    std::memcpy(&v, bytes, 8);
    return v;
}

int32_t zorvmxf_get_last_modified_time(zorvmxf_file_t* file, uint64_t* timestamp_out) {
    ZR_QUERY_PROLOGUE(timestamp_out)
    *timestamp_out = timestamp_as_stored(rs->modified_date);
    return 0;
}

int32_t zorvmxf_get_creation_date(zorvmxf_file_t* file, uint64_t* timestamp_out) {
    ZR_QUERY_PROLOGUE(timestamp_out)
    *timestamp_out = timestamp_as_stored(rs->creation_date);
    return 0;
}
