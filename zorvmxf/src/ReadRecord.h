// The record a reading file handle keeps beyond the library frame's: partition pack choices, the values of
// the header parse, descriptors, index state and the content-package layout. The reader fills it; the writer
// reads it where it takes over a recovered file.
#pragma once

#include "LibraryFrame.h"

#include <cstdint>

// Sound streams a reading handle keeps records for: as many as a content package can hold.
constexpr uint32_t kZrMaxSoundStreams = ZORVMXF_MAX_READ_SOUND_STREAMS;
// Delta entries a reading handle keeps: as many as an index table segment's item (2-byte length) can hold, so
// no valid file has more.
constexpr uint32_t kZrMaxDeltaEntries = (0xffff - 8) / 6;

// Content-package layout learnt from the first frames (see ContentPackage.cpp).
struct zorvmxf_cp_layout {
    uint64_t first_cp_offset;
    uint64_t partition_prefix;
    uint32_t picture_delta;
    uint32_t sound_delta;
    uint32_t picture_length_size;
    uint32_t picture_header_length;
    uint64_t constant_picture_size;
    uint32_t sound_header_length;
    uint32_t sound_channel_stride;
    uint32_t sound_span;
    uint32_t data_span;
    zorvmxf_audio_sample_sequence_t sequence;
    bool known;
    // The element number (key byte 15) of each sound stream's element in the first package, so that a read
    // can tell one stream's element from another's; set once those elements were walked.
    uint8_t sound_element_number[kZrMaxSoundStreams];
    bool sound_elements_known;
};

struct zorvmxf_read_state {
    // Where things are in the file. Partition offsets are relative to the header partition.
    uint64_t header_position; // run-in length
    uint64_t current_position;
    uint64_t partition_pack_skip;
    uint64_t header_read_length;
    uint32_t kag;
    uint64_t header_byte_count;
    uint64_t index_byte_count;
    uint8_t header_status;
    uint8_t footer_status;
    uint64_t footer_offset;
    uint64_t footer_header_byte_count;
    uint64_t footer_pack_skip; // the footer's partition pack and the fill item behind it
    uint64_t header_pack_skip; // the header's partition pack and the fill item behind it
    // The header partition's own byte counts (the ones above are the metadata partition's, which may be the
    // footer).
    uint64_t header_partition_header_bytes;
    uint64_t header_partition_index_bytes;
    uint32_t header_partition_body_sid; // non-zero: essence in the header partition
    uint64_t file_size;                 // 0 when not known
    uint64_t metadata_partition_offset;
    // Kept apart from the handle's flag word, where bit 0 also means "recovery allowed" among the open flags.
    bool recovery_needed;
    uint32_t scratch_delta; // where the last scratch read's wanted position lies in the scratch buffer
    uint64_t scratch_valid; // usable bytes from there

    // Choices made from the essence container labels of the metadata partition.
    uint32_t container_count;
    const zorvmxf_match_key_t* picture_descriptor_key;
    const zorvmxf_match_key_t* picture_element_key;
    const zorvmxf_match_key_t* picture_container_key;
    const zorvmxf_match_key_t* sound_descriptor_key;
    const zorvmxf_match_key_t* sound_element_key;
    const zorvmxf_match_key_t* sound_container_key;
    const zorvmxf_match_key_t* data_descriptor_key;
    const zorvmxf_match_key_t* data_container_key;
    const zorvmxf_match_key_t* data_element_key;
    int32_t picture_essence_type;
    int32_t sound_essence_type;
    uint8_t multiple_mappings;

    // Values of the header parse.
    uint8_t umid[32];
    uint8_t extended_umid;
    // UMIDs of the file source packages that hold the essence (the source package and the package the essence
    // container data links to). Other writers name one of these in their system items, not the material
    // package.
    uint8_t source_umids[2][32];
    uint32_t source_umid_count;
    uint8_t creation_date[8];
    uint8_t modified_date[8];
    // The frames the file is read with: the packages a finished file's index places, or (where its index
    // says nothing of the clip's length, and for a file that needs recovery) the duration of the timecode
    // component, which `stated_duration` keeps as the header gives it. `duration_from_index` says which;
    // `durations_comparable` that the file was opened finished, so that its header's durations can be held
    // against the frame count (zorvmxf_get_header_duration).
    uint64_t duration;
    uint64_t stated_duration;
    bool duration_from_index;
    bool durations_comparable;
    uint64_t start_timecode;
    uint8_t drop_frame;
    uint32_t rounded_timecode_base;
    uint32_t body_sid;
    uint32_t index_sid;
    zorvmxf_rational edit_rate;
    uint32_t picture_streams;

