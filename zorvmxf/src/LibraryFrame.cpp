// The library frame: return-code texts, logging, initialisation with its static memory mode, handle
// allocation and release, media buffers, hex dumps and the library version.
#include "LibraryFrame.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// One global record decides how handles get their memory. Until zorvmxf_init switches static mode
// on, builders and files come from the heap one by one; afterwards they are carved from a single
// block divided into equal slots, with an in-use flag per slot and kind. The alloc, free and
// release functions each test that mode, because memory inside the block must never reach
// std::free. zorvmxf_exit releases what is still in use and then drops the block. Media buffers
// stay outside this scheme and go through a file's callbacks, or malloc and free when it has none.
zorvmxf_static_state_t zorvmxf_static_state = {};

namespace {

// Messages with a level value above this one are dropped, so a larger level means more output.
zorvmxf_log_level current_log_level = ZORVMXF_LOG_WARNING;
// Null selects the printf fallback in zorvmxf_log.
zorvmxf_log_handler_t log_handler = nullptr;

struct ErrorLabel {
    int32_t code;
    const char* text;
};

// Searched from the top by zorvmxf_strerror, so the order of entries does not matter as long as
// each code appears once.
const ErrorLabel ec_labels[] = {
    {1, "Recovery of the file is needed"},
    {-1, "Bad parameter in function call"},
    {-2, "Parameter out of range"},
    {-3, "Allocation failure"},
    {-4, "Read failure"},
    {-5, "Could not find valid MXF content"},
    {-6, "No matching UL key found"},
    {-7, "No SMPTE UL key at expected position"},
    {-8, "Error while trying to parse BER field"},
    {-9, "Invalid or unexpected data"},
    {-10, "Not initialized"},
    {-11, "Not available"},
    {-12, "Not enough space"},
    {-13, "File not supported"},
    {-14, "Wrong file mode"},
    {-15, "Internal error in ZORV MXF library"},
    {-16, "Buffer is still busy"},
    {-17, "Function is not yet implemented"},
    {-18, "Error during write"},
    {-19, "Module has already been initialized"},
    {-20, "Content Package is incomplete"},
};

// Rounds up to the next multiple of 16: 17 becomes 32, while 0 and 16 stay as they are.
constexpr uint64_t align16(uint64_t v) {
    return (v + 15) & ~uint64_t{15};
}

// Layout of one static-mode slot; every part starts on a 16-byte boundary.
struct SlotLayout {
    // All members are byte offsets from the start of a slot, except size, which is the distance
    // from one slot to the next.
    uint64_t builder, cpbuffers, cp_area, builder_static, builder_scratch;
    uint64_t file, offsets, flags, records, index_area, file_static;
    uint64_t size;
};

// Lays the parts out one after another by advancing a running offset, so each part begins where
// the rounded-up previous one ends. Because size is a sum of multiples of 16, slots placed back to
// back keep the same alignment. A new part needs both an offset and a matching advance, otherwise
// it overlaps its neighbour.
SlotLayout slot_layout(uint64_t partitions, uint64_t scratch, uint64_t static_md) {
    SlotLayout l{};
    uint64_t at = 0;
    l.builder = at;
    at += align16(sizeof(zorvmxf_builder));
    l.cpbuffers = at;
    at += align16(sizeof(zorvmxf_cpbuffers));
    l.cp_area = at;
    at += align16(ZORVMXF_STATIC_CP_BUFFER_SIZE);
    l.builder_static = at;
    at += align16(static_md);
    l.builder_scratch = at;
    at += align16(scratch);
    l.file = at;
    at += align16(sizeof(zorvmxf_file));
    l.offsets = at;
    // Eight bytes per partition for the uint64_t offsets, and four below for the uint32_t flags;
    // zorvmxf_file_alloc clears the arrays with the same factors.
    at += align16(partitions * 8);
    l.flags = at;
    at += align16(partitions * 4);
    l.records = at;
    at += align16(partitions * kStaticPartitionRecordSize);
    l.index_area = at;
    at += align16(ZORVMXF_STATIC_INDEX_AREA_SIZE);
    l.file_static = at;
    at += align16(static_md);
    l.size = at;
    return l;
}

// Recomputed from the stored sizes on each call instead of being cached. This gives the same
// offsets for the life of the block only because zorvmxf_init refuses to change those sizes while
// static mode is active.
SlotLayout current_layout() {
    const auto& s = zorvmxf_static_state;
    return slot_layout(s.partition_capacity, s.scratch_buffer_size, s.static_metadata_buffer_size);
}

// The index is widened to 64 bits by the multiplication with size, so large blocks do not wrap at
// 32 bits.
uint8_t* slot_base(uint32_t i) {
    return zorvmxf_static_state.block + i * current_layout().size;
}

// The 64-bit result type of claim_slot leaves room for this value beside the whole uint32_t index
// range.
constexpr int64_t kNoSlot = -1;

// Marks the first free static slot of `in_use` taken: its index, or kNoSlot when every clip slot is in use.
int64_t claim_slot(uint8_t* in_use) {
    for (uint32_t i = 0; i < zorvmxf_static_state.clip_count; ++i) {
        if (in_use[i] == 0) {
            in_use[i] = 1;
            return i;
        }
    }
    return kNoSlot;
}

// Returns a buffer's memory to whoever supplied it: the file's release callback if set, otherwise
// std::free. Clearing data afterwards makes a second call on the same buffer a no-op. The file
// must still be alive here, since its callbacks are read.
void hand_back(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer) {
    if (buffer->data == nullptr)
        return;
    if (file->callbacks.release != nullptr) {
        file->callbacks.release(buffer);
    } else {
        std::free(buffer->data);
    }
    buffer->data = nullptr;
    buffer->valid = 0;
}

} // namespace

