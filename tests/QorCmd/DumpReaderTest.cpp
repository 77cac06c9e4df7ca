// Tests of the dump reader: a written dump read back, partial dumps, hand-made channel folders and
// reading errors.
#include "QorCmd/DumpReader.h"
#include "QorCmd/DumpWriter.h"

#include "HostMemBlock.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Result.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace QorLib;
using QorLib::Input::DumpReader;
using QorLib::Output::DumpWriter;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the caught error by value, so a test can check its code and its message after the throw.
// Other exception types pass through and fail the test in the framework.
ErrorValue catchError(const std::function<void()>& body) {
    try {
        body();
    } catch (const ErrorValue& e) {
        return e;
    }
    // Reached only when the body did not throw. ADD_FAILURE does not leave the function, so a
    // value must still be returned; its SUCCESS code and empty message also fail the caller's own
    // checks.
    ADD_FAILURE() << "no ErrorValue thrown";
    return ErrorValue(ErrorCode::SUCCESS, "", "", 0);
}

// The sensor name is a marker that must survive the round trip, and ProRes422 is what the reader
// later reports as ProRes essence. With zero channels the audio block is not filled in.
StaticMetadata clipMetadata(std::int64_t channels) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.sensorDevice->sensorName = "reader test sensor";
    m.clipInfo.videoCodec = Clip::VideoCodec::ProRes422;
    if (channels > 0) {
        m.audio = Recording::Audio{};
        m.audio->audioChannels = channels;
        m.audio->audioBitDepth = 16;
        m.audio->audioSampleRate = 48000;
    }
    return m;
}

// Writes `frames` frames through the dump writer; frame f's picture bytes are all f + 1, channel c's
// bytes are 0x10 * (c + 1) + f.
void writeDump(const fs::path& dir, std::int64_t channels, std::uint64_t frames, bool skipVideo = false) {
    fs::create_directories(dir);
    const StaticMetadata m = clipMetadata(channels);
    DumpWriter writer(dir.string());
    // The fifth flag carries skipVideo, which lets a test write a dump with metadata but no
    // pictures.
    writer.configureOutput(false, false, true, false, skipVideo, false);
    writer.open(m);
    for (std::uint64_t f = 0; f < frames; ++f) {
        Bytes image(16, static_cast<std::uint8_t>(f + 1));
        std::vector<Bytes> audio;
        // Channel and frame share one byte: channel 1 of frame 2 holds 0x22. The values stay
        // distinct for up to 16 frames, since frame 16 of channel 0 would equal frame 0 of channel
        // 1.
        for (std::int64_t c = 0; c < channels; ++c)
            audio.push_back(Bytes(6, static_cast<std::uint8_t>(0x10 * (c + 1) + f)));
        // The spans only view the buffers in audio, so those must stay alive and unchanged until
        // push returns.
        std::vector<span<const std::uint8_t>> spans(audio.begin(), audio.end());
        DynamicMetadata dynamic;
        // Starting at 100 keeps the stored frame number apart from the index, so a reader that
        // merely returned the index would be caught.
        dynamic.frameNo = static_cast<std::int64_t>(100 + f);
        writer.push(f, std::make_shared<HostMemBlock>(image.data(), image.size()), spans, dynamic, m);
    }
    writer.close();
}

// Builds a track folder by hand, without the writer and without metadata. The names count from
// zero in seven padded digits, as the reader expects, beginning with frame0000000.bin.
void writeFrames(const fs::path& track, std::uint64_t count, std::size_t size = 4) {
    fs::create_directories(track);
    for (std::uint64_t f = 0; f < count; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%07llu.bin", static_cast<unsigned long long>(f));
        kbtest::writeFile(track / name, std::string(size, 'a'));
    }
}

} // namespace

