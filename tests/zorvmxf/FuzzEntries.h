// The two ways hostile bytes reach the MXF reader, shared by the libFuzzer targets and the test that replays
// their corpus of past findings: a file opened, read package by package and recovered, and a stream fed in
// buffers.
#pragma once

#include "zorvmxf/zorvmxf.h"
#include "zorvmxf/zorvmxf_records.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace mxffuzz {

// The library in dynamic mode. The header buffer is kept below the size that the sanitizer's allocator maps
// afresh for every file, which would otherwise cost most of each run.
constexpr zorvmxf_config_t kLibraryConfig{(1u << 17) - 64, 16384, 4096, 0, 0, 0};

// kLibraryConfig, set up once and silent.
inline void initOnce() {
    static const bool done = [] {
        zorvmxf_init(&kLibraryConfig);
        zorvmxf_log_init(ZORVMXF_LOG_TRACE, [](const char*, zorvmxf_log_level) {});
        return true;
    }();
    (void)done;
}

struct Input {
    const uint8_t* data;
    size_t size;
    std::string written; // what a recovery writes back, over a copy of the input made at the first write
};

inline int64_t readInput(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset, zorvmxf_fileoffset_t position,
                         uint64_t count, void* user) {
    auto* in = static_cast<Input*>(user);
    int64_t at = position.offset;
    if (position.from_end)
        at += static_cast<int64_t>(in->size);
    if (at < 0 || static_cast<uint64_t>(at) >= in->size)
        return 0;
    const uint64_t n = std::min<uint64_t>(count, in->size - static_cast<uint64_t>(at));
    std::memcpy(buffer->data + bufferOffset, in->data + at, n);
    return static_cast<int64_t>(n);
}

inline int32_t inputAttributes(zorvmxf_file_attrib_t* attributes, void* user) {
    attributes->file_size = static_cast<Input*>(user)->size;
    return 0;
}

// Writes of the recovery's finalisation land in a copy; anything far past the input is refused so a bogus
// offset cannot make the harness allocate without bound.
inline int64_t writeCopy(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset, zorvmxf_fileoffset_t position,
                         uint64_t count, void* user, void* token) {
    auto* in = static_cast<Input*>(user);
    const uint64_t at = static_cast<uint64_t>(position.offset);
    if (position.from_end || at > in->size + (1u << 20) || count > (1u << 24))
        return -18;
    if (in->written.empty())
        in->written.assign(reinterpret_cast<const char*>(in->data), in->size);
    if (in->written.size() < at + count)
        in->written.resize(at + count, '\0');
    std::memcpy(in->written.data() + at, buffer->data + bufferOffset, count);
    return static_cast<int64_t>(count);
}

// Every query a reader of the clip makes, then every package (a bounded number) copied into a buffer of
// exactly its length, split, and its picture and sound spans asked for.
inline void readPackages(zorvmxf_file_t* file, const Input& in) {
    zorvmxf_picture_essence_descriptor_t* picture = nullptr;
    zorvmxf_picture_essence_descriptor_get(file, &picture);
    uint32_t streams = 0;
    if (zorvmxf_number_of_audio_streams_get(file, &streams) != 0)
        streams = 0;
    for (uint32_t s = 0; s < streams && s < 64; ++s) {
        zorvmxf_aes3_sound_essence_descriptor_t* sound = nullptr;
        zorvmxf_aes3_sound_essence_descriptor_get(file, s, &sound);
    }
    zorvmxf_timecode_descriptor_t* timecode = nullptr;
    zorvmxf_timecode_descriptor_get(file, &timecode);
    zorvmxf_descriptive_metadata_t* descriptive = nullptr;
    zorvmxf_descriptive_metadata_get(file, &descriptive);
    zorvmxf_rational rate{};
    int32_t layout = 0, drop = 0, pictureType = 0, soundType = 0;
    zorvmxf_get_framerate(file, &rate, &layout, &drop);
    zorvmxf_get_essence_types(file, &pictureType, &soundType);
    uint64_t value = 0;
    zorvmxf_get_start_timecode(file, &value);
    zorvmxf_cp_sizes_t sizes{};
    zorvmxf_cp_sizes(file, &sizes);
    uint64_t frames = 0;
    if (zorvmxf_get_duration(file, &frames) != 0)
        frames = 0;
    for (uint64_t n = 0; n < std::min<uint64_t>(frames + 1, 48); ++n) {
        uint64_t offset = 0, spanOffset = 0, spanLength = 0;
        uint32_t length = 0;
        if (zorvmxf_get_cp_offset(file, n, &offset) != 0 || zorvmxf_get_cp_length(file, n, &length) != 0)
            continue;
        if (offset > in.size)
            offset = in.size;
        const size_t take = std::min<uint64_t>(length, in.size - offset);
        std::vector<uint8_t> package(in.data + offset, in.data + offset + take);
        zorvmxf_cp_data_t data{};
        data.cp.data = package.empty() ? nullptr : package.data();
        data.total_length = static_cast<uint32_t>(package.size());
        if (data.cp.data && zorvmxf_get_cp_data(file, n, &data) == 0) {
            zorvmxf_camera_system_state_t state{};
            zorvmxf_get_cp_dyn_metadata(file, &data, &state);
        }
        zorvmxf_get_video_frame_span(file, n, &spanOffset, &spanLength);
        for (uint32_t s = 0; s < streams && s < 16; ++s)
            zorvmxf_get_audio_frame_span(file, n, s, &spanOffset, &spanLength);
    }
}

