// Content packages of the maker's layout (system item, picture, one element per sound channel), built with
// the test assembler: layout learning, the sample sequence, the split of a package and its bounds; sound
// elements of different sizes, and packages that hold them elsewhere than the first one does.
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace mxftest;

namespace {

struct Opened {
    MemoryFile source;
    FileHandle file;
    int32_t result = -100;
};

std::unique_ptr<Opened> openClip(const AssembledClip& clip,
                                 int32_t flags = ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT) {
    initLibrary();
    auto o = std::make_unique<Opened>();
    o->source.bytes = clip.file;
    o->file = openMemory(o->source, flags, &o->result);
    return o;
}

} // namespace

TEST(ContentPackage, VariableSizePackagesSplitIntoPictureAndSound) {
    ClipSpec spec;
    spec.frames = 12;
    const AssembledClip clip = assembleClip(spec);
    auto o = openClip(clip);
    ASSERT_TRUE(o->file) << o->result;
    EXPECT_EQ(o->result, 0);
    uint32_t streams = 0;
    ASSERT_EQ(zorvmxf_number_of_audio_streams_get(o->file.get(), &streams), 0);
    EXPECT_EQ(streams, 2u);
    zorvmxf_aes3_sound_essence_descriptor_t* sound = nullptr;
    ASSERT_EQ(zorvmxf_aes3_sound_essence_descriptor_get(o->file.get(), 1, &sound), 0);
    EXPECT_EQ(sound->quantization_bits, 24u);
    EXPECT_EQ(sound->linked_track_id, 0u);
    EXPECT_EQ(sound->channel_status_mode, 2);
    EXPECT_EQ(zorvmxf_aes3_sound_essence_descriptor_get(o->file.get(), 2, &sound), ZORVMXF_ERR_RANGE);
    int32_t layout = 0;
    ASSERT_EQ(zorvmxf_get_file_layout(o->file.get(), &layout), 0);
    EXPECT_EQ(layout, 4);
    for (uint64_t n = 0; n < 12; ++n) {
        Frame f = readFrame(o->file.get(), o->source, n);
        ASSERT_EQ(f.code, 0) << n;
        uint64_t offset = 0;
        ASSERT_EQ(zorvmxf_get_cp_offset(o->file.get(), n, &offset), 0);
        EXPECT_EQ(offset, clip.cpOffsets[n]);
        EXPECT_EQ(pictureOf(o->file.get(), f, n), picturePayload(static_cast<int>(n), 900 + 37 * (n % 5)));
        EXPECT_EQ(f.data.samples_per_channel, 1920u);
        EXPECT_EQ(f.data.channel_stride, 20u + 1920 * 3);
        EXPECT_EQ(f.data.index_flags, 0x80);
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(soundChannelOf(o->file.get(), f, n, c, 1920 * 3),
                      soundPayload(static_cast<int>(n), static_cast<int>(c), 1920 * 3));
    }
    zorvmxf_audio_sample_sequence_t sequence{};
    ASSERT_EQ(zorvmxf_audio_sample_sequence_get(o->file.get(), &sequence), 0);
    EXPECT_EQ(sequence.base, 1920u);
    EXPECT_EQ(sequence.cycle_length, 0u);
}

TEST(ContentPackage, ConstantSizePackagesNeedNoIndexEntries) {
    ClipSpec spec;
    spec.frames = 8;
    spec.constantSize = true;
    spec.container = "ZORVCORE Frame-Wrapped CBE Essence Container";
    const AssembledClip clip = assembleClip(spec);
    auto o = openClip(clip);
    ASSERT_TRUE(o->file) << o->result;
    uint64_t unit = 0;
    ASSERT_EQ(zorvmxf_edit_unit_size(o->file.get(), &unit), 0);
    const uint64_t cpSize = clip.cpOffsets[1] - clip.cpOffsets[0];
    EXPECT_EQ(unit, cpSize);
    for (uint64_t n = 0; n < 8; ++n) {
        uint32_t length = 0;
        ASSERT_EQ(zorvmxf_get_cp_length(o->file.get(), n, &length), 0);
        EXPECT_EQ(length, cpSize);
        Frame f = readFrame(o->file.get(), o->source, n);
        ASSERT_EQ(f.code, 0) << n;
        EXPECT_EQ(pictureOf(o->file.get(), f, n), picturePayload(static_cast<int>(n), 1000));
        EXPECT_EQ(soundChannelOf(o->file.get(), f, n, 1, 1920 * 3),
                  soundPayload(static_cast<int>(n), 1, 1920 * 3));
        uint64_t spanOffset = 0, spanLength = 0;
        ASSERT_EQ(zorvmxf_get_video_frame_span(o->file.get(), n, &spanOffset, &spanLength), 0);
        EXPECT_EQ(spanLength, 1000u);
    }
}

