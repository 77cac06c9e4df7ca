// Writes a large clip with the zorvmxf writer the way the clip writer does (layout 5, ProRes picture with a
// variable-size index, AES3 sound, timecode and data tracks, per-frame metadata) into a file with pwrite, and
// prints the throughput of the library's calls alone and of the whole write. The written file is opened again
// and its frame count checked, so a run also proves the file reads back.
//
// bench_mxf_write [file [frames [picture-bytes [sound-streams]]]]
//   defaults: $TMPDIR/bench_mxf_write.mxf (removed afterwards), 1500 frames, 1000000 bytes, 4 streams
#include "zorvmxf/zorvmxf.h"
#include "zorvmxf/zorvmxf_keys.h"
#include "zorvmxf/zorvmxf_records.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Output {
    int fd = -1;
    zorvmxf_file_t* file = nullptr;
    int64_t granted = 0;
    double callbackSeconds = 0; // time spent in the write callback (our pwrite, not the library's work)
    bool failed = false;
};

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Headers, partitions and index tables: written at once and handed back to the library.
int64_t writeAt(zorvmxf_media_buffer_t* buffer, uint64_t offset, zorvmxf_fileoffset_t position, uint64_t count,
                void* user, void* token)
{
    auto* out = static_cast<Output*>(user);
    const auto start = Clock::now();
    const ssize_t n = pwrite(out->fd, buffer->data + offset, count, position.offset);
    if (n != static_cast<ssize_t>(count))
        out->failed = true;
    if (out->file)
        zorvmxf_notify_write_done(out->file, token);
    out->callbackSeconds += since(start);
    return n < 0 ? -1 : n;
}

// Room in the file: granted as asked, never shrinking (as for a file whose room was preallocated).
int64_t reserve(int64_t wanted, void* user)
{
    auto* out = static_cast<Output*>(user);
    if (wanted > out->granted)
        out->granted = wanted;
    return out->granted;
}

void uuid(uint8_t out[16], void*)
{
    static uint64_t counter = 0;
    ++counter;
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<uint8_t>(i < 8 ? 0xB0 + i : counter >> (8 * (15 - i)));
}

int64_t readAt(zorvmxf_media_buffer_t* buffer, uint64_t offset, zorvmxf_fileoffset_t position, uint64_t count, void* user)
{
    const int fd = *static_cast<int*>(user);
    off_t at = position.offset;
    if (position.from_end)
        at += lseek(fd, 0, SEEK_END);
    return pread(fd, buffer->data + offset, count, at);
}

int32_t attributes(zorvmxf_file_attrib_t* a, void* user)
{
    struct stat st {};
    if (fstat(*static_cast<int*>(user), &st) != 0)
        return -1;
    a->file_size = static_cast<uint64_t>(st.st_size);
    return 0;
}

const uint8_t* ul(const char* name)
{
    const zorvmxf_match_key_t* key = zorvmxf_key_from_item_name_get(name);
    if (!key) {
        std::fprintf(stderr, "no key \"%s\"\n", name);
        std::exit(1);
    }
    return key->ul;
}