// Opens the bytes as a file (with recovery allowed), reads it, and when it is an unfinished clip recovers and
// finalises it into a copy, reading it again in between.
inline int openReadRecover(const uint8_t* data, size_t size) {
    initOnce();
    for (const int32_t flags : {int32_t{ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT},
                                int32_t{ZORVMXF_OPEN_FRAME_CHECKS}}) {
        Input in{data, size, {}};
        zorvmxf_callbacks_t callbacks{};
        callbacks.read = readInput;
        callbacks.write = writeCopy;
        callbacks.file_attributes = inputAttributes;
        callbacks.user_data = &in;
        callbacks.io_alignment = 1;
        int32_t result = 0;
        zorvmxf_file_t* file = zorvmxf_open(flags, &result, callbacks);
        if (!file)
            continue;
        readPackages(file, in);
        if (flags & ZORVMXF_OPEN_RECOVERY_ALLOWED) {
            zorvmxf_recovery_info_t info{};
            if (zorvmxf_attempt_recovery(file, &info) == 0 && zorvmxf_apply_recovery(file, &info) == 0) {
                readPackages(file, in);
                uint64_t fileSize = 0;
                zorvmxf_recover_finalize_clip(file, &fileSize);
            }
        }
        zorvmxf_close(file);
    }
    return 0;
}

// A stream input is a chain of buffers, each a 4-byte little-endian length and that many bytes (the last one
// takes what is left). The first buffer holds the header partition, each later one a package.
inline std::vector<std::string> splitChunks(const uint8_t* data, size_t size) {
    std::vector<std::string> chunks;
    size_t at = 0;
    while (at < size && chunks.size() < 4096) {
        size_t length = size - at;
        if (length >= 4) {
            const uint32_t declared = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 |
                                      uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
            at += 4;
            length = std::min<size_t>(declared, size - at);
        }
        chunks.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return chunks;
}

// The stream form of a file cut into `cuts` (offsets where a new buffer starts).
inline std::string joinChunks(const std::string& bytes, std::vector<size_t> cuts) {
    cuts.push_back(bytes.size());
    std::string out;
    size_t from = 0;
    for (const size_t to : cuts) {
        if (to <= from || to > bytes.size())
            continue;
        const uint32_t n = static_cast<uint32_t>(to - from);
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<char>(n >> (8 * b)));
        out.append(bytes, from, n);
        from = to;
    }
    return out;
}

inline int32_t splitPackage(zorvmxf_cp_data_t* package, void* user) {
    if (package && package->cp.data && package->picture.data && package->total_length)
        (void)package->cp.data[package->total_length - 1];
    return 0;
}

// Feeds every buffer, each copied into a block of exactly its size so that a read past it is caught.
inline int feedStream(const uint8_t* data, size_t size) {
    initOnce();
    zorvmxf_callbacks_t callbacks{};
    callbacks.package = splitPackage;
    int32_t result = 0;
    zorvmxf_file_t* stream = zorvmxf_stream_init(ZORVMXF_OPEN_LENIENT, &result, callbacks);
    if (!stream)
        return 0;
    for (const std::string& chunk : splitChunks(data, size)) {
        auto* block = static_cast<uint8_t*>(std::malloc(chunk.size() ? chunk.size() : 1));
        std::memcpy(block, chunk.data(), chunk.size());
        zorvmxf_media_buffer_t buffer{};
        buffer.data = block;
        zorvmxf_stream_feed(stream, &buffer, static_cast<uint32_t>(chunk.size()));
        std::free(block);
    }
    zorvmxf_close(stream);
    return 0;
}

} // namespace mxffuzz
