// Packages and tracks: the material and source packages of FFmpeg-written files and of the library's own
// clips read track by track (timecode, picture, sound, data and descriptive tracks with their sequences and
// components, the nine-track bound), and single tracks, sequences and components of assembled header sets,
// malformed ones included.
#include "FfmpegMxf.h"
#include "MxfAssembler.h"
#include "MxfTestSource.h"
#include "WriterHarness.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace mxftest;

namespace {

// The length is passed on, so zero bytes inside a UID or label stay in the string and two fields
// compare over their full size. The caller must give an n that does not reach past the field.
std::string bytesOf(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Data definition labels of ST 377-1 (picture, sound, timecode), compared without their version byte.
std::string dataDefinitionKind(const uint8_t* label) {
    // Bytes 0 to 6 must equal this prefix and bytes 8 to 15 pick the kind. Byte 7, the version, is
    // skipped, so a label with 01 there and one with 02 there give the same answer.
    const std::string prefix("\x06\x0e\x2b\x34\x04\x01\x01", 7);
    const std::string tail = bytesOf(label + 8, 8);
    // The tails end in zero bytes, so the explicit 8 is needed: built from the bare literal, the
    // picture key would stop after five bytes and never equal the eight-byte tail looked up below.
    static const std::map<std::string, std::string> kinds = {
        {std::string("\x01\x03\x02\x02\x01\x00\x00\x00", 8), "picture"},
        {std::string("\x01\x03\x02\x02\x02\x00\x00\x00", 8), "sound"},
        {std::string("\x01\x03\x02\x01\x01\x00\x00\x00", 8), "timecode"},
        {std::string("\x01\x03\x02\x02\x03\x00\x00\x00", 8), "data"},
        {std::string("\x01\x03\x02\x01\x10\x00\x00\x00", 8), "descriptive"},
    };
    if (bytesOf(label, 7) != prefix)
        return "other";
    const auto it = kinds.find(tail);
    return it == kinds.end() ? "other" : it->second;
}

// Runs ffmpeg once for the suite and shares the resulting clip. The tests open their own handles
// on it and must leave its bytes alone.
struct FfmpegFiles : ::testing::Test {
    // When a tool is missing this returns with both pointers still null, which is the state SetUp
    // tests for.
    static void SetUpTestSuite() {
        if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
            return;
        dir = new kbtest::TempDir();
        // 20 frames and two sound streams: the first test relies on both numbers, for a duration
        // of 20 and four tracks per package. The clip is read into memory, so opening it later
        // needs no file on disk.
        twoSound = new MemoryFile{kbtest::readFile(makeProResMxf(dir->path(), "two", 20, 2).file)};
    }
    static void TearDownTestSuite() {
        delete twoSound;
        delete dir;
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies may dereference twoSound
        // unchecked. They may use dir as well, because it is set before twoSound.
        if (!twoSound)
            GTEST_SKIP() << "ffmpeg is not available";
    }
    static kbtest::TempDir* dir;
    static MemoryFile* twoSound;
};
kbtest::TempDir* FfmpegFiles::dir = nullptr;
MemoryFile* FfmpegFiles::twoSound = nullptr;

} // namespace

TEST_F(FfmpegFiles, MaterialAndSourcePackageTracksAreRead) {
    int32_t result = -100;
    // The handle's callbacks keep a pointer to *twoSound, which outlives the handle because it is
    // deleted after the last test of the suite.
    FileHandle file = openMemory(*twoSound, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file) << result;
    zorvmxf_package_tracks_t source{}, material{};
    ASSERT_EQ(zorvmxf_get_tracks(file.get(), &source, &material, 0), 0);

    // FFmpeg writes a timecode track, then one track per stream, in both packages.
    ASSERT_EQ(material.track_count, 4u);
    ASSERT_EQ(source.track_count, 4u);
    const char* kinds[] = {"timecode", "picture", "sound", "sound"};
    uint8_t umid[32];
    ASSERT_EQ(zorvmxf_get_clip_umid(file.get(), umid), 0);
    // One index addresses the same track throughout: tracks[i], its sequence sequences[i], that
    // sequence's component components[i], and the expected kinds[i].
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (const zorvmxf_package_tracks_t* p : {&material, &source}) {
            const zorvmxf_track_t& t = p->tracks[i];
            const zorvmxf_sequence_t& s = p->sequences[i];
            const zorvmxf_source_clip_t& c = p->components[i];
            EXPECT_EQ(dataDefinitionKind(s.data_definition), kinds[i]);
            EXPECT_EQ(bytesOf(c.data_definition, 16), bytesOf(s.data_definition, 16));
            // These two lines check the links by UID: the track names the sequence beside it, and
            // the sequence names the component beside it. A record filled from the wrong set would
            // break one of them.
            EXPECT_EQ(bytesOf(t.sequence_uid, 16), bytesOf(s.instance_uid, 16));
            EXPECT_EQ(bytesOf(s.component_uid, 16), bytesOf(c.instance_uid, 16));
            EXPECT_EQ(t.edit_rate_present, 1);
            EXPECT_EQ(t.origin_present, 1);
            EXPECT_EQ(t.origin, 0);
            EXPECT_EQ(bytesOf(t.generation_uid, 16), std::string(16, '\0')); // FFmpeg writes none
            // Asserted rather than expected, because comparing two durations says nothing when
            // either is absent.
            ASSERT_EQ(s.duration_present, 1);
            ASSERT_EQ(c.duration_present, 1);
            EXPECT_EQ(c.duration, s.duration);
            EXPECT_EQ(c.descriptive_segment, 0);
        }
        EXPECT_NE(material.tracks[i].track_id, 0u);
        // The material package's clips point at the file package's tracks.
        const zorvmxf_source_clip_t& c = material.components[i];
        // Track 0 is the timecode track. Its component carries start, base and drop flag and
        // refers to no package, while the components of tracks 1 to 3 carry a package and track
        // reference and none of the timecode fields. The presence flags tell the two shapes apart.
        if (i == 0) {
            EXPECT_EQ(c.source_package_id_present, 0);
            EXPECT_EQ(c.start_timecode_present, 1);
            EXPECT_EQ(c.start_timecode, 0);
            EXPECT_EQ(c.rounded_timecode_base_present, 1);
            EXPECT_EQ(c.rounded_timecode_base, 25);
            EXPECT_EQ(c.drop_frame_present, 1);
            EXPECT_EQ(c.drop_frame, 0);
        } else {
            ASSERT_EQ(c.source_package_id_present, 1);
            ASSERT_EQ(c.source_track_id_present, 1);
            EXPECT_EQ(c.source_track_id, source.tracks[i].track_id);
            EXPECT_EQ(c.start_position_present, 1);
            EXPECT_EQ(c.start_position, 0);
            EXPECT_EQ(c.start_timecode_present, 0);
            EXPECT_EQ(c.rounded_timecode_base_present, 0);
            EXPECT_EQ(c.drop_frame_present, 0);
        }
    }
    EXPECT_EQ(material.sequences[1].duration, 20);
    EXPECT_EQ(material.tracks[1].edit_rate.num, 25);
    EXPECT_EQ(material.tracks[1].edit_rate.den, 1u);
    // The file package is the one the material package's clips name; the material package is the clip's.
    EXPECT_NE(bytesOf(material.components[1].source_package_id, 32), bytesOf(umid, 32));
    // Picture and sound clips must name one and the same source package, compared over the full 32
    // bytes of the UMID.
    EXPECT_EQ(bytesOf(material.components[2].source_package_id, 32),
              bytesOf(material.components[1].source_package_id, 32));
    // A single look-up gives the same record as the package walk.
    zorvmxf_track_t track{};
    // The UID exists in the file but belongs to a sequence, and a set of the wrong kind gets -6,
    // the same code as a UID that is not there at all.
    ASSERT_EQ(zorvmxf_get_track(file.get(), material.sequences[2].instance_uid, &track), -6); // not a track
    ASSERT_EQ(zorvmxf_get_track(file.get(), material.tracks[2].instance_uid, &track), 0);
    // The comparison covers the whole record, so it also catches a difference in a field that has
    // no expectation of its own above.
    EXPECT_EQ(std::memcmp(&track, &material.tracks[2], sizeof track), 0);
}