// The builder set-up of the clip writer: 1920x1080 ProRes 422 HQ at 25 fps, `sounds` AES3 streams at 48 kHz.
int32_t configure(zorvmxf_builder_t* b, Output* out, uint32_t sounds, zorvmxf_rational rate)
{
    zorvmxf_callbacks_t cb{};
    cb.write = writeAt;
    cb.reserve = reserve;
    cb.uuid = uuid;
    cb.user_data = out;
    cb.io_alignment = 1;
    int32_t r = zorvmxfb_callbacks(b, cb);
    zorvmxf_constraints_t constraints{512, 4096, 4, 0, 1, 1};
    if (r == 0)
        r = zorvmxfb_constraints_alignments_set(b, &constraints);
    if (r == 0)
        r = zorvmxfb_file_layout(b, 5);
    zorvmxf_identification_t id{};
    zorvmxf_cstr_ascii_to_utf16("Kestrelbay", &id.company_name);
    zorvmxf_cstr_ascii_to_utf16("zorvmxf write benchmark", &id.product_name);
    zorvmxf_cstr_ascii_to_utf16("1.0", &id.version_string);
    id.product_version_present = 1;
    id.product_version[0] = 1;
    for (int i = 0; i < 16; ++i)
        id.product_uid[i] = static_cast<uint8_t>(i + 1);
    if (r == 0)
        r = zorvmxfb_identification_set_set(b, &id);
    if (r == 0)
        r = zorvmxfb_metadata_variants_set(b, 3, 3);

    static zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    static zorvmxf_texture_processing_subdescriptor_t texture{};
    static zorvmxf_clip_subdescriptor_t clip{};
    zorvmxf_picture_essence_descriptor_t picture{};
    picture.sample_rate = rate;
    picture.stored_width = picture.sampled_width = picture.display_width = 1920;
    picture.stored_height = picture.sampled_height = picture.display_height = 1080;
    picture.aspect_ratio = {16, 9};
    picture.video_line_map[0] = 42;
    std::memcpy(picture.picture_essence_coding, zorvmxf_key_prores_picture_coding_422_hq.ul, 16);
    picture.component_depth = 10;
    picture.horizontal_subsampling = 2;
    picture.vertical_subsampling = 1;
    picture.picture_type = 1;
    std::memcpy(processing.subdescriptor_ul, zorvmxf_key_picture_essence_processing_subdescriptor.ul, 16);
    std::memcpy(texture.subdescriptor_ul, zorvmxf_key_texture_gen1_processing_subdescriptor.ul, 16);
    std::memcpy(clip.subdescriptor_ul, zorvmxf_key_clip_subdescriptor.ul, 16);
    zorvmxf_cstr_ascii_to_utf16("SENVA III", &clip.sensor_characteristics.sensor_name);
    picture.image_essence_processing_subdescriptor = &processing;
    picture.texture_processing_subdescriptor = &texture;
    picture.clip_subdescriptor = &clip;
    if (r == 0)
        r = zorvmxfb_picture_essence_descriptor_set(b, &picture);
    if (r == 0 && sounds)
        r = zorvmxfb_number_of_audio_streams_set(b, sounds, sounds);
    for (uint32_t s = 0; r == 0 && s < sounds; ++s) {
        zorvmxf_aes3_sound_essence_descriptor_t aes{};
        std::memcpy(aes.descriptor_ul, ul("AES3 Sound Essence Descriptor"), 16);
        aes.sample_rate = {48000, 1};
        aes.locked_unlocked = 1;
        aes.quantization_bits = 24;
        aes.block_align = 3;
        aes.average_bytes_per_second = 144000;
        r = zorvmxfb_aes3_sound_essence_descriptor_set(b, s, &aes);
    }
    zorvmxf_timecode_descriptor_t tc{};
    tc.rate = rate;
    tc.rounded_timecode_base = static_cast<uint32_t>((rate.num + rate.den - 1) / rate.den);
    if (r == 0)
        r = zorvmxfb_timecode_descriptor_set(b, &tc);
    zorvmxf_data_essence_descriptor_t data{};
    data.sample_rate = rate;
    std::memcpy(data.subdescriptor.subdescriptor_ul, ul("Data Stream SubDescriptor"), 16);
    for (int i = 0; i < 16; ++i)
        data.subdescriptor.linked_data_stream_id[i] = static_cast<uint8_t>(0x40 + i);
    if (r == 0)
        r = zorvmxfb_data_essence_descriptor_set(b, 0, &data);
    if (r == 0)
        r = zorvmxfb_vbe_data_set(b, 8000000, 0);
    if (r == 0)
        r = zorvmxfb_essence_configuration_done_trigger(b);
    return r;
}

