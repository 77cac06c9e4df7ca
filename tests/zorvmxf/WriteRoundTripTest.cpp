// Clips written by the library through its callbacks, finalised and read back with the library's reader;
// and a ProRes clip read by ffprobe.
#include "WriterHarness.h"

#include "Fixtures.h"
#include "MxfLocalSets.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace mxfwrite;

namespace {

const char* essenceName(Essence e) {
    switch (e) {
    case Essence::ProRes:
        return "ProRes";
    case Essence::ZorvcoreCbe:
        return "ZORVCORE CBE";
    case Essence::ZorvcoreVbe:
        return "ZORVCORE VBE";
    case Essence::ZorvrawConstant:
        return "ZORVRAW";
    default:
        return "other";
    }
}

// Opens the written bytes with the reader and compares everything the writer was given.
void expectReadsBack(const Writer& w, const std::string& what, int32_t readLayout = 5) {
    SCOPED_TRACE(what);
    if (const char* dump = std::getenv("MXF_DUMP_DIR")) {
        std::string name = what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        std::ofstream(std::string(dump) + "/" + name + ".mxf", std::ios::binary) << w.sink.bytes;
    }
    mxftest::MemoryFile source{w.sink.bytes};
    int32_t result = -100;
    mxftest::FileHandle f = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(f) << result;
    EXPECT_EQ(result, 0);
    uint64_t duration = 0;
    ASSERT_EQ(zorvmxf_get_duration(f.get(), &duration), 0);
    EXPECT_EQ(duration, w.spec.frames);
    int32_t layout = 0;
    EXPECT_EQ(zorvmxf_get_file_layout(f.get(), &layout), 0);
    EXPECT_EQ(layout, readLayout);
    zorvmxf_rational rate{};
    int32_t frameLayout = -1, dropFrame = -1;
    ASSERT_EQ(zorvmxf_get_framerate(f.get(), &rate, &frameLayout, &dropFrame), 0);
    EXPECT_EQ(rate.num, w.spec.rate.num);
    EXPECT_EQ(rate.den, w.spec.rate.den);
    uint64_t start = 0;
    EXPECT_EQ(zorvmxf_get_start_timecode(f.get(), &start), 0);
    EXPECT_EQ(start, 90000u);
    zorvmxf_picture_essence_descriptor_t* picture = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(f.get(), &picture), 0);
    EXPECT_EQ(picture->stored_width, w.spec.width);
    EXPECT_EQ(picture->stored_height, w.spec.height);
    EXPECT_EQ(picture->sample_rate.num, w.spec.rate.num);
    uint32_t streams = 99;
    EXPECT_EQ(zorvmxf_number_of_audio_streams_get(f.get(), &streams), 0);
    EXPECT_EQ(streams, w.spec.soundStreams);
    for (uint32_t i = 0; i < w.spec.frames; ++i) {
        const mxftest::Frame frame = mxftest::readFrame(f.get(), source, i);
        ASSERT_EQ(frame.code, 0) << "frame " << i;
        EXPECT_TRUE(mxftest::pictureOf(f.get(), frame, i) == w.pictures[i]) << "picture of frame " << i;
        for (uint32_t s = 0; s < w.spec.soundStreams; ++s) {
            uint64_t offset = 0, length = 0;
            ASSERT_EQ(zorvmxf_get_audio_frame_span(f.get(), i, s, &offset, &length), 0) << i << " " << s;
            const std::string& expected = w.sounds[i][s];
            ASSERT_LE(offset + expected.size(), w.sink.bytes.size());
            EXPECT_TRUE(w.sink.bytes.compare(offset, expected.size(), expected) == 0)
                << "sound " << s << " of frame " << i << " at " << offset << " length " << length;
        }
    }
}

} // namespace

