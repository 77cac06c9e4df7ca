// Base clip extraction on ffmpeg-made media: the media-framework facts, each route's record and
// warning, frame headers, and the one issue for files that cannot be read.
#include "Services/Pipeline/AVFoundationMetadataExtractor.h"

#include "Fixtures.h"
#include "Services/Pipeline/ImageProperties.h"
#include "Services/Pipeline/MediaAsset.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <tiffio.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Enrichment is the pipeline's business; here it only marks that the clip was handed on.
AVFoundationMetadataExtractor extractor() {
    return AVFoundationMetadataExtractor([](ClipMetadata clip, const fs::path&) {
        clip.warnings.push_back("enriched");
        // The mark goes to the end of the list, so the tests can tell that the extractor adds its
        // own warning before it hands the clip on.
        return clip;
    });
}

// Unwraps a result that should be a clip. ADD_FAILURE is used because the fatal ASSERT macros need
// a void function; an issue is reported with its path and message, and the empty clip returned
// lets the remaining checks run without std::get throwing.
ClipMetadata clipOf(const MetadataExtractionResult& result) {
    if (const auto* issue = std::get_if<ScanErrorItem>(&result))
        ADD_FAILURE() << issue->path << ": " << issue->message;
    return std::holds_alternative<ClipMetadata>(result) ? std::get<ClipMetadata>(result) : ClipMetadata{};
}

class AVFoundationMetadataExtractorTest : public ::testing::Test {
protected:
    // A skip raised in SetUp() also keeps the test body from running, so the bodies can use ffmpeg
    // without asking again.
    void SetUp() override {
        if (!kbtest::haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }
    // GoogleTest builds a new fixture object for each test, so every test starts with a folder of
    // its own.
    kbtest::TempDir dir;
};

} // namespace

TEST_F(AVFoundationMetadataExtractorTest, AMovieGivesItsTrackFactsRotatedAndItsAudio) {
    // The 24-bit PCM track and the start timecode are there for the bit depth and timecode checks
    // below.
    const auto plain = kbtest::makeClip(
        dir / "plain.mov",
        {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s24le", "-timecode", "01:00:00:00"}, 1.0,
        "320x180", 25);
    // This ffmpeg writes the rotation's display matrix only when copying streams.
    const auto mov = dir / "card" / "A001" / "A001C003.MOV";
    fs::create_directories(mov.parent_path());
    // "-map 0" takes every stream along, which the timecode track needs, and "-c copy" leaves the
    // coded 320 x 180 picture as it is.
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", plain.string(), "-map",
                                  "0", "-c", "copy", "-metadata:s:v:0", "rotate=90", mov.string()}),
              0);
    const ClipMetadata clip = clipOf(extractor().metadata(mov, dir / "card"));
    // The reel name is that of the folder holding the clip, not of the scan root "card".
    EXPECT_EQ(clip.reelName, "A001");
    // The size is the one displayed: a quarter turn swaps 320 x 180 into 180 x 320.
    EXPECT_EQ(clip.width, 180);
    EXPECT_EQ(clip.height, 320);
    EXPECT_EQ(clip.frameRate, 25.0);
    EXPECT_EQ(clip.codec, "avc1");
    // value_or(0) makes a missing duration fail the comparison.
    ASSERT_NEAR(clip.durationSeconds.value_or(0), 1.0, 0.1);
    // The raw facts are kept as text, and a whole rate is written without decimals.
    EXPECT_EQ(clip.rawMetadata.avFoundation.at("frameRate"), "25");
    ASSERT_EQ(clip.audioTracks.size(), 1u);
    // Audio tracks are numbered from 1.
    EXPECT_EQ(clip.audioTracks[0].trackIndex, 1);
    EXPECT_EQ(clip.audioTracks[0].format, "Linear PCM");
    EXPECT_EQ(clip.audioTracks[0].bitDepth, 24);
    EXPECT_EQ(clip.audioTracks[0].layout, "Mono");
    EXPECT_EQ(clip.audioChannels, 1);
    // The text only says that a timecode track exists; the clip's 01:00:00:00 is not read out.
    EXPECT_EQ(clip.timecode, "Embedded timecode");
    EXPECT_EQ(clip.status, ClipStatus::readable);
    EXPECT_GT(clip.fileSizeBytes, 0);
    EXPECT_TRUE(clip.modifiedAt);
    EXPECT_EQ(clip.metadataSources, std::vector<MetadataSource>{MetadataSource::avFoundation});
    // Nothing stands before the mark: this route adds no warning of its own.
    EXPECT_EQ(clip.warnings, std::vector<std::string>{"enriched"});
}