extern "C" {

// The handler is replaced even when the level is out of range and therefore ignored. Passing a
// null handler goes back to printf.
void zorvmxf_log_init(zorvmxf_log_level level, zorvmxf_log_handler_t handler) {
    log_handler = handler;
    if (level <= ZORVMXF_LOG_TRACE)
        current_log_level = level;
}

void zorvmxf_log(zorvmxf_log_level level, const char* format, ...) {
    if (level > current_log_level || format == nullptr)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text longer than 1023 characters is cut off and still terminated. vsnprintf then returns the
    // full length, not a negative value, so the shortened message is still delivered.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (log_handler != nullptr) {
        // The text lives on this function's stack, so a handler that wants to keep it must copy
        // it. No newline is added on this path.
        log_handler(text, level);
    } else {
        std::printf("%s\n", text);
    }
}

// Returns string literals, which the caller must not free. A code without an entry, 0 included,
// gets the fallback text.
const char* zorvmxf_strerror(int32_t code) {
    for (const auto& label : ec_labels) {
        if (label.code == code)
            return label.text;
    }
    return "Unknown error code";
}

// Stores the buffer sizes for both modes, and for mode 1 also allocates the block that serves all
// clips. Any other mode returns early and leaves allocation on the heap, so such a call can be
// repeated to change the sizes.
int32_t zorvmxf_init(const zorvmxf_config_t* config) {
    static const char* fn = "zorvmxf_init";
    if (config == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    auto& s = zorvmxf_static_state;
    // Re-initialising over a live static block would leak it and orphan every slot handle.
    if (s.static_mode != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: static mode already active", fn);
        return ZORVMXF_ERR_ALREADY_INITIALIZED;
    }
    s.static_metadata_buffer_size = config->static_metadata_buffer_size;
    s.scratch_buffer_size = config->scratch_buffer_size;
    s.header_byte_count = config->header_byte_count;
    if (config->mode != 1)
        return ZORVMXF_OK;

    if (config->max_clip_count == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: max_clip_count can not be 0", fn);
        return ZORVMXF_ERR_PARAM;
    }
    // The static record has four slots of each kind; more clips would overrun its arrays.
    if (config->max_clip_count > ZORVMXF_MAX_STATIC_CLIPS) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: max_clip_count %u exceeds limit %u", fn, config->max_clip_count,
                    static_cast<unsigned>(ZORVMXF_MAX_STATIC_CLIPS));
        return ZORVMXF_ERR_RANGE;
    }
    s.frame_count = config->frame_count;
    // One partition per started group of 120 frames: 119 frames give 1, 120 give 2 and 250 give 3.
    // This must be set before current_layout is called, which sizes the partition arrays from it.
    s.partition_capacity = config->frame_count / 120 + 1;
    if (config->frame_count == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: frame count needed for multi body partition", fn);
        return ZORVMXF_ERR_PARAM;
    }
    const SlotLayout layout = current_layout();
    const uint64_t total = layout.size * config->max_clip_count;
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (block == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate %" PRIu64 " bytes for static buffer", fn,
                    total);
        return ZORVMXF_ERR_ALLOC;
    }
    zorvmxf_log(ZORVMXF_LOG_DEBUG, "%s: allocated %" PRIu64 " bytes static buffer", fn, total);
    s.block = block;
    s.block_size = total;
    for (uint32_t i = 0; i < ZORVMXF_MAX_STATIC_CLIPS; ++i) {
        s.builder_in_use[i] = 0;
        s.file_in_use[i] = 0;
        // Entries at or beyond the clip count are null: with two clips, only indexes 0 and 1 point
        // into the block.
        s.builder_slot[i] = i < config->max_clip_count ? block + i * layout.size + layout.builder : nullptr;
        s.file_slot[i] = i < config->max_clip_count ? block + i * layout.size + layout.file : nullptr;
    }
    // Switched on only once the block and slot pointers exist, so a failed allocation above leaves
    // the heap paths in force.
    s.static_mode = 1;
    s.clip_count = config->max_clip_count;
    return ZORVMXF_OK;
}

