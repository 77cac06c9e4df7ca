// Test helpers for the writer: a memory sink behind the write, reserve, allocation and UUID callbacks, a
// builder configured the way the clip writer does it (or with another layout, essence and variants), and a
// loop that writes frames and finalises.
#pragma once

#include "MxfTestSource.h"

#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mxfwrite {

// Where the writer's bytes go. The write callback copies into `bytes` and, when `syncNotify` is set,
// notifies the buffer back at once (as the clip writer does); otherwise tokens queue in `pending`.
struct Sink {
    std::string bytes;
    zorvmxf_file_t* file = nullptr;
    bool syncNotify = true;
    std::vector<void*> pending;
    std::vector<std::pair<uint64_t, uint64_t>> writes; // (file offset, length)
    std::vector<int64_t> reserveCalls;
    int64_t grantLimit = -1; // reserve answers min(wanted, limit) when >= 0
    int64_t grantAnswer = 0; // when non-zero the reserve callback answers this instead
    int64_t granted = 0;     // the largest grant so far
    uint64_t allocCap = 0;   // when armed, allocations above this size get only this many bytes
    bool allocCapArmed = false;
    uint32_t uuidCounter = 0;
    bool failWrites = false;
    std::vector<void*> tokens; // the token of each write in `writes`
    int failWriteNumber = -1;  // 0-based number of the write call that reports one byte short
    int writeCalls = 0;

    // Puts bytes the caller writes itself (a content package at the offset the library returned).
    void put(uint64_t offset, const uint8_t* data, uint64_t length) {
        if (bytes.size() < offset + length)
            bytes.resize(offset + length, '\0');
        std::memcpy(bytes.data() + offset, data, length);
    }
};

inline int64_t sinkWrite(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset, zorvmxf_fileoffset_t position,
                         uint64_t count, void* user, void* token) {
    auto* s = static_cast<Sink*>(user);
    if (s->failWrites)
        return 0;
    if (s->writeCalls++ == s->failWriteNumber)
        return static_cast<int64_t>(count) - 1;
    const uint64_t at = static_cast<uint64_t>(position.offset);
    if (s->bytes.size() < at + count)
        s->bytes.resize(at + count, '\0');
    std::memcpy(s->bytes.data() + at, buffer->data + bufferOffset, count);
    s->writes.emplace_back(at, count);
    s->tokens.push_back(token);
    if (s->syncNotify && s->file)
        zorvmxf_notify_write_done(s->file, token);
    else
        s->pending.push_back(token);
    return static_cast<int64_t>(count);
}

inline int64_t sinkReserve(int64_t wanted, void* user) {
    auto* s = static_cast<Sink*>(user);
    s->reserveCalls.push_back(wanted);
    if (s->grantAnswer != 0)
        return s->grantAnswer;
    // Like a file whose room was preallocated: the grant never shrinks.
    int64_t grant = wanted > s->granted ? wanted : s->granted;
    if (s->grantLimit >= 0 && grant > s->grantLimit)
        grant = s->grantLimit > s->granted ? s->grantLimit : s->granted;
    s->granted = grant;
    return grant;
}

inline Sink*& allocSink() {
    static Sink* sink = nullptr;
    return sink;
}

inline int64_t sinkAlloc(zorvmxf_media_buffer_t* buffer, uint64_t size) {
    Sink* s = allocSink();
    uint64_t give = size;
    if (s && s->allocCapArmed && s->allocCap != 0 && size > s->allocCap)
        give = s->allocCap;
    buffer->data = static_cast<uint8_t*>(std::calloc(give ? give : 1, 1));
    return buffer->data ? static_cast<int64_t>(give) : -3;
}

inline void sinkRelease(zorvmxf_media_buffer_t* buffer) {
    std::free(buffer->data);
    buffer->data = nullptr;
}

inline void sinkUuid(uint8_t out[16], void* user) {
    auto* s = static_cast<Sink*>(user);
    ++s->uuidCounter;
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<uint8_t>(0xA0 + i);
    out[12] = static_cast<uint8_t>(s->uuidCounter >> 24);
    out[13] = static_cast<uint8_t>(s->uuidCounter >> 16);
    out[14] = static_cast<uint8_t>(s->uuidCounter >> 8);
    out[15] = static_cast<uint8_t>(s->uuidCounter);
}

