// Metadata setters of the builder: metadata variants, picture and timecode descriptors, the file's own
// identification, the PTP flag and the descriptive sets (also in a file form used by file creation).
#include "WriteState.h"

#include <cstring>

namespace {

// The static metadata buffer of a builder or file and its two regions: descriptive payloads from the start
// (`payload_used` bytes), sub-descriptor copies at the end (`reserved_top` bytes).
struct MetadataBuffer {
    uint8_t* data;
    uint32_t capacity;
    uint32_t payload_used;
    uint32_t reserved_top;

    // The two region sizes are added in 64 bits, since their sum could wrap in 32. Regions that
    // meet or overlap give 0 rather than a huge unsigned difference: capacity 1000 with 600 used
    // and 300 reserved leaves 100, while 700 and 400 leave 0.
    uint64_t free_bytes() const {
        const uint64_t used = uint64_t{payload_used} + reserved_top;
        return used >= capacity ? 0 : capacity - used;
    }
};

// Takes a descriptive list: payloads are appended to the buffer's start region, the list's payload pointers
// point to the copies. Returns 0, ZORVMXF_ERR_PARAM or ZORVMXF_ERR_NO_SPACE; on failure the configuration
// keeps its earlier list.
int32_t take_descriptive_list(zw_config* config, MetadataBuffer& buffer,
                              const zorvmxf_descriptive_metadata_t* list, const char* fn) {
    // The count must be checked before the loops below use it to index the sets.
    if (list->count > kZwMaxDescriptiveSets) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: count %lu exceeds limit %lu", fn,
                    static_cast<unsigned long>(list->count),
                    static_cast<unsigned long>(kZwMaxDescriptiveSets));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // This first pass only validates and totals the lengths. Nothing is written until the whole
    // list is known to fit, which is what lets a failed call leave the earlier list in place. The
    // 64-bit sum keeps large lengths from wrapping to a small total that would pass the space
    // check.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        // A null payload is accepted as long as its length is 0.
        if (list->sets[i].payload == nullptr && list->sets[i].payload_length != 0) {
            ZORVMXF_NULL_ARG(fn);
            return ZORVMXF_ERR_PARAM;
        }
        sum += list->sets[i].payload_length;
    }
    const uint64_t room = buffer.free_bytes();
    if (sum > room) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: remaining space %lu not enough for %lu", fn,
                    static_cast<unsigned long>(room), static_cast<unsigned long>(sum));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // The assignment also brings over the caller's payload pointers, so the loop has to redirect
    // each non-empty set to its copy in the buffer. Sets of length 0 are skipped and take no
    // space.
    config->descriptive = *list;
    for (uint32_t i = 0; i < list->count; ++i) {
        zorvmxf_dm_set_t& set = config->descriptive.sets[i];
        if (set.payload_length == 0)
            continue;
        uint8_t* to = buffer.data + buffer.payload_used;
        std::memcpy(to, list->sets[i].payload, set.payload_length);
        set.payload = to;
        // Payloads lie back to back without padding. With 200 bytes in use and lengths 100, 0 and
        // 50, the copies start at 200 and 300 and the region ends at 350. The region only grows
        // here: a later list goes behind the payloads of earlier ones.
        buffer.payload_used += set.payload_length;
    }
    return ZORVMXF_OK;
}

} // namespace

