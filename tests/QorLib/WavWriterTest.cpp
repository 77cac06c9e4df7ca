// WavWriter: header bytes, file naming, push sequence rules and write failures.
#include "Output/WavWriter.h"
#include "ErrorCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace QorLib;
using QorLib::Output::WavWriter;
using QorLib::Testing::catchError;

namespace {

// Feeds short runs of audio bytes to a WavWriter in file-per-channel mode and checks the files it
// leaves, byte by byte where the header is concerned. Metadata is built first, open receives it,
// frames are pushed with one byte track per channel, and close completes the files before they are
// read. Frame numbers have to rise by one from whichever frame came first. Errors are caught as
// ErrorValue and compared by code, by message or by both.
StaticMetadata audioMetadata(std::int64_t channels, std::int64_t bits = 16, std::int64_t rate = 48000) {
    StaticMetadata m;
    m.audio = Recording::Audio{};
    m.audio->audioChannels = channels;
    m.audio->audioBitDepth = bits;
    m.audio->audioSampleRate = rate;
    return m;
}

// Reads four little-endian bytes. The casts to uint8_t keep bytes above 0x7f from being
// sign-extended, and the top byte is widened to 32 bits unsigned before its shift because shifting
// it as an int could reach the sign bit. Bytes A4 25 00 00 give 0x25A4 = 9636.
std::uint32_t u32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1])
                                                                             << 8);
}

// The spans merely point into `tracks`, which therefore has to live until push returns. The null
// argument is the picture: these frames have none.
void pushFrame(WavWriter& writer, std::uint64_t frame, const std::vector<std::vector<std::uint8_t>>& tracks,
               const StaticMetadata& m) {
    std::vector<span<const std::uint8_t>> spans;
    for (const auto& t : tracks)
        spans.emplace_back(t.data(), t.size());
    writer.push(frame, nullptr, spans, DynamicMetadata{}, m);
}

TEST(WavWriterTest, TwoChannelsGiveTwoMonoFilesWithTheirHeaders) {
    kbtest::TempDir dir;
    const auto m = audioMetadata(2);
    WavWriter writer((dir / "a.wav").string(), WavWriter::kFilePerChannel);
    writer.open(m);
    // With two channels and no pattern in the name, open puts %02d before the extension, and
    // path() then returns that pattern.
    EXPECT_EQ(writer.path(), (dir / "a%02d.wav").string());
    // 3200 bytes are 1600 samples of 16 bits, or 1/30 second at 48000 Hz. The two fill values
    // differ so that mixed-up channels show.
    const std::vector<std::uint8_t> left(3200, 0x11), right(3200, 0x22);
    for (std::uint64_t f = 0; f < 3; ++f)
        pushFrame(writer, f, {left, right}, m);
    writer.close();
    EXPECT_FALSE(writer.isOpen());

    for (const auto& [name, fill] : {std::pair{"a00.wav", '\x11'}, std::pair{"a01.wav", '\x22'}}) {
        const std::string b = kbtest::readFile(dir / name);
        // Three pushes of 3200 bytes give 9600, plus the 44-byte header. The RIFF length leaves
        // out its own first 8 bytes: 9644 - 8 = 9636. Stopping here on a wrong size keeps the
        // fixed offsets below inside the string.
        ASSERT_EQ(b.size(), 9644u) << name;
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        EXPECT_EQ(u32(b, 4), 9636u);
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(b, 16), 16u);
        EXPECT_EQ(u16(b, 20), 1);
        // Each file is mono although the clip has two channels, so bytes per second are 48000 * 1
        // * 2 = 96000 and a sample block is 2 bytes.
        EXPECT_EQ(u16(b, 22), 1);
        EXPECT_EQ(u32(b, 24), 48000u);
        EXPECT_EQ(u32(b, 28), 96000u);
        EXPECT_EQ(u16(b, 32), 2);
        EXPECT_EQ(u16(b, 34), 16);
        EXPECT_EQ(b.substr(36, 4), "data");
        EXPECT_EQ(u32(b, 40), 9600u);
        // Searching from the end of the header for a byte other than the fill proves that no data
        // of the other channel got in.
        EXPECT_EQ(b.find_first_not_of(fill, 44), std::string::npos) << name;
    }
}

TEST(WavWriterTest, FileNames) {
    struct Case {
        const char* path;
        std::int64_t channels;
        std::vector<const char*> files;
    };
    // A pattern in the path is used as it stands, even for one channel. Without one, a single
    // channel keeps the plain name and several channels get two-digit numbers counted from 0.
    const Case cases[] = {
        {"one.wav", 1, {"one.wav"}},
        {"take_%03d.wav", 1, {"take_000.wav"}},
        {"take_%d.wave", 2, {"take_0.wave", "take_1.wave"}},
        {"audio_track.wav", 3, {"audio_track00.wav", "audio_track01.wav", "audio_track02.wav"}},
    };
    for (const Case& c : cases) {
        kbtest::TempDir dir;
        WavWriter writer((dir / c.path).string(), WavWriter::kFilePerChannel);
        writer.open(audioMetadata(c.channels));
        writer.close();
        for (const char* file : c.files) {
            // Closed without a push: data length 0, RIFF length 36.
            const std::string b = kbtest::readFile(dir / file);
            ASSERT_EQ(b.size(), 44u) << c.path << " " << file;
            EXPECT_EQ(u32(b, 4), 36u);
            EXPECT_EQ(u32(b, 40), 0u);
        }
        // Counting the directory's entries catches extra files that the name checks above would
        // miss.
        EXPECT_EQ(
            static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {})),
            c.files.size());
    }
}