    zorvmxf_picture_essence_descriptor_t picture;
    zorvmxf_aes3_sound_essence_descriptor_t sound[kZrMaxSoundStreams];
    uint32_t sound_count;
    uint8_t has_sound;
    bool sound_defaults_logged; // a descriptor without the optional AES3 items was reported
    zorvmxf_data_essence_descriptor_t data[8];
    uint32_t data_count;
    zorvmxf_unread_tracks_t unread_tracks; // essence tracks the multiple descriptor names and no call serves
    zorvmxf_timecode_descriptor_t timecode;
    zorvmxf_clip_xml_metadata_t xml;
    zorvmxf_descriptive_metadata_t descriptive;

    // Index state.
    int32_t layout;  // 1 to 5
    int32_t cp_type; // 1 constant size, 2 variable size
    uint64_t edit_unit_byte_count;
    uint32_t slice_count;
    uint8_t delta_entries[kZrMaxDeltaEntries * 6];
    uint32_t delta_count;
    uint64_t segment_duration;   // frames per index segment (0 until known)
    uint64_t partition_duration; // frames per essence partition
    uint32_t entry_size;
    uint64_t entry_array_offset;
    uint64_t its_length;
    uint64_t stride;
    uint64_t first_segment_position;
    uint8_t* index_buffer;
    uint64_t index_buffer_size;
    bool index_buffer_owned;
    uint64_t first_loaded;
    uint64_t loaded_count;
    bool index_initialised;

    zorvmxf_cp_layout cp;

    // Legacy maker metadata of the header: per element type (0 camera header block, 1 look video parameters,
    // 2 LUT design, 3 to 6 the 3D LUTs 0 to 3, 7 look information, 8 XML document) its length (0 = absent)
    // and its position relative to the header window.
    uint32_t legacy_length[9];
    uint32_t legacy_position[9];
    uint8_t active_generation_uid[16];

    // Average content-package size measured from the first packages of a file without index.
    uint64_t measured_cp_size;
    // How the clip's packages name themselves, learnt from its first package: this writer's and FFmpeg's
    // open with a system item whose package metadata set holds the UMID of one of the clip's packages; bmx
    // writes packages that open with their picture (no system item) or a system item without a UMID. The
    // frame checks compare a package's continuity count and UMID only where its packages carry them; both
    // stay false until the first package is measured or recovered, so the checks apply.
    bool packages_open_with_picture;
    bool packages_without_umid;
    bool packages_without_system_pack;

    // Recovery of an unfinished file (Recovery.cpp). The index buffer then holds the segments collected from
    // the index partitions, one slot more for the segment built from the last partition's packages, and
    // behind the slots the entries of those packages (pending entries).
    uint64_t estimated_frame_size;
    uint64_t recovery_write_offset;  // file position just after the last complete package
    uint64_t index_start_position;   // frames indexed by the collected segments
    uint64_t pending_entries;        // entries found in the last partition
    uint64_t pending_entries_offset; // where they lie in the index buffer
    uint64_t pending_capacity;       // entries the pending area holds (the segment duration)
    uint64_t collected_segments;     // segments read from the index partitions
    bool recovery_index;             // the last segment's index is built from the pending entries
    bool recovery_finalised;         // the in-place finalisation has rewritten the header partition
    bool recovery_collect_entries;   // set while the last partition is walked: checked packages add entries
    uint8_t header_pack[512];        // the header partition pack as read, for the in-place finalisation
    uint32_t header_pack_length;
    uint32_t segment_items_length;
    // Items of a collected segment in front of its index entry array: the fixed ones and the largest delta
    // entry array.
    uint8_t segment_items[512 + 12 + kZrMaxDeltaEntries * 6];

    // Streaming parser (StreamingParser.cpp).
    bool streaming; // handle made by zorvmxf_stream_init
    bool stream_header_seen;
    uint64_t stream_pack_skip; // partition pack skip of the last body partition fed
};

extern "C" {
// The writing state of a recovered triad file, from what opening and recovery found; header_kag is the header
// partition's KAG (write/RecoveredWrite.cpp).
int32_t zorvmxf_recovered_write_state(zorvmxf_file_t* file, uint32_t header_kag);
// In-place finalisation of a recovered file that has its writing state: the last partitions, the footer and
// the header partition closed in place, each written on io_alignment (write/RecoveredWrite.cpp).
int32_t zorvmxf_recovered_write_finalize(zorvmxf_file_t* file, uint32_t io_alignment,
                                         uint64_t* file_size_out);
}
