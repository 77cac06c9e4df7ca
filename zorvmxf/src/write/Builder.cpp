// The builder: creation and destruction, the settings that are not metadata, the consistency checks of the
// essence configuration, the derived essence labels and keys, adopted metadata history and the deep copy
// of the picture sub-descriptors.
#include "WriteState.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// Write states of builders in static memory mode live here, one per builder slot.
alignas(
    zorvmxf_write_state) unsigned char g_static_states[ZORVMXF_MAX_STATIC_CLIPS][sizeof(zorvmxf_write_state)];

// A slot of zero or above selects storage in g_static_states by placement new, and a negative slot
// selects the heap. Both forms value-initialize the state, which zw_config_defaults relies on
// because it sets just a few fields. The heap path uses nothrow, so a failed allocation reaches
// the caller as null, exactly like a slot number beyond the table.
zorvmxf_write_state* allocate_state(zorvmxf_builder_t* builder) {
    if (builder->static_slot >= 0) {
        if (builder->static_slot >= static_cast<int32_t>(ZORVMXF_MAX_STATIC_CLIPS))
            return nullptr;
        return new (g_static_states[builder->static_slot]) zorvmxf_write_state{};
    }
    return new (std::nothrow) zorvmxf_write_state{};
}

// The history block comes from malloc and is given back with free before the state that points to
// it goes away. Clearing write_state makes a second call return early, so
// zorvmxf_builder_write_state_free may be followed by zorvmxf_builder_destroy. The slot decides
// how the state ends: a static one gets its destructor call and keeps its storage, a heap one is
// deleted. static_slot must therefore be unchanged since allocate_state.
void release_state(zorvmxf_builder_t* builder) {
    zorvmxf_write_state* ws = builder->write_state;
    if (ws == nullptr)
        return;
    zw_config_free_history(&ws->config);
    builder->write_state = nullptr;
    if (builder->static_slot >= 0)
        ws->~zorvmxf_write_state();
    else
        delete ws;
}

// Compares the full 16 bytes and ignores the key's mask, so a label that differs in a single byte
// counts as a different coding.
bool same_ul(const uint8_t* ul, const zorvmxf_match_key_t& key) {
    return std::memcmp(ul, key.ul, 16) == 0;
}

bool any_of(const uint8_t* ul, std::initializer_list<const zorvmxf_match_key_t*> keys) {
    for (const auto* k : keys) {
        if (same_ul(ul, *k))
            return true;
    }
    return false;
}

// Places `size` bytes below `*top` (aligned down to `align`), not below `floor`.
uint8_t* place_below(uint8_t*& top, const uint8_t* floor, uint64_t size, uint64_t align) {
    // The arithmetic runs on integers so that a request larger than the gap can be refused before
    // any pointer below the floor is formed. Requires top at or above floor and a non-zero align.
    const auto t = reinterpret_cast<uintptr_t>(top);
    const auto f = reinterpret_cast<uintptr_t>(floor);
    // Must come before the subtraction below, which could otherwise wrap around for a huge size.
    if (t - f < size)
        return nullptr;
    uintptr_t p = t - size;
    // Rounding down can cost up to align - 1 further bytes, hence the second floor check. With top
    // 1003, size 16 and align 8, p goes from 987 to 984. A floor of 980 accepts that; a floor of
    // 986 passes the first check (17 bytes free) and fails the second. On failure top keeps its
    // old value.
    p -= p % align;
    if (p < f)
        return nullptr;
    top = reinterpret_cast<uint8_t*>(p);
    return top;
}

// Copies one block of the sub-descriptor data below `top`; logs the block's message when it does not fit.
struct SubCopy {
    // Lowest address of the caller's buffer; it stays fixed while top moves down towards it.
    uint8_t* buffer;
    // Start of the used part. Bytes from here to the buffer's end hold copies, bytes below it are
    // free.
    uint8_t* top;
    const char* fn;

    uint64_t free_bytes() const { return static_cast<uint64_t>(top - buffer); }

    // Room for `size` bytes below top, or null after logging the block's message.
    uint8_t* place(uint64_t size, uint64_t align, const char* what) {
        // Since a failed placement leaves top alone, the logged free space is the room before the
        // attempt. It can be larger than the requested size when just the alignment padding did
        // not fit.
        uint8_t* p = place_below(top, buffer, size, align);
        if (p == nullptr)
            zorvmxf_log(ZORVMXF_LOG_ERROR, "buffer space %lu insufficient for size %lu of %s in %s",
                        static_cast<unsigned long>(free_bytes()), static_cast<unsigned long>(size), what, fn);
        return p;
    }

    // Makes a shallow copy: pointers inside the new record still lead to the source's data until
    // block() redirects them. The target pointer is written on success alone.
    template <typename T> int32_t record(const T* source, T** target, const char* what) {
        uint8_t* p = place(sizeof(T), alignof(T), what);
        if (p == nullptr)
            return ZORVMXF_ERR_NO_SPACE;
        std::memcpy(p, source, sizeof(T));
        *target = reinterpret_cast<T*>(p);
        return ZORVMXF_OK;
    }

    // Expects a data block inside a record already copied by record(), because it rewrites the
    // block's pointer in place. Called on the source's own record it would redirect the caller's
    // data.
    int32_t block(zorvmxf_data_block_t* data, const char* what) {
        // A block with a null pointer or zero length is normalized to null and 0, uses no buffer
        // space and counts as success.
        if (data->data == nullptr || data->length == 0) {
            data->data = nullptr;
            data->length = 0;
            return ZORVMXF_OK;
        }
        // Raw bytes need no alignment. A record placed after them is aligned by its own place()
        // call.
        uint8_t* p = place(data->length, 1, what);
        if (p == nullptr)
            return ZORVMXF_ERR_NO_SPACE;
        std::memcpy(p, data->data, data->length);
        data->data = p;
        return ZORVMXF_OK;
    }
};

