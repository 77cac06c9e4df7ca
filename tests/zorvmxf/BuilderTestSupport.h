// Test-only helpers for builder tests: a builder configured like the clip writer's, log capture, and
// picture descriptors for each coding.
#pragma once

#include "zorvmxf/zorvmxf.h"

#include "write/WriteState.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace buildertest {

// Gives builder tests a configured builder without a real output file. A test fills a BuildSpec,
// and configure() turns it into library calls on a new builder whose write callback discards the
// data; the handle destroys the builder when it goes out of scope. LogCapture works beside this
// through one shared list of lines, so a test starts it before the calls whose messages it wants.
// config() reaches into the builder's internal state to check what the calls left there.
struct BuilderDeleter {
    void operator()(zorvmxf_builder_t* builder) const { zorvmxf_builder_destroy(builder); }
};
using BuilderHandle = std::unique_ptr<zorvmxf_builder_t, BuilderDeleter>;

// Reports the full count as written, so the builder sees success while the bytes are dropped.
inline int64_t acceptWrite(zorvmxf_media_buffer_t*, uint64_t, zorvmxf_fileoffset_t, uint64_t count, void*,
                           void*) {
    return static_cast<int64_t>(count);
}
// Gives the same 16 bytes on each call, so identifiers do not vary between runs and cannot be told
// apart.
inline void fixedUuid(uint8_t out[16], void*) {
    std::memset(out, 0x5A, 16);
}

inline zorvmxf_callbacks_t writeCallbacks() {
    zorvmxf_callbacks_t c{};
    c.write = acceptWrite;
    c.uuid = fixedUuid;
    return c;
}