// Layouts the clip writer and the tests use, constant and variable size, with and without sound; enough
// frames for several segments (a segment of one nominal second).
TEST(WriteRoundTrip, LayoutsEssencesAndSoundReadBack) {
    struct Case {
        uint32_t layout;
        Essence essence;
        uint32_t sound;
        int32_t
            readLayout; // what the reader makes of it: a layout-4 file with its header rewritten reads as 3
        uint32_t soundRate = 48000;
    } cases[] = {
        {5, Essence::ProRes, 0, 5},
        {5, Essence::ProRes, 2, 5},
        {5, Essence::ZorvcoreCbe, 0, 5},
        {5, Essence::ZorvcoreCbe, 1, 5},
        {5, Essence::ZorvcoreVbe, 1, 5},
        {3, Essence::ProRes, 0, 3},
        {3, Essence::ProRes, 2, 3},
        {4, Essence::ZorvcoreVbe, 1, 3},
        {3, Essence::ZorvcoreCbe, 0, 4},
        {4, Essence::ZorvcoreCbe, 2, 4},
        {2, Essence::ZorvcoreCbe, 1, 2},
        {1, Essence::ZorvcoreCbe, 0, 1},
        {1, Essence::ZorvcoreCbe, 2, 1},
        // Eight channels of 192 kHz: the sound of a package fills more than the reader's scratch buffer.
        {5, Essence::ZorvcoreVbe, 8, 5, 192000},
    };
    for (const Case& c : cases) {
        ClipSpec spec;
        spec.layout = c.layout;
        spec.essence = c.essence;
        spec.soundStreams = c.sound;
        spec.soundRate = c.soundRate;
        spec.partitionDuration = 1;
        spec.frames = 61; // two full segments of 25 frames and a part
        Writer w(spec);
        uint64_t size = 0;
        const std::string what = "layout " + std::to_string(c.layout) + " " + essenceName(c.essence) +
                                 " sound " + std::to_string(c.sound) + " at " + std::to_string(c.soundRate);
        ASSERT_EQ(w.writeAll(&size), 0) << what;
        EXPECT_EQ(size, w.sink.bytes.size()) << what;
        expectReadsBack(w, what, c.readLayout);
    }
}

// The static metadata variants other than RDD 55: legacy maker metadata (1) and the XML variant (2), with the
// legacy per-frame block in the system item.
TEST(WriteRoundTrip, OtherMetadataVariantsReadBack) {
    for (uint32_t variant : {1u, 2u}) {
        ClipSpec spec;
        spec.staticVariant = variant;
        spec.dynamicVariant = 1;
        spec.soundStreams = 1;
        spec.partitionDuration = 1;
        spec.frames = 30;
        if (variant == 2)
            spec.xml = "<?xml version=\"1.0\"?><NonRealTimeMeta><Duration value=\"30\"/></NonRealTimeMeta>";
        Writer w(spec);
        ASSERT_EQ(w.writeAll(), 0) << variant;
        expectReadsBack(w, "static variant " + std::to_string(variant));
        mxftest::MemoryFile source{w.sink.bytes};
        int32_t result = -100;
        mxftest::FileHandle f = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
        ASSERT_TRUE(f);
        uint32_t staticVariant = 0, dynamicVariant = 0;
        EXPECT_EQ(zorvmxf_metadata_variants_get(f.get(), &staticVariant, &dynamicVariant), 0);
        EXPECT_EQ(staticVariant, variant);
        EXPECT_EQ(dynamicVariant, 1u);
        if (variant == 2) {
            zorvmxf_clip_xml_metadata_t* xml = nullptr;
            ASSERT_EQ(zorvmxf_clip_xml_metadata_get(f.get(), &xml), 0);
            ASSERT_TRUE(xml && xml->document);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(xml->document), xml->length), spec.xml);
        }
    }
}

// A picture without texture processing (a copy of another writer's ProRes clip) names no texture generation:
// its file gets the processing and clip sub-descriptors only, and reads back without a texture. A label that
// names no known generation is still refused.
TEST(WriteRoundTrip, ProResWithoutTextureKeepsTwoSubDescriptors) {
    struct Case {
        uint8_t firstByte; // of the texture sub-descriptor's label; 0 with the rest zero: none
        int32_t created;
    } cases[] = {{0x00, 0}, {0x06, -9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.firstByte));
        ClipSpec spec;
        spec.soundStreams = 1;
        spec.adjustPicture = [&](zorvmxf_picture_essence_descriptor_t& p) {
            std::memset(p.texture_processing_subdescriptor->subdescriptor_ul, 0, 16);
            p.texture_processing_subdescriptor->subdescriptor_ul[0] = c.firstByte;
        };
        Writer w(spec);
        ASSERT_EQ(w.configure(), 0);
        ASSERT_EQ(w.create(), c.created);
        if (c.created != 0)
            continue;
        ASSERT_EQ(w.start(), 0);
        for (uint32_t i = 0; i < spec.frames; ++i)
            ASSERT_EQ(w.addFrame(i), 0);
        ASSERT_EQ(w.finalise(nullptr), 0);
        expectReadsBack(w, "ProRes without texture");
        mxftest::MemoryFile source{w.sink.bytes};
        int32_t result = -100;
        mxftest::FileHandle f = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
        ASSERT_TRUE(f);
        zorvmxf_picture_essence_descriptor_t* picture = nullptr;
        ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(f.get(), &picture), 0);
        EXPECT_EQ(picture->texture_processing_subdescriptor, nullptr);
        ASSERT_NE(picture->clip_subdescriptor, nullptr);
        ASSERT_NE(picture->image_essence_processing_subdescriptor, nullptr);
    }
}

