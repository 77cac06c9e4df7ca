// The key table: one record per item, set, pack, label and essence key the library knows, and the
// known-key list that fixes the order in which every look-up walks them. Data only; the rows are in
// zorvmxf/zorvmxf_key_rows.inc.

#include "zorvmxf/zorvmxf.h"

// Set writers live with the header writer; weak so that the table links before they do.
extern "C" {
int64_t zorvmxf_write_3d_lut(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_aped(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_ased(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_cdci_descriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_cdmd(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_cdmf(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_clip_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_color_encoding(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_color_processing(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_cs(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_data_stream_device_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                       void* context) __attribute__((weak));
int64_t zorvmxf_write_data_stream_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                void* context) __attribute__((weak));
int64_t zorvmxf_write_ecd(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_gded(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_generic_picture_essence_descriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                         void* context) __attribute__((weak));
int64_t zorvmxf_write_id(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_image_processing_model_parameters_table(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                              void* context) __attribute__((weak));
int64_t zorvmxf_write_its(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_material_package(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_mldm(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_mped(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_multiple_descriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_picture_essence_processing_subdescriptor(zorvmxf_file_t* file,
                                                               zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_ps(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_rdd18udam(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_rectangle(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_sensor_characteristics(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_sensor_dimensions(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_smds(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_smgs(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_smspd(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_smst(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_smtc(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_source_clip(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_supplemental_data_element_essence_descriptor(zorvmxf_file_t* file,
                                                                   zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_tbcc_data(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_texture_gen1_processing_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                            void* context) __attribute__((weak));
int64_t zorvmxf_write_texture_gen2_processing_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                            void* context) __attribute__((weak));
int64_t zorvmxf_write_timeline_track(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context)
    __attribute__((weak));
int64_t zorvmxf_write_zorvcore_picture_essence_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                             void* context) __attribute__((weak));
int64_t zorvmxf_write_zorvraw_picture_essence_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                            void* context) __attribute__((weak));

#define ZORVMXF_KEY_BYTES(...)                                                                               \
    { __VA_ARGS__ }
#define ZORVMXF_KEY_LIST(bytes) ZORVMXF_KEY_BYTES bytes
#define EXACT (0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff)
#define VARIABLE 0xFFFFFFFFu

#define ZORVMXF_KEY(name, ul, mask, tag, length, flags, item, writer)                                        \
    const zorvmxf_match_key_t zorvmxf_key_##name = {ZORVMXF_KEY_LIST(ul),                                    \
                                                    ZORVMXF_KEY_LIST(mask),                                  \
                                                    ZORVMXF_KEY_LIST(tag),                                   \
                                                    length,                                                  \
                                                    flags,                                                   \
                                                    item,                                                    \
                                                    0,                                                       \
                                                    writer};
#define ZORVMXF_KEY_AGAIN(name)
#include "zorvmxf/zorvmxf_key_rows.inc"
#undef ZORVMXF_KEY
#undef ZORVMXF_KEY_AGAIN

const zorvmxf_match_key_t* const zorvmxf_known_key_list[] = {
#define ZORVMXF_KEY(name, ul, mask, tag, length, flags, item, writer) &zorvmxf_key_##name,
#define ZORVMXF_KEY_AGAIN(name) &zorvmxf_key_##name,
#include "zorvmxf/zorvmxf_key_rows.inc"
#undef ZORVMXF_KEY
#undef ZORVMXF_KEY_AGAIN
    nullptr,
};
#undef EXACT
#undef VARIABLE

} // extern "C"

static_assert(sizeof zorvmxf_known_key_list / sizeof zorvmxf_known_key_list[0] ==
                  ZORVMXF_KNOWN_KEY_LIST_SIZE + 1,
              "the known-key list and its announced size disagree");
