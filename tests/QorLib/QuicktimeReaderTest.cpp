// Camera QuickTime movies from the test builder: structure, static metadata, frames, records, timecode.
#include "Input/QuicktimeReader.h"
#include "ErrorCapture.h"
#include "MovBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace QorLib;
using namespace QorLib::Input;
using namespace kbtest::qt;

namespace {

// GoogleTest creates a new fixture for each test, so every test gets its own directory and
// counter.
class QuicktimeReaderTest : public ::testing::Test {
protected:
    // The counter gives every movie a new name, so a test can write several without overwriting a
    // file that an earlier reader may still have open.
    std::string write(const MovBuilder& builder) {
        return builder.write(dir / ("clip" + std::to_string(++count) + ".mov")).string();
    }
    std::string quicktimeMessage(const MovBuilder& builder) {
        const std::string path = write(builder);
        const ErrorValue e = Testing::catchError([&] { QuicktimeReader reader(path); });
        EXPECT_EQ(e.errorCode(), ErrorCode::QUICKTIME_ERROR) << e.msg();
        return e.msg();
    }
    kbtest::TempDir dir;
    int count = 0;
};

TEST_F(QuicktimeReaderTest, StaticMetadata) {
    MovBuilder builder;
    builder.mirrored = true;
    builder.reverseItems = true; // items name their keys by index, not by position
    const QuicktimeReader reader(write(builder));
    const StaticMetadata& meta = reader.staticMetadata();
    EXPECT_EQ(reader.frameCount(), 10u);
    EXPECT_EQ(meta.clipInfo.videoCodec, Clip::VideoCodec::ProRes422HQ);
    EXPECT_EQ(meta.clipInfo.clipStartFrameNumber, 90000);
    EXPECT_EQ(meta.descriptiveMetadataSets.cameraDevice->cameraModel, "ZORV CORVEN 83");
    EXPECT_EQ(meta.descriptiveMetadataSets.cameraDevice->cameraSerialNumber, "4711");
    EXPECT_EQ(meta.descriptiveMetadataSets.slateInfo->clipName, "A001C001");
    EXPECT_EQ(meta.sensorDevice->sensorName, "SENVA III S3Z");
    EXPECT_EQ(meta.imageSize.storedSize.width, 64);
    EXPECT_EQ(meta.imageSize.displayRect.aspectRatio, "16/9");
    EXPECT_EQ(meta.projectRate.timebase, "25/1");
    EXPECT_EQ(meta.sensorState->exposureIndex, 800);
    EXPECT_FALSE(meta.audio.has_value());
    EXPECT_EQ(reader.audioEssenceType(), AudioEssenceType::None);
    EXPECT_EQ(reader.audioTrackCount(), 0u);
    // Asking for sound sizes in a movie without sound gives an empty list, not an error.
    EXPECT_TRUE(reader.readAudioDataSizes(0).empty());

    // The same movie again, with the index ahead of the media and 64-bit chunk offsets. Neither
    // may change what the reader finds.
    builder.moovFirst = true;
    builder.co64 = true;
    EXPECT_EQ(QuicktimeReader(write(builder)).frameCount(), 10u);
}

TEST_F(QuicktimeReaderTest, FramesRecordsAndTimecode) {
    MovBuilder builder;
    builder.framesPerChunk = 3; // samples after the first of a chunk follow the previous one
    builder.tcScale = 24;
    builder.tcStart = 86400;
    const QuicktimeReader reader(write(builder));
    // With three frames to a chunk, frame 4 is the second frame of the second chunk. Its position
    // is the chunk offset plus the size of frame 3, so a reader that used chunk offsets alone
    // would return the wrong picture.
    const std::uint32_t size = reader.readImageDataSize(4);
    EXPECT_EQ(size, builder.pictureSize);
    std::vector<std::uint8_t> picture(size);
    reader.readImageData(4, picture);
    // A ProRes frame starts with a 4-byte size followed by the mark 'icpf', so finding the mark at
    // byte 4 shows that the read began exactly at the frame.
    EXPECT_EQ(std::string(picture.begin() + 4, picture.begin() + 8), "icpf");
    // The builder makes this byte depend on the frame number, 4 + 8 = 12 here, which tells this
    // picture from its neighbours.
    EXPECT_EQ(picture[8], std::uint8_t(4 + 8));
    // One byte short. The buffer has to match the picture size, and a mismatch is reported instead
    // of filling part of it.
    std::vector<std::uint8_t> shorter(size - 1);
    const ErrorValue e = Testing::catchError([&] { reader.readImageData(4, shorter); });
    EXPECT_EQ(std::string(e.msg()), "Quicktime reader error: image buffer does not match image size");

    DynamicMetadata record;
    reader.readDynamicRdd55Metadata(7, record);
    // The record's focal length includes the frame number, 10000 + 7, so a record taken from
    // another frame would be noticed. The exposure values below are the same for the whole clip.
    EXPECT_EQ(record.lensState.lensFocalLength, 10007);
    EXPECT_EQ(record.frameNo, 7);
    EXPECT_EQ(record.sensorState->exposureIndex, 800);
    EXPECT_EQ(record.sensorState->exposureTime, "1/50");
    // Timecode lists frames, seconds, minutes, hours. A start of 86400 frames at 24 a second is
    // 3600 seconds, which is one hour, and 24 frames later it is one second more.
    EXPECT_EQ(reader.readTimecode(0), (Recording::Timecode{0, 0, 0, 1}));
    EXPECT_EQ(reader.readTimecode(24), (Recording::Timecode{0, 1, 0, 1}));
}

TEST_F(QuicktimeReaderTest, NonDropTimecodeCountsEveryLabel) {
    // At 30000/1001 labels still count 30 to a second, so frame 1800 is one minute exactly.
    // Drop-frame counting skips labels 0 and 1 at that minute, so the same frame is called 2.
    MovBuilder builder;
    builder.tcScale = 30000;
    builder.tcDuration = 1001;
    builder.tcStart = 0;
    // The movie has a single frame, yet frame 1800 is asked for: the timecode is counted on from
    // the start value and is not limited by the frame count.
    builder.frames = 1;
    EXPECT_EQ(QuicktimeReader(write(builder)).readTimecode(1800), (Recording::Timecode{0, 0, 1, 0}));
    builder.dropFrame = true;
    EXPECT_EQ(QuicktimeReader(write(builder)).readTimecode(1800), (Recording::Timecode{2, 0, 1, 0}));
}

TEST_F(QuicktimeReaderTest, RecordIsReadFromItsOwnAtomOnly) {
    MovBuilder builder;
    builder.recordAtomSize = 108; // declares 100 bytes; the next picture follows
    const QuicktimeReader reader(write(builder));
    DynamicMetadata record;
    const ErrorValue e = Testing::catchError([&] { reader.readDynamicRdd55Metadata(0, record); });
    // 100 bytes are fewer than the 256 a record needs. Reading a fixed 256 bytes from the file
    // would succeed by taking in bytes of the next picture, so the error proves that the atom's
    // own size is respected.
    EXPECT_EQ(std::string(e.msg()), "Metadata buffer too small for t_admd_atom");
}

TEST_F(QuicktimeReaderTest, RefusedMovies) {
    // An empty message means that the wording is not checked and any error will do.
    struct Case {
        const char* name;
        std::function<void(MovBuilder&)> change;
        std::string message;
    };
    // Each case changes one thing in a movie that is otherwise valid. The camera key is erased by
    // position, so the builder's third default item has to be the one named in the message.
    const Case cases[] = {
        {"no timecode track", [](MovBuilder& b) { b.withTimecode = false; },
         "Quicktime reader error: no 'trak' atom for timecode track found."},
        {"missing camera key", [](MovBuilder& b) { b.items.erase(b.items.begin() + 2); },
         "Quicktime reader: no metadata with name 'com.zorv.camera.SupVersion' found."},
        {"unknown compressor", [](MovBuilder& b) { b.compressor = "Lavc60.31.102 prores_ks"; }, ""},
        {"sound tracks disagree",
         [](MovBuilder& b) {
             b.sounds = {MovSound{}, MovSound{}};
             b.sounds[1].rate = 44100;
         },
         "Quicktime reader error: quicktime contains at least two audio tracks with different audio "
         "metadata"},
        {"varying sample sizes",
         [](MovBuilder& b) {
             b.sounds = {MovSound{}};
             b.sounds[0].perSampleSizes = true;
             b.frames = 2;
         },
         "Quicktime reader error: only PCM audio supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovBuilder builder;
        c.change(builder);
        const std::string path = write(builder);
        const ErrorValue e = Testing::catchError([&] { QuicktimeReader reader(path); });
        if (!c.message.empty())
            EXPECT_EQ(std::string(e.msg()), c.message);
        else
            EXPECT_NE(e.errorCode(), ErrorCode::SUCCESS);
    }
    const ErrorValue e = Testing::catchError([] { QuicktimeReader reader(""); });
    EXPECT_EQ(e.errorCode(), ErrorCode::FILE_IO_ERROR);
}

TEST_F(QuicktimeReaderTest, FramesCountedButNotPlacedAreRefusedOneByOne) {
    // The video track's 'stts' counts seven frames; 'stsc' and 'stco' place four.
    MovBuilder builder;
    builder.frames = 4;
    Bytes movie = builder.build();
    const std::string stts = "stts";
    // Takes the first match in the file, so the video track's table has to come before that of any
    // other track.
    const auto at = std::search(movie.begin(), movie.end(), stts.begin(), stts.end()) - movie.begin();
    ASSERT_LT(std::size_t(at), movie.size());
    // Skips the 4-byte name, then 4 bytes of version and flags and 4 bytes of entry count, and
    // lands on the lowest byte of the first entry's 32-bit count.
    movie[std::size_t(at) + 4 + 8 + 3] = 7; // big-endian count of the first entry
    const auto path = dir / "overcounted.mov";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), movie.size());