// Does nothing outside static mode; heap handles remain the caller's to free. Handles from static
// mode are invalid after this call, and zorvmxf_init may then be called again.
int32_t zorvmxf_exit(void) {
    auto& s = zorvmxf_static_state;
    if (s.static_mode == 0)
        return ZORVMXF_OK;
    // Static mode must still be on during this loop. With it off, the release functions would pass
    // addresses inside the block to std::free. It has to run before the block is freed too, since
    // the handles themselves live there.
    for (uint32_t i = 0; i < s.clip_count; ++i) {
        if (s.file_in_use[i] != 0)
            zorvmxf_release(reinterpret_cast<zorvmxf_file_t*>(s.file_slot[i]));
        if (s.builder_in_use[i] != 0) {
            auto* builder = reinterpret_cast<zorvmxf_builder_t*>(s.builder_slot[i]);
            // The write state is dropped before zorvmxf_builder_free, which does not touch it. The
            // hook is called only if its address is not null.
            if (zorvmxf_builder_write_state_free != nullptr)
                zorvmxf_builder_write_state_free(builder);
            zorvmxf_builder_free(builder);
        }
    }
    std::memset(s.block, 0, s.block_size);
    std::free(s.block);
    s.block = nullptr;
    s.block_size = 0;
    for (uint32_t i = 0; i < ZORVMXF_MAX_STATIC_CLIPS; ++i) {
        s.builder_in_use[i] = 0;
        s.file_in_use[i] = 0;
        s.builder_slot[i] = nullptr;
        s.file_slot[i] = nullptr;
    }
    s.static_mode = 0;
    s.clip_count = 0;
    return ZORVMXF_OK;
}

uint8_t zorvmxf_static_mode(void) {
    return zorvmxf_static_state.static_mode;
}

uint32_t zorvmxf_static_state_header_byte_count_get(void) {
    return zorvmxf_static_state.header_byte_count;
}