TEST_F(FfmpegFiles, NineTracksFitTheRecordAndTenAreRefused) {
    // Timecode and picture take two tracks, so 7 sound streams make 9, which just fit, and 8 make
    // 10, which must be refused.
    for (int sounds : {7, 8}) {
        SCOPED_TRACE(sounds);
        // Declared before the handle so that it is destroyed after it, since the handle reads
        // through a pointer to it. The sound count in the name keeps the two clips, many7 and
        // many8, apart in the shared directory.
        MemoryFile file{
            kbtest::readFile(makeProResMxf(dir->path(), "many" + std::to_string(sounds), 3, sounds).file)};
        int32_t result = -100;
        FileHandle handle = openMemory(file, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
        ASSERT_TRUE(handle) << result;
        zorvmxf_package_tracks_t source{}, material{};
        const int32_t r = zorvmxf_get_tracks(handle.get(), &source, &material, 0);
        if (sounds == 7) {
            ASSERT_EQ(r, 0);
            EXPECT_EQ(material.track_count, 9u);
            EXPECT_EQ(source.track_count, 9u);
            // Index 8 is the ninth and last entry, so this shows that the record is filled right
            // up to its bound.
            EXPECT_EQ(dataDefinitionKind(material.sequences[8].data_definition), "sound");
            EXPECT_EQ(material.components[8].source_track_id, source.tracks[8].track_id);
        } else {
            EXPECT_EQ(r, -9);
            EXPECT_EQ(material.track_count, 0u); // nothing was filled past the record's end
        }
    }
}

// The library's own clips: timecode, picture, sound, data and a descriptive track; the source package's
// tracks carry the element keys' track numbers and the material package's clips name them.
TEST(PackagesTracks, ClipsOfTheLibrarysWriter) {
    // Two sound streams give a material package of 6 tracks that is read in full; eight give 12,
    // past the bound of nine, and end at the refusal.
    for (uint32_t sounds : {2u, 8u}) {
        SCOPED_TRACE(sounds);
        mxfwrite::ClipSpec spec;
        spec.frames = 3;
        spec.soundStreams = sounds;
        mxfwrite::Writer w(spec);
        ASSERT_EQ(w.writeAll(), 0);
        zorvmxf_package_tracks_t unused{};
        // One record can stand in for both outputs because the call is expected to refuse and
        // nothing reads the record afterwards.
        EXPECT_EQ(zorvmxf_get_tracks(w.file, &unused, &unused, 0), -14); // the writing handle itself
        // The written bytes are copied into a file of their own and opened through a second
        // handle, since the writing handle does not answer this query.
        MemoryFile source{w.sink.bytes};
        int32_t result = -100;
        FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
        ASSERT_TRUE(file) << result;
        zorvmxf_package_tracks_t sourcePackage{}, material{};
        const int32_t r = zorvmxf_get_tracks(file.get(), &sourcePackage, &material, 0);
        if (sounds == 8) {
            EXPECT_EQ(r, -9); // 8 sound tracks, timecode, picture, data and descriptive tracks: 12
            continue;
        }
        ASSERT_EQ(r, 0);
        const std::vector<std::string> kinds = {"timecode", "picture", "sound",
                                                "sound",    "data",    "descriptive"};
        ASSERT_EQ(material.track_count, 6u);
        // One fewer than the material package: the descriptive track at index 5 has no counterpart
        // in the source package.
        ASSERT_EQ(sourcePackage.track_count, 5u);
        for (uint32_t i = 0; i < material.track_count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(dataDefinitionKind(material.sequences[i].data_definition), kinds[i]);
            const zorvmxf_source_clip_t& c = material.components[i];
            EXPECT_EQ(c.descriptive_segment, i == 5 ? 1 : 0);
            // Index 0 is timecode, which refers to no source track, and index 5 lies past the
            // source package's five tracks, so neither has anything to compare below.
            if (i == 0 || i == 5)
                continue;
            EXPECT_EQ(dataDefinitionKind(sourcePackage.sequences[i].data_definition), kinds[i]);
            ASSERT_EQ(c.source_track_id_present, 1);
            EXPECT_EQ(c.source_track_id, sourcePackage.tracks[i].track_id);
            EXPECT_EQ(c.duration, 3);
            EXPECT_NE(sourcePackage.tracks[i].track_number, 0u);
        }
        EXPECT_EQ(sourcePackage.tracks[1].track_number, 0x15011700u); // the picture element's key
        // The loop skips the timecode track, so its start is checked here, and it must be the same
        // in both packages.
        EXPECT_EQ(material.components[0].start_timecode, 90000);
        EXPECT_EQ(sourcePackage.components[0].start_timecode, 90000);
    }
}

namespace {

// Sets added to an assembled clip's header, each found by its own UID.
enum : uint32_t {
    // The values run from 300 to 312. The generation UID 900 and the unknown UID 999 used below
    // lie outside that range, so they cannot match one of these sets.
    kTrack = 300,
    kTrackWithoutRate,
    kSequence,
    kTwoRefs,
    kCountTwo,
    kWideRefs,
    kNoDataDef,
    kClip,
    kTimecode,
    kShortPackageId,
    kSegment,
    kStaticTrack,
    kBadInstanceSize
};

// The explicit 16 keeps the trailing zero bytes, which a string made from the bare literal would
// lose.
const Bytes kPictureDef("\x06\x0e\x2b\x34\x04\x01\x01\x01\x01\x03\x02\x02\x01\x00\x00\x00", 16);
const Bytes kTimecodeDef("\x06\x0e\x2b\x34\x04\x01\x01\x01\x01\x03\x02\x01\x01\x00\x00\x00", 16);

// Takes the label itself instead of a display name and adds no items of its own, so the caller
// supplies the whole value, the instance UID included.
Bytes rawSet(const zorvmxf_match_key_t& key, const Bytes& value) {
    return klv(ulOf(key), value);
}
// One item of a local set: two bytes of tag, two bytes of length, then the value. tagged(0x4801,
// be(9, 4)) gives 48 01 00 04 00 00 00 09. The two-byte length limits a value to 65535 bytes.
Bytes tagged(uint16_t tag, const Bytes& value) {
    return be(tag, 2) + be(value.size(), 2) + value;
}

// The open handle holds a pointer to `source`, so the pair lives on the heap and is not moved.
// Members are destroyed in reverse order, so `file` must stay declared last to be closed while the
// bytes still exist.
struct Opened {
    MemoryFile source;
    FileHandle file;
};

// Assembles a clip with well-formed and malformed sets in its header and opens it. The open result
// is not passed on, so callers must check `file` before using it.
std::unique_ptr<Opened> openWithStructure() {
    initLibrary();
    ClipSpec spec;
    spec.frames = 3;
    spec.soundStreams = 0;
    spec.extraHeader = [](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>&) {
        // The two halves differ, so a reader that took one of them twice, or stopped after 16
        // bytes, would show up in the comparison.
        const Bytes umid = Bytes(16, '\x06') + Bytes(16, '\x77');
        // The track with every optional item. The origin is negative: -2 is written as the eight
        // bytes FF FF FF FF FF FF FF FE and must come back signed.
        h.set("Timeline Track", uid(kTrack),
              {{"Generation UID", uid(900)},
               {"Generic Track ID", be(2, 4)},
               {"Generic Track Number", be(0x15010500, 4)},
               {"Timeline Edit Rate", rational(30000, 1001)},
               {"Timeline Origin", be(static_cast<uint64_t>(-2), 8)},
               {"Generic Track Sequence", uid(kSequence)}});
        // Leaves out generation UID, edit rate and origin. The set is still valid, so the read
        // succeeds with the presence flags at 0.
        h.set("Timeline Track", uid(kTrackWithoutRate),
              {{"Generic Track ID", be(3, 4)},
               {"Generic Track Number", be(0, 4)},
               {"Generic Track Sequence", uid(kSequence)}});
        // The well-formed sequence: one component, kClip. Three tracks point at it, so it is the
        // middle of the chain from track to sequence to clip that the first test follows.
        h.set("Structural Metadata: Sequence", uid(kSequence),
              {{"Structural Component Data Definition", kPictureDef},
               {"Structural Component Duration", be(3, 8)},
               {"Structural Components", batch({uid(kClip)})}});
        h.set("Structural Metadata: Sequence", uid(kTwoRefs),
              {{"Structural Component Data Definition", kPictureDef},
               {"Structural Components", batch({uid(kClip), uid(kTimecode)})}});
        // The batch header promises two references of 16 bytes, 32 in all, but one follows. The
        // count has to be checked against the data, or the second reference would be read from
        // beyond the item.
        h.set("Structural Metadata: Sequence", uid(kCountTwo),
              {{"Structural Component Data Definition", kPictureDef},
               {"Structural Components", be(2, 4) + be(16, 4) + uid(kClip)}});
        // The element size is 12 instead of 16. The four padding bytes bring the item to 8 + 16 =
        // 24 bytes, the length of a valid one-reference batch, so the total length alone does not
        // reveal the fault.
        h.set("Structural Metadata: Sequence", uid(kWideRefs),
              {{"Structural Component Data Definition", kPictureDef},
               {"Structural Components", be(1, 4) + be(12, 4) + uid(kClip).substr(0, 12) + Bytes(4, '\0')}});
        h.set("Structural Metadata: Sequence", uid(kNoDataDef),
              {{"Structural Components", batch({uid(kClip)})}});
        h.set("Source Clip", uid(kClip),
              {{"Structural Component Data Definition", kPictureDef},
               {"Structural Component Duration", be(3, 8)},
               {"Source Clip Start Position", be(5, 8)},
               {"Source Clip SourcePackageID", umid},
               {"Source Clip SourceTrackID", be(2, 4)}});
        // 107892 is one hour of frames at base 30 with drop frame: 30 * 3600 = 108000, less two
        // numbers in 54 of the 60 minutes, 108.
        h.set("Structural Metadata Timecode Component", uid(kTimecode),
              {{"Structural Component Data Definition", kTimecodeDef},
               {"Structural Component Duration", be(3, 8)},
               {"Start Timecode", be(107892, 8)},
               {"Rounded Timecode Base", be(30, 2)},
               {"Drop Frame Flag", be(1, 1)}});
        // Half a UMID: the item is present but has 16 of the 32 bytes, which must fail rather than
        // leave the rest of the identifier unset.
        h.set("Source Clip", uid(kShortPackageId),
              {{"Structural Component Data Definition", kPictureDef},
               {"Source Clip SourcePackageID", umid.substr(0, 16)}});
        // A descriptive metadata segment and a static descriptive track (their display names are shared, so
        // they are written by label).
        h.raw(rawSet(zorvmxf_key_structural_metadata_dm_segment, tagged(0x3c0a, uid(kSegment))));
        h.raw(rawSet(zorvmxf_key_static_track_dm, tagged(0x3c0a, uid(kStaticTrack)) +
                                                      tagged(0x4801, be(9, 4)) + tagged(0x4804, be(0, 4)) +
                                                      tagged(0x4803, uid(kSequence))));
        // The instance UID item is 18 bytes long, the right 16 followed by two more. The set is
        // expected to be found and refused with -9, not reported as unknown with -6.
        h.raw(rawSet(zorvmxf_key_source_clip,
                     tagged(0x3c0a, uid(kBadInstanceSize) + "xx") + tagged(0x0201, kPictureDef)));
    };
    auto o = std::make_unique<Opened>();
    // The bytes must be in place before the open, which reads them through the callbacks.
    o->source.bytes = assembleClip(spec).file;
    int32_t result = -100;
    o->file = openMemory(o->source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    return o;
}

} // namespace

TEST(PackagesTracks, TracksSequencesAndComponentsOfAssembledSets) {
    auto o = openWithStructure();
    ASSERT_TRUE(o->file);
    zorvmxf_file_t* f = o->file.get();

    zorvmxf_track_t track{};
    // The string made by uid() lives until the end of the full expression, so the pointer into it
    // holds for the call and must not be kept beyond it.
    ASSERT_EQ(zorvmxf_get_track(f, reinterpret_cast<const uint8_t*>(uid(kTrack).data()), &track), 0);
    EXPECT_EQ(bytesOf(track.instance_uid, 16), uid(kTrack));
    EXPECT_EQ(bytesOf(track.generation_uid, 16), uid(900));
    EXPECT_EQ(track.track_id, 2u);
    EXPECT_EQ(track.track_number, 0x15010500u);
    EXPECT_EQ(track.edit_rate_present, 1);
    EXPECT_EQ(track.edit_rate.num, 30000);
    EXPECT_EQ(track.edit_rate.den, 1001u);
    EXPECT_EQ(track.origin_present, 1);
    EXPECT_EQ(track.origin, -2);
    EXPECT_EQ(bytesOf(track.sequence_uid, 16), uid(kSequence));

    // Without edit rate and origin, and without generation UID (cleared, not left from the last read).
    ASSERT_EQ(zorvmxf_get_track(f, reinterpret_cast<const uint8_t*>(uid(kTrackWithoutRate).data()), &track),
              0);
    EXPECT_EQ(track.track_id, 3u);
    EXPECT_EQ(track.edit_rate_present, 0);
    EXPECT_EQ(track.origin_present, 0);
    EXPECT_EQ(bytesOf(track.generation_uid, 16), std::string(16, '\0'));

    // A static descriptive track is a track too.
    ASSERT_EQ(zorvmxf_get_track(f, reinterpret_cast<const uint8_t*>(uid(kStaticTrack).data()), &track), 0);
    EXPECT_EQ(track.track_id, 9u);

    zorvmxf_sequence_t sequence{};
    // Follows the UID from the track read last, the static one, whose sequence is kSequence.
    // Moving another track read in between would change which sequence is looked up.
    ASSERT_EQ(zorvmxf_get_sequence(f, track.sequence_uid, &sequence), 0);
    EXPECT_EQ(bytesOf(sequence.data_definition, 16), kPictureDef);
    EXPECT_EQ(sequence.duration_present, 1);
    EXPECT_EQ(sequence.duration, 3);
    EXPECT_EQ(bytesOf(sequence.component_uid, 16), uid(kClip));

    zorvmxf_source_clip_t clip{};
    ASSERT_EQ(zorvmxf_get_source_clip(f, sequence.component_uid, &clip), 0);
    EXPECT_EQ(clip.duration, 3);
    EXPECT_EQ(clip.start_position_present, 1);
    EXPECT_EQ(clip.start_position, 5);
    EXPECT_EQ(clip.source_package_id_present, 1);
    EXPECT_EQ(bytesOf(clip.source_package_id, 32), Bytes(16, '\x06') + Bytes(16, '\x77'));
    EXPECT_EQ(clip.source_track_id, 2u);
    EXPECT_EQ(clip.start_timecode_present, 0);
    EXPECT_EQ(clip.descriptive_segment, 0);

    // A timecode component through the widened source clip label: timecode values, no package reference.
    ASSERT_EQ(zorvmxf_get_source_clip(f, reinterpret_cast<const uint8_t*>(uid(kTimecode).data()), &clip), 0);
    EXPECT_EQ(bytesOf(clip.data_definition, 16), kTimecodeDef);
    // The same record held a package, a track and a start position from the clip read before, so
    // these zeros also show that each read resets the flags.
    EXPECT_EQ(clip.source_package_id_present, 0);
    EXPECT_EQ(clip.source_track_id_present, 0);
    EXPECT_EQ(clip.start_position_present, 0);
    EXPECT_EQ(clip.start_timecode_present, 1);
    EXPECT_EQ(clip.start_timecode, 107892);
    EXPECT_EQ(clip.rounded_timecode_base_present, 1);
    EXPECT_EQ(clip.rounded_timecode_base, 30);
    EXPECT_EQ(clip.drop_frame_present, 1);
    EXPECT_EQ(clip.drop_frame, 1);

    // A descriptive metadata segment sets only its flag.
    ASSERT_EQ(zorvmxf_get_source_clip(f, reinterpret_cast<const uint8_t*>(uid(kSegment).data()), &clip), 0);
    // The segment set holds nothing but its instance UID and is still accepted, unlike a sequence
    // without a data definition. The timecode and duration flags set by the previous read must be
    // back at 0.
    EXPECT_EQ(clip.descriptive_segment, 1);
    EXPECT_EQ(clip.start_timecode_present, 0);
    EXPECT_EQ(clip.duration_present, 0);
}

TEST(PackagesTracks, MalformedOrMissingSetsFail) {
    auto o = openWithStructure();
    ASSERT_TRUE(o->file);
    zorvmxf_file_t* f = o->file.get();
    // Turns a set number into a pointer that outlives the expression: the bytes stay in a static
    // map, whose entries do not move when others are added.
    auto id = [](uint32_t n) {
        static std::map<uint32_t, Bytes> kept;
        kept[n] = uid(n);
        return reinterpret_cast<const uint8_t*>(kept[n].data());
    };
    zorvmxf_sequence_t sequence{};
    zorvmxf_source_clip_t clip{};
    zorvmxf_track_t track{};
    // The calls run while the table is built, in the order of its rows, and the loop below only
    // compares the stored codes. The rows share three records whose contents are not looked at. -9
    // marks a set that is found but malformed, -6 one that is missing or of another kind, -1 a
    // null argument.
    const struct {
        const char* what;
        int32_t got;
        int32_t want;
    } cases[] = {
        {"sequence with two components", zorvmxf_get_sequence(f, id(kTwoRefs), &sequence), -9},
        {"one-reference batch counting two", zorvmxf_get_sequence(f, id(kCountTwo), &sequence), -9},
        {"component references of 12 bytes", zorvmxf_get_sequence(f, id(kWideRefs), &sequence), -9},
        {"sequence without data definition", zorvmxf_get_sequence(f, id(kNoDataDef), &sequence), -9},
        {"16-byte source package id", zorvmxf_get_source_clip(f, id(kShortPackageId), &clip), -9},
        {"18-byte instance uid", zorvmxf_get_source_clip(f, id(kBadInstanceSize), &clip), -9},
        {"unknown component", zorvmxf_get_source_clip(f, id(999), &clip), -6},
        {"sequence uid as a track", zorvmxf_get_track(f, id(kSequence), &track), -6},
        {"track uid as a sequence", zorvmxf_get_sequence(f, id(kTrack), &sequence), -6},
        {"null record", zorvmxf_get_track(f, id(kTrack), nullptr), -1},
        {"null uid", zorvmxf_get_sequence(f, nullptr, &sequence), -1},
        {"null file", zorvmxf_get_source_clip(nullptr, id(kClip), &clip), -1},
    };
    // Expected rather than asserted, so one wrong code does not hide the rows after it.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;

    // The assembled material package lists no tracks.
    zorvmxf_package_tracks_t source{}, material{};
    EXPECT_EQ(zorvmxf_get_tracks(f, &source, &material, 0), -6);
    // The file is the same as in the call above, so the null source record is what changes the
    // answer.
    EXPECT_EQ(zorvmxf_get_tracks(f, nullptr, &material, 0), ZORVMXF_ERR_PARAM);
}
