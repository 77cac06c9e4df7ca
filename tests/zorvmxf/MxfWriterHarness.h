// Test helpers for the writer: a memory "file" behind the write, reserve and UUID callbacks, a builder
// configured like the clip writer's (or a variation of it), and a frame loop that lays out, fills and
// writes content packages as a caller of the library does.
#pragma once

#include "MxfTestSource.h"
#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mxftest {

// What the library hands to the callbacks, kept in memory.
struct WriterSink {
    std::string bytes;
    struct Write {
        uint64_t offset;
        uint64_t length;
        void* token;
    };
    std::vector<Write> writes;
    // Notifications: synchronous (inside the write callback, as the clip writer does) unless deferred; deferred
    // tokens wait in `pending` for the test.
    zorvmxf_file_t* file = nullptr;
    bool deferNotify = false;
    std::vector<void*> pending;
    // Reserve callback: every wanted end is recorded; the answer is the wanted end, capped at `limit`, or
    // `forcedAnswer` when set.
    bool withReserve = false;
    int64_t limit = INT64_MAX;
    int64_t forcedAnswer = 0;
    bool forceAnswer = false;
    std::vector<int64_t> reserveCalls;
    uint32_t uuidCounter = 0;
    int failWriteNumber = -1; // 0-based number of the write that reports a short count

    // Writes a content package the caller built at the offset the library returned.
    void put(uint64_t offset, const uint8_t* data, uint64_t length)
    {
        if (bytes.size() < offset + length)
            bytes.resize(offset + length, '\0');
        std::memcpy(bytes.data() + offset, data, length);
    }
    const uint8_t* at(uint64_t offset) const { return reinterpret_cast<const uint8_t*>(bytes.data()) + offset; }
};

inline int64_t sinkWrite(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset, zorvmxf_fileoffset_t position,
                         uint64_t count, void* user, void* token)
{
    auto* sink = static_cast<WriterSink*>(user);
    const int number = static_cast<int>(sink->writes.size());
    sink->writes.push_back({static_cast<uint64_t>(position.offset), count, token});
    if (number == sink->failWriteNumber)
        return static_cast<int64_t>(count) - 1;
    sink->put(static_cast<uint64_t>(position.offset), buffer->data + bufferOffset, count);
    if (token != nullptr) {
        if (sink->deferNotify)
            sink->pending.push_back(token);
        else if (sink->file != nullptr)
            zorvmxf_notify_write_done(sink->file, token);
    }
    return static_cast<int64_t>(count);
}

inline int64_t sinkReserve(int64_t wanted, void* user)
{
    auto* sink = static_cast<WriterSink*>(user);
    sink->reserveCalls.push_back(wanted);
    if (sink->forceAnswer)
        return sink->forcedAnswer;
    return std::min(wanted, sink->limit);
}

inline void sinkUuid(uint8_t out[16], void* user)
{
    auto* sink = static_cast<WriterSink*>(user);
    ++sink->uuidCounter;
    std::memset(out, 0, 16);
    out[0] = 0x5A;
    out[12] = static_cast<uint8_t>(sink->uuidCounter >> 24);
    out[13] = static_cast<uint8_t>(sink->uuidCounter >> 16);
    out[14] = static_cast<uint8_t>(sink->uuidCounter >> 8);
    out[15] = static_cast<uint8_t>(sink->uuidCounter);
}

inline zorvmxf_callbacks_t sinkCallbacks(WriterSink& sink)
{
    zorvmxf_callbacks_t c{};
    c.write = sinkWrite;
    if (sink.withReserve)
        c.reserve = sinkReserve;
    c.uuid = sinkUuid;
    c.user_data = &sink;
    c.io_alignment = 1;
    return c;
}

// A clip configuration: the clip writer's (layout 5, constraints 512/4096/4, variants 3/3) unless changed.
struct ClipSetup {
    enum class Essence { ZorvrawConstant, ProresVariable, MpegLongGop };
    Essence essence = Essence::ZorvrawConstant;
    uint32_t layout = 5;
    uint32_t staticVariant = 3;
    uint32_t dynamicVariant = 3;
    uint32_t soundStreams = 0;
    uint32_t constraintFlags = 4;
    uint32_t kag = 512;
    uint32_t partitionDuration = 0; // 0: the default
    zorvmxf_rational rate{25, 1};
    uint8_t dropFrame = 0;
    uint32_t width = 64;
    uint32_t height = 32;
    int32_t vbeConstantSize = 0;
    bool setCallbacks = true;
    const zorvmxf_descriptive_metadata_t* descriptive = nullptr;
};

// The fixed sub-descriptors a picture descriptor of the RDD 55 variant carries.
struct SubDescriptors {
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};
};

inline void fillIdentification(zorvmxf_identification_t& id)
{
    id = zorvmxf_identification_t{};
    zorvmxf_cstr_ascii_to_utf16("Kestrelbay", &id.company_name);
    zorvmxf_cstr_ascii_to_utf16("filewriter test", &id.product_name);
    zorvmxf_cstr_ascii_to_utf16("1.0", &id.version_string);
    id.product_version_present = 1;
    id.product_version[0] = 1;
    id.product_uid[0] = 0x11;
}