TEST(ContentPackage, SampleSequenceOfNtscRates) {
    struct Case {
        std::vector<uint32_t> counts;
        int frames;
        uint32_t base, cycle, pattern;
    } cases[] = {
        {{1602, 1601, 1602, 1601, 1602}, 10, 1601, 5, 0x15},
        {{1602, 1601, 1602}, 3, 1601, 5, 0x5},
        {{1601, 1601, 1601}, 3, 1601, 0, 0},
    };
    for (const Case& c : cases) {
        ClipSpec spec;
        spec.frames = c.frames;
        spec.rateNum = 30000;
        spec.rateDen = 1001;
        spec.soundStreams = 1;
        spec.samples = [&](int n) { return c.counts[static_cast<size_t>(n) % c.counts.size()]; };
        auto o = openClip(assembleClip(spec));
        ASSERT_TRUE(o->file) << o->result;
        Frame f = readFrame(o->file.get(), o->source, 0);
        ASSERT_EQ(f.code, 0);
        zorvmxf_audio_sample_sequence_t s{};
        ASSERT_EQ(zorvmxf_audio_sample_sequence_get(o->file.get(), &s), 0);
        EXPECT_EQ(s.base, c.base);
        EXPECT_EQ(s.cycle_length, c.cycle);
        EXPECT_EQ(s.pattern, c.pattern);
        uint32_t samples = 0;
        ASSERT_EQ(zorvmxf_get_audio_samples(o->file.get(), 2, &samples), 0);
        EXPECT_EQ(samples, c.counts[2 % c.counts.size()]);
    }
}

TEST(ContentPackage, SampleCountsTooFarApartFail) {
    ClipSpec spec;
    spec.frames = 5;
    spec.soundStreams = 1;
    spec.samples = [](int n) { return n == 2 ? 1603u : 1600u; };
    auto o = openClip(assembleClip(spec));
    ASSERT_TRUE(o->file) << o->result;
    Frame f = readFrame(o->file.get(), o->source, 0);
    EXPECT_EQ(f.code, -9);
}

namespace {

// Sound stream s of frame n, as the assembler writes it; empty when the call fails.
std::string spanOf(zorvmxf_file_t* file, const MemoryFile& source, uint64_t n, uint32_t s) {
    uint64_t offset = 0, length = 0;
    if (zorvmxf_get_audio_frame_span(file, n, s, &offset, &length) != 0 ||
        offset + length > source.bytes.size())
        return {};
    return source.bytes.substr(offset, length);
}

} // namespace

