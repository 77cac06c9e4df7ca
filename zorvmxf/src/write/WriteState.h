// What a builder and a writing file handle keep beyond the library frame's record. One record serves both:
// the builder fills the configuration; file creation copies it into the file's record, whose other parts
// then hold the writer's running state. Each part is defined by the sources that own it.
#pragma once

#include "LibraryFrame.h"

#include "CpTemplate.h"
#include "FileWriter.h"
#include "HeaderWriters.h"
#include "PartitionWriter.h"
#include "WriteConfig.h"

struct zorvmxf_write_state {
    zw_config config;           // builder settings, derived labels, content-package layout (WriteConfig.h)
    zw_header_state header;     // header metadata set writers: instance UIDs, primer lists (HeaderWriters.h)
    zw_cp_template cp_template; // system item template, static and per-frame metadata blocks (CpTemplate.h)
    zw_file_state file;         // running state of a writing file: offsets, partitions, index (FileWriter.h)
    zw_finalise_state finalise; // partition, footer and finalisation state (PartitionWriter.h)
};

// The writing state of a builder or a file handle, or null.
inline zorvmxf_write_state* zw_state(zorvmxf_builder_t* builder) {
    return builder ? builder->write_state : nullptr;
}
inline zorvmxf_write_state* zw_state(zorvmxf_file_t* file) {
    return file ? file->write_state : nullptr;
}