enum class Essence { ProRes, ZorvcoreCbe, ZorvcoreVbe, ZorvrawConstant, MpegLongGop };

struct ClipSpec {
    uint32_t layout = 5;
    Essence essence = Essence::ProRes;
    uint32_t soundStreams = 0;
    uint32_t soundRate = 48000; // samples per second of every 24-bit sound stream
    uint32_t frames = 3;
    zorvmxf_rational rate{25, 1};
    uint32_t partitionDuration = 0; // 0: the builder's default
    uint32_t constraintFlags = 4;
    uintptr_t ioAlignment = 1;
    uint32_t width = 64, height = 32;
    uint32_t cbeSize = 3000;
    bool useReserve = true;
    bool useAlloc = false;
    bool fixedTimes = true;
    bool distinguishedOff = false;
    uint32_t staticVariant = 3, dynamicVariant = 3;
    uint32_t adoptedIdentifications = 0;     // earlier tools' identification sets (0 to 10)
    std::vector<std::string> payloads;       // picture payloads to use instead of generated ones (cycled)
    zorvmxf_file_t* historySource = nullptr; // an open file whose metadata history the clip adopts
    bool streaming = false;                  // zorvmxf_stream_create instead of zorvmxf_file_create
    std::string xml;                         // static variant 2: the clip's XML document
    uint8_t dropFrame = 0;                   // the timecode descriptor's drop-frame flag
    bool setCallbacks = true;                // false: the builder is configured without callbacks
    uint32_t kag = 512;                      // the constraints' KAG
    uint32_t alignmentSize = 4096;           // the constraints' alignment of content-package items
    const zorvmxf_descriptive_metadata_t* descriptive = nullptr; // descriptive sets for the builder
    std::vector<zorvmxf_camera_system_state_t> states; // frame metadata, cycled (none: every item absent)
    bool ptp = false; // packages carry PTP time 1700000000 + i s, 1000 * i ns
    std::function<void(zorvmxf_picture_essence_descriptor_t&)>
        adjustPicture; // last changes to the descriptor
};

// Picture payload of frame i (variable size for variable-size essence).
inline std::string picturePayload(const ClipSpec& spec, uint32_t i) {
    if (!spec.payloads.empty())
        return spec.payloads[i % spec.payloads.size()];
    const size_t size = spec.essence == Essence::ZorvcoreCbe ? spec.cbeSize : 700 + 37 * (i % 11) + 5 * i;
    std::string p(size, '\0');
    for (size_t k = 0; k < size; ++k)
        p[k] = static_cast<char>((k * 7 + i * 13 + 1) & 0xFF);
    return p;
}

// Sound payload of stream s of frame i: `samples` 24-bit samples.
inline std::string soundPayload(uint32_t i, uint32_t s, uint32_t samples) {
    std::string p(samples * 3, '\0');
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = static_cast<char>((k * 3 + i * 5 + s * 11 + 2) & 0xFF);
    return p;
}

inline void utf16(const char* text, zorvmxf_utf16_string_t* out) {
    zorvmxf_cstr_ascii_to_utf16(text, out);
}

inline void fixedUmid(uint8_t umid[32]) {
    std::memset(umid, 0, 32);
    zorvmxf_fill_umid_smpte_header(umid);
    for (int i = 16; i < 32; ++i)
        umid[i] = static_cast<uint8_t>(0x10 + i);
}

// The identification set of the test clips.
inline zorvmxf_identification_t identification() {
    zorvmxf_identification_t id{};
    utf16("Kestrelbay Tests", &id.company_name);
    utf16("zorvmxf writer test", &id.product_name);
    utf16("1.0", &id.version_string);
    id.product_version_present = 1;
    id.product_version[0] = 1;
    for (int i = 0; i < 16; ++i)
        id.product_uid[i] = static_cast<uint8_t>(i + 1);
    const uint8_t date[8] = {0x07, 0xEA, 12, 16, 22, 0, 0, 0};
    std::memcpy(id.modification_date, date, 8);
    return id;
}

// Sub-descriptors the static variant 3 needs with a picture descriptor.
struct SubDescriptors {
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};
};