TEST_F(AVFoundationMetadataExtractorTest, SoundFilesAndAudioOnlyMovies) {
    const auto wav = dir / "Scene12.wav";
    // "-ac 2" turns the mono sine source into two channels, which the stereo checks rely on.
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "sine=duration=1:sample_rate=48000", "-ac", "2", wav.string()}),
              0);
    const ClipMetadata sound = clipOf(extractor().metadata(wav, dir.path()));
    EXPECT_EQ(sound.codec, "BWF/WAV");
    EXPECT_EQ(sound.colorInfo.colorSpace, "Audio only");
    EXPECT_EQ(sound.colorInfo.confidence, DetectionConfidence::high);
    EXPECT_EQ(sound.raw.format, "WAV audio");
    EXPECT_EQ(sound.audioChannels, 2);
    EXPECT_EQ(sound.audioTracks.at(0).layout, "Stereo");
    // A file directly in the scan root takes the root's own name as its reel.
    EXPECT_EQ(sound.reelName, dir.path().filename().string());
    const auto bwf = dir / "Scene13.bwf";
    // The bytes are the same as in the .wav, so the extension alone decides between the two format
    // names.
    fs::copy_file(wav, bwf);
    EXPECT_EQ(clipOf(extractor().metadata(bwf, dir.path())).raw.format, "Broadcast Wave");

    const auto audioMov = dir / "sound.mov";
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "sine=duration=1", "-c:a", "aac", audioMov.string()}),
              0);
    // With no picture track, the size, the codec and the raw facts stay empty, and the colour
    // space is "Unknown" where the .wav has "Audio only". The file still counts as readable
    // because its audio track was read.
    const ClipMetadata onlyAudio = clipOf(extractor().metadata(audioMov, dir.path()));
    EXPECT_FALSE(onlyAudio.width);
    EXPECT_FALSE(onlyAudio.codec);
    EXPECT_TRUE(onlyAudio.rawMetadata.avFoundation.empty());
    EXPECT_EQ(onlyAudio.colorInfo.colorSpace, "Unknown");
    EXPECT_EQ(onlyAudio.audioTracks.at(0).format, "AAC");
    EXPECT_EQ(onlyAudio.status, ClipStatus::readable);
}

TEST_F(AVFoundationMetadataExtractorTest, OtherRoutesArePartiallyReadableWithTheirWarning) {
    const auto dpx = dir / "seq" / "A001_0001.dpx";
    fs::create_directories(dpx.parent_path());
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc2=size=64x36", "-frames:v", "1", dpx.string()}),
              0);
    // An empty codec stands for a clip whose codec is not set, which the loop matches through
    // value_or("").
    struct Case {
        fs::path file;
        std::string codec, warning;
    };
    // The one-byte files hold nothing to parse, so codec and warning must come from the extension.
    // Three formats have a sentence of their own; the others share one with the extension filled
    // in, which for NOEXT leaves just the dot.
    const std::vector<Case> cases{
        {dpx, "DPX",
         "DPX image sequence support is image-based; external metadata tools were used where available."},
        {kbtest::writeFile(dir / "A001.zraw", "x"), "ZRAW",
         "Native Z CAM ZRAW decoding is not bundled; external metadata tools were used where available."},
        {kbtest::writeFile(dir / "A001.krw", "x"), "KRW",
         "Native Kinefinity RAW decoding is not bundled; external metadata tools were used where available."},
        {kbtest::writeFile(dir / "A001.cine", "x"), "CINE",
         "Native Phantom Cine decoding is not bundled; external metadata tools were used where available."},
        // A RAW format with a reader of its own is not among them.
        {kbtest::writeFile(dir / "A001.cvr", "x"), "",
         "FFmpeg support for .cvr is limited here; external metadata tools were used where available."},
        {kbtest::writeFile(dir / "A001.mxf", "x"), "",
         "FFmpeg support for .mxf is limited here; external metadata tools were used where available."},
        {kbtest::writeFile(dir / "NOEXT", "x"), "",
         "FFmpeg support for . is limited here; external metadata tools were used where available."},
    };
    for (const auto& c : cases) {
        const ClipMetadata clip = clipOf(extractor().metadata(c.file, dir.path()));
        EXPECT_EQ(clip.status, ClipStatus::partiallyReadable) << c.file;
        EXPECT_EQ(clip.codec.value_or(""), c.codec) << c.file;
        // The whole list is compared, so the route's warning must come exactly once and before
        // enrichment.
        EXPECT_EQ(clip.warnings, (std::vector<std::string>{c.warning, "enriched"})) << c.file;
    }
    const ClipMetadata frame = clipOf(extractor().metadata(dpx, dir.path()));
    // The 64 x 36 comes from the frame's own header, although the route is only partially
    // readable.
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 36);
    EXPECT_EQ(frame.reelName, "seq");
}