// A builder configured as the setup says, ended with the configuration trigger; null on failure (reported
// through gtest). The descriptors must outlive the builder's use only during the calls.
inline zorvmxf_builder_t* makeBuilder(const ClipSetup& setup, WriterSink& sink, int32_t* triggerResult = nullptr)
{
    zorvmxf_builder_t* b = zorvmxf_builder_create();
    EXPECT_NE(b, nullptr);
    if (b == nullptr)
        return nullptr;
    if (setup.setCallbacks) {
        EXPECT_EQ(zorvmxfb_callbacks(b, sinkCallbacks(sink)), 0);
    }
    const zorvmxf_constraints_t constraints{setup.kag, 4096, setup.constraintFlags, 0, 1, 1};
    EXPECT_EQ(zorvmxfb_constraints_alignments_set(b, &constraints), 0);
    EXPECT_EQ(zorvmxfb_file_layout(b, setup.layout), 0);
    if (setup.partitionDuration != 0) {
        EXPECT_EQ(zorvmxfb_set_partition_duration(b, setup.partitionDuration), 0);
    }
    zorvmxf_identification_t id;
    fillIdentification(id);
    EXPECT_EQ(zorvmxfb_identification_set_set(b, &id), 0);
    EXPECT_EQ(zorvmxfb_metadata_variants_set(b, setup.staticVariant, setup.dynamicVariant), 0);

    static SubDescriptors subs;
    subs = SubDescriptors{};
    std::memcpy(subs.texture.subdescriptor_ul, zorvmxf_key_texture_gen1_processing_subdescriptor.ul, 16);
    // The sensor's colour filter order and orientation are required for the maker's picture essence.
    zorvmxf_ul_from_item_name_get(subs.processing.cfa_layout, "CFA Order Blue, Green, Green, Red");
    subs.processing.cfa_layout_present = 1;
    subs.processing.flip_present = 1;
    subs.processing.flop_present = 1;
    zorvmxf_picture_essence_descriptor_t picture{};
    picture.sample_rate = setup.rate;
    picture.stored_width = setup.width;
    picture.stored_height = setup.height;
    picture.aspect_ratio = zorvmxf_rational{16, 9};
    if (setup.essence == ClipSetup::Essence::ZorvrawConstant) {
        std::memcpy(picture.picture_essence_coding, zorvmxf_key_zorvraw_essence_12_bit_coding.ul, 16);
        picture.component_depth = 12;
    } else if (setup.essence == ClipSetup::Essence::ProresVariable) {
        std::memcpy(picture.picture_essence_coding, zorvmxf_key_prores_picture_coding_422_hq.ul, 16);
        picture.component_depth = 10;
    } else {
        std::memcpy(picture.picture_essence_coding, zorvmxf_key_mpeg_2_422p_hl_long_gop.ul, 16);
        picture.component_depth = 8;
    }
    if (setup.staticVariant == 3) {
        picture.image_essence_processing_subdescriptor = &subs.processing;
        picture.texture_processing_subdescriptor = &subs.texture;
        picture.clip_subdescriptor = &subs.clip;
    }
    EXPECT_EQ(zorvmxfb_picture_essence_descriptor_set(b, &picture), 0);

    if (setup.soundStreams != 0) {
        EXPECT_EQ(zorvmxfb_number_of_audio_streams_set(b, setup.soundStreams, setup.soundStreams), 0);
        for (uint32_t i = 0; i < setup.soundStreams; ++i) {
            zorvmxf_aes3_sound_essence_descriptor_t sound{};
            sound.sample_rate = zorvmxf_rational{48000, 1};
            sound.quantization_bits = 24;
            sound.block_align = 3;
            sound.average_bytes_per_second = 144000;
            sound.locked_unlocked = 1;
            EXPECT_EQ(zorvmxfb_aes3_sound_essence_descriptor_set(b, i, &sound), 0);
        }
    }
    zorvmxf_timecode_descriptor_t timecode{};
    timecode.rate = setup.rate;
    timecode.rounded_timecode_base =
        setup.rate.den == 0
            ? 0
            : static_cast<uint32_t>((static_cast<uint64_t>(setup.rate.num) + setup.rate.den - 1) / setup.rate.den);
    timecode.drop_frame = setup.dropFrame;
    EXPECT_EQ(zorvmxfb_timecode_descriptor_set(b, &timecode), 0);
    if (setup.dynamicVariant == 3 || setup.staticVariant == 3) {
        zorvmxf_data_essence_descriptor_t data{};
        data.sample_rate = setup.rate;
        std::memcpy(data.subdescriptor.subdescriptor_ul, zorvmxf_key_data_stream_subdescriptor.ul, 16);
        zorvmxf_cstr_ascii_to_utf16("http://example.com/schema", &data.subdescriptor.scheme_uri);
        zorvmxfb_data_essence_descriptor_set(b, 0, &data);
    }
    if (setup.essence != ClipSetup::Essence::ZorvrawConstant) {
        EXPECT_EQ(zorvmxfb_vbe_data_set(b, 8000000, setup.vbeConstantSize), 0);
    }
    if (setup.descriptive != nullptr) {
        EXPECT_EQ(zorvmxfb_descriptive_metadata_set(b, setup.descriptive), 0);
    }
    const int32_t r = zorvmxfb_essence_configuration_done_trigger(b);
    if (triggerResult != nullptr)
        *triggerResult = r;
    else
        EXPECT_EQ(r, 0);
    return b;
}