// Hands out a cleared builder with its metadata and scratch buffers attached, or null when no slot
// or memory is left. In static mode the builder also gets a content buffer from its slot; on the
// heap cpbuffers starts out null.
zorvmxf_builder_t* zorvmxf_builder_alloc(void) {
    auto& s = zorvmxf_static_state;
    if (s.static_mode != 0) {
        const int64_t slot = claim_slot(s.builder_in_use);
        if (slot < 0)
            return nullptr;
        const auto i = static_cast<uint32_t>(slot);
        const SlotLayout l = current_layout();
        uint8_t* base = slot_base(i);
        auto* b = reinterpret_cast<zorvmxf_builder_t*>(base + l.builder);
        // Freeing a static builder only clears its flag, so a reused slot still holds the previous
        // contents. The record and its buffers therefore have to be zeroed here.
        std::memset(b, 0, sizeof *b);
        auto* cp = reinterpret_cast<zorvmxf_cpbuffers_t*>(base + l.cpbuffers);
        std::memset(cp, 0, sizeof *cp);
        cp->buffer = base + l.cp_area;
        cp->size = ZORVMXF_STATIC_CP_BUFFER_SIZE;
        b->cpbuffers = cp;
        b->static_metadata = base + l.builder_static;
        b->static_metadata_size = s.static_metadata_buffer_size;
        std::memset(b->static_metadata, 0, s.static_metadata_buffer_size);
        b->scratch = base + l.builder_scratch;
        b->scratch_size = s.scratch_buffer_size;
        std::memset(b->scratch, 0, s.scratch_buffer_size);
        b->frame_capacity = s.frame_count;
        b->static_slot = static_cast<int32_t>(i);
        return b;
    }
    // Each allocation is tried only if the one before succeeded, so testing the last pointer
    // covers all three. On failure the pointers not obtained are null, which std::free accepts.
    // The extra byte keeps a configured size of 0 from becoming a zero-byte request, and the
    // recorded sizes leave it out.
    auto* b = static_cast<zorvmxf_builder_t*>(std::calloc(1, sizeof(zorvmxf_builder_t)));
    uint8_t* md =
        b != nullptr ? static_cast<uint8_t*>(std::calloc(1, s.static_metadata_buffer_size + 1)) : nullptr;
    uint8_t* scratch =
        md != nullptr ? static_cast<uint8_t*>(std::calloc(1, s.scratch_buffer_size + 1)) : nullptr;
    if (scratch == nullptr) {
        std::free(md);
        std::free(b);
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation failed", "zorvmxf_builder_alloc");
        return nullptr;
    }
    b->static_metadata = md;
    b->static_metadata_size = s.static_metadata_buffer_size;
    b->scratch = scratch;
    b->scratch_size = s.scratch_buffer_size;
    b->frame_capacity = ZORVMXF_BUILDER_FRAME_CAPACITY;
    // Marks a heap handle; static handles carry their slot index, 0 or higher.
    b->static_slot = -1;
    return b;
}

// Static builders are found by comparing the address with the slot table, and a pointer that
// matches no slot changes nothing. On the heap only the builder and its two buffers are freed, so
// cpbuffers and any write state must be dealt with separately.
void zorvmxf_builder_free(zorvmxf_builder_t* builder) {
    if (builder == nullptr)
        return;
    auto& s = zorvmxf_static_state;
    if (s.static_mode != 0) {
        for (uint32_t i = 0; i < s.clip_count; ++i) {
            if (s.builder_slot[i] == reinterpret_cast<uint8_t*>(builder))
                s.builder_in_use[i] = 0;
        }
        return;
    }
    std::free(builder->static_metadata);
    std::free(builder->scratch);
    std::free(builder);
}