// Streams of different channel counts have elements of different sizes, and without fill items the elements
// move with each frame's sample count: every stream of every frame is read where its package holds it,
// whether the delta entry array places the elements there, as if each had the first one's size (FFmpeg's),
// or is absent; through the span of a stream and through the split package alike, with frame checks or
// without.
TEST(ContentPackage, SoundStreamsOfEverySizeReadWhereThePackagesHoldThem) {
    enum class Deltas { asHeld, asIfAllWereTheFirst, absent };
    const std::vector<std::vector<uint32_t>> layouts = {{2, 1, 1}, {1, 2, 1}, {1, 1, 2}, {2, 2, 1},
                                                        {4, 1, 2}, {1, 1, 1}, {2}};
    for (const auto& channels : layouts)
        for (const bool ntsc : {false, true})
            for (const uint32_t kag : {0u, 512u})
                for (const Deltas deltas : {Deltas::asHeld, Deltas::asIfAllWereTheFirst, Deltas::absent})
                    for (const int32_t checks : {0, int32_t{ZORVMXF_OPEN_FRAME_CHECKS}}) {
                        std::string name;
                        for (const uint32_t c : channels)
                            name += std::to_string(c) + " ";
                        SCOPED_TRACE(name + (ntsc ? "29.97 " : "25 ") + "kag " + std::to_string(kag) +
                                     (deltas == Deltas::asHeld                ? " deltas as held"
                                      : deltas == Deltas::asIfAllWereTheFirst ? " FFmpeg's deltas"
                                                                              : " no deltas") +
                                     (checks ? " frame checks" : ""));
                        ClipSpec spec = mixedSound(channels, kag, ntsc);
                        spec.deltaEntries = deltas != Deltas::absent;
                        if (deltas == Deltas::asIfAllWereTheFirst)
                            spec.deltaArray = placedAsIfAllWereTheFirst(spec);
                        auto o = openClip(assembleClip(spec),
                                          ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT | checks);
                        ASSERT_TRUE(o->file) << o->result;
                        uint32_t streams = 0;
                        ASSERT_EQ(zorvmxf_number_of_audio_streams_get(o->file.get(), &streams), 0);
                        ASSERT_EQ(streams, channels.size());
                        for (uint64_t n = 0; n < 7; ++n) {
                            const Frame f = readFrame(o->file.get(), o->source, n);
                            ASSERT_EQ(f.code, 0) << "frame " << n;
                            for (uint32_t s = 0; s < streams; ++s) {
                                const std::string payload =
                                    soundPayload(static_cast<int>(n), static_cast<int>(s),
                                                 spec.samples(static_cast<int>(n)) * 3 * channels[s]);
                                EXPECT_EQ(spanOf(o->file.get(), o->source, n, s), payload)
                                    << "frame " << n << " stream " << s;
                                EXPECT_EQ(soundChannelOf(o->file.get(), f, n, s,
                                                         static_cast<uint32_t>(payload.size())),
                                          payload)
                                    << "frame " << n << " stream " << s;
                            }
                        }
                    }
}

// A package that does not hold its sound elements as the first package does (another order, one missing)
// gives each stream's samples from that stream's element or fails, never another stream's: a delta entry
// that lands on another stream's element of the same size is told by the element number its key carries.
// Every other frame reads, and so does every stream whose element comes in its order behind the ones before.
TEST(ContentPackage, AStreamIsNeverReadFromAnotherStreamsElement) {
    // Every order of every non-empty set of the three streams, in frame 3.
    std::vector<std::vector<int>> arrangements;
    for (int mask = 1; mask < 8; ++mask) {
        std::vector<int> held;
        for (int s = 0; s < 3; ++s)
            if (mask & (1 << s))
                held.push_back(s);
        do
            arrangements.push_back(held);
        while (std::next_permutation(held.begin(), held.end()));
    }
    ASSERT_EQ(arrangements.size(), 15u);
    for (const std::vector<uint32_t>& channels :
         {std::vector<uint32_t>{1, 1, 1}, std::vector<uint32_t>{2, 1, 1}})
        for (const uint32_t kag : {0u, 512u})
            for (const bool ffmpegDeltas : {false, true})
                for (const std::vector<int>& odd : arrangements) {
                    std::string name = std::to_string(channels[0]) + " kag " + std::to_string(kag) +
                                       (ffmpegDeltas ? " FFmpeg's deltas, frame 3 holds" : ", frame 3 holds");
                    for (const int s : odd)
                        name += " " + std::to_string(s);
                    SCOPED_TRACE(name);
                    ClipSpec spec = mixedSound(channels, kag, false);
                    spec.soundOrder = [odd](int n) { return n == 3 ? odd : std::vector<int>{0, 1, 2}; };
                    if (ffmpegDeltas)
                        spec.deltaArray = placedAsIfAllWereTheFirst(spec);
                    auto o = openClip(assembleClip(spec));
                    ASSERT_TRUE(o->file) << o->result;
                    for (uint64_t n = 0; n < 7; ++n) {
                        const Frame f = readFrame(o->file.get(), o->source, n);
                        if (n != 3) {
                            ASSERT_EQ(f.code, 0) << "frame " << n;
                        }
                        for (uint32_t s = 0; s < 3; ++s) {
                            SCOPED_TRACE("frame " + std::to_string(n) + " stream " + std::to_string(s));
                            const std::string payload = soundPayload(static_cast<int>(n), static_cast<int>(s),
                                                                     1920 * 3 * channels[s]);
                            const std::string span = spanOf(o->file.get(), o->source, n, s);
                            bool inOrder = odd.size() > s;
                            for (uint32_t k = 0; k <= s && inOrder; ++k)
                                inOrder = odd[k] == static_cast<int>(k);
                            if (n != 3 || inOrder)
                                EXPECT_EQ(span, payload);
                            else
                                EXPECT_TRUE(span.empty() || span == payload);
                            if (f.code == 0) {
                                const std::string split = soundChannelOf(
                                    o->file.get(), f, n, s, static_cast<uint32_t>(payload.size()));
                                EXPECT_TRUE(split.empty() || split == payload);
                            }
                        }
                    }
                }
}