int fail(const char* what, int32_t code)
{
    std::fprintf(stderr, "%s failed: %d (%s)\n", what, code, zorvmxf_strerror(code));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const bool own = argc < 2;
    const std::string path = own ? std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_mxf_write.mxf" : argv[1];
    const uint32_t frames = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1500;
    const uint32_t pictureBytes = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1000000;
    const uint32_t sounds = argc > 4 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 4;
    if (frames == 0 || pictureBytes < 1024 || sounds > 8) {
        std::fprintf(stderr, "usage: %s [file [frames [picture-bytes (>= 1024) [sound-streams (0-8)]]]]\n", argv[0]);
        return 2;
    }
    const zorvmxf_rational rate{25, 1};
    zorvmxf_config_t config{1 << 20, 1 << 20, 4096, 0, 2, 10000};
    zorvmxf_init(&config);
    zorvmxf_log_init(0, [](const char*, zorvmxf_log_level) {});

    // Picture payloads are slices of a noise pool; sizes vary by up to an eighth around the mean, as ProRes does.
    std::vector<uint8_t> pool(pictureBytes * 9ull / 4 + 4096); // start below pictureBytes, length up to 9/8 of it
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (auto& byte : pool)
        byte = static_cast<uint8_t>(next() >> 24);
    std::vector<uint8_t> sound(2002 * 3, 0x5A);
    std::vector<uint8_t> package;

    Output out;
    out.fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (out.fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    double library = 0; // time inside zorvmxf calls, write callback included
    auto lib = [&library](auto&& call) {
        const auto start = Clock::now();
        const int32_t r = call();
        library += since(start);
        return r;
    };
    const auto wholeStart = Clock::now();
    zorvmxf_builder_t* builder = nullptr;
    int32_t r = lib([&] { return (builder = zorvmxf_builder_create()) ? 0 : -3; });
    if (r != 0 || (r = lib([&] { return configure(builder, &out, sounds, rate); })) != 0)
        return fail("builder set-up", r);
    uint8_t umid[32] = {};
    zorvmxf_fill_umid_smpte_header(umid);
    for (int i = 16; i < 32; ++i)
        umid[i] = static_cast<uint8_t>(next() >> 24);
    zorvmxf_cp_sizes_t sizes{};
    lib([&] { return (out.file = zorvmxf_file_create(builder, umid, &r)) ? 0 : r; });
    if (!out.file)
        return fail("zorvmxf_file_create", r);
    if ((r = lib([&] { return zorvmxf_cp_sizes(out.file, &sizes); })) != 0 ||
        (r = lib([&] { return zorvmxf_start_clip(out.file, 90000); })) != 0)
        return fail("clip start", r);
    zorvmxf_builder_destroy(builder);

    zorvmxf_audio_sample_sequence_t sequence{};
    const zorvmxf_rational audioRate{48000, 1};
    if (sounds && zorvmxf_setup_audio_sample_sequence(&sequence, &audioRate, &rate) != 0)
        return fail("zorvmxf_setup_audio_sample_sequence", -1);
    uint64_t essence = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        zorvmxf_camera_system_state_t state{};
        zorvmxf_camera_system_state_invalidate(&state);
        if ((r = lib([&] { return zorvmxf_put_frame_metadata(out.file, &state); })) != 0)
            return fail("zorvmxf_put_frame_metadata", r);
        if ((r = lib([&] { return zorvmxf_cp_sizes(out.file, &sizes); })) != 0)
            return fail("zorvmxf_cp_sizes", r);
        const uint32_t size = pictureBytes - pictureBytes / 8 + next() % (pictureBytes / 4);
        uint32_t samples = 0;
        if (sounds) {
            samples = sequence.base;
            if (sequence.cycle_length && ((sequence.pattern >> (i % sequence.cycle_length)) & 1))
                ++samples;
        }
        const size_t capacity = sizes.system_length + sizes.video_hdr + size + sizes.sound_length + sizes.data_length +
                                3 * 4096 + 1024;
        if (package.size() < capacity)
            package.resize(capacity + pictureBytes / 4);
        zorvmxf_cp_data_t frame{};
        frame.cp.data = package.data();
        frame.picture_size = size;
        frame.index_flags = 0x80;
        if ((r = lib([&] { return zorvmxf_add_cp_structures(out.file, &frame, samples); })) != 0)
            return fail("zorvmxf_add_cp_structures", r);
        std::memcpy(frame.picture.data + sizes.video_hdr, pool.data() + next() % pictureBytes, size);
        for (uint32_t s = 0; s < sounds && samples * 3 <= sound.size(); ++s)
            std::memcpy(frame.sound.data + sizes.sound_header_length + s * sizes.sound_slot_length, sound.data(),
                        samples * 3);
        uint64_t offset = 0;
        if ((r = lib([&] { return zorvmxf_add_frame(out.file, &frame, &offset, nullptr); })) != 0)
            return fail("zorvmxf_add_frame", r);
        if (pwrite(out.fd, package.data(), frame.total_length, static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(frame.total_length))
            return fail("pwrite of a content package", -1);
        essence += frame.total_length;
    }
    uint64_t fileSize = 0;
    for (int guard = 0; guard < 1000; ++guard)
        if ((r = lib([&] { return zorvmxf_finalize_clip(out.file, &fileSize); })) != ZORVMXF_ERR_BUSY)
            break;
    if (r != 0)
        return fail("zorvmxf_finalize_clip", r);
    if (ftruncate(out.fd, static_cast<off_t>(fileSize)) != 0)
        return fail("ftruncate", -1);
    const double whole = since(wholeStart);
    zorvmxf_close(out.file);
    library -= out.callbackSeconds;
    if (out.failed)
        return fail("pwrite of a partition", -1);

    // Read back: the file opens and holds every frame.
    int rfd = out.fd;
    zorvmxf_callbacks_t readCb{};
    readCb.read = readAt;
    readCb.file_attributes = attributes;
    readCb.user_data = &rfd;
    zorvmxf_file_t* check = zorvmxf_open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &r, readCb);
    if (!check)
        return fail("zorvmxf_open of the written file", r);
    uint64_t duration = 0;
    zorvmxf_get_duration(check, &duration);
    zorvmxf_close(check);
    close(out.fd);
    if (own)
        unlink(path.c_str());

    const double mb = fileSize / 1e6;
    std::printf("%u frames, %u sound streams, %.1f MB file (%.1f MB of content packages) -> %s\n", frames, sounds, mb,
                essence / 1e6, path.c_str());
    std::printf("zorvmxf calls alone:        %9.1f MB/s %9.1f frames/s (%.3f s, %.1f us per frame)\n", mb / library,
                frames / library, library, library * 1e6 / frames);
    std::printf("whole write incl. pwrite:   %9.1f MB/s %9.1f frames/s (%.3f s; pwrite of partitions %.1f ms)\n",
                mb / whole, frames / whole, whole, out.callbackSeconds * 1e3);
    if (duration != frames) {
        std::printf("read back: %llu frames, expected %u -- FILE IS BAD\n", static_cast<unsigned long long>(duration),
                    frames);
        return 1;
    }
    std::printf("read back: zorvmxf_open finds %llu frames -- file good\n", static_cast<unsigned long long>(duration));
    return 0;
}