// A UMID with the SMPTE header and a material number made from `seed`.
inline std::vector<uint8_t> testUmid(uint8_t seed = 0x40)
{
    std::vector<uint8_t> umid(32, 0);
    const uint8_t header[13] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x43, 0x13};
    std::memcpy(umid.data(), header, 13);
    for (uint32_t i = 16; i < 32; ++i)
        umid[i] = static_cast<uint8_t>(seed + i);
    return umid;
}

// One content package laid out by the library, filled with a recognisable payload and added.
struct FrameResult {
    int32_t code = 0;
    uint64_t offset = 0;
    std::vector<uint8_t> package;
    zorvmxf_cp_data_t frame{};
};

inline FrameResult addFrame(zorvmxf_file_t* file, WriterSink& sink, uint32_t pictureBytes, uint64_t number,
                            bool write = true)
{
    FrameResult out;
    // The clip writer's order: frame metadata, sizes, structure, payload, add.
    zorvmxf_camera_system_state_t state{};
    zorvmxf_camera_system_state_invalidate(&state);
    state.capture.exposure_index = static_cast<uint32_t>(800 + number);
    out.code = zorvmxf_put_frame_metadata(file, &state);
    if (out.code != 0)
        return out;
    zorvmxf_cp_sizes_t sizes{};
    out.code = zorvmxf_cp_sizes(file, &sizes);
    if (out.code != 0)
        return out;
    const uint32_t capacity =
        (sizes.cp_length != 0 ? sizes.cp_length : sizes.system_length + sizes.video_hdr + pictureBytes) + 65536;
    out.package.assign(capacity, 0);
    zorvmxf_cp_data_t& f = out.frame;
    f.cp.data = out.package.data();
    f.picture_size = sizes.picture_length != 0 ? sizes.picture_length : pictureBytes;
    f.temporal_offset = 0;
    f.key_frame_offset = 0;
    f.index_flags = 0x80;
    out.code = zorvmxf_add_cp_structures(file, &f, 1920);
    if (out.code != 0)
        return out;
    // Payload: the frame number in every byte, so a reader can tell frames apart.
    if (f.picture.data != nullptr)
        std::memset(f.picture.data + sizes.video_hdr, static_cast<int>(0x10 + (number & 0x3F)), f.picture_size);
    out.code = zorvmxf_add_frame(file, &f, &out.offset, nullptr);
    if (out.code == 0 && write)
        sink.put(out.offset, out.package.data(), f.total_length);
    return out;
}

struct BuilderDestroyer {
    void operator()(zorvmxf_builder_t* builder) const { zorvmxf_builder_destroy(builder); }
};
using BuilderPtr = std::unique_ptr<zorvmxf_builder_t, BuilderDestroyer>;

// Partition packs of a written file, in file order: offset, kind (2 header, 3 body, 4 footer), status.
struct PackInfo {
    uint64_t offset;
    uint8_t kind;
    uint8_t status;
    uint64_t headerBytes;
    uint64_t indexBytes;
    uint32_t indexSid;
    uint64_t bodyOffset;
    uint32_t bodySid;
    uint64_t packLength; // the pack's KLV bytes
};

inline uint64_t be64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}
inline uint32_t be32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Walks the KLV items from offset 0 (4-byte and shorter BER lengths) and lists the partition packs.
inline std::vector<PackInfo> partitionPacks(const std::string& bytes)
{
    static const uint8_t packKey[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
    std::vector<PackInfo> packs;
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    uint64_t at = 0;
    while (at + 17 <= bytes.size()) {
        const uint8_t* p = d + at;
        uint64_t length = 0;
        uint32_t ber = 1;
        if (p[16] < 0x80) {
            length = p[16];
        } else {
            ber = 1 + (p[16] & 0x7F);
            if (at + 16 + ber > bytes.size())
                break;
            for (uint32_t i = 1; i < ber; ++i)
                length = (length << 8) | p[16 + i];
        }
        if (std::memcmp(p, packKey, 13) == 0 && p[13] >= 2 && p[13] <= 4 && length >= 88) {
            const uint8_t* v = p + 16 + ber;
            packs.push_back({at, p[13], p[14], be64(v + 32), be64(v + 40), be32(v + 48), be64(v + 52), be32(v + 60),
                             16 + ber + length});
        }
        at += 16 + ber + length;
    }
    return packs;
}

} // namespace mxftest