// A configured builder (configuration trigger done) for `spec`. Test failures are reported through gtest.
struct Writer {
    ClipSpec spec;
    Sink sink;
    zorvmxf_builder_t* builder = nullptr;
    zorvmxf_file_t* file = nullptr;
    SubDescriptors subs;
    zorvmxf_cp_sizes_t sizes{};
    std::vector<std::string> pictures;
    std::vector<std::vector<std::string>> sounds;
    std::vector<uint32_t> samples;
    std::vector<uint64_t> offsets;          // where each added frame's package was written
    std::vector<zorvmxf_cp_data_t> records; // and its frame record (lengths and offsets; buffers are gone)
    bool retryBusy = true; // addFrame: on -16 notify the queued buffers and add the frame again

    explicit Writer(const ClipSpec& s) : spec(s) {}
    Writer(const Writer&) = delete;
    ~Writer() {
        if (builder)
            zorvmxf_builder_destroy(builder);
        if (file)
            zorvmxf_close(file);
        if (allocSink() == &sink)
            allocSink() = nullptr;
    }

    // The callbacks the builder gets: the sink's write callback and UUID callback, and the reserve and
    // allocation callbacks when the clip asks for them.
    zorvmxf_callbacks_t callbacks() {
        zorvmxf_callbacks_t cb{};
        cb.write = sinkWrite;
        cb.uuid = sinkUuid;
        if (spec.useReserve)
            cb.reserve = sinkReserve;
        if (spec.useAlloc) {
            allocSink() = &sink;
            cb.alloc = sinkAlloc;
            cb.release = sinkRelease;
        }
        cb.user_data = &sink;
        cb.io_alignment = spec.ioAlignment;
        return cb;
    }

