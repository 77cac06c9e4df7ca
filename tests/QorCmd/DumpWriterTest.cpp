// Tests of the dump writer: dump directory layout, frame order, export outputs and the sink factory.
#include "QorCmd/DumpWriter.h"

#include "HostMemBlock.h"
#include "Metadata/CsvMetadataConverter.h"
#include "Metadata/JsonMetadataConverter.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Result.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace QorLib;
using QorLib::Output::DumpWriter;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The channel count set here has to agree with the audio buffers makeFrame builds, because the
// writer refuses a frame whose count differs from the metadata. With nullopt the audio section
// stays unset, which makes a clip without sound.
StaticMetadata clipMetadata(std::optional<std::int64_t> channels) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.sensorDevice->sensorName = "dump test sensor";
    // A camera records a neutral CDL when no look was set: no look to export.
    m.color->cdl.cdlSlope = {1, 1, 1};
    m.color->cdl.cdlPower = {1, 1, 1};
    m.color->cdl.cdlSaturation = 1;
    if (channels) {
        m.audio = Recording::Audio{};
        m.audio->audioChannels = *channels;
        // Two bytes per sample, so the 4 audio bytes makeFrame gives a channel are two samples.
        m.audio->audioBitDepth = 16;
        m.audio->audioSampleRate = 48000;
    }
    return m;
}

// Owns the bytes of one frame. The push helper passes spans into the audio buffers, so a Frame
// must stay alive and keep its size during that call.
struct Frame {
    Bytes image;
    std::vector<Bytes> audio;
};

// Derives the bytes from the seed so that swapped frames or channels show up in a comparison:
// makeFrame(2, 2) gives image bytes of 2 after the leading zero, 0x12 for channel 0 and 0x22 for
// channel 1.
Frame makeFrame(std::uint8_t seed, std::size_t channels) {
    Frame f{Bytes(12, seed), {}};
    f.image[0] = 0; // a zero byte must pass unchanged
    for (std::size_t c = 0; c < channels; ++c)
        f.audio.push_back(Bytes(4, static_cast<std::uint8_t>(seed + 0x10 * (c + 1))));
    return f;
}

// Adapts a Frame to DumpWriter::push. The number and the channel count go through unchecked, so a
// test can hand in wrong ones, and an ErrorValue from the writer reaches the caller.
void push(DumpWriter& writer, std::uint64_t number, Frame& frame, const StaticMetadata& m,
          const DynamicMetadata& dynamic = {}) {
    // Builds one span per channel buffer without copying the samples; a frame without audio gives
    // an empty list.
    std::vector<span<const std::uint8_t>> spans(frame.audio.begin(), frame.audio.end());
    writer.push(number, std::make_shared<HostMemBlock>(frame.image.data(), frame.image.size()), spans,
                dynamic, m);
}

// Returns the thrown ErrorValue so that its code and message can be checked. Another exception
// type passes through and fails the test by itself. If nothing is thrown, the failure is recorded
// without stopping the test, and the SUCCESS value returned makes a caller's check for an error
// code fail too.
ErrorValue catchError(const std::function<void()>& body) {
    try {
        body();
    } catch (const ErrorValue& e) {
        return e;
    }
    ADD_FAILURE() << "no ErrorValue thrown";
    return ErrorValue(ErrorCode::SUCCESS, "", "", 0);
}

// Collects folders as well as files, so an expected set must name both. Paths are relative to the
// root with forward slashes on every platform, and the set removes the unspecified order of
// directory iteration.
std::set<std::string> listTree(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(entry.path(), root).generic_string());
    return names;
}