// A ProRes picture's sub-descriptors are written as they are given, each or none: the copy of another
// writer's clip, which has none of the camera's, gets none rather than records of zeros that read as the
// camera's. Every combination reads back with exactly the given ones and keeps to the local set rules.
TEST(WriteRoundTrip, ProResWritesTheSubDescriptorsItIsGiven) {
    static const uint8_t unset[16] = {};
    for (unsigned given = 0; given < 8; ++given) {
        const bool processing = given & 1, texture = given & 2, clip = given & 4;
        SCOPED_TRACE(std::string("processing ") + (processing ? "yes" : "no") + ", texture " +
                     (texture ? "yes" : "no") + ", clip " + (clip ? "yes" : "no"));
        ClipSpec spec;
        spec.soundStreams = 1;
        spec.adjustPicture = [&](zorvmxf_picture_essence_descriptor_t& p) {
            if (!processing)
                p.image_essence_processing_subdescriptor = nullptr;
            if (!texture)
                p.texture_processing_subdescriptor = nullptr;
            if (!clip)
                p.clip_subdescriptor = nullptr;
        };
        Writer w(spec);
        ASSERT_EQ(w.writeAll(), 0);
        const std::vector<std::string> faults = kbtest::mxfLocalSetFaults(w.sink.bytes);
        EXPECT_TRUE(faults.empty()) << faults.front();
        mxftest::MemoryFile source{w.sink.bytes};
        int32_t result = -100;
        mxftest::FileHandle f = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
        ASSERT_TRUE(f) << result;
        zorvmxf_picture_essence_descriptor_t* picture = nullptr;
        ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(f.get(), &picture), 0);
        // The reader keeps a processing record for every picture; an unset label says the file had none.
        ASSERT_NE(picture->image_essence_processing_subdescriptor, nullptr);
        EXPECT_EQ(std::memcmp(picture->image_essence_processing_subdescriptor->subdescriptor_ul, unset, 16) !=
                      0,
                  processing);
        EXPECT_EQ(picture->texture_processing_subdescriptor != nullptr, texture);
        EXPECT_EQ(picture->clip_subdescriptor != nullptr, clip);
    }
}

TEST(WriteRoundTrip, NtscRateWithSoundSampleSequence) {
    ClipSpec spec;
    spec.rate = {30000, 1001};
    spec.soundStreams = 2;
    spec.frames = 12;
    Writer w(spec);
    ASSERT_EQ(w.writeAll(), 0);
    // 48 kHz at 29.97: frames of 1601 and 1602 samples.
    EXPECT_NE(w.samples[0], w.samples[1]);
    expectReadsBack(w, "29.97 with sound");
}

