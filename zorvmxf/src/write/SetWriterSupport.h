// Shared pieces of the header set writers and the descriptor writers: the entry check every writer makes,
// an item writer over the output range, child scheduling on the write stack and a few views of the writing
// file's state.
#pragma once

#include "HeaderWriters.h"
#include "WriteState.h"

#include <cstdint>

// Entry check of a set writer: ZORVMXF_ERR_PARAM for null file, range or context (the context may be allowed
// to be null), ZORVMXF_ERR_FILE_MODE for a file that is not writing. Sets state and context on success.
int32_t zw_writer_entry(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context, const char* fn,
                        zorvmxf_write_state*& state, const zw_set_context*& ctx,
                        bool context_required = true);

// The opening of every set writer: names it `fn` for messages, declares its writing state `ws` and set
// context `ctx`, and returns the entry check's code from the writer when the check fails. Pass `false` after
// the context for writers that also run without one.
#define ZW_SET_WRITER_BEGIN(name, context, ...)                                                              \
    static const char* const fn = name;                                                                      \
    zorvmxf_write_state* ws = nullptr;                                                                       \
    const zw_set_context* ctx = nullptr;                                                                     \
    ZORVMXF_TRY_NEG(zw_writer_entry(file, out, context, fn, ws, ctx __VA_OPT__(, ) __VA_ARGS__))

// The record a set's context carries (ctx->data), or null after logging "<fn>: <missing>".
template <typename T>
const T* zw_context_record(const zw_set_context* ctx, const char* fn, const char* missing = "data unset") {
    const auto* record = static_cast<const T*>(ctx->data);
    if (record == nullptr)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %s", fn, missing);
    return record;
}

// ZORVMXF_OK when the set's context names its kind record, else ZORVMXF_ERR_PARAM (logged as a null
// argument).
inline int32_t zw_require_kind(const zw_set_context* ctx, const char* fn) {
    if (ctx->kind != nullptr)
        return ZORVMXF_OK;
    ZORVMXF_NULL_ARG(fn);
    return ZORVMXF_ERR_PARAM;
}

// Writes the local items of one set at the start of an output range, advancing it; remembers the bytes
// written. Every call returns 0 or a negative code (already logged).
class zw_items {
public:
    zw_items(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, uint8_t ber, const char* fn)
        : file_(file), out_(out), ber_(ber), fn_(fn), start_(out->data) {}
    // A fixed-size number item: the value is converted to the key record's length (1, 2, 4 or 8 bytes).
    int32_t number(const zorvmxf_match_key_t& key, uint64_t value);
    // A fixed-size item whose C value matches the key record's length (labels, UIDs, rationals, timestamps).
    int32_t fixed(const zorvmxf_match_key_t& key, const void* value);
    // A variable-length item with the bytes as they are.
    int32_t bytes(const zorvmxf_match_key_t& key, const void* data, uint64_t length);
    // A UTF-16 text item with its stored bytes; a length beyond the record's capacity is refused
    // (ZORVMXF_ERR_INVALID).
    int32_t text(const zorvmxf_match_key_t& key, const zorvmxf_utf16_string_t& value);
    // A 32-bit float as a big-endian word.
    int32_t real(const zorvmxf_match_key_t& key, float value);
    // Header of a batch or array item (count, element size), leaving the elements to the caller: *elements
    // points at the first element's place; the range is advanced past the whole item.
    int32_t batch(const zorvmxf_match_key_t& key, uint32_t count, uint32_t element_size, uint8_t** elements);
    // A strong reference to a child: the slot gets the child's Instance UID and the child is scheduled.
    int32_t reference(const zorvmxf_match_key_t& key, const zorvmxf_match_key_t* child,
                      const zw_set_context& ctx);
    // Bytes written by this item writer so far.
    int64_t written() const { return out_->data - start_; }
    uint8_t ber() const { return ber_; }

private:
    zorvmxf_file_t* file_;
    zorvmxf_byte_range_t* out_;
    uint8_t ber_;
    const char* fn_;
    uint8_t* start_;
};

// Schedules a child set: takes the next Instance UID index, writes the UID into slot (16 bytes) and pushes
// (key, index, context) on the write stack. 0 or a negative code.
int32_t zw_schedule_child(zorvmxf_file_t* file, uint8_t* slot, const zorvmxf_match_key_t* key,
                          const zw_set_context& ctx);

// Views of the writing file's state used by several writers.
zorvmxf_rational zw_file_edit_rate(const zorvmxf_write_state* state);
uint32_t zw_picture_streams(const zorvmxf_write_state* state);
uint32_t zw_sound_streams(const zorvmxf_write_state* state);
uint32_t zw_data_streams(const zorvmxf_write_state* state);
// The first essence container label of the file, or null.
const uint8_t* zw_first_container_label(const zorvmxf_write_state* state);
// True when the Preface, partition packs and File Descriptor Essence Container use the generic
// multiple-mappings label (two or more container labels, or the multiple-wrappings flag).
bool zw_multiple_mappings(const zorvmxf_write_state* state);