TEST(ContentPackage, PackageShorterThanItsElementsIsIncomplete) {
    ClipSpec spec;
    spec.frames = 3;
    auto o = openClip(assembleClip(spec));
    ASSERT_TRUE(o->file) << o->result;
    Frame full = readFrame(o->file.get(), o->source, 1);
    ASSERT_EQ(full.code, 0);
    uint64_t pictureAt = 0;
    ASSERT_EQ(zorvmxf_get_video_relative_offset(o->file.get(), 1, &pictureAt), 0);
    for (uint64_t keep : {uint64_t{10}, pictureAt, pictureAt + 100, uint64_t{full.package.size() - 1}}) {
        std::string shortPackage = full.package.substr(0, keep);
        zorvmxf_cp_data_t data{};
        data.cp.data = reinterpret_cast<uint8_t*>(shortPackage.data());
        data.total_length = static_cast<uint32_t>(shortPackage.size());
        EXPECT_NE(zorvmxf_get_cp_data(o->file.get(), 1, &data), 0) << keep;
    }
}

// Packages without a system metadata pack or without a UMID (other writers') have nothing to compare and pass
// every frame check; where a pack or UMID is there, one belonging to another frame or clip is refused.
TEST(ContentPackage, FrameChecksCompareContinuityCountAndUmid) {
    constexpr int32_t checks =
        ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_FRAME_CHECKS | ZORVMXF_OPEN_LENIENT;
    const uint64_t pack = 16 + 4 + 57;
    struct Case {
        const char* name;
        SystemItem system;
        bool deltas;
        bool count, umid;
    };
    const Case cases[] = {
        {"the maker's system item", SystemItem::Umid, true, true, true},
        {"no system item", SystemItem::None, true, false, false},
        {"no system item, no delta entries", SystemItem::None, false, false, false},
        {"empty package metadata set", SystemItem::EmptySet, true, true, false},
        {"metadata pack only", SystemItem::PackOnly, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.frames = 4;
        spec.systemItem = c.system;
        spec.deltaEntries = c.deltas;
        const AssembledClip clip = assembleClip(spec);
        auto o = openClip(clip, checks);
        ASSERT_TRUE(o->file) << o->result;
        for (uint64_t n = 0; n < 4; ++n) {
            uint64_t offset = 0, length = 0;
            ASSERT_EQ(zorvmxf_get_video_frame_span(o->file.get(), n, &offset, &length), 0) << n;
            EXPECT_EQ(length, 900u + 37 * n);
        }
        uint64_t count = 0;
        zorvmxf_count_frames(o->file.get(), &count);
        EXPECT_EQ(count, 4u);

        // A continuity count of another frame, or the UMID of another clip, in frame 2.
        std::vector<uint64_t> damage;
        if (c.count)
            damage.push_back(clip.cpOffsets[2] + 20 + 6);
        if (c.umid)
            damage.push_back(clip.cpOffsets[2] + pack + 20 + 3 + 24);
        for (uint64_t at : damage) {
            SCOPED_TRACE(at - clip.cpOffsets[2]);
            std::string bad = clip.file;
            bad[at] = static_cast<char>(bad[at] + 1);
            MemoryFile badSource{bad};
            int32_t result = 0;
            FileHandle file = openMemory(badSource, checks, &result);
            ASSERT_TRUE(file) << result;
            uint64_t offset = 0, length = 0;
            EXPECT_EQ(zorvmxf_get_video_frame_span(file.get(), 2, &offset, &length), -6);
            EXPECT_EQ(zorvmxf_get_video_frame_span(file.get(), 1, &offset, &length), 0);
            zorvmxf_count_frames(file.get(), &count);
            EXPECT_EQ(count, 2u);
        }
    }
}

// Packages of other writers carry no package metadata set (bmx writes no system item unless asked, an empty
// set in one when asked), sometimes no delta entry array either: every frame reads, with no frame metadata,
// no PTP time and sound where the index puts it. A set that is there must still hold a UMID.
TEST(ContentPackage, PackagesWithoutPackageMetadataRead) {
    struct Case {
        const char* name;
        SystemItem system;
        int sound;
        bool deltas;
        uint64_t metadataLength; // what stands in front of the picture
    };
    const uint64_t pack = 16 + 4 + 57;
    const Case cases[] = {
        {"no system item", SystemItem::None, 2, true, 0},
        {"no system item, picture only, no delta entries", SystemItem::None, 0, false, 0},
        {"no system item, no delta entries", SystemItem::None, 1, false, 0},
        {"empty package metadata set", SystemItem::EmptySet, 2, true, pack + 20},
        {"metadata pack only", SystemItem::PackOnly, 1, true, pack},
        {"the maker's system item", SystemItem::Umid, 2, true, pack + 20 + 35},
    };
    zorvmxf_camera_system_state_t none{};
    zorvmxf_camera_system_state_invalidate(&none);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.frames = 6;
        spec.systemItem = c.system;
        spec.soundStreams = c.sound;
        spec.deltaEntries = c.deltas;
        const AssembledClip clip = assembleClip(spec);
        auto o = openClip(clip);
        ASSERT_TRUE(o->file) << o->result;
        for (uint64_t n = 0; n < 6; ++n) {
            Frame f = readFrame(o->file.get(), o->source, n);
            ASSERT_EQ(f.code, 0) << n;
            EXPECT_EQ(pictureOf(o->file.get(), f, n),
                      picturePayload(static_cast<int>(n), 900 + 37 * (n % 5)));
            for (uint32_t ch = 0; ch < static_cast<uint32_t>(c.sound); ++ch)
                EXPECT_EQ(soundChannelOf(o->file.get(), f, n, ch, 1920 * 3),
                          soundPayload(static_cast<int>(n), static_cast<int>(ch), 1920 * 3));
            uint64_t offset = 0, length = 0;
            ASSERT_EQ(zorvmxf_get_cp_metadata_offset(o->file.get(), n, &offset, &length), 0);
            EXPECT_EQ(offset, clip.cpOffsets[n]);
            EXPECT_EQ(length, c.metadataLength);
            zorvmxf_camera_system_state_t state{};
            state.capture.exposure_index = 7;
            ASSERT_EQ(zorvmxf_get_frame_dyn_metadata(o->file.get(), n, &state), 0);
            EXPECT_EQ(std::memcmp(&state, &none, sizeof state), 0);
            zorvmxf_byte_range_t range{reinterpret_cast<uint8_t*>(f.package.data()), f.package.size()};
            uint8_t present = 9;
            uint32_t seconds = 0, nanoseconds = 0;
            EXPECT_EQ(zorvmxf_read_ptp_timestamp(o->file.get(), &range, &present, &seconds, &nanoseconds), 0);
            EXPECT_EQ(present, 0);
        }
    }

    // A package metadata set whose first item is not a UMID is a damaged package, not a missing set.
    ClipSpec spec;
    spec.frames = 2;
    AssembledClip clip = assembleClip(spec);
    clip.file[clip.cpOffsets[0] + pack + 20] = '\x84';
    auto o = openClip(clip);
    ASSERT_TRUE(o->file) << o->result;
    uint64_t offset = 0, length = 0;
    EXPECT_EQ(zorvmxf_get_cp_metadata_offset(o->file.get(), 0, &offset, &length), ZORVMXF_ERR_INVALID);
}