    int32_t configure() {
        mxftest::initLibrary();
        builder = zorvmxf_builder_create();
        if (!builder)
            return -3;
        int32_t r = spec.setCallbacks ? zorvmxfb_callbacks(builder, callbacks()) : 0;
        zorvmxf_constraints_t constraints{spec.kag, spec.alignmentSize, spec.constraintFlags, 0, 1, 1};
        if (r == 0)
            r = zorvmxfb_constraints_alignments_set(builder, &constraints);
        if (r == 0)
            r = zorvmxfb_file_layout(builder, spec.layout);
        if (r == 0 && spec.partitionDuration)
            r = zorvmxfb_set_partition_duration(builder, spec.partitionDuration);
        zorvmxf_identification_t id = identification();
        if (r == 0)
            r = zorvmxfb_identification_set_set(builder, &id);
        if (r == 0 && spec.adoptedIdentifications) {
            static zorvmxf_identification_list_t list{};
            list.count = spec.adoptedIdentifications;
            for (uint32_t k = 0; k < list.count && k < 10; ++k) {
                list.identification[k] = id;
                utf16(("earlier tool " + std::to_string(k)).c_str(), &list.identification[k].product_name);
                list.identification[k].this_generation_uid[0] = static_cast<uint8_t>(0x50 + k);
            }
            r = zorvmxfb_adopt_identification_list(builder, &list);
        }
        if (r == 0 && spec.historySource)
            r = zorvmxfb_adopt_metadata_history(builder, spec.historySource);
        if (r == 0)
            r = zorvmxfb_metadata_variants_set(builder, spec.staticVariant, spec.dynamicVariant);
        if (r == 0 && spec.distinguishedOff)
            r = zorvmxfb_metadata_distinguished_values_flag_set(builder, 0);

        zorvmxf_picture_essence_descriptor_t picture{};
        picture.sample_rate = spec.rate;
        picture.frame_layout = 0;
        picture.stored_width = picture.sampled_width = picture.display_width = spec.width;
        picture.stored_height = picture.sampled_height = picture.display_height = spec.height;
        picture.aspect_ratio = {16, 9};
        picture.video_line_map[0] = 42;
        picture.video_line_map[1] = 0;
        const zorvmxf_match_key_t* coding =
            spec.essence == Essence::ProRes ? &zorvmxf_key_prores_picture_coding_422_hq
            : spec.essence == Essence::ZorvcoreCbe
                ? zorvmxf_key_from_item_name_get("ZORVCORE CBE Standard Profile")
            : spec.essence == Essence::ZorvcoreVbe
                ? zorvmxf_key_from_item_name_get("ZORVCORE VBE Standard Profile")
            : spec.essence == Essence::ZorvrawConstant ? &zorvmxf_key_zorvraw_essence_12_bit_coding
                                                       : &zorvmxf_key_mpeg_2_422p_hl_long_gop;
        if (!coding)
            return -6;
        std::memcpy(picture.picture_essence_coding, coding->ul, 16);
        picture.component_depth = spec.essence == Essence::ZorvrawConstant ? 12
                                  : spec.essence == Essence::MpegLongGop   ? 8
                                                                           : 10;
        picture.horizontal_subsampling = 2;
        picture.vertical_subsampling = 1;
        picture.picture_type = spec.essence == Essence::ProRes ? 1 : 2;
        const zorvmxf_match_key_t* processing =
            spec.essence == Essence::ProRes ? &zorvmxf_key_picture_essence_processing_subdescriptor
            : spec.essence == Essence::ZorvrawConstant
                ? &zorvmxf_key_zorvraw_picture_essence_processing_subdescriptor
                : &zorvmxf_key_zorvcore_picture_essence_processing_subdescriptor;
        if (spec.essence == Essence::ZorvrawConstant) {
            // The sensor's colour filter order and orientation are required for the maker's picture essence.
            zorvmxf_ul_from_item_name_get(subs.processing.cfa_layout, "CFA Order Blue, Green, Green, Red");
            subs.processing.cfa_layout_present = 1;
            subs.processing.flip_present = 1;
            subs.processing.flop_present = 1;
        }
        std::memcpy(subs.processing.subdescriptor_ul, processing->ul, 16);
        std::memcpy(subs.texture.subdescriptor_ul, zorvmxf_key_texture_gen1_processing_subdescriptor.ul, 16);
        std::memcpy(subs.clip.subdescriptor_ul, zorvmxf_key_clip_subdescriptor.ul, 16);
        utf16("SENVA III", &subs.clip.sensor_characteristics.sensor_name);
        if (const zorvmxf_match_key_t* set = zorvmxf_key_from_item_name_get("Colorimetric Data Set S3RevC"))
            std::memcpy(subs.processing.colorimetric_data_set_identifier, set->ul, 16);
        subs.processing.black_level_offset_present = 1;
        subs.processing.black_level_offset = 256;
        subs.processing.max_sample_value_present = 1;
        subs.processing.max_sample_value = 4095;
        auto& b = subs.processing;
        b.base_image_stored_width_present = b.base_image_stored_height_present = 1;
        b.base_image_sampled_width_present = b.base_image_sampled_height_present = 1;
        b.base_image_sampled_x_offset_present = b.base_image_sampled_y_offset_present = 1;
        b.base_image_stored_width = b.base_image_sampled_width = spec.width;
        b.base_image_stored_height = b.base_image_sampled_height = spec.height;
        picture.image_essence_processing_subdescriptor = &subs.processing;
        picture.texture_processing_subdescriptor = &subs.texture;
        picture.clip_subdescriptor = &subs.clip;
        if (spec.adjustPicture)
            spec.adjustPicture(picture);
        if (r == 0)
            r = zorvmxfb_picture_essence_descriptor_set(builder, &picture);
        if (r == 0 && spec.soundStreams)
            r = zorvmxfb_number_of_audio_streams_set(builder, spec.soundStreams, spec.soundStreams);
        for (uint32_t s = 0; r == 0 && s < spec.soundStreams; ++s) {
            zorvmxf_aes3_sound_essence_descriptor_t aes{};
            std::memcpy(aes.descriptor_ul,
                        zorvmxf_key_from_item_name_get("AES3 Sound Essence Descriptor")->ul, 16);
            aes.sample_rate = {static_cast<int32_t>(spec.soundRate), 1};
            aes.locked_unlocked = 1;
            aes.quantization_bits = 24;
            aes.block_align = 3;
            aes.average_bytes_per_second = 3 * spec.soundRate;
            r = zorvmxfb_aes3_sound_essence_descriptor_set(builder, s, &aes);
        }
        zorvmxf_timecode_descriptor_t tc{};
        tc.rate = spec.rate;
        tc.rounded_timecode_base =
            spec.rate.den == 0 ? 0
                               : static_cast<uint32_t>((spec.rate.num + spec.rate.den - 1) / spec.rate.den);
        tc.drop_frame = spec.dropFrame;
        if (r == 0)
            r = zorvmxfb_timecode_descriptor_set(builder, &tc);
        zorvmxf_data_essence_descriptor_t data{};
        data.sample_rate = spec.rate;
        std::memcpy(data.subdescriptor.subdescriptor_ul,
                    zorvmxf_key_from_item_name_get("Data Stream SubDescriptor")
                        ? zorvmxf_key_from_item_name_get("Data Stream SubDescriptor")->ul
                        : data.subdescriptor.subdescriptor_ul,
                    16);
        for (int i = 0; i < 16; ++i)
            data.subdescriptor.linked_data_stream_id[i] = static_cast<uint8_t>(0x40 + i);
        // The clip writer names the stream's scheme; an empty one would end the sub-descriptor with an empty
        // item, which bmx's MXFDump cannot read.
        utf16("http://metadata.kestrelbay.org/schemes/camera_system_state/1.0",
              &data.subdescriptor.scheme_uri);
        if (r == 0 && spec.staticVariant == 3)
            r = zorvmxfb_data_essence_descriptor_set(builder, 0, &data);
        if (r == 0 && spec.essence == Essence::ZorvcoreCbe)
            r = zorvmxfb_cbe_image_size_set(builder, spec.cbeSize);
        else if (r == 0)
            r = zorvmxfb_vbe_data_set(builder, 8000000, 0);
        if (r == 0 && spec.descriptive)
            r = zorvmxfb_descriptive_metadata_set(builder, spec.descriptive);
        if (r == 0 && spec.ptp)
            r = zorvmxfb_ptp_timestamp_set_flag(builder, 1);
        if (r == 0)
            r = zorvmxfb_essence_configuration_done_trigger(builder);
        return r;
    }