// Copies by iterator range, so zero bytes are kept and do not end the text early.
std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// Runs three frames with two channels through one open and close, compares the folder tree and the
// bytes of the files, then dumps a shorter clip over the result.
TEST(DumpWriterTest, DumpDirectoryHoldsEveryFrameAndChannelAndTheMetadata) {
    kbtest::TempDir tmp;
    // A '%' in the folder must stay a plain character of the frame-file paths.
    const fs::path dir = tmp / "take%s 50%";
    fs::create_directory(dir);
    const StaticMetadata m = clipMetadata(2);
    std::vector<Frame> frames = {makeFrame(1, 2), makeFrame(2, 2), makeFrame(3, 2)};
    std::vector<DynamicMetadata> dynamics(3);
    // Different frame numbers make the metadata comparison notice a lost, repeated or reordered
    // entry.
    for (std::size_t i = 0; i < dynamics.size(); ++i)
        dynamics[i].frameNo = static_cast<std::int64_t>(i);

    DumpWriter writer(dir.string());
    writer.open(m);
    EXPECT_TRUE(writer.isOpen());
    for (std::uint64_t i = 0; i < frames.size(); ++i)
        push(writer, i, frames[i], m, dynamics[i]);
    EXPECT_FALSE(fs::exists(dir / "metadata.json")) << "metadata is written once, at close";
    writer.close();
    EXPECT_FALSE(writer.isOpen());

    // Comparing the whole set also shows that nothing extra was written. Tracks are numbered from
    // 0 with two digits, frames with seven.
    EXPECT_EQ(listTree(dir),
              (std::set<std::string>{"metadata.json", "video_track00", "video_track00/frame0000000.bin",
                                     "video_track00/frame0000001.bin", "video_track00/frame0000002.bin",
                                     "audio_track00", "audio_track00/frame0000000.bin",
                                     "audio_track00/frame0000001.bin", "audio_track00/frame0000002.bin",
                                     "audio_track01", "audio_track01/frame0000000.bin",
                                     "audio_track01/frame0000001.bin", "audio_track01/frame0000002.bin"}));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Six zeros and one digit make the seven-digit number, so this works for indexes below 10:
        // 2 gives frame0000002.bin.
        const std::string name = "frame000000" + std::to_string(i) + ".bin";
        EXPECT_EQ(kbtest::readFile(dir / "video_track00" / name), asText(frames[i].image));
        EXPECT_EQ(kbtest::readFile(dir / "audio_track00" / name), asText(frames[i].audio[0]));
        EXPECT_EQ(kbtest::readFile(dir / "audio_track01" / name), asText(frames[i].audio[1]));
    }
    // The dynamic metadata of the three pushes must arrive complete and in push order, since the
    // expected text comes from the converter given the same vector.
    EXPECT_EQ(kbtest::readFile(dir / "metadata.json"), JsonMetadataConverter::toJson(m, dynamics));

    // A shorter clip into the same folder overwrites what it writes and deletes nothing.
    DumpWriter again(dir.string());
    const StaticMetadata silent = clipMetadata(std::nullopt);
    Frame other = makeFrame(9, 0);
    again.open(silent);
    push(again, 0, other, silent);
    again.close();
    EXPECT_EQ(kbtest::readFile(dir / "video_track00/frame0000000.bin"), asText(other.image));
    // The second run pushed frame 0 alone, so frame 2 must still hold the first clip's bytes.
    EXPECT_EQ(kbtest::readFile(dir / "video_track00/frame0000002.bin"), asText(frames[2].image));
    EXPECT_TRUE(fs::exists(dir / "audio_track01/frame0000002.bin"));
}