TEST(ContentPackage, UmidComparisonAllowsTheNextInstanceByte) {
    uint8_t fileUmid[32] = {}, packageUmid[32] = {};
    fileUmid[16] = 7;
    packageUmid[16] = 8;
    EXPECT_EQ(zorvmxf_compare_package_umid_with_file_umid(fileUmid, packageUmid), 0);
    packageUmid[16] = 9;
    EXPECT_EQ(zorvmxf_compare_package_umid_with_file_umid(fileUmid, packageUmid), -6);
}

TEST(ContentPackage, LastFrameBeforeAnOffset) {
    for (bool constant : {true, false}) {
        ClipSpec spec;
        spec.frames = 8;
        spec.constantSize = constant;
        if (constant)
            spec.container = "ZORVCORE Frame-Wrapped CBE Essence Container";
        const AssembledClip clip = assembleClip(spec);
        auto o = openClip(clip);
        ASSERT_TRUE(o->file) << o->result;
        Frame f = readFrame(o->file.get(), o->source, 0);
        ASSERT_EQ(f.code, 0);
        uint64_t frame = 99;
        // Frame 4 ends where frame 5 starts; an offset one byte short of that leaves frame 3 as the last
        // whole one.
        ASSERT_EQ(zorvmxf_get_last_frame_before_offset(o->file.get(), clip.cpOffsets[5], &frame), 0);
        EXPECT_EQ(frame, 4u) << constant;
        ASSERT_EQ(zorvmxf_get_last_frame_before_offset(o->file.get(), clip.cpOffsets[5] - 1, &frame), 0);
        EXPECT_EQ(frame, 3u) << constant;
    }
}