// The builder argument matters only in static mode, where the file borrows that builder's content
// buffers. The heap path ignores it and leaves cpbuffers null, along with the partition arrays and
// index area.
zorvmxf_file_t* zorvmxf_file_alloc(zorvmxf_builder_t* builder) {
    auto& s = zorvmxf_static_state;
    if (s.static_mode != 0) {
        const int64_t slot = claim_slot(s.file_in_use);
        if (slot < 0)
            return nullptr;
        const auto i = static_cast<uint32_t>(slot);
        const SlotLayout l = current_layout();
        uint8_t* base = slot_base(i);
        auto* f = reinterpret_cast<zorvmxf_file_t*>(base + l.file);
        std::memset(f, 0, sizeof *f);
        const uint32_t p = s.partition_capacity;
        f->partition_offsets = reinterpret_cast<uint64_t*>(base + l.offsets);
        f->partition_flags = reinterpret_cast<uint32_t*>(base + l.flags);
        f->partition_records = base + l.records;
        f->partition_capacity = p;
        // Cleared for the same reason as in zorvmxf_builder_alloc: the slot may have served an
        // earlier file.
        std::memset(f->partition_offsets, 0, uint64_t{p} * 8);
        std::memset(f->partition_flags, 0, uint64_t{p} * 4);
        std::memset(f->partition_records, 0, uint64_t{p} * kStaticPartitionRecordSize);
        f->index_area = base + l.index_area;
        f->index_area_size = ZORVMXF_STATIC_INDEX_AREA_SIZE;
        std::memset(f->index_area, 0, ZORVMXF_STATIC_INDEX_AREA_SIZE);
        f->static_metadata = base + l.file_static;
        f->static_metadata_size = s.static_metadata_buffer_size;
        std::memset(f->static_metadata, 0, s.static_metadata_buffer_size);
        f->static_slot = static_cast<int32_t>(i);
        if (builder != nullptr)
            f->cpbuffers = builder->cpbuffers;
        return f;
    }
    auto* f = static_cast<zorvmxf_file_t*>(std::calloc(1, sizeof(zorvmxf_file_t)));
    uint8_t* md =
        f != nullptr ? static_cast<uint8_t*>(std::calloc(1, s.static_metadata_buffer_size + 1)) : nullptr;
    if (md == nullptr) {
        std::free(f);
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation failed", "zorvmxf_file_alloc");
        return nullptr;
    }
    f->static_metadata = md;
    f->static_metadata_size = s.static_metadata_buffer_size;
    f->static_slot = -1;
    return f;
}

// The light counterpart of zorvmxf_file_alloc: it frees just the metadata buffer and the record,
// or the slot flag. A file that has gained media buffers, index or partition arrays, or read and
// write state needs zorvmxf_release instead.
void zorvmxf_file_free(zorvmxf_file_t* file) {
    if (file == nullptr)
        return;
    auto& s = zorvmxf_static_state;
    if (s.static_mode != 0 && file->static_slot >= 0) {
        s.file_in_use[file->static_slot] = 0;
        return;
    }
    std::free(file->static_metadata);
    std::free(file);
}

// Tears a file down from the inside out: media buffers first, then read and write state, then the
// arrays, and the record last. The order matters because the callbacks and the state hooks still
// need the file. The pointer must not be used afterwards.
void zorvmxf_release(zorvmxf_file_t* file) {
    if (file == nullptr)
        return;
    hand_back(file, &file->scratch);
    if (file->header_window.data != nullptr || file->header_metadata.data != nullptr) {
        hand_back(file, &file->header_metadata);
        // The window is only cleared and never handed back by itself; header_metadata is the
        // buffer that gets released.
        file->header_window = zorvmxf_byte_range_t{nullptr, 0};
    }
    hand_back(file, &file->finalisation);
    if (zorvmxf_read_state_free != nullptr)
        zorvmxf_read_state_free(file);
    if (zorvmxf_is_write_file(file)) {
        if (zorvmxf_write_state_free != nullptr)
            zorvmxf_write_state_free(file);
        hand_back(file, &file->adopted_generations);
        // In static mode the content buffer is part of the block and must not be freed. On the
        // heap only the buffer goes, while the record itself is left to zorvmxf_cpbuffers_free.
        // Nulling the pointer keeps that later call from freeing the buffer twice.
        if (zorvmxf_static_state.static_mode == 0 && file->cpbuffers != nullptr &&
            file->cpbuffers->size != 0) {
            std::free(file->cpbuffers->buffer);
            file->cpbuffers->buffer = nullptr;
            file->cpbuffers->size = 0;
        }
    }
    // Must return before the frees below, since a static file's arrays and the file itself lie
    // inside the block.
    auto& s = zorvmxf_static_state;
    if (s.static_mode != 0 && file->static_slot >= 0) {
        s.file_in_use[file->static_slot] = 0;
        return;
    }
    std::free(file->index_area);
    std::free(file->partition_offsets);
    std::free(file->partition_flags);
    std::free(file->partition_records);
    std::free(file->static_metadata);
    std::free(file);
}