extern "C" {

int32_t zorvmxfb_metadata_variants_set(zorvmxf_builder_t* builder, uint32_t static_variant,
                                       uint32_t dynamic_variant) {
    zw_config* c = zw_builder_config(builder, "zorvmxfb_metadata_variants_set");
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    c->static_variant = static_variant;
    c->dynamic_variant = dynamic_variant;
    // Only the static variant decides these settings; the dynamic one is just stored. Both
    // branches write the stream count and the flag, so a change from 3 to another value leaves
    // nothing behind from the earlier call.
    if (static_variant == 3) {
        c->data_streams = 1;
        c->flags &= ~zw_flag::extended_umid;
    } else {
        c->data_streams = 0;
        c->flags |= zw_flag::extended_umid;
    }
    return ZORVMXF_OK;
}

int32_t zorvmxfb_picture_essence_descriptor_set(zorvmxf_builder_t* builder,
                                                const zorvmxf_picture_essence_descriptor_t* descriptor) {
    static const char* fn = "zorvmxfb_picture_essence_descriptor_set";
    zw_config* c = zw_builder_config(builder, descriptor, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // The sub-descriptor region is reused: whatever pointed into it is no longer valid from here on.
    c->essence_state &= ~zw_essence_state::picture_descriptor;
    // The copy function works on a local descriptor, so a failure cannot leave a half-filled one
    // in the configuration.
    zorvmxf_picture_essence_descriptor_t copy = *descriptor;
    const uint32_t payload = c->payload_region_size;
    // On entry the length is the room behind the descriptive payloads, for example 4096 - 1000 =
    // 3096. The present sub-descriptor size is not subtracted because the new copies replace the
    // old ones. After success the same variable supplies the new region size.
    uint64_t length = builder->static_metadata_size > payload ? builder->static_metadata_size - payload : 0;
    const int32_t r =
        zorvmxf_essence_subdescriptors_copy(descriptor, &copy, builder->static_metadata + payload, &length);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: copying picture essence descriptor data failed, %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        // With the state bit already cleared, a size of 0 hands the region back as free space for
        // descriptive payloads.
        c->subdescriptor_region_size = 0;
        return r;
    }
    c->picture = copy;
    c->subdescriptor_region_size = static_cast<uint32_t>(length);
    c->essence_state |= zw_essence_state::picture_descriptor;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_picture_essence_descriptor_consistency_check(
    zorvmxf_builder_t* builder, const zorvmxf_picture_essence_descriptor_t* descriptor) {
    if (builder == nullptr || descriptor == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxfb_picture_essence_descriptor_consistency_check");
        return ZORVMXF_ERR_PARAM;
    }
    return ZORVMXF_OK;
}

int32_t zorvmxfb_timecode_descriptor_set(zorvmxf_builder_t* builder,
                                         const zorvmxf_timecode_descriptor_t* descriptor) {
    static const char* fn = "zorvmxfb_timecode_descriptor_set";
    zw_config* c = zw_builder_config(builder, descriptor, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    c->timecode = *descriptor;
    // The bit records that a timecode descriptor was supplied; a repeated call simply replaces the
    // stored one.
    c->essence_state |= zw_essence_state::timecode_descriptor;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_timecode_descriptor_consistency_check(zorvmxf_builder_t* builder,
                                                       const zorvmxf_timecode_descriptor_t* descriptor) {
    if (builder == nullptr || descriptor == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxfb_timecode_descriptor_consistency_check");
        return ZORVMXF_ERR_PARAM;
    }
    return ZORVMXF_OK;
}

int32_t zorvmxfb_identification_set_set(zorvmxf_builder_t* builder,
                                        const zorvmxf_identification_t* identification) {
    static const char* fn = "zorvmxfb_identification_set_set";
    zw_config* c = zw_builder_config(builder, identification, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    c->identification = *identification;
    // The version is filled in on the stored copy, so the caller's structure stays untouched. A
    // version that the caller marked as present is kept; otherwise the library's own four numbers
    // and a final 0 are used and marked as present.
    if (c->identification.toolkit_version_present == 0) {
        c->identification.toolkit_version[0] = ZORVMXF_VERSION_MAJOR;
        c->identification.toolkit_version[1] = ZORVMXF_VERSION_MINOR;
        c->identification.toolkit_version[2] = ZORVMXF_VERSION_PATCH;
        c->identification.toolkit_version[3] = ZORVMXF_VERSION_BUILD;
        c->identification.toolkit_version[4] = 0;
        c->identification.toolkit_version_present = 1;
    }
    c->config_state |= zw_config_state::identification;
    return ZORVMXF_OK;
}

int32_t zorvmxfb_ptp_timestamp_set_flag(zorvmxf_builder_t* builder, uint32_t flag) {
    zw_config* c = zw_builder_config(builder, "zorvmxfb_ptp_timestamp_set_flag");
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // Only the low eight bits are kept: 1 stays 1, but 256 is stored as 0.
    c->ptp_flag = static_cast<uint8_t>(flag);
    return ZORVMXF_OK;
}

int32_t zorvmxfb_descriptive_metadata_set(zorvmxf_builder_t* builder,
                                          const zorvmxf_descriptive_metadata_t* list) {
    static const char* fn = "zorvmxfb_descriptive_metadata_set";
    zw_config* c = zw_builder_config(builder, list, fn);
    if (c == nullptr)
        return ZORVMXF_ERR_PARAM;
    // The buffer view holds copies of the region sizes. The helper advances only the view's
    // payload size, so the configuration has to be updated afterwards, and only on success.
    MetadataBuffer buffer{builder->static_metadata, builder->static_metadata_size, c->payload_region_size,
                          c->subdescriptor_region_size};
    const int32_t r = take_descriptive_list(c, buffer, list, fn);
    if (r == 0)
        c->payload_region_size = buffer.payload_used;
    return r;
}

int32_t zorvmxf_descriptive_metadata_set(zorvmxf_file_t* file, const zorvmxf_descriptive_metadata_t* list) {
    static const char* fn = "zorvmxf_descriptive_metadata_set";
    // The state lookup reports its own reason for failure through this variable, and that code is
    // passed on to the caller.
    int32_t code = ZORVMXF_OK;
    zorvmxf_write_state* ws = zw_writing_state(file, list, fn, &code);
    if (ws == nullptr)
        return code;
    zw_config* c = &ws->config;
    // The configuration and the file each keep a payload size. Starting at the larger one keeps
    // new payloads clear of both: with 500 and 800, writing begins at 800.
    const uint32_t used = c->payload_region_size > file->static_metadata_used ? c->payload_region_size
                                                                              : file->static_metadata_used;
    // The end region follows the same rule: the larger reservation counts, which gives the smaller
    // and therefore safe estimate of free space.
    const uint32_t top = c->subdescriptor_region_size > file->static_metadata_reserved
                             ? c->subdescriptor_region_size
                             : file->static_metadata_reserved;
    MetadataBuffer buffer{file->static_metadata, file->static_metadata_size, used, top};
    const int32_t r = take_descriptive_list(c, buffer, list, fn);
    if (r == 0) {
        // Both payload sizes get the same new end, so they agree again after a successful call.
        // The reserved sizes stay as they are, because descriptive payloads never touch the end
        // region.
        c->payload_region_size = buffer.payload_used;
        file->static_metadata_used = buffer.payload_used;
    }
    return r;
}

} // extern "C"