TEST(ContentPackage, DataElementOfRdd55FilesIsMeasuredAndSplit) {
    const Bytes fill = klv(ulOf(zorvmxf_key_fill_item), Bytes(40, '\0'));
    struct Case {
        const char* what;
        int soundStreams;
        Bytes afterData;
    } cases[] = {{"sound and a fill behind the data", 2, fill}, {"no sound, no fill", 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipSpec spec;
        spec.frames = 6;
        spec.soundStreams = c.soundStreams;
        spec.dataSize = [](int n) { return 300u + 10u * static_cast<uint32_t>(n); };
        spec.afterData = c.afterData;
        const AssembledClip clip = assembleClip(spec);
        auto o = openClip(clip);
        ASSERT_TRUE(o->file) << o->result;
        uint64_t largest = 0;
        for (uint64_t n = 0; n < 6; ++n) {
            Frame f = readFrame(o->file.get(), o->source, n);
            ASSERT_EQ(f.code, 0) << n;
            EXPECT_EQ(f.data.data_size, 20u + 300u + 10u * n) << n;
            ASSERT_NE(f.data.data.data, nullptr);
            EXPECT_EQ(
                f.package.substr(f.data.data.data - reinterpret_cast<const uint8_t*>(f.package.data()), 16),
                ulOf("Supplemental Data Element"));
            largest = std::max<uint64_t>(largest, f.package.size());
        }
        // The largest package estimate: the furthest sound offset (frame 4, the largest picture) plus the
        // sound and data spans measured in frame 0, whose data is 40 bytes shorter than frame 4's.
        uint64_t maxSize = 0;
        ASSERT_EQ(zorvmxf_max_cp_size(o->file.get(), &maxSize), 0);
        EXPECT_EQ(maxSize + 40, largest);
    }
}

TEST(ContentPackage, DamagedDataElementsFailTheLayout) {
    struct Case {
        std::string what;
        Bytes afterData;
        bool dropDataKey;
        int32_t expected;
    };
    std::vector<Case> cases = {
        {"bytes behind the data that are no key", Bytes(40, '\x01'), false, -7},
        {"no data element", {}, true, -6},
    };
    // Every malformed first byte of the fill's length (indefinite, or eight length bytes and more), however
    // many length bytes it claims beyond what the measurement reads: broken, not cut by the file's end.
    for (unsigned first = 0x80; first <= 0xff; first = first == 0x80 ? 0x88 : first + 1)
        cases.push_back({"fill with the broken length byte " + std::to_string(first),
                         ulOf(zorvmxf_key_fill_item) + Bytes(1, static_cast<char>(first)) + Bytes(40, '\xff'),
                         false, -9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipSpec spec;
        spec.frames = 4;
        spec.dataSize = [](int) { return 64u; };
        spec.afterData = c.afterData;
        AssembledClip clip = assembleClip(spec);
        if (c.dropDataKey) {
            // Turn every data element's key into a private one the reader does not take for data.
            const Bytes key = ulOf("Supplemental Data Element");
            for (size_t at = clip.file.find(key); at != Bytes::npos; at = clip.file.find(key, at + 1))
                clip.file[at + 8] = 0x7f;
        }
        auto o = openClip(clip);
        ASSERT_TRUE(o->file) << o->result;
        uint64_t offset = 0;
        EXPECT_EQ(zorvmxf_get_cp_offset(o->file.get(), 0, &offset), c.expected);
    }
}

TEST(ContentPackage, TriadFilesReadEveryFrame) {
    struct Case {
        const char* what;
        bool constantSize;
        uint64_t partitionOfFrame25;
    } cases[] = {{"variable size", false, 6}, {"constant size", true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipSpec spec;
        spec.frames = 27;
        spec.constantSize = c.constantSize;
        const AssembledClip clip = assembleTriadClip(spec, 10);
        auto o = openClip(clip);
        ASSERT_TRUE(o->file) << o->result;
        EXPECT_EQ(o->result, 0);
        int32_t layout = 0;
        ASSERT_EQ(zorvmxf_get_file_layout(o->file.get(), &layout), 0);
        EXPECT_EQ(layout, 5);
        for (uint64_t n = 0; n < 27; ++n) {
            Frame f = readFrame(o->file.get(), o->source, n);
            ASSERT_EQ(f.code, 0) << n;
            uint64_t offset = 0;
            ASSERT_EQ(zorvmxf_get_cp_offset(o->file.get(), n, &offset), 0);
            EXPECT_EQ(offset, clip.cpOffsets[n]) << n;
            const uint32_t size = spec.constantSize ? 1000u : 900u + 37u * static_cast<uint32_t>(n % 5);
            EXPECT_EQ(pictureOf(o->file.get(), f, n), picturePayload(static_cast<int>(n), size)) << n;
            EXPECT_EQ(soundChannelOf(o->file.get(), f, n, 1, 1920 * 3),
                      soundPayload(static_cast<int>(n), 1, 1920 * 3))
                << n;
        }
        uint64_t partition = 0;
        ASSERT_EQ(zorvmxf_partition_index_of_frame_get(o->file.get(), 25, &partition), 0);
        EXPECT_EQ(partition, c.partitionOfFrame25);
        uint64_t offset = 0;
        EXPECT_EQ(zorvmxf_get_cp_offset(o->file.get(), 27, &offset), ZORVMXF_ERR_RANGE);
    }
}

TEST(ContentPackage, DamagedTriadFilesNeverReadOutsideTheirBytes) {
    ClipSpec spec;
    spec.frames = 23;
    const AssembledClip clip = assembleTriadClip(spec, 10);
    // Bytes flipped one at a time across the file: opening and reading every frame returns codes, never
    // crashes.
    for (size_t at = 0; at < clip.file.size(); at += 307) {
        AssembledClip damaged = clip;
        damaged.file[at] = static_cast<char>(damaged.file[at] ^ 0x5a);
        auto o = openClip(damaged);
        if (!o->file)
            continue;
        for (uint64_t n = 0; n < 24; ++n)
            (void)readFrame(o->file.get(), o->source, n);
    }
}

TEST(ContentPackage, UnfinishedTriadSizesItsLastPackageFromTheIndex) {
    // What a triad writer leaves after its first segment: the header partition, an index partition and the
    // essence partition; no footer, no random index pack.
    ClipSpec spec;
    spec.frames = 5;
    const AssembledClip flat = assembleClip(spec);
    const Bytes& f = flat.file;
    auto klvSize = [&](size_t at) {
        return 20 + ((uint64_t(uint8_t(f[at + 17])) << 16) | (uint64_t(uint8_t(f[at + 18])) << 8) |
                     uint8_t(f[at + 19]));
    };
    const uint64_t packSize = klvSize(0);
    const uint64_t bodyOffset = flat.cpOffsets[0] - packSize;
    const Bytes header = f.substr(packSize, bodyOffset - packSize);
    const uint64_t footer = f.rfind(ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13) + "\x04");
    const Bytes index = f.substr(footer + packSize, klvSize(footer + packSize));
    const Bytes essence = f.substr(flat.cpOffsets[0], footer - flat.cpOffsets[0]);
    const std::vector<Bytes> containers = {ulOf(spec.container),
                                           ulOf("SMPTE AES Audio Stream (Frame Wrapped) Track")};
    Bytes file = partitionPack(2, 1, 0, 0, 0, header.size(), 0, 0, 0, containers) + header;
    const uint64_t indexPartition = file.size();
    file += partitionPack(3, 1, indexPartition, 0, 0, 0, index.size(), 2, 0, containers) + index;
    const uint64_t body = file.size();
    file += partitionPack(3, 1, body, indexPartition, 0, 0, 0, 0, 1, containers) + essence;

    initLibrary();
    MemoryFile source{file};
    int32_t result = -100;
    FileHandle handle = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(handle) << result;
    int32_t layout = 0;
    ASSERT_EQ(zorvmxf_get_file_layout(handle.get(), &layout), 0);
    EXPECT_EQ(layout, 5);
    for (uint64_t n = 0; n < 5; ++n) {
        Frame fr = readFrame(handle.get(), source, n);
        ASSERT_EQ(fr.code, 0) << n;
        EXPECT_EQ(pictureOf(handle.get(), fr, n),
                  picturePayload(static_cast<int>(n), 900u + 37u * static_cast<uint32_t>(n)))
            << n;
    }
    uint32_t length = 0;
    ASSERT_EQ(zorvmxf_get_cp_length(handle.get(), 4, &length), 0);
    EXPECT_EQ(length, essence.size() - (flat.cpOffsets[4] - flat.cpOffsets[0]));
}

// Library-internal: the item walk used when packages are checked one by one.
int32_t zorvmxf_check_skip_item(zorvmxf_file_t* file, uint32_t position, const zorvmxf_match_key_t* expected,
                                const zorvmxf_match_key_t* following);

TEST(ContentPackage, ItemSkipChecksTheItemAndItsFollower) {
    ClipSpec spec;
    spec.frames = 2;
    auto o = openClip(assembleClip(spec),
                      ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_FRAME_CHECKS | ZORVMXF_OPEN_LENIENT);
    ASSERT_TRUE(o->file) << o->result;
    // With per-frame checks the picture span reads the package's head into the scratch buffer: system
    // metadata pack (77 bytes), package metadata set (55 bytes), then the picture element's key.
    uint64_t offset = 0, length = 0;
    ASSERT_EQ(zorvmxf_get_video_frame_span(o->file.get(), 0, &offset, &length), 0);
    const zorvmxf_match_key_t* system = zorvmxf_key_from_item_name_get("System Metadata Pack");
    const zorvmxf_match_key_t* package = zorvmxf_key_from_item_name_get("Package Metadata Set");
    const zorvmxf_match_key_t* picture = zorvmxf_key_from_item_name_get("ZORVCORE Picture Element");
    struct Case {
        uint32_t position;
        const zorvmxf_match_key_t *expected, *following;
        bool ok;
        int32_t size;
    } cases[] = {
        {0, system, package, true, 77},
        {0, system, nullptr, false, 0}, // the system metadata pack is the default follower
        {77, package, picture, true, 55},
        {77, system, package, false, 0},   // another item stands there
        {132, picture, nullptr, false, 0}, // the element runs past the bytes read
    };
    for (const Case& c : cases) {
        const int32_t r = zorvmxf_check_skip_item(o->file.get(), c.position, c.expected, c.following);
        if (c.ok)
            EXPECT_EQ(r, c.size) << c.position;
        else
            EXPECT_LT(r, 0) << c.position;
    }
    EXPECT_EQ(zorvmxf_check_skip_item(o->file.get(), 0, nullptr, nullptr), ZORVMXF_ERR_PARAM);
}