// Static mode yields null because each builder slot already contains such a record. A new heap
// record starts with one user and no buffer.
zorvmxf_cpbuffers_t* zorvmxf_cpbuffers_alloc(void) {
    if (zorvmxf_static_state.static_mode != 0)
        return nullptr;
    auto* r = static_cast<zorvmxf_cpbuffers_t*>(std::calloc(1, sizeof(zorvmxf_cpbuffers_t)));
    if (r != nullptr)
        r->use_count = 1;
    return r;
}

void zorvmxf_cpbuffers_free(zorvmxf_cpbuffers_t* record) {
    if (record == nullptr)
        return;
    // The count as it was before the decrement decides: 2 leaves one user and keeps the record, 1
    // means the last user is gone and both buffer and record are freed. In static mode the count
    // drops but nothing is freed.
    const int32_t before = record->use_count--;
    if (before > 1 || zorvmxf_static_state.static_mode != 0)
        return;
    std::free(record->buffer);
    std::free(record);
}

// Returns the number of bytes on the malloc path, or whatever the alloc callback returns, passed
// on unchanged. Callers therefore have to check for a negative result and not just for zero.
int64_t zorvmxf_media_alloc(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t size) {
    if (file == nullptr || buffer == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_media_alloc");
        return ZORVMXF_ERR_PARAM;
    }
    // Reset before the callback runs, so that values the callback sets for type and context
    // survive.
    buffer->type = 0;
    buffer->context = 0;
    if (file->callbacks.alloc != nullptr)
        return file->callbacks.alloc(buffer, size);
    buffer->valid = 0;
    // malloc(0) may return null, which would look like a failure here, so one byte is requested
    // instead. The function still returns 0 for that case.
    buffer->data = static_cast<uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (buffer->data == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "alloc of media buffer failed");
        return ZORVMXF_ERR_ALLOC;
    }
    return static_cast<int64_t>(size);
}

// Unlike hand_back, this calls the release callback even when data is already null, so a callback
// has to cope with that.
void zorvmxf_media_release(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer) {
    if (file == nullptr || buffer == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_media_release");
        return;
    }
    if (file->callbacks.release != nullptr) {
        file->callbacks.release(buffer);
    } else {
        std::free(buffer->data);
    }
    buffer->data = nullptr;
    buffer->valid = 0;
}

// The valid flag concerns address only; the data pointer is left alone here and in the invalidate
// function.
void zorvmxf_media_buffer_address_set(zorvmxf_media_buffer_t* buffer, uint64_t address) {
    if (buffer == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_media_buffer_address_set");
        return;
    }
    buffer->address = address;
    buffer->valid = 1;
}

void zorvmxf_media_buffer_address_invalidate(zorvmxf_media_buffer_t* buffer) {
    if (buffer == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_media_buffer_address_invalidate");
        return;
    }
    buffer->valid = 0;
}