// Takes one writer through closed, open, refused and accepted pushes, then a second cycle. Frame 0
// is accepted after two refused pushes, which shows that a refusal leaves the expected number
// where it was.
TEST(DumpWriterTest, MisuseIsRefusedWithoutAdvancingTheFrameCount) {
    kbtest::TempDir dir;
    const StaticMetadata m = clipMetadata(2);
    DumpWriter writer(dir.path().string());
    Frame good = makeFrame(1, 2);
    Frame oneChannel = makeFrame(2, 1);

    const ErrorValue closed = catchError([&] { push(writer, 0, good, m); });
    EXPECT_EQ(closed.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_STREQ(closed.msg(), "DumpWriter push: file is closed");

    writer.open(m);
    const ErrorValue twice = catchError([&] { writer.open(m); });
    EXPECT_EQ(twice.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_STREQ(twice.msg(), "DumpWriter: already open");

    // The last frame number starts at 2^64 - 1, the unsigned form of -1, so adding 1 wraps to 0
    // and the first frame has to be number 0. The message shows this start value.
    const ErrorValue first = catchError([&] { push(writer, 1, good, m); });
    EXPECT_EQ(first.errorCode(), ErrorCode::INVALID_ARGUMENT);
    EXPECT_STREQ(first.msg(),
                 "DumpWriter::push: frameNr must be consecutive, given 1 after 18446744073709551615");

    // The number 0 is the right one here, so the refusal comes from the audio alone: the metadata
    // says 2 channels, the frame brings 1.
    const ErrorValue channels = catchError([&] { push(writer, 0, oneChannel, m); });
    EXPECT_EQ(channels.errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_STREQ(channels.msg(), "Error dumping audio - audio channel count 2 does not match audio data 1");

    push(writer, 0, good, m);
    // The accepted push made 0 the last number, so 1 is due and a second 0 is refused.
    const ErrorValue repeated = catchError([&] { push(writer, 0, good, m); });
    EXPECT_STREQ(repeated.msg(), "DumpWriter::push: frameNr must be consecutive, given 0 after 0");
    writer.close();

    // The count carries over to the next cycle on the same writer.
    writer.open(m);
    EXPECT_EQ(catchError([&] { push(writer, 0, good, m); }).errorCode(), ErrorCode::INVALID_ARGUMENT);
    push(writer, 1, good, m);
    writer.close();
}

TEST(DumpWriterTest, OutputPathMustBeOrSitInAnExistingFolder) {
    kbtest::TempDir dir;
    const ErrorValue bare = [&] {
        const kbtest::CurrentFolder inside(dir.path());
        // A bare file name has an empty parent path and is refused even though the current folder
        // exists; "./meta.json" names its parent and passes.
        ErrorValue error = catchError([] { DumpWriter writer("meta.json"); });
        EXPECT_NO_THROW(DumpWriter("./meta.json"));
        return error;
    }();
    EXPECT_EQ(bare.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_STREQ(bare.msg(), "Output directory not present for: \"meta.json\"");

    // The parent folder no/such does not exist. The constructor refuses it instead of creating it,
    // as the check for an empty folder at the end confirms.
    const ErrorValue missing = catchError([&] { DumpWriter writer((dir / "no/such/out.json").string()); });
    EXPECT_EQ(missing.errorCode(), ErrorCode::INVALID_STATE);

    DumpWriter file((dir / "out.json").string());
    // The constructor took this path because its folder exists; configureOutput is what refuses a
    // file here. The export test passes true for the first and fifth flags and gets through with
    // the same kind of path.
    const ErrorValue notDir =
        catchError([&] { file.configureOutput(false, false, true, false, false, false); });
    EXPECT_EQ(notDir.errorCode(), ErrorCode::INVALID_ARGUMENT);
    EXPECT_STREQ(notDir.msg(), "Output path must be a directory.");
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing is created on disk";
}

// Checks how the output path selects the files: the extension picks JSON, CSV or WAV, and a folder
// receives the metadata and one WAV file per channel. Every row gets a new folder and a new
// writer, so no row sees another's files.
TEST(DumpWriterTest, ExportOutputsWriteOnlyWhatTheirPathAsksFor) {
    struct Case {
        std::string output; // ends in '/' for a folder
        // With nullopt, sound.wav produces no file at all and no error.
        std::optional<std::int64_t> channels;
        // Lets the notes.txt row pass: with metadata skipped the unknown extension does not
        // matter, while the check after the loop asks for metadata and gets an error.
        bool skipMetadata;
        // Two channels split sound.wav into sound00.wav and sound01.wav; a single channel keeps
        // the given name.
        std::set<std::string> files;
        std::string metadataFile; // compared with the converter's text
        bool csv;
    };
    const std::vector<Case> cases = {
        {"meta.json", 2, false, {"meta.json"}, "meta.json", false},
        {"META.JSON", 2, false, {"META.JSON"}, "META.JSON", false},
        {"meta.CSV", 2, false, {"meta.CSV"}, "meta.CSV", true},
        {"sound.wav", 2, false, {"sound00.wav", "sound01.wav"}, "", false},
        {"sound.wave", 1, false, {"sound.wave"}, "", false},
        {"sound.wav", std::nullopt, false, {}, "", false},
        {"notes.txt", 2, true, {}, "", false},
        {"out/",
         2,
         false,
         {"out", "out/audio_track00.wav", "out/audio_track01.wav", "out/metadata.json"},
         "out/metadata.json",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        kbtest::TempDir dir;
        // The folder has to be in place before the writer is built on it.
        if (c.output.back() == '/')
            fs::create_directory(dir / c.output);
        const StaticMetadata m = clipMetadata(c.channels);
        DumpWriter writer((dir / c.output).string());
        // As the export mode configures it: look and metadata per recipe, video always skipped.
        writer.configureOutput(true, false, true, c.skipMetadata, true, false);
        writer.open(m);
        // A clip without audio metadata gets frames without audio buffers, so the two counts
        // agree.
        Frame frame = makeFrame(5, static_cast<std::size_t>(c.channels.value_or(0)));
        for (std::uint64_t i = 0; i < 2; ++i)
            push(writer, i, frame, m);
        writer.close();
        EXPECT_EQ(listTree(dir.path()), c.files);
        if (!c.metadataFile.empty()) {
            // The pushes above used the default DynamicMetadata, so two default entries, one per
            // frame, are what the writer should have collected.
            const std::vector<DynamicMetadata> dynamics(2);
            EXPECT_EQ(kbtest::readFile(dir / c.metadataFile),
                      c.csv ? CsvMetadataConverter::toCsv(m, dynamics)
                            : JsonMetadataConverter::toJson(m, dynamics));
        }
    }

    kbtest::TempDir dir;
    DumpWriter text((dir / "notes.txt").string());
    text.configureOutput(true, false, true, false, true, false);
    // The metadata format is checked at open; the constructor and configureOutput both accept the
    // path before that.
    const ErrorValue unknown = catchError([&] { text.open(clipMetadata(2)); });
    EXPECT_EQ(unknown.errorCode(), ErrorCode::NOT_IMPLEMENTED);
    EXPECT_STREQ(unknown.msg(), "Unknown metadata output format: '*.txt'");
}

// The file is read while the writer is still in scope, so the header sizes must be complete after
// close and may not wait for the destructor.
TEST(DumpWriterTest, CloseFinishesTheWavFilesWhileTheWriterLives) {
    kbtest::TempDir dir;
    const StaticMetadata m = clipMetadata(1);
    DumpWriter writer((dir / "sound.wav").string());
    writer.configureOutput(true, false, true, false, true, false);
    writer.open(m);
    Frame frame = makeFrame(7, 1);
    for (std::uint64_t i = 0; i < 3; ++i)
        push(writer, i, frame, m);
    writer.close();
    const std::string wav = kbtest::readFile(dir / "sound.wav");
    // A 44-byte header and 3 frames of 4 bytes make 56. The ASSERT stops the test on a shorter
    // file, since the lines below index up to byte 40.
    ASSERT_EQ(wav.size(), 44u + 3 * 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size is stored little-endian at offset 4 and leaves out the first 8 bytes: 56 - 8 =
    // 48. Its lowest byte holds the whole value, as it is below 256.
    EXPECT_EQ(static_cast<std::uint8_t>(wav[4]), 36 + 12) << "RIFF size filled in at close";
    EXPECT_EQ(static_cast<std::uint8_t>(wav[40]), 12) << "data size filled in at close";
}

TEST(DumpWriterTest, SinkRegistryHandsCodeclessFoldersAndMetadataFilesToTheDumpWriter) {
    kbtest::TempDir dir;
    struct Case {
        std::string path;
        std::string codec;
        // True demands a DumpWriter. False accepts either a sink of another type or an ErrorValue,
        // so the row does not depend on which other sinks are registered.
        bool dump;
    };
    const std::vector<Case> cases = {
        {dir.path().string(), "", true},       {(dir / "m.json").string(), "", true},
        {(dir / "m.CSV").string(), "", true},  {(dir / "a.wave").string(), "", true},
        {(dir / "f.exr").string(), "", false}, {(dir / "missing/m.json").string(), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            auto writer = Output::ClipSinkFactory::instance().open(c.path, c.codec);
            EXPECT_EQ(dynamic_cast<DumpWriter*>(writer.get()) != nullptr, c.dump);
        } catch (const ErrorValue& e) {
            EXPECT_FALSE(c.dump) << e.what();
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "asking and creating write nothing";
}

namespace {

// A clip with a neutral CDL and, when asked, one Kurv4 look LUT under the given look-file name.
StaticMetadata clipWithLook(std::optional<std::string> lookFilename, bool withLut = true) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.color->cdl.cdlSlope = {1, 1, 1};
    m.color->cdl.cdlPower = {1, 1, 1};
    m.color->cdl.cdlSaturation = 1;
    m.color->sceneColorEncoding = {Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                   Processing::TransferCurve::Kurv4};
    m.color->lookInfo.lookFilename = std::move(lookFilename);
    Processing::The3DLut lut;
    // The ID supplies the name of the exported LUT file, here plain.cube.
    lut.lut3DID = "plain";
    lut.lut3DMeshPoints = 33;
    lut.lut3DScalingFactor = 65535;
    // Six bytes per mesh point, 33 points along each of three axes: 6 * 35937 = 215622 bytes.
    // Change the size together with lut3DMeshPoints.
    lut.lut3DData.assign(6u * 33u * 33u * 33u, 0x40);
    lut.lut3DSourceColorSpace = {Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                 Processing::TransferCurve::Kurv4};
    lut.lut3DTargetColorSpace = {Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                 Processing::TransferCurve::Unset};
    // Without the LUT just the look file name remains, which the last case uses as a clip with no
    // look to export.
    if (withLut)
        m.color->lut3D.push_back(lut);
    return m;
}

// Opens and closes without a push, so the look files must come from those two calls. The fourth
// flag skips the metadata, which keeps metadata.json out of the returned names. The folder must
// exist beforehand.
std::set<std::string> exportLookOf(const StaticMetadata& metadata, const fs::path& folder) {
    DumpWriter writer(folder.string());
    writer.configureOutput(true, true, false, true, true, false);
    writer.open(metadata);
    writer.close();
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(DumpWriterTest, EmbeddedLookIsExportedUnderOneFileNameInsideTheFolder) {
    kbtest::TempDir dir;
    fs::create_directories(dir / "out");
    // A name from the clip that climbs out of the folder keeps only its last part.
    EXPECT_EQ(exportLookOf(clipWithLook("../../Show.klk4"), dir / "out"),
              (std::set<std::string>{"Show.klk4", "plain.cube"}));
    // The one entry is the folder out itself, so nothing was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
    const std::string lookFile = kbtest::readFile(dir / "out/Show.klk4");
    EXPECT_EQ(lookFile.substr(0, 4), "3KLK");
    EXPECT_NE(kbtest::readFile(dir / "out/plain.cube").find("LUT_3D_SIZE 33"), std::string::npos);

    fs::create_directories(dir / "unnamed");
    EXPECT_EQ(exportLookOf(clipWithLook(std::nullopt), dir / "unnamed"),
              (std::set<std::string>{"Look.klk4", "plain.cube"}));
    fs::create_directories(dir / "dots");
    // The name ".." has no last part that could serve as a file name, so it gets the same default,
    // Look.klk4, as a missing name.
    EXPECT_EQ(exportLookOf(clipWithLook(".."), dir / "dots"),
              (std::set<std::string>{"Look.klk4", "plain.cube"}));

    // No look in the clip: nothing written and no failure.
    fs::create_directories(dir / "none");
    EXPECT_TRUE(exportLookOf(clipWithLook("Show.klk4", false), dir / "none").empty());
}