TEST(WavWriterTest, FramesMustFollowEachOtherFromAnyFirstFrame) {
    kbtest::TempDir dir;
    const auto m = audioMetadata(1);
    WavWriter writer((dir / "s.wav").string(), WavWriter::kFilePerChannel);
    writer.open(m);
    const std::vector<std::uint8_t> audio(4, 1);
    pushFrame(writer, 10, {audio}, m);
    // Frame 12 leaves out 11 and is refused.
    const ErrorValue error = catchError([&] { pushFrame(writer, 12, {audio}, m); });
    EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_STREQ(error.msg(), "WavWriter: audio data to be pushed in sequence");
    // Frame 11 is still accepted, so the refused push did not move the expected frame number.
    pushFrame(writer, 11, {audio}, m);
    EXPECT_STREQ(
        catchError([&] {
            // Frame 12 is now in sequence, which leaves the two tracks for a one-channel clip as
            // the reason for refusal.
            pushFrame(writer, 12, {audio, audio}, m);
        }).msg(),
        "WavWriter push: amount of channels of audio data doesn't match number of channels from metadata");
    writer.close();
    // Frames 10 and 11 brought 4 bytes each.
    EXPECT_EQ(kbtest::readFile(dir / "s.wav").size(), 44u + 8u); // the refused pushes wrote nothing
}

TEST(WavWriterTest, OpenAndPushErrors) {
    kbtest::TempDir dir;
    struct Case {
        const char* name;
        const char* path;
        StaticMetadata metadata;
        ErrorCode code;
        const char* message;
    };
    // 256 is the first channel count above the limit of 255. The extension test is case-sensitive,
    // so .WAV is refused.
    const Case cases[] = {
        {"no audio", "a.wav", StaticMetadata{}, ErrorCode::INVALID_VALUE,
         "WavWriter: missing audio metadata"},
        {"zero channels", "a.wav", audioMetadata(0), ErrorCode::INVALID_VALUE,
         "WavWriter: zero audio channels in clip metadata"},
        {"upper-case extension", "a.WAV", audioMetadata(1), ErrorCode::INVALID_ARGUMENT,
         "WavWriter: expecting path or pattern to .wav/.wave file(s)."},
        {"too many channels", "a.wav", audioMetadata(256), ErrorCode::INVALID_VALUE,
         "WavWriter: more than 255 audio channels in clip metadata"},
    };
    for (const Case& c : cases) {
        // A fresh writer per case keeps one refusal from influencing the next.
        WavWriter writer((dir / c.path).string(), WavWriter::kFilePerChannel);
        const ErrorValue error = catchError([&] { writer.open(c.metadata); });
        EXPECT_EQ(error.errorCode(), c.code) << c.name;
        EXPECT_STREQ(error.msg(), c.message) << c.name;
        EXPECT_FALSE(writer.isOpen()) << c.name;
    }

    WavWriter writer((dir / "b.wav").string(), WavWriter::kFilePerChannel);
    // The track list is empty as well, but the closed state is what gets reported.
    EXPECT_STREQ(catchError([&] { pushFrame(writer, 0, {}, audioMetadata(1)); }).msg(),
                 "WavWriter push: file is closed");
    writer.close(); // closing a writer that never opened does nothing
    writer.open(audioMetadata(1));
    EXPECT_STREQ(catchError([&] { writer.open(audioMetadata(1)); }).msg(), "WavWriter: already open");
}

TEST(WavWriterTest, UnwritableOutputsAndFullDisksAreErrors) {
    kbtest::TempDir dir;
    WavWriter missingFolder((dir / "none" / "a.wav").string(), WavWriter::kFilePerChannel);
    // A missing folder is noticed during open, and the error comes from the seek on a file that
    // did not open, hence INVALID_STATE instead of FILE_IO_ERROR.
    const ErrorValue openError = catchError([&] { missingFolder.open(audioMetadata(1)); });
    EXPECT_EQ(openError.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_TRUE(Testing::startsWith(openError.msg(), "Can't seekp, file not open. FileWriter '"));
    EXPECT_FALSE(missingFolder.isOpen());

    // /dev/full accepts the open and the seek but no data.
    std::filesystem::create_symlink("/dev/full", dir / "full.wav");
    WavWriter full((dir / "full.wav").string(), WavWriter::kFilePerChannel);
    const auto m = audioMetadata(1);
    full.open(m);
    const ErrorValue pushError =
        catchError([&] { pushFrame(full, 0, {std::vector<std::uint8_t>(64, 0)}, m); });
    EXPECT_EQ(pushError.errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_NE(std::string(pushError.msg()).find("No space left on device"), std::string::npos);
    // Close has to report the failure as well, so a caller that missed the push error still learns
    // that the file is incomplete.
    EXPECT_EQ(catchError([&] { full.close(); }).errorCode(), ErrorCode::FILE_IO_ERROR);
}

TEST(WavWriterTest, AcceptsEveryPixelFormatWithNoneLast) {
    // The writer is never opened, so these queries have to work without metadata or an output
    // file.
    WavWriter writer("a.wav", WavWriter::kFilePerChannel);
    const auto formats = writer.supportedPixelFormats();
    // Stops the test on a wrong count, since front() and back() need a list that is not empty.
    ASSERT_EQ(formats.size(), 12u);
    EXPECT_EQ(formats.front(), PixelFormat::RgbUShortInterleaved);
    EXPECT_EQ(formats.back(), PixelFormat::None);
    EXPECT_EQ(writer.platform(), Platform::Cpu);
    EXPECT_FALSE(writer.supportsSoftLetterbox());
}

} // namespace