// Makes dst refer to a place offset bytes into src without copying any media data, filling only
// what dst does not already have. For example, a type 1 source at valid address 1000 with offset
// 64 gives an empty dst address 1064 and data 64 bytes past the source's. dst owns nothing new, so
// it must not outlive the source memory.
int32_t zorvmxf_media_buffer_offset(zorvmxf_media_buffer_t* dst, const zorvmxf_media_buffer_t* src,
                                    uint64_t offset) {
    static const char* fn = "zorvmxf_media_buffer_offset";
    if (dst == nullptr || src == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_log(ZORVMXF_LOG_TRACE,
                "%s in: src 0x%016" PRIx64 " %p t %u val %u, dst 0x%016" PRIx64 " %p t %u val %u, o %u", fn,
                src->address, static_cast<void*>(src->data), src->type, src->valid, dst->address,
                static_cast<void*>(dst->data), dst->type, dst->valid, static_cast<unsigned>(offset));
    if (src->data != nullptr) {
        // A dst that already has its own memory keeps it, and a dst whose address is already valid
        // keeps that as well.
        if (dst->data == nullptr)
            dst->data = src->data + offset;
        if (src->type == 1 && dst->valid == 0) {
            dst->type = 1;
            dst->address = src->address + offset;
            // Copied rather than set to 1, so an offset from an invalid address stays invalid.
            dst->valid = src->valid;
        }
    } else {
        // With no data pointer in the source there is nothing to offset, so any pointer dst held
        // is dropped and only the address part can carry over.
        dst->data = nullptr;
        if (dst->valid == 0) {
            dst->type = src->type;
            dst->address = src->address + offset;
            dst->valid = src->valid;
        }
    }
    zorvmxf_log(ZORVMXF_LOG_TRACE, "%s out: dst 0x%016" PRIx64 " %p t %u val %u, o %u", fn, dst->address,
                static_cast<void*>(dst->data), dst->type, dst->valid, static_cast<unsigned>(offset));
    return ZORVMXF_OK;
}

// Logs 16 bytes per line, each line prefixed with its address: 20 bytes from address 0x100 give a
// full line at 0x100 and one of four bytes at 0x110. Output goes out at debug level, so the
// default warning level hides it.
void util_dump_hex_address(const uint8_t* bytes, uint64_t count, uint64_t address) {
    if (bytes == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_dump_hex");
        return;
    }
    // Sixteen bytes take 48 characters and the longest prefix 19, for a 64-bit address in 16
    // digits, so a line with its terminator needs at most 68 of these 80.
    char line[16 * 3 + 32];
    for (uint64_t i = 0; i < count; i += 16) {
        int at = std::snprintf(line, sizeof line, "0x%08llx:", static_cast<unsigned long long>(address + i));
        for (uint64_t j = i; j < count && j < i + 16; ++j) {
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %02x", bytes[j]);
        }
        zorvmxf_log(ZORVMXF_LOG_DEBUG, "%s", line);
    }
}

void util_dump_hex(const uint8_t* bytes, uint64_t count) {
    if (bytes == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_dump_hex");
        return;
    }
    // Exactly 16 groups of a space and two digits plus the terminator; anything added to the line
    // needs a larger array.
    char line[16 * 3 + 1];
    for (uint64_t i = 0; i < count; i += 16) {
        int at = 0;
        for (uint64_t j = i; j < count && j < i + 16; ++j) {
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %02x", bytes[j]);
        }
        zorvmxf_log(ZORVMXF_LOG_DEBUG, "%s", line);
    }
}

// Each output is optional, so a caller can pass null for the parts it does not need.
int32_t zorvmxf_get_lib_version(uint32_t* major, uint32_t* minor, uint32_t* patch, uint32_t* build) {
    if (major != nullptr)
        *major = ZORVMXF_VERSION_MAJOR;
    if (minor != nullptr)
        *minor = ZORVMXF_VERSION_MINOR;
    if (patch != nullptr)
        *patch = ZORVMXF_VERSION_PATCH;
    if (build != nullptr)
        *build = ZORVMXF_VERSION_BUILD;
    return ZORVMXF_OK;
}

int32_t zorvmxf_version_to_string(char* buffer, size_t size) {
    if (buffer == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_version_to_string");
        return ZORVMXF_ERR_PARAM;
    }
    const int n = std::snprintf(
        buffer, size, "zorvmxf %u.%u.%u.%u", static_cast<unsigned>(ZORVMXF_VERSION_MAJOR),
        static_cast<unsigned>(ZORVMXF_VERSION_MINOR), static_cast<unsigned>(ZORVMXF_VERSION_PATCH),
        static_cast<unsigned>(ZORVMXF_VERSION_BUILD));
    if (n < 0)
        return ZORVMXF_ERR_INVALID;
    // snprintf returns the length without the terminator, so n equal to size already means
    // truncation: a 15-character text needs a size of 16. The buffer then holds the shortened,
    // terminated text, or is untouched if size is 0.
    if (static_cast<size_t>(n) >= size)
        return ZORVMXF_ERR_NO_SPACE;
    return ZORVMXF_OK;
}

} // extern "C"