TEST(DumpReaderTest, WrittenDumpReadsBackThroughTheSourceRegistry) {
    kbtest::TempDir tmp;
    // The space and the "%d" would spoil the path if it were ever used as a printf pattern
    // together with the numbered frame names.
    const fs::path dir = tmp / "dump 100%d";
    writeDump(dir, 2, 3);

    auto source = Input::ClipSourceFactory::instance().open(dir.string());
    // The registry picks the source type by itself, so the cast proves that it recognised the
    // folder as a dump.
    ASSERT_NE(dynamic_cast<DumpReader*>(source.get()), nullptr);
    EXPECT_EQ(source->path(), dir.string());
    EXPECT_EQ(source->frameCount(), 3u);
    EXPECT_EQ(source->dynamicMetadataCount(), 3u);
    EXPECT_EQ(source->audioTrackCount(), 2u);
    EXPECT_EQ(source->audioEssenceType(), AudioEssenceType::Pcm);
    EXPECT_EQ(source->imageEssenceType(), ImageEssenceType::ProRes);
    EXPECT_TRUE(source->hasStaticMetadata());
    StaticMetadata m;
    source->staticMetadata(m);
    EXPECT_EQ(m.sensorDevice->sensorName, "reader test sensor");
    EXPECT_EQ(source->dynamicMetadata().size(), 3u);

    for (std::uint64_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        // The sizes are asserted before reading because the buffers below are made with exactly
        // these lengths.
        ASSERT_EQ(source->imageDataSize(f), 16u);
        ASSERT_EQ(source->audioDataSize(f, 1), 6u);
        Bytes image(16), left(6), right(6);
        // The spans point into left and right, so frameData fills those two vectors in place, in
        // channel order.
        std::vector<span<std::uint8_t>> audio = {left, right};
        DynamicMetadata dynamic;
        source->frameData(f, image, audio, dynamic);
        EXPECT_EQ(image, Bytes(16, static_cast<std::uint8_t>(f + 1)));
        EXPECT_EQ(left, Bytes(6, static_cast<std::uint8_t>(0x10 + f)));
        EXPECT_EQ(right, Bytes(6, static_cast<std::uint8_t>(0x20 + f)));
        EXPECT_EQ(dynamic.frameNo, static_cast<std::int64_t>(100 + f));
    }
}