    QuicktimeReader reader(path.string());
    // Opening succeeds with the larger count. The mismatch shows only when a frame without a place
    // is read.
    ASSERT_EQ(reader.frameCount(), 7u);
    EXPECT_EQ(reader.readImageDataSize(3), builder.pictureSize);
    // Frame 3 is the last one with a place. 4 is the first without one and 6 the last that is
    // counted, so both ends of the gap are checked.
    for (std::uint64_t frame : {4, 6}) {
        SCOPED_TRACE(frame);
        const ErrorValue e = Testing::catchError([&] { reader.readImageDataSize(frame); });
        EXPECT_EQ(e.errorCode(), ErrorCode::QUICKTIME_ERROR);
        EXPECT_EQ(std::string(e.msg()),
                  "Quicktime reader error: frame " + std::to_string(frame) +
                      " of the 'stts' atom has no place in the video track's 'stsc' and "
                      "'stco' atoms, which place 4 samples.");
        DynamicMetadata record;
        EXPECT_EQ(Testing::catchError([&] { reader.readDynamicRdd55Metadata(frame, record); }).errorCode(),
                  ErrorCode::QUICKTIME_ERROR);
    }
}

TEST_F(QuicktimeReaderTest, StereoSoundPerFrame) {
    MovBuilder builder;
    builder.frames = 101;
    builder.sounds = {MovSound{}};
    // At 48000 samples a second and 25 frames a second a frame has 1920 samples. 100 full frames
    // and 960 samples leave the last frame half filled.
    builder.sounds[0].totalSamples = 100 * 1920 + 960;
    const QuicktimeReader reader(write(builder));
    EXPECT_EQ(reader.audioTrackCount(), 2u);
    EXPECT_EQ(reader.audioEssenceType(), AudioEssenceType::Pcm);
    // One channel with 3 bytes a sample: 1920 × 3 = 5760 for a full frame and 960 × 3 = 2880 for
    // the last.
    EXPECT_EQ(reader.readAudioDataSize(0, 1), 5760u);
    EXPECT_EQ(reader.readAudioDataSize(100, 0), 2880u);
    EXPECT_EQ(reader.staticMetadata().audio->audioChannels, 2);

    // Frame 12 straddles the first two chunks of 24000 samples.
    std::vector<std::uint8_t> left(5760), right(5760);
    std::vector<span<std::uint8_t>> channels{left, right};
    reader.readAudioData(12, channels);
    // Frame 12 starts at sample 23040, so the chunk ends after 960 of its samples. 959 and 960 lie
    // on either side of that border, 0 and 1919 are the ends of the frame.
    for (std::uint64_t i : {0ull, 959ull, 960ull, 1919ull}) {
        const std::uint64_t sample = 12 * 1920 + i;
        for (std::uint32_t b = 0; b < 3; ++b) {
            ASSERT_EQ(left[i * 3 + b], soundByte(0, sample, 0, b)) << i;
            ASSERT_EQ(right[i * 3 + b], soundByte(0, sample, 1, b)) << i;
        }
    }
    std::vector<std::uint8_t> last(2880);
    reader.readAudioData(100, 1, last);
    EXPECT_EQ(last[0], soundByte(0, 100 * 1920, 1, 0));

    // Only the second buffer is a byte short, so every channel's size has to be checked, not just
    // the first. Too few buffers is a separate error with its own message.
    std::vector<std::uint8_t> shortBuffer(5759);
    std::vector<span<std::uint8_t>> bad{left, shortBuffer};
    EXPECT_EQ(std::string(Testing::catchError([&] { reader.readAudioData(3, bad); }).msg()),
              "Quicktime reader error: audio buffer not set up correctly");
    std::vector<span<std::uint8_t>> one{left};
    EXPECT_EQ(std::string(Testing::catchError([&] { reader.readAudioData(3, one); }).msg()),
              "Quicktime reader error: audio data buffer does not match audio track count");
}