    // Creates the file from the configured builder; the clip is not started.
    int32_t create() {
        uint8_t umid[32];
        fixedUmid(umid);
        int32_t result = -100;
        file = spec.streaming ? zorvmxf_stream_create(builder, umid, &result)
                              : zorvmxf_file_create(builder, umid, &result);
        if (!file)
            return result;
        sink.file = file;
        if (spec.fixedTimes) {
            const uint8_t created[8] = {0x07, 0xEA, 12, 16, 21, 30, 0, 0};
            const uint8_t modified[8] = {0x07, 0xEA, 12, 16, 21, 45, 0, 0};
            zorvmxf_creation_time(file, created);
            zorvmxf_modification_time(file, modified);
        }
        return 0;
    }

    // Creates the file (unless created already) and starts the clip.
    int32_t start() {
        if (!file) {
            const int32_t created = create();
            if (created != 0)
                return created;
        }
        int32_t r = zorvmxf_cp_sizes(file, &sizes);
        if (r == 0 && !spec.xml.empty()) {
            zorvmxf_clip_xml_metadata_t xml{};
            xml.present = 1;
            xml.length = static_cast<uint32_t>(spec.xml.size());
            xml.document = reinterpret_cast<const uint8_t*>(spec.xml.data());
            r = zorvmxf_clip_xml_metadata_set(file, &xml);
        }
        if (r == 0)
            r = zorvmxf_start_clip(file, 90000);
        if (r == 0) {
            zorvmxf_builder_destroy(builder);
            builder = nullptr;
        }
        return r;
    }

    uint32_t samplesFor(uint32_t i) const {
        if (spec.soundStreams == 0)
            return 0;
        zorvmxf_audio_sample_sequence_t seq{};
        zorvmxf_rational audio{static_cast<int32_t>(spec.soundRate), 1};
        if (zorvmxf_setup_audio_sample_sequence(&seq, &audio, &spec.rate) != 0)
            return 0;
        uint32_t n = seq.base;
        if (seq.cycle_length && ((seq.pattern >> (i % seq.cycle_length)) & 1))
            ++n;
        return n;
    }