// Library messages of the current test, all levels.
inline std::vector<std::string>& logLines() {
    // A function-local static in an inline function is one object for the whole program, and the
    // captureless log callback can reach it.
    static std::vector<std::string> lines;
    return lines;
}
struct LogCapture {
    LogCapture() {
        // Clearing here drops the lines of an earlier capture, so two captures alive at once would
        // disturb each other.
        logLines().clear();
        zorvmxf_log_init(ZORVMXF_LOG_TRACE,
                         [](const char* m, zorvmxf_log_level) { logLines().emplace_back(m); });
    }
    ~LogCapture() {
        // Installs a silent callback at error level and does not restore whatever was set before;
        // the collected lines stay until the next capture.
        zorvmxf_log_init(ZORVMXF_LOG_ERROR, [](const char*, zorvmxf_log_level) {});
    }
    // Matches within one message; a text split over two messages is not found.
    bool has(const std::string& text) const {
        for (const auto& l : logLines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

inline zorvmxf_picture_essence_descriptor_t picture(const zorvmxf_match_key_t& coding, uint32_t width = 1920,
                                                    uint32_t height = 1080, uint32_t depth = 10) {
    zorvmxf_picture_essence_descriptor_t d{};
    std::memcpy(d.picture_essence_coding, coding.ul, 16);
    d.stored_width = width;
    d.stored_height = height;
    d.component_depth = depth;
    d.sample_rate = {25, 1};
    return d;
}

inline zorvmxf_aes3_sound_essence_descriptor_t sound(uint32_t bits = 24) {
    zorvmxf_aes3_sound_essence_descriptor_t d{};
    d.sample_rate = {48000, 1};
    d.quantization_bits = bits;
    return d;
}

// What a test configures; the defaults are the clip writer's ProRes configuration without sound.
struct BuildSpec {
    const zorvmxf_match_key_t* coding = &zorvmxf_key_prores_picture_coding_422_hq;
    uint32_t width = 1920, height = 1080, depth = 10;
    uint32_t layout = 5;
    uint32_t staticVariant = 3, dynamicVariant = 3;
    uint32_t soundStreams = 0;
    // Because 0 falls back to soundStreams, a test cannot ask for zero here while it has sound
    // streams.
    uint32_t hwStreams = 0; // 0: as soundStreams
    zorvmxf_rational rate{25, 1};
    bool vbe = true;
    int32_t vbeConstant = 0;
    uint64_t bitRate = 220000000;
    uint64_t cbeSize = 0;
    zorvmxf_constraints_t constraints{512, 4096, 4, 0, 1, 1};
    bool subDescriptors = false; // processing, texture and clip sub-descriptors (file creation wants them)
    bool trigger = true;
};

// Empty sub-descriptors; the builder copies them.
struct EmptySubDescriptors {
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};
    EmptySubDescriptors() {
        std::memcpy(texture.subdescriptor_ul, zorvmxf_key_texture_gen1_processing_subdescriptor.ul, 16);
        std::memcpy(clip.subdescriptor_ul, zorvmxf_key_clip_subdescriptor.ul, 16);
    }
};

// A builder configured in the clip writer's order; *result is the first failing call's code.
inline BuilderHandle configure(const BuildSpec& s, int32_t* result) {
    BuilderHandle b{zorvmxf_builder_create()};
    int32_t r = b ? 0 : -3;
    // The argument is evaluated before step runs, so later calls are made even after a failure;
    // codes 0, -9, -6 leave r at -9.
    auto step = [&](int32_t code) {
        if (r == 0)
            r = code;
    };
    if (b) {
        step(zorvmxfb_callbacks(b.get(), writeCallbacks()));
        step(zorvmxfb_constraints_alignments_set(b.get(), &s.constraints));
        step(zorvmxfb_file_layout(b.get(), s.layout));
        zorvmxf_identification_t id{};
        step(zorvmxfb_identification_set_set(b.get(), &id));
        step(zorvmxfb_metadata_variants_set(b.get(), s.staticVariant, s.dynamicVariant));
        zorvmxf_picture_essence_descriptor_t p = picture(*s.coding, s.width, s.height, s.depth);
        p.sample_rate = s.rate;
        // Must outlive the descriptor call below, since p holds pointers into it.
        EmptySubDescriptors subs;
        if (s.subDescriptors) {
            p.image_essence_processing_subdescriptor = &subs.processing;
            p.texture_processing_subdescriptor = &subs.texture;
            p.clip_subdescriptor = &subs.clip;
        }
        step(zorvmxfb_picture_essence_descriptor_set(b.get(), &p));
        const uint32_t hw = s.hwStreams != 0 ? s.hwStreams : s.soundStreams;
        step(zorvmxfb_number_of_audio_streams_set(b.get(), s.soundStreams, hw));
        const zorvmxf_aes3_sound_essence_descriptor_t a = sound();
        for (uint32_t i = 0; i < s.soundStreams; ++i)
            step(zorvmxfb_aes3_sound_essence_descriptor_set(b.get(), i, &a));
        zorvmxf_timecode_descriptor_t tc{};
        tc.rate = s.rate;
        // Rounds up to whole frames: 30000/1001 gives 31000/1001 = 30, and 25/1 gives 25. The
        // denominator must not be 0.
        tc.rounded_timecode_base = static_cast<uint32_t>((s.rate.num + s.rate.den - 1) / s.rate.den);
        step(zorvmxfb_timecode_descriptor_set(b.get(), &tc));
        if (s.staticVariant == 3) {
            zorvmxf_data_essence_descriptor_t d{};
            step(zorvmxfb_data_essence_descriptor_set(b.get(), 0, &d));
        }
        if (s.vbe)
            step(zorvmxfb_vbe_data_set(b.get(), s.bitRate, s.vbeConstant));
        if (s.cbeSize != 0)
            step(zorvmxfb_cbe_image_size_set(b.get(), s.cbeSize));
        // Comes after all the setters; with trigger off, a test can make further calls first.
        if (s.trigger)
            step(zorvmxfb_essence_configuration_done_trigger(b.get()));
    }
    // The builder is returned even when a step failed, so the code is the sign of failure.
    if (result != nullptr)
        *result = r;
    return b;
}

inline zw_config& config(zorvmxf_builder_t* b) {
    return b->write_state->config;
}

} // namespace buildertest