// Every kind of clip the clip writer makes, as other readers parse its sets: each set's items fill it
// exactly, none ends with an empty item (bmx's MXFDump cannot read one there), and every strong reference
// names a set of the same metadata (ffmpeg reports one that does not).
TEST(WriteRoundTrip, SetsOfEveryKindOfClipFollowTheLocalSetRules) {
    for (const Essence essence :
         {Essence::ZorvrawConstant, Essence::ZorvcoreCbe, Essence::ZorvcoreVbe, Essence::ProRes}) {
        for (const uint32_t sound : {0u, 2u, 8u}) {
            SCOPED_TRACE(std::string(essenceName(essence)) + " sound " + std::to_string(sound));
            ClipSpec spec = essence == Essence::ZorvrawConstant ? rawSpec() : ClipSpec{};
            spec.essence = essence;
            spec.soundStreams = sound;
            spec.partitionDuration = 1;
            spec.frames = 30; // a whole segment and part of the next
            Writer w(spec);
            ASSERT_EQ(w.writeAll(), 0);
            const std::vector<std::string> faults = kbtest::mxfLocalSetFaults(w.sink.bytes);
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
    }
}

namespace {

// Writes ten ProRes frames made by ffmpeg (320x240, 25 fps) with two AES3 sound streams in the clip writer's
// configuration, checks that the library reads them back, and stores the clip in `dir`. Its path, or "" on a
// failure (reported through gtest).
std::string writeProResClip(const kbtest::TempDir& dir) {
    const std::string raw = (dir.path() / "frames.prores").string();
    EXPECT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                  "testsrc=size=320x240:rate=25", "-frames:v", "10", "-c:v", "prores_ks",
                                  "-profile:v", "3", "-pix_fmt", "yuv422p10le", "-f", "rawvideo", "-y", raw}),
              0);
    std::ifstream in(raw, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each ProRes frame starts with its size (u32 big-endian) and "icpf".
    std::vector<std::string> frames;
    for (size_t at = 0; at + 8 <= all.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(all.data() + at);
        const size_t size = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
        if (all.compare(at + 4, 4, "icpf") != 0 || size < 8) {
            ADD_FAILURE() << "not a ProRes frame at " << at;
            return "";
        }
        frames.push_back(all.substr(at, size));
        at += size;
    }
    EXPECT_EQ(frames.size(), 10u);
    if (frames.size() != 10)
        return "";

    ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 10;
    spec.soundStreams = 2;
    spec.payloads = frames;
    Writer w(spec);
    EXPECT_EQ(w.writeAll(), 0);
    if (::testing::Test::HasFailure())
        return "";
    expectReadsBack(w, "ProRes for the interop tools");
    const std::string path = (dir.path() / "clip.mxf").string();
    std::ofstream out(path, std::ios::binary);
    out.write(w.sink.bytes.data(), static_cast<std::streamsize>(w.sink.bytes.size()));
    return path;
}

} // namespace

// ffprobe and ffmpeg read a ProRes clip of the clip writer's configuration: codec, size, frame count, sound.
TEST(WriteRoundTrip, FfprobeReadsProResClip) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg/ffprobe not available";
    kbtest::TempDir dir;
    const std::string path = writeProResClip(dir);
    ASSERT_FALSE(path.empty());
    std::string probe;
    ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                  "-show_entries", "stream=codec_name,width,height,nb_read_frames", "-of",
                                  "default=noprint_wrappers=1", path},
                                 &probe),
              0);
    EXPECT_NE(probe.find("codec_name=prores"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=320"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=240"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=10"), std::string::npos) << probe;
    // The two AES3 streams are 24-bit PCM at 48 kHz.
    std::string audio;
    ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                  "stream=codec_name,sample_rate", "-of", "compact", path},
                                 &audio),
              0);
    size_t pcm = 0;
    for (size_t at = audio.find("codec_name=pcm_s24le|sample_rate=48000"); at != std::string::npos;
         at = audio.find("codec_name=pcm_s24le|sample_rate=48000", at + 1))
        ++pcm;
    EXPECT_EQ(pcm, 2u) << audio;
    std::string format;
    ASSERT_EQ(
        kbtest::runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration:format_tags=timecode",
                            "-of", "default=noprint_wrappers=1", path},
                           &format),
        0);
    EXPECT_NE(format.find("duration=0.4"), std::string::npos) << format;
    EXPECT_NE(format.find("timecode=01:00:00:00"), std::string::npos) << format; // 90000 frames at 25 fps
    // The whole clip decodes without errors (-xerror: a decoding error ends ffmpeg with a failure status).
    std::string decode;
    EXPECT_EQ(
        kbtest::runProgram({"ffmpeg", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"}, &decode), 0)
        << decode;
}

// MediaInfo sees an OP-1a MXF file with 10 ProRes frames of 320x240 and two sound tracks.
TEST(WriteRoundTrip, MediaInfoReadsProResClip) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("mediainfo"))
        GTEST_SKIP() << "ffmpeg/mediainfo not available";
    kbtest::TempDir dir;
    const std::string path = writeProResClip(dir);
    ASSERT_FALSE(path.empty());
    std::string info;
    ASSERT_EQ(kbtest::runProgram({"mediainfo", "--Output=JSON", path}, &info), 0);
    for (const char* expected : {"\"Format\": \"MXF\"", "\"Format_Profile\": \"OP-1a\"",
                                 "\"VideoCount\": \"1\"", "\"AudioCount\": \"2\"", "\"Format\": \"ProRes\"",
                                 "\"FrameCount\": \"10\"", "\"Width\": \"320\"", "\"Height\": \"240\""})
        EXPECT_NE(info.find(expected), std::string::npos) << expected;
}