TEST_F(QuicktimeReaderTest, VirtualTracksAcrossSoundTracks) {
    MovBuilder builder;
    builder.frames = 4;
    // Channels are numbered through all sound tracks: 0 and 1 are the stereo pair of the first
    // track, 2 is the mono channel of the second.
    builder.sounds = {MovSound{}, MovSound{}};
    builder.sounds[1].channels = 1;
    builder.sounds[1].constantSize = 3; // the width of one sample frame
    const QuicktimeReader reader(write(builder));
    EXPECT_EQ(reader.audioTrackCount(), 3u);
    EXPECT_EQ(reader.staticMetadata().audio->audioChannels, 3);
    EXPECT_EQ(reader.readAudioDataSizes(1), (std::vector<std::uint64_t>{5760, 5760, 5760}));
    std::vector<std::uint8_t> mono(5760);
    reader.readAudioData(2, 2, mono);
    // Byte 3 is the first byte of the second sample, hence sample 2 × 1920 + 1 in channel 0 of the
    // second sound track.
    EXPECT_EQ(mono[3], soundByte(1, 2 * 1920 + 1, 0, 0));
    // Three channels have the numbers 0 to 2, so 3 is the first one that does not exist.
    EXPECT_EQ(std::string(Testing::catchError([&] { reader.readAudioData(2, 3, mono); }).msg()),
              "Quicktime reader error: virtual track number exceeds channel count");
}

TEST_F(QuicktimeReaderTest, SoundAtNtscRateFollowsTheFrameRate) {
    MovBuilder builder;
    builder.frames = 6;
    builder.videoTimeScale = 30000;
    builder.videoSampleDuration = 1001;
    builder.sounds = {MovSound{}};
    builder.sounds[0].channels = 1;
    builder.sounds[0].bits = 16;
    const QuicktimeReader reader(write(builder));
    // 48000 × 1001 / 30000 = 1601.6 samples a frame: sizes alternate so that nothing drifts.
    std::uint64_t total = 0;
    // Frames of 16-bit sound hold 1601 or 1602 samples, 3202 or 3204 bytes. Three of the longer
    // and two of the shorter make 8008 samples, which is 5 × 1601.6.
    for (std::uint64_t f = 0; f < 5; ++f) {
        const std::uint64_t size = reader.readAudioDataSize(f, 0);
        EXPECT_TRUE(size == 3202 || size == 3204) << size;
        total += size;
    }
    EXPECT_EQ(total, 8008u * 2); // exactly 5 frames of sound
}

} // namespace