    // Adds frame i; returns the code of the first failing call.
    int32_t addFrame(uint32_t i) {
        zorvmxf_camera_system_state_t state{};
        zorvmxf_camera_system_state_invalidate(&state);
        if (!spec.states.empty())
            state = spec.states[i % spec.states.size()];
        int32_t r = zorvmxf_put_frame_metadata(file, &state);
        if (r == 0 && spec.ptp)
            r = zorvmxf_put_ptp_timestamp(file, 1700000000u + i, 1000u * i);
        if (r != 0)
            return r;
        if ((r = zorvmxf_cp_sizes(file, &sizes)) != 0)
            return r;
        std::string picture = picturePayload(spec, i);
        if (spec.essence == Essence::ZorvrawConstant)
            picture.resize(sizes.picture_length, static_cast<char>(0x10 + (i & 0x3F)));
        const uint32_t n = samplesFor(i);
        const size_t capacity = sizes.system_length + sizes.video_hdr + picture.size() + sizes.sound_length +
                                sizes.data_length + 3 * 4096 + 1024;
        std::string package(capacity, '\0');
        zorvmxf_cp_data_t frame{};
        frame.cp.data = reinterpret_cast<uint8_t*>(package.data());
        frame.picture_size = static_cast<uint32_t>(picture.size());
        frame.index_flags = 0x80;
        if ((r = zorvmxf_add_cp_structures(file, &frame, n)) != 0)
            return r;
        std::memcpy(frame.picture.data + sizes.video_hdr, picture.data(), picture.size());
        std::vector<std::string> frameSound;
        for (uint32_t s = 0; s < spec.soundStreams; ++s) {
            frameSound.push_back(soundPayload(i, s, n));
            std::memcpy(frame.sound.data + sizes.sound_header_length + s * sizes.sound_slot_length,
                        frameSound.back().data(), frameSound.back().size());
        }
        uint64_t offset = 0;
        r = zorvmxf_add_frame(file, &frame, &offset, nullptr);
        if (r == ZORVMXF_ERR_BUSY && retryBusy) {
            // A partition is still out with us: hand it back and add the frame again.
            notifyPending();
            r = zorvmxf_add_frame(file, &frame, &offset, nullptr);
        }
        if (r != 0)
            return r;
        package.resize(frame.total_length);
        if (sink.bytes.size() < offset + package.size())
            sink.bytes.resize(offset + package.size(), '\0');
        std::memcpy(sink.bytes.data() + offset, package.data(), package.size());
        pictures.push_back(picture);
        offsets.push_back(offset);
        records.push_back(frame);
        sounds.push_back(frameSound);
        samples.push_back(n);
        return 0;
    }

    // Calls zorvmxf_finalize_clip until it stops answering -16 (notifying queued buffers in between).
    int32_t finalise(uint64_t* size, int* busyCount = nullptr) {
        for (int guard = 0; guard < 10000; ++guard) {
            const int32_t r = zorvmxf_finalize_clip(file, size);
            if (r != ZORVMXF_ERR_BUSY)
                return r;
            if (busyCount)
                ++*busyCount;
            notifyPending();
        }
        return -100;
    }

    void notifyPending() {
        std::vector<void*> tokens;
        tokens.swap(sink.pending);
        for (void* t : tokens)
            zorvmxf_notify_write_done(file, t);
    }

    // configure, start, all frames, finalise; the file's bytes end up in sink.bytes.
    int32_t writeAll(uint64_t* size = nullptr) {
        int32_t r = configure();
        if (r == 0)
            r = start();
        for (uint32_t i = 0; r == 0 && i < spec.frames; ++i)
            r = addFrame(i);
        uint64_t s = 0;
        if (r == 0)
            r = finalise(&s);
        if (size)
            *size = s;
        return r;
    }
};

// The clip writer's set-up with constant-size ZORVRAW essence.
inline ClipSpec rawSpec() {
    ClipSpec spec;
    spec.essence = Essence::ZorvrawConstant;
    return spec;
}

// Fixture of the file creation and frame writing tests: writers that live until the test ends.
class WriterTest : public ::testing::Test {
protected:
    void SetUp() override { mxftest::initLibrary(); }

    // A writer whose builder is configured as `spec` says (the file is not created yet).
    Writer& configured(const ClipSpec& spec = rawSpec()) {
        writers_.push_back(std::make_unique<Writer>(spec));
        Writer& w = *writers_.back();
        EXPECT_EQ(w.configure(), 0);
        return w;
    }
    // The same with its file created (clip not started).
    Writer& created(const ClipSpec& spec = rawSpec()) {
        Writer& w = configured(spec);
        EXPECT_EQ(w.create(), 0);
        return w;
    }