// A count equal to the capacity passes: with capacity 16, a count of 16 is accepted and 17 is
// refused. Callers run this before they loop up to the count over a table inside a record.
int32_t count_check(uint32_t count, uint32_t capacity, const char* what, const char* fn) {
    if (count <= capacity)
        return ZORVMXF_OK;
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %s count %u exceeds %u", fn, what, count, capacity);
    return ZORVMXF_ERR_INVALID;
}

// Tells which container types need the settings of zorvmxfb_vbe_data_set. It does not settle the
// index type alone, since vbe_constant_size can still turn such a picture into a constant-size
// one.
bool is_variable_size(uint32_t container_type) {
    return container_type == zw_container::mpeg || container_type == zw_container::prores ||
           container_type == zw_container::zorvraw_hde || container_type == zw_container::zorvcore_vbe;
}

// ZORVMXF_OK for a stream index below the stream count, else ZORVMXF_ERR_RANGE (logged).
int32_t stream_index_check(uint32_t stream_index, uint32_t streams, const char* fn) {
    // With a stream count of 0 no index passes, so the number of streams has to be set before the
    // first descriptor.
    if (stream_index < streams)
        return ZORVMXF_OK;
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: stream_index out of range (%u / %u)", fn, stream_index, streams);
    return ZORVMXF_ERR_RANGE;
}

} // namespace

// ---- Internal functions of the configuration ----

zw_config* zw_builder_config(zorvmxf_builder_t* builder, const char* fn) {
    // The returned pointer leads into the builder's write state and is valid until release_state
    // ends that state. A null result has already been logged under the caller's name, so callers
    // just return an error code.
    zorvmxf_write_state* ws = zw_state(builder);
    if (ws == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return nullptr;
    }
    return &ws->config;
}

// The builder is checked first, and the argument only if that succeeded, so one bad call logs one
// message.
zw_config* zw_builder_config(zorvmxf_builder_t* builder, const void* argument, const char* fn) {
    zw_config* c = zw_builder_config(builder, fn);
    if (c != nullptr && argument == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return nullptr;
    }
    return c;
}

// Assigns config_state instead of adding to it, which drops flags set before. Fields not named
// here keep their value, so the config is expected to be zeroed already, as it is when
// zorvmxf_builder_create calls this.
void zw_config_defaults(zw_config* config) {
    config->config_state = zw_config_state::created;
    config->header_kag = 512;
    config->item_alignment = 512;
    config->constraints.kag = 512;
    config->partition_duration = kZwDefaultPartitionDuration;
    // Marks the flag as not set by the caller: zorvmxfb_metadata_distinguished_values_flag_set
    // stores 0 or 1, so -1 stays distinguishable from both.
    config->distinguished_values = -1;
}

// Offsets and lengths are cleared with the pointer because they describe positions inside the
// freed block. Freeing a null history is harmless, so the function may run on a config that never
// adopted one, or run twice.
void zw_config_free_history(zw_config* config) {
    if (config == nullptr)
        return;
    std::free(config->history);
    config->history = nullptr;
    config->history_size = 0;
    config->history_generations = 0;
    config->history_primer_offset = 0;
    config->history_primer_length = 0;
}

// The timecode rate wins when its descriptor is configured and neither part of the rate is 0. A
// 25/1 timecode over a 50/1 picture gives 25/1, while a timecode rate of 0/1 falls back to 50/1.
zorvmxf_rational zw_edit_rate(const zw_config* config) {
    if ((config->essence_state & zw_essence_state::timecode_descriptor) != 0 &&
        config->timecode.rate.num != 0 && config->timecode.rate.den != 0)
        return config->timecode.rate;
    return config->picture.sample_rate;
}

// Checks run from the most basic setting upwards and stop at the first gap, so the log names the
// earliest missing step.
int32_t zw_check_prerequisites(const zw_config* config, const char* fn) {
    constexpr uint32_t basic = zw_config_state::created | zw_config_state::identification;
    // Comparing with the whole mask demands both bits; the created bit alone, as
    // zw_config_defaults leaves it, is not enough.
    if ((config->config_state & basic) != basic) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: basic configuration missing", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    // Zero can stand for an unset layout because zorvmxfb_file_layout accepts 1 to 5.
    if (config->file_layout == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file layout not configured", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    if ((config->config_state & zw_config_state::constraints) == 0 ||
        (config->essence_state & zw_essence_state::picture_descriptor) == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: 0x%08lx != 0x%08lx", fn,
                    static_cast<unsigned long>(config->essence_state), 1UL);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    return ZORVMXF_OK;
}

