// Writes a large clip with the zorvmxf writer the way the clip writer does (layout 5, ProRes picture with a
// variable-size index, AES3 sound, timecode and data tracks, per-frame metadata) into a file with pwrite, and
// times the whole write next to a plain copy of the same bytes into a new file (read and write in 1 MiB
// pieces), best of several runs each; the time inside the library's calls is given per frame. The written
// file is opened again and every frame's picture compared with what was written; a mismatch fails the run.
//
// bench_mxf_write [file [frames [picture-bytes [sound-streams [runs]]]]]
//   defaults: $TMPDIR/bench_mxf_write.mxf (removed afterwards), 1500 frames, 1000000 bytes, 4 streams, 3 runs
#include "zorvmxf/zorvmxf.h"
#include "zorvmxf/zorvmxf_keys.h"
#include "zorvmxf/zorvmxf_records.h"

#include "support/BenchReport.h"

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

using kbbench::Clock;

struct Output {
    int fd = -1;
    zorvmxf_file_t* file = nullptr;
    int64_t granted = 0;
    double callbackSeconds = 0; // time spent in the write callback (our pwrite, not the library's work)
    bool failed = false;
};

double since(Clock::time_point start) {
    return kbbench::secondsSince(start);
}

// Headers, partitions and index tables: written at once and handed back to the library.
int64_t writeAt(zorvmxf_media_buffer_t* buffer, uint64_t offset, zorvmxf_fileoffset_t position,
                uint64_t count, void* user, void* token) {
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
int64_t reserve(int64_t wanted, void* user) {
    auto* out = static_cast<Output*>(user);
    if (wanted > out->granted)
        out->granted = wanted;
    return out->granted;
}

void uuid(uint8_t out[16], void*) {
    static uint64_t counter = 0;
    ++counter;
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<uint8_t>(i < 8 ? 0xB0 + i : counter >> (8 * (15 - i)));
}

int64_t readAt(zorvmxf_media_buffer_t* buffer, uint64_t offset, zorvmxf_fileoffset_t position, uint64_t count,
               void* user) {
    const int fd = *static_cast<int*>(user);
    off_t at = position.offset;
    if (position.from_end)
        at += lseek(fd, 0, SEEK_END);
    return pread(fd, buffer->data + offset, count, at);
}

int32_t attributes(zorvmxf_file_attrib_t* a, void* user) {
    struct stat st {};
    if (fstat(*static_cast<int*>(user), &st) != 0)
        return -1;
    a->file_size = static_cast<uint64_t>(st.st_size);
    return 0;
}

const uint8_t* ul(const char* name) {
    const zorvmxf_match_key_t* key = zorvmxf_key_from_item_name_get(name);
    if (!key) {
        std::fprintf(stderr, "no key \"%s\"\n", name);
        std::exit(1);
    }
    return key->ul;
}

// The builder set-up of the clip writer: 1920x1080 ProRes 422 HQ at 25 fps, `sounds` AES3 streams at 48 kHz.
int32_t configure(zorvmxf_builder_t* b, Output* out, uint32_t sounds, zorvmxf_rational rate) {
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
    // Named as the clip writer names it: an empty scheme would end the sub-descriptor with an empty item.
    zorvmxf_cstr_ascii_to_utf16("http://metadata.kestrelbay.org/schemes/camera_system_state/1.0",
                                &data.subdescriptor.scheme_uri);
    if (r == 0)
        r = zorvmxfb_data_essence_descriptor_set(b, 0, &data);
    if (r == 0)
        r = zorvmxfb_vbe_data_set(b, 8000000, 0);
    if (r == 0)
        r = zorvmxfb_essence_configuration_done_trigger(b);
    return r;
}

int fail(const char* what, int32_t code) {
    std::fprintf(stderr, "%s failed: %d (%s)\n", what, code, zorvmxf_strerror(code));
    return 1;
}

// Where each frame's picture came from in the noise pool.
struct PictureSlice {
    size_t from;
    uint32_t size;
};

struct WriteRun {
    double whole = 0;   // seconds from builder creation to the truncated, finalised file
    double library = 0; // seconds inside zorvmxf calls, our pwrite of partitions excluded
    uint64_t fileSize = 0;
    std::vector<PictureSlice> pictures;
};

struct Clip {
    uint32_t frames;
    uint32_t pictureBytes;
    uint32_t sounds;
    zorvmxf_rational rate;
    std::vector<uint8_t> pool; // picture payloads are slices of this noise
};

// One whole write of the clip into `path`; 0 or the failing step's code (after printing it).
int writeClip(const std::string& path, const Clip& clip, uint32_t seed, WriteRun& run) {
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<uint8_t> sound(2002 * 3, 0x5A);
    std::vector<uint8_t> package;
    Output out;
    out.fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (out.fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    auto lib = [&run](auto&& call) {
        const auto start = Clock::now();
        const int32_t r = call();
        run.library += since(start);
        return r;
    };
    const auto wholeStart = Clock::now();
    zorvmxf_builder_t* builder = nullptr;
    int32_t r = lib([&] { return (builder = zorvmxf_builder_create()) ? 0 : ZORVMXF_ERR_ALLOC; });
    if (r != 0 || (r = lib([&] { return configure(builder, &out, clip.sounds, clip.rate); })) != 0)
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
    if (clip.sounds && (r = zorvmxf_setup_audio_sample_sequence(&sequence, &audioRate, &clip.rate)) != 0)
        return fail("zorvmxf_setup_audio_sample_sequence", r);
    const uint32_t mean = clip.pictureBytes;
    for (uint32_t i = 0; i < clip.frames; ++i) {
        zorvmxf_camera_system_state_t state{};
        zorvmxf_camera_system_state_invalidate(&state);
        if ((r = lib([&] { return zorvmxf_put_frame_metadata(out.file, &state); })) != 0)
            return fail("zorvmxf_put_frame_metadata", r);
        if ((r = lib([&] { return zorvmxf_cp_sizes(out.file, &sizes); })) != 0)
            return fail("zorvmxf_cp_sizes", r);
        // Sizes vary by up to an eighth around the mean, as ProRes does.
        const uint32_t size = mean - mean / 8 + next() % (mean / 4);
        uint32_t samples = 0;
        if (clip.sounds) {
            samples = sequence.base;
            if (sequence.cycle_length && ((sequence.pattern >> (i % sequence.cycle_length)) & 1))
                ++samples;
        }
        const size_t capacity = sizes.system_length + sizes.video_hdr + size + sizes.sound_length +
                                sizes.data_length + 3 * 4096 + 1024;
        if (package.size() < capacity)
            package.resize(capacity + mean / 4);
        zorvmxf_cp_data_t frame{};
        frame.cp.data = package.data();
        frame.picture_size = size;
        frame.index_flags = 0x80;
        if ((r = lib([&] { return zorvmxf_add_cp_structures(out.file, &frame, samples); })) != 0)
            return fail("zorvmxf_add_cp_structures", r);
        const PictureSlice slice{next() % mean, size};
        run.pictures.push_back(slice);
        std::memcpy(frame.picture.data + sizes.video_hdr, clip.pool.data() + slice.from, size);
        for (uint32_t s = 0; s < clip.sounds && samples * 3 <= sound.size(); ++s)
            std::memcpy(frame.sound.data + sizes.sound_header_length + s * sizes.sound_slot_length,
                        sound.data(), samples * 3);
        uint64_t offset = 0;
        if ((r = lib([&] { return zorvmxf_add_frame(out.file, &frame, &offset, nullptr); })) != 0)
            return fail("zorvmxf_add_frame", r);
        if (pwrite(out.fd, package.data(), frame.total_length, static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(frame.total_length))
            return fail("pwrite of a content package", ZORVMXF_ERR_WRITE);
    }
    for (int guard = 0; guard < 1000; ++guard)
        if ((r = lib([&] { return zorvmxf_finalize_clip(out.file, &run.fileSize); })) != ZORVMXF_ERR_BUSY)
            break;
    if (r != 0)
        return fail("zorvmxf_finalize_clip", r);
    if (ftruncate(out.fd, static_cast<off_t>(run.fileSize)) != 0)
        return fail("ftruncate", ZORVMXF_ERR_WRITE);
    zorvmxf_close(out.file);
    close(out.fd);
    run.whole = since(wholeStart);
    run.library -= out.callbackSeconds;
    if (out.failed)
        return fail("pwrite of a partition", ZORVMXF_ERR_WRITE);
    return 0;
}

// The peer: the same bytes copied into a new file in 1 MiB pieces; seconds, or a negative value on failure.
double copyFile(const std::string& from, const std::string& to) {
    const auto start = Clock::now();
    const int in = open(from.c_str(), O_RDONLY);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<uint8_t> buffer(1 << 20);
    bool good = in >= 0 && out >= 0;
    ssize_t n = 0;
    while (good && (n = read(in, buffer.data(), buffer.size())) > 0)
        good = write(out, buffer.data(), static_cast<size_t>(n)) == n;
    good = good && n == 0;
    if (in >= 0)
        close(in);
    if (out >= 0)
        good = close(out) == 0 && good;
    return good ? since(start) : -1;
}

// Opens the written file and compares every frame's picture with the slice of the pool it was written from.
int checkClip(const std::string& path, const Clip& clip, const WriteRun& run) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return fail("open of the written file", ZORVMXF_ERR_READ);
    zorvmxf_callbacks_t readCb{};
    readCb.read = readAt;
    readCb.file_attributes = attributes;
    readCb.user_data = &fd;
    int32_t r = 0;
    zorvmxf_file_t* check = zorvmxf_open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &r, readCb);
    if (!check)
        return fail("zorvmxf_open of the written file", r);
    uint64_t duration = 0;
    zorvmxf_get_duration(check, &duration);
    int bad = duration == clip.frames ? 0 : 1;
    if (bad)
        std::printf("read back: %llu frames, expected %u -- FILE IS BAD\n",
                    static_cast<unsigned long long>(duration), clip.frames);
    std::vector<uint8_t> package;
    std::vector<uint8_t> picture;
    for (uint64_t i = 0; !bad && i < duration; ++i) {
        uint64_t offset = 0, spanOffset = 0, spanLength = 0;
        uint32_t length = 0;
        zorvmxf_cp_data_t data{};
        if (zorvmxf_get_cp_offset(check, i, &offset) == 0 && zorvmxf_get_cp_length(check, i, &length) == 0) {
            package.resize(length);
            data.cp.data = package.data();
            data.total_length = length;
        }
        const PictureSlice& slice = run.pictures[i];
        picture.resize(slice.size);
        const bool split = length != 0 &&
                           pread(fd, package.data(), length, static_cast<off_t>(offset)) == length &&
                           zorvmxf_get_cp_data(check, i, &data) == 0 && data.picture_size == slice.size;
        const bool same =
            zorvmxf_get_video_frame_span(check, i, &spanOffset, &spanLength) == 0 &&
            spanLength == slice.size &&
            pread(fd, picture.data(), slice.size, static_cast<off_t>(spanOffset)) == slice.size &&
            std::memcmp(picture.data(), clip.pool.data() + slice.from, slice.size) == 0;
        if (!split || !same) {
            std::printf("read back: frame %llu differs from what was written -- FILE IS BAD\n",
                        static_cast<unsigned long long>(i));
            bad = 1;
        }
    }
    zorvmxf_close(check);
    close(fd);
    return bad;
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const bool own = argc < 2;
    const std::string path = own ? std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_mxf_write.mxf" : argv[1];
    const std::string copyPath = path + ".copy";
    Clip clip;
    clip.frames = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1500;
    clip.pictureBytes = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1000000;
    clip.sounds = argc > 4 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 4;
    const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
    clip.rate = {25, 1};
    if (clip.frames == 0 || clip.pictureBytes < 1024 || clip.sounds > 8) {
        std::fprintf(stderr,
                     "usage: %s [file [frames [picture-bytes (>= 1024) [sound-streams (0-8) [runs]]]]]\n",
                     argv[0]);
        return 2;
    }
    zorvmxf_config_t config{1 << 20, 1 << 20, 4096, 0, 2, 10000};
    zorvmxf_init(&config);
    zorvmxf_log_init(ZORVMXF_LOG_ERROR, [](const char*, zorvmxf_log_level) {});

    // Slices start below pictureBytes and run up to 9/8 of it.
    clip.pool.resize(clip.pictureBytes * 9ull / 4 + 4096);
    uint32_t noise = 12345;
    for (auto& byte : clip.pool)
        byte = static_cast<uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);

    WriteRun best;
    double bestCopy = 1e30;
    // Each timed step starts with no dirty pages left by the one before (sync, untimed), and the order of the
    // two turns each run, so neither pays for the other's write-back.
    for (int i = 0; i < runs; ++i) {
        WriteRun run;
        double copy = 0;
        for (int step = 0; step < 2; ++step) {
            sync();
            if ((step + i) % 2 == 0) {
                if (writeClip(path, clip, 777, run) != 0)
                    return 1;
            } else if ((copy = copyFile(path, copyPath)) < 0) {
                std::perror("plain copy");
                return 1;
            }
        }
        if (i == 0 || run.whole < best.whole)
            best = std::move(run);
        bestCopy = std::min(bestCopy, copy);
    }
    const int bad = checkClip(path, clip, best);
    unlink(copyPath.c_str());
    if (own)
        unlink(path.c_str());

    const double mb = best.fileSize / 1e6;
    std::printf("%u frames, %u sound streams, %.1f MB file -> %s; best of %d runs\n", clip.frames,
                clip.sounds, mb, path.c_str(), runs);
    std::printf("zorvmxf calls alone: %.1f us per frame (%.3f s)\n", best.library * 1e6 / clip.frames,
                best.library);
    kbbench::reportRate("MXF write", "zorvmxf whole write", best.whole, "plain copy of the bytes", bestCopy,
                        mb, "MB");
    if (!bad)
        std::printf("read back: zorvmxf_open finds %u frames, every picture as written -- file good\n",
                    clip.frames);
    return bad;
}