    std::vector<std::unique_ptr<Writer>> writers_;
};

// ---- Reading back what was written ----------------------------------------------------------------------

inline uint64_t be(const std::string& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// One KLV triplet of a byte string (4-byte and shorter BER lengths).
struct Klv {
    size_t at = 0;
    std::string key;
    size_t header = 0;
    uint64_t length = 0;
    size_t total() const { return header + length; }
    size_t value() const { return at + header; }
};

inline bool readKlv(const std::string& b, size_t at, Klv* k) {
    if (at + 17 > b.size())
        return false;
    k->at = at;
    k->key = b.substr(at, 16);
    const uint8_t first = static_cast<uint8_t>(b[at + 16]);
    if (first & 0x80) {
        const int n = first & 0x7F;
        if (n < 1 || n > 8 || at + 17 + n > b.size())
            return false;
        k->length = be(b, at + 17, n);
        k->header = 17 + n;
    } else {
        k->length = first;
        k->header = 17;
    }
    return k->value() + k->length <= b.size();
}

// Every KLV from `from` to `to` (or the end), one after the other.
inline std::vector<Klv> klvs(const std::string& b, size_t from = 0, size_t to = std::string::npos) {
    std::vector<Klv> out;
    Klv k;
    const size_t end = to == std::string::npos ? b.size() : to;
    for (size_t at = from; at < end && readKlv(b, at, &k); at += k.total())
        out.push_back(k);
    return out;
}

inline bool isPartition(const Klv& k) {
    static const std::string prefix("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01", 13);
    return k.key.compare(0, 13, prefix) == 0 && k.key[13] >= 2 && k.key[13] <= 4;
}

struct Pack {
    size_t at = 0, total = 0;
    uint8_t kind = 0, status = 0;
    uint32_t kag = 0, indexSid = 0, bodySid = 0, labels = 0;
    uint64_t thisPartition = 0, previous = 0, footer = 0, headerBytes = 0, indexBytes = 0, bodyOffset = 0;
};

inline Pack packAt(const std::string& b, const Klv& k) {
    Pack p;
    const size_t v = k.value();
    p.at = k.at;
    p.total = k.total();
    p.kind = static_cast<uint8_t>(k.key[13]);
    p.status = static_cast<uint8_t>(k.key[14]);
    p.kag = static_cast<uint32_t>(be(b, v + 4, 4));
    p.thisPartition = be(b, v + 8, 8);
    p.previous = be(b, v + 16, 8);
    p.footer = be(b, v + 24, 8);
    p.headerBytes = be(b, v + 32, 8);
    p.indexBytes = be(b, v + 40, 8);
    p.indexSid = static_cast<uint32_t>(be(b, v + 48, 4));
    p.bodyOffset = be(b, v + 52, 8);
    p.bodySid = static_cast<uint32_t>(be(b, v + 60, 4));
    p.labels = static_cast<uint32_t>(be(b, v + 80, 4));
    return p;
}

// The partition packs of a written file, in file order.
inline std::vector<Pack> partitions(const std::string& b) {
    std::vector<Pack> out;
    for (const Klv& k : klvs(b))
        if (isPartition(k))
            out.push_back(packAt(b, k));
    return out;
}

// The value of local item `tag` (2-byte tags and lengths) in a set, or npos.
inline size_t itemValue(const std::string& b, const Klv& set, uint16_t tag, uint16_t* length = nullptr) {
    for (size_t at = set.value(); at + 4 <= set.value() + set.length;) {
        const uint16_t t = static_cast<uint16_t>(be(b, at, 2));
        const uint16_t l = static_cast<uint16_t>(be(b, at + 2, 2));
        if (t == tag) {
            if (length)
                *length = l;
            return at + 4;
        }
        at += 4 + l;
    }
    return std::string::npos;
}

// Byte 14 of a set key of the header metadata: 0x2f Preface, 0x30 Identification, 0x18 Content Storage ...
inline uint8_t setKind(const Klv& k) {
    return static_cast<uint8_t>(k.key[14]);
}

} // namespace mxfwrite