TEST_F(AVFoundationMetadataExtractorTest, UnreadableFilesGiveOneIssue) {
    const auto mov = kbtest::makeClip(dir / "good.mov", {"-c:v", "libx264"}, 1.0, "64x36");
    const auto truncated = dir / "truncated.mov";
    // 200 bytes keep the start of the movie but not its media data, so the name and first bytes
    // look right and opening it must still fail.
    kbtest::writeFile(truncated, kbtest::readFile(mov).substr(0, 200));
    const auto empty = kbtest::writeFile(dir / "empty.mp4", "");
    for (const auto& file : {truncated, empty, dir / "gone.mov"}) {
        const auto result = extractor().metadata(file, dir.path());
        // This check has to be fatal, as std::get on the other alternative would throw.
        ASSERT_TRUE(std::holds_alternative<ScanErrorItem>(result)) << file;
        EXPECT_EQ(std::get<ScanErrorItem>(result).path, file.string());
        EXPECT_FALSE(std::get<ScanErrorItem>(result).message.empty());
    }
    std::stop_source stop;
    // The stop is requested before the call and the movie is a good one, so the issue can only
    // come from the cancellation. It is returned like any other issue, not thrown.
    stop.request_stop();
    const auto cancelled = extractor().metadata(mov, dir.path(), stop.get_token());
    ASSERT_TRUE(std::holds_alternative<ScanErrorItem>(cancelled));
    EXPECT_EQ(std::get<ScanErrorItem>(cancelled).message, "Scan cancelled");
}

TEST_F(AVFoundationMetadataExtractorTest, FrameHeaders) {
    const auto exr = dir / "shot_0001.exr";
    // The sides differ, 48 by 20, so a mix-up of width and height would show.
    ASSERT_EQ(
        kbtest::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=48x20", "-frames:v", "1", "-pix_fmt", "gbrpf32le", exr.string()}),
        0);
    EXPECT_EQ(ImageProperties::imageProperties(exr), (ImageProperties::Size{48, 20}));

    const auto dng = dir / "frame_0001.dng";
    // A DNG is a TIFF inside, so libtiff can write a small one. The tags must be set before the
    // first scanline, because they fix the row length: 40 pixels x 1 sample x 8 bits is 40 bytes,
    // the size of `row`.
    TIFF* tif = TIFFOpen(dng.c_str(), "w");
    ASSERT_TRUE(tif);
    // Type 0 marks the full-resolution image, as opposed to a reduced one such as a thumbnail.
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    unsigned char row[40] = {};
    TIFFWriteScanline(tif, row, 0, 0);
    TIFFWriteScanline(tif, row, 1, 0);
    // Closing writes the directory with the tags, so the file can be read back only after this.
    TIFFClose(tif);
    EXPECT_EQ(ImageProperties::imageProperties(dng), (ImageProperties::Size{40, 2}));

    // The four letters are the DPX magic, so bad.dpx passes a check of its first bytes and then
    // ends, while the other two have the wrong start. All three give a size with neither side set,
    // without an exception.
    for (const char* name : {"bad.dpx", "bad.exr", "bad.dng"})
        EXPECT_EQ(ImageProperties::imageProperties(kbtest::writeFile(dir / name, "SDPX")),
                  ImageProperties::Size{});
}