// Turns the picture coding label, the stream counts and the variants into element keys, container
// labels, counts, index type and slice count. It has to run again after one of those inputs
// changes, as zw_index_layout reads its stored results.
int32_t zorvmxf_cp_derived_data_calculate(zw_config* config, uint32_t static_variant,
                                          uint32_t* label_count_out) {
    static const char* fn = "zorvmxf_cp_derived_data_calculate";
    if (config == nullptr || label_count_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Counts are reset before anything can fail, so after the VBE error return below they read 0,
    // while the keys and types still hold the values of an earlier run.
    config->picture_element_count = 0;
    config->sound_element_count = 0;
    config->data_element_count = 0;

    zorvmxf_picture_essence_descriptor_t& picture = config->picture;
    const uint8_t* coding = picture.picture_essence_coding;
    // The caller's static_variant picks between two sets of picture keys here, whereas the data
    // element further down follows config->dynamic_variant.
    const bool rdd55 = static_variant == 3;
    uint32_t type = zw_container::none;
    const zorvmxf_match_key_t* element = nullptr;
    const zorvmxf_match_key_t* label = nullptr;
    bool derive_depth = false;

    // derive_depth stays false for these codings, so component_depth remains as the descriptor
    // gave it, even when it is 0.
    if (any_of(coding,
               {&zorvmxf_key_prores_picture_coding_422_proxy, &zorvmxf_key_prores_picture_coding_422_lt,
                &zorvmxf_key_prores_picture_coding_422, &zorvmxf_key_prores_picture_coding_422_hq,
                &zorvmxf_key_prores_picture_coding_4444, &zorvmxf_key_prores_picture_coding_4444_xq})) {
        type = zw_container::prores;
        element = &zorvmxf_key_picture_essence_element_prores;
        label = &zorvmxf_key_picture_essence_container_prores;
    } else if (same_ul(coding, zorvmxf_key_mpeg_2_422p_hl_long_gop)) {
        type = zw_container::mpeg;
        element = &zorvmxf_key_mpeg_picture_essence_wrapping;
        label = &zorvmxf_key_mxf_gc_frame_wrapped_mpeg_es_videostream_0_sid;
    } else if (any_of(coding, {&zorvmxf_key_zorvraw_picture_essence_coding,
                               &zorvmxf_key_zorvraw_essence_12_bit_coding,
                               &zorvmxf_key_zorvraw_essence_12_bit_reverse_coding,
                               &zorvmxf_key_zorvraw_essence_13_bit_coding})) {
        type = zw_container::zorvraw;
        // The general coding label is left out of the depth derivation; the other three labels of
        // this group take part in it.
        derive_depth = !same_ul(coding, zorvmxf_key_zorvraw_picture_essence_coding);
        element = rdd55 ? &zorvmxf_key_zorvraw_picture_element
                        : &zorvmxf_key_zorvraw_picture_essence_frame_wrapping;
        label = rdd55 ? &zorvmxf_key_zorvraw_frame_wrapped_packed_essence_container
                      : &zorvmxf_key_zorvraw_picture_essence_container;
    } else if (any_of(coding, {&zorvmxf_key_zorvraw_essence_12_bit_high_density_coding,
                               &zorvmxf_key_zorvraw_essence_12_bit_reverse_high_density_coding,
                               &zorvmxf_key_zorvraw_essence_13_bit_high_density_coding})) {
        // Uses the same element key as the group above but its own container label. The separate
        // type matters further down: is_variable_size accepts it, so the VBE settings become
        // mandatory.
        type = zw_container::zorvraw_hde;
        derive_depth = true;
        element = rdd55 ? &zorvmxf_key_zorvraw_picture_element
                        : &zorvmxf_key_zorvraw_picture_essence_frame_wrapping;
        label = rdd55 ? &zorvmxf_key_zorvraw_frame_wrapped_hde_encoded_essence_container
                      : &zorvmxf_key_zorvraw_hde_picture_essence_container;
    } else if (same_ul(coding, zorvmxf_key_zorvcore_cbe_standard_profile)) {
        // The CBE and VBE profiles share one element key and differ in label and type. The type
        // keeps this one at a constant-size index, and neither profile depends on static_variant.
        type = zw_container::zorvcore_cbe;
        derive_depth = true;
        element = &zorvmxf_key_zorvcore_picture_element;
        label = &zorvmxf_key_zorvcore_frame_wrapped_cbe_essence_container;
    } else if (same_ul(coding, zorvmxf_key_zorvcore_vbe_standard_profile)) {
        type = zw_container::zorvcore_vbe;
        derive_depth = true;
        element = &zorvmxf_key_zorvcore_picture_element;
        label = &zorvmxf_key_zorvcore_frame_wrapped_vbe_essence_container;
    } else {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid container type %u", fn, type);
    }
    // A depth set by the caller has precedence, as just a value of 0 is filled in. The result goes
    // straight into config->picture, not into a local copy.
    if (derive_depth && picture.component_depth == 0)
        zorvmxf_component_depth_from_picture_essence_coding(&picture);

    uint32_t index_type = zw_index::constant_size;
    if (is_variable_size(type)) {
        // Leaves before the type, keys and index type are stored, so a config without the VBE
        // settings is not given a half-updated set of them.
        if ((config->essence_state & zw_essence_state::vbe_data) == 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: VBE configuration missing", fn);
            return ZORVMXF_ERR_NOT_INITIALIZED;
        }
        // A variable-size coding whose frames are declared equally long can use a constant-size
        // index. This also opens the file layouts that the trigger refuses for variable-size
        // indexes.
        index_type = config->vbe_constant_size != 0 ? zw_index::constant_size : zw_index::variable_size;
    }

    // Stored after the last error return of this function, so these fields change together.
    config->picture_container_type = type;
    config->picture_element_key = element;
    config->index_type = index_type;
    config->picture_element_count = 1;

    config->sound_container_type = 0;
    config->sound_element_key = nullptr;
    const zorvmxf_match_key_t* sound_label = nullptr;
    // Counts one element per stream, but the sound contributes a single container label however
    // many streams there are. Without streams the type and key cleared above stay empty.
    if (config->sound_streams > 0) {
        config->sound_element_count = config->sound_streams;
        config->sound_container_type = zw_container::aes3;
        config->sound_element_key = &zorvmxf_key_aes_audio_frame_wrapping;
        sound_label = &zorvmxf_key_aes_audio_frame_wrapped_container;
    }

    config->data_element_key = nullptr;
    const zorvmxf_match_key_t* data_label = nullptr;
    // The data element depends on dynamic_variant or on an absent picture descriptor, not on
    // data_streams.
    if (config->dynamic_variant == 3) {
        config->data_element_key = &zorvmxf_key_supplemental_data_element;
        data_label = &zorvmxf_key_supplemental_data_essence_container;
    } else if ((config->essence_state & zw_essence_state::picture_descriptor) == 0) {
        config->data_element_key = &zorvmxf_key_aux_data_essence_element;
        data_label = &zorvmxf_key_aux_data_essence_container_label;
    }
    if (config->data_element_key != nullptr)
        config->data_element_count = 1;

    uint32_t n = 0;
    // Packs the labels that exist to the front in the order picture, sound, data. A picture with
    // data but no sound gives n = 2 and the list picture, data, null.
    for (const zorvmxf_match_key_t* l : {label, sound_label, data_label}) {
        if (l != nullptr)
            config->essence_container_labels[n++] = l;
    }
    // Clears the rest so that a recalculation with fewer labels leaves no label of the previous
    // run behind.
    for (uint32_t i = n; i < 3; ++i)
        config->essence_container_labels[i] = nullptr;
    config->essence_container_label_count = n;

    // Elements behind a variable-size picture start at a different offset in each frame, so the
    // index needs a slice boundary for them. A variable-size picture with two sound streams gives
    // 1; the same picture alone, or a constant-size picture with sound, gives 0.
    const bool after_picture = config->sound_element_count > 0 || config->data_element_count > 0;
    config->slice_count = index_type == zw_index::variable_size && after_picture ? 1 : 0;
    *label_count_out = n;
    return ZORVMXF_OK;
}

// Reads results of zorvmxf_cp_derived_data_calculate, so it describes the configuration as of the
// last calculation, not later setter calls.
zorvmxf_index_layout_t zw_index_layout(const zw_config* config) {
    zorvmxf_index_layout_t layout{};
    layout.sound_streams = config->sound_element_count;
    layout.has_data = config->data_element_count > 0 ? 1 : 0;
    layout.slice_count = config->slice_count;
    return layout;
}

extern "C" {

// ---- Creation and destruction ----

void zorvmxf_builder_write_state_free(zorvmxf_builder_t* builder) {
    // Ends the write state and leaves the builder itself allocated, with write_state null.
    // Functions that fetch the config need that state.
    if (builder != nullptr)
        release_state(builder);
}

// Builds in two steps, the builder and then its write state, and returns null if either fails. The
// caller owns the result and gives it back with zorvmxf_builder_destroy.
zorvmxf_builder_t* zorvmxf_builder_create(void) {
    static const char* fn = "zorvmxf_builder_create";
    zorvmxf_builder_t* builder = zorvmxf_builder_alloc();
    if (builder == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate builder", fn);
        return nullptr;
    }
    builder->write_state = allocate_state(builder);
    if (builder->write_state == nullptr) {
        // No write state exists at this point, so releasing the bare builder is enough.
        zorvmxf_builder_free(builder);
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate builder", fn);
        return nullptr;
    }
    zw_config_defaults(&builder->write_state->config);
    return builder;
}

void zorvmxf_builder_destroy(zorvmxf_builder_t* builder) {
    if (builder == nullptr)
        return;
    // Has to come before the builder is freed, since release_state reads static_slot and
    // write_state from it.
    release_state(builder);
    zorvmxf_cpbuffers_free(builder->cpbuffers);
    builder->cpbuffers = nullptr;
    zorvmxf_builder_free(builder);
}

// ---- Settings ----

int32_t zorvmxfb_callbacks(zorvmxf_builder_t* builder, zorvmxf_callbacks_t callbacks) {
    static const char* fn = "zorvmxfb_callbacks";
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Checks come before the assignment, so a refused call leaves the callbacks set earlier in
    // force. Here write and uuid are mandatory, alloc is optional.
    if (callbacks.write == nullptr || callbacks.uuid == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: called with (void*) 0 pointer", fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Memory from a caller's allocator has to go back to the same caller, hence the pair. A
    // release callback without alloc is accepted.
    if (callbacks.alloc != nullptr && callbacks.release == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: release callback needed when alloc callback is given", fn);
        return ZORVMXF_ERR_PARAM;
    }
    c->callbacks = callbacks;
    c->config_state |= zw_config_state::callbacks;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_constraints_alignments_set(zorvmxf_builder_t* builder,
                                            const zorvmxf_constraints_t* constraints) {
    static const char* fn = "zorvmxfb_constraints_alignments_set";
    zw_config* c = zw_builder_config(builder, constraints, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // The test uses the layout chosen so far, so the layout has to be set before the constraints
    // for this pair to be refused.
    if (c->file_layout == 1 && (constraints->flags & zw_flag::pure_linear_write) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: can not combine \"index in header\" and \"pure linear write\" flags", fn);
        return ZORVMXF_ERR_INVALID;
    }
    c->constraints = *constraints;
    c->flags = constraints->flags;
    // One kag value replaces three defaults of 512: the header's, the items' and the one within
    // the constraints record.
    c->header_kag = constraints->kag;
    c->item_alignment = constraints->kag;
    // An alignment of 0 or 1 asks for nothing, so the flag counts just together with a larger
    // value. The else branch clears the bit, which lets a later call withdraw an alignment
    // requested by an earlier one.
    if ((constraints->flags & zw_flag::align_picture_payload) != 0 &&
        constraints->picture_start_alignment > 1)
        c->cp_flags |= zw_cp_flag::align_picture_payload;
    else
        c->cp_flags &= ~zw_cp_flag::align_picture_payload;
    c->config_state |= zw_config_state::constraints;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_file_layout(zorvmxf_builder_t* builder, uint32_t layout) {
    static const char* fn = "zorvmxfb_file_layout";
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Zero is kept out of the range because zw_check_prerequisites reads it as not configured.
    if (layout < 1 || layout > 5) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid file layout %u", fn, layout);
        return ZORVMXF_ERR_RANGE;
    }
    c->file_layout = layout;
    c->config_state |= zw_config_state::file_layout;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_set_partition_duration(zorvmxf_builder_t* builder, uint32_t duration) {
    zw_config* c = zw_builder_config(builder, "zorvmxfb_set_partition_duration");
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Replaces the default from zw_config_defaults and is stored as given, 0 included.
    c->partition_duration = duration;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_number_of_audio_streams_set(zorvmxf_builder_t* builder, uint32_t streams,
                                             uint32_t hw_streams) {
    static const char* fn = "zorvmxfb_number_of_audio_streams_set";
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // The hardware streams must cover the used ones: 2 streams of 4 are accepted, 4 streams of 2
    // are refused.
    if (hw_streams < streams) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: number of streams greater than number of hw streams (%u streams / %u hw streams)",
                    fn, streams, hw_streams);
        return ZORVMXF_ERR_INVALID;
    }
    // This limit also bounds the descriptor setter, which checks its index against sound_streams
    // before it writes to sound[] and sound_configured[].
    if (streams > kZwMaxSoundStreams) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: number of streams %u exceeds %u", fn, streams,
                    kZwMaxSoundStreams);
        return ZORVMXF_ERR_RANGE;
    }
    // Marks of descriptors set earlier are kept. Raising the count from 2 to 4 therefore leaves
    // the first two configured and requires descriptors for indexes 2 and 3 before the trigger
    // succeeds.
    c->sound_streams = streams;
    c->hw_sound_streams = hw_streams;
    return ZORVMXF_OK;
}

int32_t
zorvmxfb_aes3_sound_essence_descriptor_set(zorvmxf_builder_t* builder, uint32_t stream_index,
                                           const zorvmxf_aes3_sound_essence_descriptor_t* descriptor) {
    static const char* fn = "zorvmxfb_aes3_sound_essence_descriptor_set";
    zw_config* c = zw_builder_config(builder, descriptor, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    const int32_t r = stream_index_check(stream_index, c->sound_streams, fn);
    if (r != ZORVMXF_OK)
        return r;
    c->sound[stream_index] = *descriptor;
    // The trigger looks at this mark, not at the descriptor's content, to decide whether the
    // stream is configured.
    c->sound_configured[stream_index] = 1;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_number_of_data_streams_set(zorvmxf_builder_t* builder, uint32_t count) {
    static const char* fn = "zorvmxfb_number_of_data_streams_set";
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Zero is refused as well, so a data stream once announced cannot be withdrawn through this
    // function.
    if (count != 1) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: currently, only supports a single data stream in case of RDD 55",
                    fn);
        return ZORVMXF_ERR_RANGE;
    }
    c->data_streams = count;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_data_essence_descriptor_set(zorvmxf_builder_t* builder, uint32_t stream_index,
                                             const zorvmxf_data_essence_descriptor_t* descriptor) {
    static const char* fn = "zorvmxfb_data_essence_descriptor_set";
    zw_config* c = zw_builder_config(builder, descriptor, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Index 0 is the one valid value once the count has been set; before that, no index passes.
    const int32_t r = stream_index_check(stream_index, c->data_streams, fn);
    if (r != ZORVMXF_OK)
        return r;
    c->data[stream_index] = *descriptor;
    c->data_configured[stream_index] = 1;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_vbe_data_set(zorvmxf_builder_t* builder, uint64_t bit_rate, int32_t constant_size) {
    zw_config* c = zw_builder_config(builder, "zorvmxfb_vbe_data_set");
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    c->vbe_bit_rate = bit_rate;
    c->vbe_constant_size = constant_size;
    // zorvmxf_cp_derived_data_calculate demands this bit for variable-size container types, so
    // this setter belongs before the trigger for those codings. A non-zero constant_size selects
    // the constant-size index.
    c->essence_state |= zw_essence_state::vbe_data;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_cbe_image_size_set(zorvmxf_builder_t* builder, uint64_t size) {
    zw_config* c = zw_builder_config(builder, "zorvmxfb_cbe_image_size_set");
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    c->cbe_image_size = size;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_metadata_dynamic_md_udam_label_set(zorvmxf_builder_t* builder,
                                                    const zorvmxf_match_key_t* key) {
    static const char* fn = "zorvmxfb_metadata_dynamic_md_udam_label_set";
    zw_config* c = zw_builder_config(builder, key, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Stores the pointer and not the 16 bytes, so the key must outlive its use by the builder. A
    // key with static storage fits best.
    c->dynamic_md_udam_label = key;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_metadata_distinguished_values_flag_set(zorvmxf_builder_t* builder, int32_t on) {
    static const char* fn = "zorvmxfb_metadata_distinguished_values_flag_set";
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Once the trigger has completed, the flag is frozen and a call reports an error instead of
    // changing it.
    if ((c->essence_state & zw_essence_state::configuration_done) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: zorvmxfb_essence_configuration_done_trigger() already called.",
                    fn);
        return ZORVMXF_ERR_ALREADY_INITIALIZED;
    }
    // Folds non-zero values into 1, which keeps the stored value apart from the initial -1.
    c->distinguished_values = on != 0 ? 1 : 0;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_adopt_identification_list(zorvmxf_builder_t* builder,
                                           const zorvmxf_identification_list_t* list) {
    static const char* fn = "zorvmxfb_adopt_identification_list";
    zw_config* c = zw_builder_config(builder, list, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Lists of 1 to 10 entries are accepted. A refused list leaves the one adopted earlier in
    // place.
    if (list->count == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: identification_list has no entries", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (list->count > 10) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: identification_list has too many entries", fn);
        return ZORVMXF_ERR_INVALID;
    }
    c->identification_list = *list;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_check_prerequisites(zorvmxf_builder_t* builder) {
    static const char* fn = "zorvmxfb_check_prerequisites";
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    return zw_check_prerequisites(c, fn);
}

// ---- Adopted metadata history ----

int32_t zorvmxfb_adopt_metadata_history(zorvmxf_builder_t* builder, zorvmxf_file_t* source) {
    // Works in two passes: the first finds and measures the parts of each generation in the
    // source, the second copies them into one block. The config is touched after both have
    // succeeded, so an error return keeps the history adopted before.
    static const char* fn = "zorvmxfb_adopt_metadata_history";
    zw_config* c = zw_builder_config(builder, source, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // The function takes its working table and the history block from the heap, which static mode
    // is meant to do without.
    if (zorvmxf_static_mode() != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s metadata history copy not possible in static-alloc mode", fn);
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    // The primer is looked up on demand; zorvmxf_parse_init_header, for one, resets it to null
    // before it parses a header.
    if (source->primer == nullptr) {
        ZORVMXF_TRY(zorvmxf_find_primer_pack(source));
    }
    // The primer value opens with two big-endian 32-bit numbers, the entry count and the entry
    // size. An entry is a 2-byte local tag and a 16-byte label, which makes 18.
    const uint32_t entry_size = zorvmxf_be32(source->primer + 4);
    if (entry_size != 18) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s detected wrong primer pack element length %lu", fn,
                    static_cast<unsigned long>(entry_size));
        return ZORVMXF_ERR_INVALID;
    }
    // Covers the 8-byte head and the entries: 100 entries give 8 + 1800 = 1808 bytes. The product
    // is formed in 64 bits so that a large count cannot wrap.
    const uint64_t primer_length = 8 + uint64_t{zorvmxf_be32(source->primer)} * 18;

    uint32_t count = 0;
    // A source without identifications has no generations to adopt. That is a success, and a
    // history adopted earlier stays as it is.
    if (source->identifications == nullptr)
        return ZORVMXF_OK;
    int32_t r = zorvmxf_get_number_of_identifications(source, &count);
    if (r != 0 || count == 0)
        return r;

    // These ranges are views into the source's memory, not copies, so the source's header must
    // stay in place until the second pass has finished.
    struct Found {
        zorvmxf_byte_range_t identification;
        zorvmxf_byte_range_t metadata;
        const uint8_t* instance_uid;
    };
    // calloc also refuses a count whose product with the element size would overflow.
    Found* found = static_cast<Found*>(std::calloc(count, sizeof(Found)));
    if (found == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of %llu bytes for adopted metadata failed!", fn,
                    static_cast<unsigned long long>(uint64_t{count} * sizeof(Found)));
        return ZORVMXF_ERR_INVALID;
    }
    // The total starts with the generation table and the primer; the loop adds the sets. It is
    // kept in 64 bits and compared with the 32-bit limit afterwards.
    uint64_t total = uint64_t{count} * sizeof(zw_history_generation) + primer_length;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* generation = nullptr;
        zorvmxf_byte_range_t set{};
        r = zorvmxf_find_generation_uid_by_index(source, &generation, &set, i);
        if (r != 0) {
            std::free(found);
            return r;
        }
        if (set.length == 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: identification set [%lu] has zero length!", fn,
                        static_cast<unsigned long>(i));
            std::free(found);
            return ZORVMXF_ERR_INVALID;
        }
        zorvmxf_byte_range_t uid{};
        uint32_t ls = 2;
        r = zorvmxf_find_local_tag_via_key(source, &uid, &set, &zorvmxf_key_instance_uid, &ls, 1);
        // Exactly 16 bytes are required because the second pass copies 16 from this position
        // without looking at the length again.
        if (r != 0 || uid.length != 16) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no or invalid instance uid in identification set", fn);
            std::free(found);
            return r != 0 ? r : ZORVMXF_ERR_INVALID;
        }
        zorvmxf_byte_range_t md{};
        uint32_t md_ls = 0;
        // Searches the header for the metadata set that belongs to this generation. Not finding
        // one is no error, since an identification may stand without it.
        const int32_t mr = zorvmxf_find_section_of_generation_with_len(
            source, &md, &md_ls, &source->header_window, &zorvmxf_key_zorv_color_processing_metadata_set,
            generation);
        if (mr == 0) {
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: found metadata generation[%lu] of length %lu", fn,
                        static_cast<unsigned long>(i), static_cast<unsigned long>(md.length));
        } else {
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: no metadata block found for generation[%lu] (res %ld)", fn,
                        static_cast<unsigned long>(i), static_cast<long>(mr));
            // Reset so that a length of 0 marks the absence, both for the total and for the second
            // pass.
            md = zorvmxf_byte_range_t{};
        }
        found[i] = Found{set, md, uid.data};
        total += set.length + md.length;
    }
    // Offsets and lengths are stored as 32-bit values. With the whole block below this limit, none
    // of the casts further down can lose bits.
    if (total > UINT32_MAX) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of %llu bytes for adopted metadata failed!", fn,
                    static_cast<unsigned long long>(total));
        std::free(found);
        return ZORVMXF_ERR_INVALID;
    }
    // A single block holds the table, the primer and the sets, so zw_config_free_history needs one
    // call to release everything.
    auto* block = static_cast<uint8_t*>(std::malloc(total));
    if (block == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of %llu bytes for adopted metadata failed!", fn,
                    static_cast<unsigned long long>(total));
        std::free(found);
        return ZORVMXF_ERR_INVALID;
    }
    // The table lies at the start, where malloc's alignment suits its entries; the parts behind it
    // are plain bytes. For two generations and a primer of 1808 bytes, the primer starts at 2 *
    // sizeof(zw_history_generation) and the first identification set 1808 bytes later.
    auto* table = reinterpret_cast<zw_history_generation*>(block);
    uint64_t at = uint64_t{count} * sizeof(zw_history_generation);
    const uint64_t primer_offset = at;
    std::memcpy(block + at, source->primer, primer_length);
    at += primer_length;
    // This pass must add the same lengths in the same way as the measuring pass, or the copies
    // would run past the block.
    for (uint32_t i = 0; i < count; ++i) {
        zw_history_generation g{};
        std::memcpy(g.instance_uid, found[i].instance_uid, 16);
        // Positions count from the start of the block, not from the end of the table or the
        // primer.
        g.identification_offset = static_cast<uint32_t>(at);
        g.identification_length = static_cast<uint32_t>(found[i].identification.length);
        std::memcpy(block + at, found[i].identification.data, found[i].identification.length);
        at += found[i].identification.length;
        // Without metadata, offset and length keep the zeros of the fresh entry, so readers have
        // to test the length before they use the offset.
        if (found[i].metadata.length != 0) {
            g.metadata_offset = static_cast<uint32_t>(at);
            g.metadata_length = static_cast<uint32_t>(found[i].metadata.length);
            std::memcpy(block + at, found[i].metadata.data, found[i].metadata.length);
            at += found[i].metadata.length;
        }
        std::memcpy(&table[i], &g, sizeof g);
    }
    std::free(found);
    // The old block is released here, when nothing can fail any more, and the new one takes its
    // place. The config owns it from now on.
    zw_config_free_history(c);
    c->history = block;
    c->history_size = total;
    c->history_generations = count;
    c->history_primer_offset = static_cast<uint32_t>(primer_offset);
    c->history_primer_length = static_cast<uint32_t>(primer_length);
    return ZORVMXF_OK;
}

// ---- Deep copy of the picture sub-descriptors ----

int32_t zorvmxf_essence_subdescriptors_copy(const zorvmxf_picture_essence_descriptor_t* source,
                                            zorvmxf_picture_essence_descriptor_t* target, uint8_t* buffer,
                                            uint64_t* length) {
    // Copies the three sub-descriptors with the data behind them, so the target's pointers lead
    // into the caller's buffer. That buffer must live as long as the target uses them.
    static const char* fn = "zorvmxf_essence_subdescriptors_copy";
    if (source == nullptr || target == nullptr || buffer == nullptr || length == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // On entry *length is the capacity; on success it becomes the bytes used, padding included.
    // Filling runs from the end downwards: with a capacity of 4096 and 1000 bytes used, the copies
    // lie at offsets 3096 to 4095. An error return leaves *length unchanged.
    SubCopy copy{buffer, buffer + *length, fn};
    int32_t r = ZORVMXF_OK;
    // Read the source pointers first: source and target may be the same record.
    const auto* processing = source->image_essence_processing_subdescriptor;
    const auto* texture = source->texture_processing_subdescriptor;
    const auto* clip = source->clip_subdescriptor;
    // Cleared before copying, so after an error a sub-descriptor not yet finished reads as null
    // and does not lead to the source or to a partial copy.
    target->image_essence_processing_subdescriptor = nullptr;
    target->texture_processing_subdescriptor = nullptr;
    target->clip_subdescriptor = nullptr;

    if (processing != nullptr) {
        zorvmxf_picture_essence_processing_subdescriptor_t* p = nullptr;
        // From here on the code works on the copied record p, and the block() calls replace its
        // data pointers one by one.
        ZORVMXF_TRY(copy.record(processing, &p, "image_essence_processing_subdescriptor"));
        if (p->unit_calibration_data_present != 0 &&
            (r = copy.block(&p->unit_calibration_data,
                            "image_essence_processing_subdescriptor->unit_calibration_data.data")) != 0)
            return r;
        auto& tables = p->model_parameter_tables;
        // The count comes from the caller's record and bounds the loop over its table, so it is
        // checked first.
        ZORVMXF_TRY(count_check(tables.count, 16, "model parameter table", fn));
        for (uint32_t i = 0; i < tables.count; ++i) {
            ZORVMXF_TRY(copy.block(
                &tables.tables[i].data,
                "image_essence_processing_subdescriptor->model_parameter_tables.tables[i].data.data"));
        }
        // Attached after the last of its blocks is copied, which keeps a partly copied record out
        // of the target.
        target->image_essence_processing_subdescriptor = p;
    }
    if (texture != nullptr) {
        zorvmxf_texture_processing_subdescriptor_t* t = nullptr;
        ZORVMXF_TRY(copy.record(texture, &t, "texture_processing_subdescriptor"));
        // The gen2 part is read just when the label identifies that kind. For another label the
        // record is copied without following gen2 pointers.
        if (zorvmxf_check_key(t->subdescriptor_ul, &zorvmxf_key_texture_gen2_processing_subdescriptor) == 0 &&
            (r = copy.block(&t->gen2.texture_data,
                            "texture_processing_subdescriptor->gen2.texture_data.data")) != 0)
            return r;
        target->texture_processing_subdescriptor = t;
    }
    if (clip != nullptr) {
        zorvmxf_clip_subdescriptor_t* s = nullptr;
        ZORVMXF_TRY(copy.record(clip, &s, "clip_subdescriptor"));
        auto& sensor = s->sensor_characteristics;
        if (sensor.sensor_user_pixel_mask_data_present != 0 &&
            (r = copy.block(&sensor.sensor_user_pixel_mask_data,
                            "clip_subdescriptor->sensor_characteristics.sensor_user_pixel_mask_data.data")) !=
                0)
            return r;
        auto& cp = s->color_processing;
        // The three counts are checked together before the first table is copied, so a bad count
        // is reported before buffer space is spent on these tables.
        if ((r = count_check(cp.lut3d_count, 8, "3D LUT", fn)) != 0 ||
            (r = count_check(cp.forward_tbcc.count, 16, "forward TBCC", fn)) != 0 ||
            (r = count_check(cp.inverse_tbcc.count, 16, "inverse TBCC", fn)) != 0)
            return r;
        for (uint32_t i = 0; i < cp.lut3d_count; ++i) {
            ZORVMXF_TRY(copy.block(&cp.lut_3ds[i].lut_3d_data,
                                   "clip_subdescriptor->color_processing.lut_3ds[i].lut_3d_data.data"));
        }
        for (uint32_t i = 0; i < cp.forward_tbcc.count; ++i) {
            ZORVMXF_TRY(copy.block(&cp.forward_tbcc.data[i],
                                   "clip_subdescriptor->color_processing.forward_tbcc.data[i].data"));
        }
        for (uint32_t i = 0; i < cp.inverse_tbcc.count; ++i) {
            ZORVMXF_TRY(copy.block(&cp.inverse_tbcc.data[i],
                                   "clip_subdescriptor->color_processing.inverse_tbcc.data[i].data"));
        }
        target->clip_subdescriptor = s;
    }
    *length = static_cast<uint64_t>((buffer + *length) - copy.top);
    return ZORVMXF_OK;
}

// ---- End of the essence configuration ----

int32_t zorvmxfb_essence_configuration_done_trigger(zorvmxf_builder_t* builder) {
    // Closes the essence configuration: checks the descriptors, derives keys and labels, refuses
    // layouts that do not suit the index type, then computes the sizes. It may be called again
    // after a change, and then derives keys and labels anew.
    static const char* fn = "zorvmxfb_essence_configuration_done_trigger";
    zw_config* c = zw_builder_config(builder, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;

    // Consistency of the descriptors.
    static const char* check = "zorvmxf_essence_descriptors_consistency_check";
    if ((c->essence_state & zw_essence_state::picture_descriptor) == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: either video or data stream needs to be configured", check);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    // The MPEG-2 coding is tied to variant 2 for static and dynamic metadata alike; 2 with 3, for
    // example, is refused.
    if (same_ul(c->picture.picture_essence_coding, zorvmxf_key_mpeg_2_422p_hl_long_gop) &&
        (c->static_variant != 2 || c->dynamic_variant != 2)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: static (%lu) or dynamic (%lu) MD variant not valid for XDCAM",
                    check, static_cast<unsigned long>(c->static_variant),
                    static_cast<unsigned long>(c->dynamic_variant));
        return ZORVMXF_ERR_INVALID;
    }
    // Descriptors are required up to the announced stream count. With no sound streams the loop
    // does nothing.
    for (uint32_t i = 0; i < c->sound_streams; ++i) {
        if (c->sound_configured[i] == 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: audio stream %lu not configured", check,
                        static_cast<unsigned long>(i));
            return ZORVMXF_ERR_NOT_INITIALIZED;
        }
    }
    for (uint32_t i = 0; i < c->data_streams && i < kZwMaxDataStreams; ++i) {
        if (c->data_configured[i] == 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: data stream %lu not configured", check,
                        static_cast<unsigned long>(i));
            return ZORVMXF_ERR_NOT_INITIALIZED;
        }
    }

    // The content-package template is rebuilt from the final configuration.
    c->essence_state &= ~zw_essence_state::cp_template_built;
    // Reset together with the state bit above, so that both records agree that no template exists.
    builder->write_state->cp_template.made = 0;

    uint32_t labels = 0;
    // Has to run before the layout checks, because index_type is one of its results.
    ZORVMXF_TRY_NEG(zorvmxf_cp_derived_data_calculate(c, c->static_variant, &labels));

    // The test goes by the derived index type, not by the coding. A VBE coding with
    // vbe_constant_size set has a constant-size index and passes here and in the next check.
    if (c->index_type == zw_index::variable_size && c->file_layout == 1) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: SINGLE HEADER and SINGLE BODY layouts not allowed for VBE", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // A single body partition has no place for the index entries of its last segment.
    if (c->index_type == zw_index::variable_size && c->file_layout == 2) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: SINGLE BODY layout not allowed for VBE", fn);
        return ZORVMXF_ERR_INVALID;
    }

    // Frame-size estimate; the layout is computed on the first trigger only.
    static const char* estimate = "zorvmxfb_estimate_frame_size";
    // A missing prerequisite does not end the trigger. The estimate becomes 0 and the
    // configuration is still marked as done.
    if (zw_check_prerequisites(c, estimate) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: called too early", estimate);
        c->estimated_frame_size = 0;
    } else {
        // A repeated trigger reuses sizes that are valid. When an earlier trigger ran without the
        // prerequisites and left no valid sizes, the second condition has them computed now.
        if ((c->essence_state & zw_essence_state::configuration_done) == 0 || !c->cp_sizes_valid) {
            ZORVMXF_TRY_NEG(zw_cp_data_calculate(c, fn));
        }
        uint64_t size = 0;
        zw_estimate_frame_size(c, &size);
    }

    // Set near the end, so an error return above does not set it. From here on
    // zorvmxfb_metadata_distinguished_values_flag_set refuses changes.
    c->essence_state |= zw_essence_state::configuration_done;
    c->frame_metadata_length = c->static_variant == 1 ? kZwLegacyFrameMetadataLength : 0;
    return ZORVMXF_OK;
}

} // extern "C"