TEST(DumpReaderTest, PartialDumpsOfferWhatIsThere) {
    kbtest::TempDir tmp;
    // Metadata only, with no frame records.
    writeDump(tmp / "meta", 0, 0, true);
    // Metadata alone is enough to open a dump. Pictures and audio then count as zero, and asking
    // for either is an error.
    DumpReader meta((tmp / "meta").string());
    EXPECT_EQ(meta.frameCount(), 0u);
    EXPECT_EQ(meta.dynamicMetadataCount(), 0u);
    EXPECT_EQ(meta.audioTrackCount(), 0u);
    EXPECT_TRUE(meta.hasStaticMetadata());
    DynamicMetadata untouched;
    // 77 is a marker. With metadata but no frame records, reading a record changes nothing and
    // does not throw, even for index 5. The pictures-only dump below has no metadata at all, and
    // there the same call does throw.
    untouched.frameNo = 77;
    meta.dynamicMetadata(5, untouched);
    EXPECT_EQ(untouched.frameNo, 77);
    Bytes buffer(4);
    EXPECT_STREQ(catchError([&] { meta.imageData(0, buffer); }).msg(), "No image data found.");
    EXPECT_STREQ(catchError([&] { meta.audioData(0, 0, buffer); }).msg(), "No audio data found..");
    // Zero buffers match zero tracks, yet the call still fails, because missing audio is an error
    // in itself. Its message ends in one full stop where the single-channel one has two, and both
    // are compared exactly.
    EXPECT_STREQ(catchError([&] { meta.audioData(0, {}); }).msg(), "No audio data found.");

    // Pictures only.
    writeFrames(tmp / "video/video_track00", 2);
    // Frame files alone also make a dump. The essence type is Unknown because the codec is
    // recorded only in the metadata.
    DumpReader video((tmp / "video").string());
    EXPECT_EQ(video.frameCount(), 2u);
    EXPECT_FALSE(video.hasStaticMetadata());
    EXPECT_EQ(video.imageEssenceType(), ImageEssenceType::Unknown);
    StaticMetadata m;
    DynamicMetadata d;
    const ErrorValue noStatic = catchError([&] { video.staticMetadata(m); });
    EXPECT_EQ(noStatic.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_STREQ(noStatic.msg(), "No static metadata found.");
    EXPECT_STREQ(catchError([&] { video.dynamicMetadata(0, d); }).msg(), "No dynamic metadata found.");

    // Nothing of a dump.
    fs::create_directory(tmp / "empty");
    // The check is made in the constructor, so a folder with none of the three starting files
    // never yields a reader.
    const ErrorValue none = catchError([&] { DumpReader reader((tmp / "empty").string()); });
    EXPECT_EQ(none.errorCode(), ErrorCode::INVALID_ARGUMENT);
    EXPECT_STREQ(none.msg(),
                 "Path for dump reader must be a directory containing at least 'metadata.json' or "
                 "'video_track00/frame0000000.bin' or 'audio_track00/frame0000000.bin'.");
    EXPECT_THROW(Input::ClipSourceFactory::instance().open((tmp / "empty").string()), ErrorValue);
}

TEST(DumpReaderTest, AudioChannelsAreTheUnbrokenRunAndMustAgreeOnFrames) {
    kbtest::TempDir tmp;
    writeFrames(tmp / "gap/audio_track00", 3);
    writeFrames(tmp / "gap/audio_track01", 3);
    writeFrames(tmp / "gap/audio_track03", 5);
    // Track 02 is missing, so counting stops after two channels. Track 03 is not looked at for
    // agreement either: its 5 frames against 3 would otherwise be an error.
    DumpReader gap((tmp / "gap").string());
    EXPECT_EQ(gap.audioTrackCount(), 2u);
    // The frame count comes from the pictures, not from the audio, so it is zero although each
    // counted channel has 3 frames.
    EXPECT_EQ(gap.frameCount(), 0u) << "no pictures";

    writeFrames(tmp / "uneven/audio_track00", 3);
    writeFrames(tmp / "uneven/audio_track01", 2);
    // Channels are compared as the dump is opened, so the mismatch shows before a read is tried.
    const ErrorValue uneven = catchError([&] { DumpReader reader((tmp / "uneven").string()); });
    EXPECT_EQ(uneven.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_STREQ(uneven.msg(), "Invalid audio sequence. Track 1 has 2 frames while a track before had 3.");

    // An eight-digit number does not fit the seven-digit field of the frame names.
    writeFrames(tmp / "long/video_track00", 1);
    kbtest::writeFile(tmp / "long/video_track00/frame10000000.bin", "x");
    const ErrorValue tooLong = catchError([&] { DumpReader reader((tmp / "long").string()); });
    EXPECT_EQ(tooLong.errorCode(), ErrorCode::INVALID_STATE);
    // Only the start of the message is looked for, since more text follows it.
    EXPECT_NE(std::string(tooLong.msg()).find("There are missing files in the sequence "), std::string::npos)
        << tooLong.msg();
}

TEST(DumpReaderTest, ReadingChecksTrackThenFrameThenTheFile) {
    kbtest::TempDir tmp;
    writeDump(tmp.path(), 2, 2);
    DumpReader reader(tmp.path().string());
    // The audio files hold 6 bytes each, so small fits exactly and large asks for one byte too
    // many.
    Bytes small(6), large(7), a(6), b(6);
    struct Case {
        const char* what;
        std::function<void()> call;
        ErrorCode code;
        std::string message;
    };
    // The arguments are frame first, then channel. In the first two rows both are out of range, 9
    // and 5 in a dump of two frames and two channels, and the message shows that the channel is
    // checked first. The calls hold references to the reader and the buffers, which must outlive
    // the table.
    const std::vector<Case> cases = {
        {"channel before frame", [&] { reader.audioData(9, 5, small); }, ErrorCode::INVALID_ARGUMENT,
         "Invalid trackNumber. There are only 2 audio tracks."},
        {"size: channel before frame", [&] { reader.audioDataSize(9, 5); }, ErrorCode::INVALID_ARGUMENT,
         "Invalid trackNumber. There are only 2 audio tracks."},
        {"audio frame", [&] { reader.audioData(2, 0, small); }, ErrorCode::INVALID_ARGUMENT,
         "Invalid frameNumber. There are only 2 frames."},
        {"image frame", [&] { reader.imageData(2, small); }, ErrorCode::INVALID_ARGUMENT,
         "Invalid frameNumber. There are only 2 frames."},
        {"buffer count",
         [&] {
             // One buffer for two tracks is refused outright instead of filling just the first
             // track.
             std::vector<span<std::uint8_t>> one = {a};
             reader.audioData(0, one);
         },
         ErrorCode::INVALID_ARGUMENT, "Invalid number of audio tracks. Expected 2 but got 1."},
        {"short file", [&] { reader.audioData(0, 0, large); }, ErrorCode::INVALID_STATE,
         "File too small for data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ErrorValue error = catchError(c.call);
        EXPECT_EQ(error.errorCode(), c.code);
        EXPECT_EQ(std::string(error.msg()), c.message);
    }

    // Counts are learnt once: a file removed later fails in the file reader, not in the range check.
    fs::remove(tmp / "video_track00/frame0000001.bin");
    Bytes image(16);
    // Frame 1 is still below the remembered count of 2, so the range check passes and the error
    // comes from opening the file.
    EXPECT_EQ(catchError([&] { reader.imageData(1, image); }).errorCode(), ErrorCode::FILE_IO_ERROR);
    // A larger file is read only as far as the buffer goes.
    Bytes part(10);
    // The picture file holds 16 bytes of value 1 and the buffer 10. A file that is too long is
    // therefore accepted, while one that is too short is an error, as in the table above.
    reader.imageData(0, part);
    EXPECT_EQ(part, Bytes(10, 1));
}
