// The technical summary of an ffprobe report, and the adapter that runs ffprobe for it.
#include "Services/Tools/FFprobeTechnicalMetadata.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;

namespace {
// Checks how an ffprobe JSON report becomes a technical summary, and how the adapter obtains one
// from real files. Most tests pass a literal report through fromJson and need no tools, or call
// the small number and codec-name parsers directly. The two adapter tests first generate media
// with ffmpeg, then run ffprobe on it, and are skipped when either tool is missing. Much of what
// is checked is precedence: which stream or key supplies a value, and when an unusable one lets
// the next source step in.
FFprobeTechnicalMetadata fromJson(const char* json) {
    return FFprobeTechnicalMetadataAdapter::metadataFromJSON(json);
}
} // namespace

TEST(FFprobeTechnicalMetadata, DurationFallsBackFromVideoToAudioToFormat) {
    // A report without "streams" is still readable: the container's duration is used and the
    // remaining fields stay empty.
    const auto onlyFormat = fromJson(R"({"format": {"duration": "12.5"}})");
    EXPECT_EQ(onlyFormat.durationSeconds, 12.5);
    EXPECT_FALSE(onlyFormat.width || onlyFormat.height || onlyFormat.frameRate || onlyFormat.codec ||
                 onlyFormat.timecode || onlyFormat.audioChannels || onlyFormat.desqueezeFactor);
    EXPECT_TRUE(onlyFormat.audioTracks.empty());

    // "n/a" is not a number, so the video stream is passed over. The audio stream's 10.0 is then
    // taken before the container's 99 is considered.
    const auto m = fromJson(R"({"streams": [{"codec_type": "video", "duration": "n/a"},
                                            {"codec_type": "audio", "duration": "10.0"}],
                                "format": {"duration": "99"}})");
    EXPECT_EQ(m.durationSeconds, 10.0);

    // A stream that counts no time (an AVI whose header holds no frame count) is no duration: the
    // container's counts, else the duration stays unknown instead of 00:00.
    EXPECT_EQ(fromJson(R"({"streams": [{"codec_type": "video", "duration": "0.000000"}],
                           "format": {"duration": "25.0"}})")
                  .durationSeconds,
              25.0);
    EXPECT_EQ(fromJson(R"({"streams": [{"codec_type": "video", "duration": "0.000000"}], "format": {}})")
                  .durationSeconds,
              std::nullopt);
    // Negative and zero lengths are refused at both levels: -3 drops the stream, 0 drops the
    // container, and no source is left.
    EXPECT_EQ(
        fromJson(R"({"streams": [{"codec_type": "video", "duration": "-3"}], "format": {"duration": "0"}})")
            .durationSeconds,
        std::nullopt);
}

TEST(FFprobeTechnicalMetadata, FrameRateAndCodecNames) {
    // The average rate 0/0 is no rate, so r_frame_rate steps in with 24000/1001, about 23.976.
    // With no codec_name in the stream, the tag "brst" supplies the codec.
    auto m = fromJson(
        R"({"streams": [{"codec_type": "video", "avg_frame_rate": "0/0", "r_frame_rate": "24000/1001",
                                       "codec_tag_string": "brst", "width": 1920, "height": 1080}]})");
    EXPECT_DOUBLE_EQ(*m.frameRate, 24000.0 / 1001.0);
    EXPECT_EQ(m.codec, "Blackmagic RAW");
    EXPECT_EQ(m.width, 1920);
    // An empty codec_name still counts as present and blocks the fallback to the tag, so the same
    // "brst" that gave a name above gives none here.
    m = fromJson(R"({"streams": [{"codec_type": "video", "avg_frame_rate": "25/1", "codec_name": "",
                                  "codec_tag_string": "brst"}]})");
    EXPECT_EQ(m.frameRate, 25.0);
    EXPECT_EQ(m.codec, std::nullopt);
    // Without a video stream the codec comes from the audio stream.
    m = fromJson(R"({"streams": [{"codec_type": "audio", "codec_name": "pcm_s24le", "channels": 2}]})");
    EXPECT_EQ(m.codec, "Linear PCM");
    EXPECT_FALSE(m.width || m.height);

    // A rate is a plain number or one numerator and denominator. A zero denominator gives nothing,
    // while a zero numerator is a value: "0/1" reads as 0.0. A leading blank, trailing letters or
    // a second slash reject the whole text rather than the part that does not fit.
    struct RateCase {
        std::optional<std::string> text;
        std::optional<double> expected;
    } rates[] = {{std::nullopt, std::nullopt},   {"", std::nullopt},     {"0/0", std::nullopt},
                 {"30000/1001", 30000.0 / 1001}, {"25", 25.0},           {"24/0", std::nullopt},
                 {"1/2/3", std::nullopt},        {"/25", std::nullopt},  {"0/1", 0.0},
                 {" 25", std::nullopt},          {"25fps", std::nullopt}};
    for (const auto& c : rates)
        EXPECT_EQ(ffprobeParseRate(c.text), c.expected) << c.text.value_or("<absent>");
    // The codec lookup is case-sensitive, and a name it does not know comes back unchanged.
    EXPECT_EQ(ffprobeReadableVideoCodec("H264"), "H264");
    EXPECT_EQ(ffprobeReadableVideoCodec("h264"), "H.264");
    // The little-endian pcm_s24le has a readable name, its big-endian counterpart does not and
    // passes through.
    EXPECT_EQ(ffprobeReadableAudioCodec("pcm_s24be"), "pcm_s24be");
}

TEST(FFprobeTechnicalMetadata, CoverArtUnreadSizesAndStillImageRatesAreNotTheClips) {
    // Recorded from an m4a with cover art: the picture is no video of the file.
    auto m = fromJson(R"({"streams": [{"codec_type": "audio", "codec_name": "aac", "channels": 1},
        {"codec_type": "video", "codec_name": "mjpeg", "width": 0, "height": 0, "r_frame_rate": "90000/1",
         "avg_frame_rate": "0/0", "disposition": {"attached_pic": 1}}],
        "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2"}})");
    // The picture is skipped as a video stream, so the codec falls through to the audio, and
    // neither its zero size nor its 90000/1 rate reaches the summary.
    EXPECT_EQ(m.codec, "aac");
    EXPECT_FALSE(m.width || m.height || m.frameRate);
    EXPECT_EQ(m.audioChannels, 1);

    // A DPX whose size ffprobe could not read.
    m = fromJson(R"({"streams": [{"codec_type": "video", "codec_name": "dpx", "width": 0, "height": 0,
        "r_frame_rate": "25/1", "avg_frame_rate": "25/1"}], "format": {"format_name": "dpx_pipe"}})");
    // A zero size empties width and height but does not discard the stream: its codec is still
    // reported.
    EXPECT_EQ(m.codec, "dpx");
    EXPECT_FALSE(m.width || m.height);
    // The same "25/1" is accepted for the "brst" stream in the test above, so what is refused here
    // is the rate of a still image, not the value.
    EXPECT_FALSE(m.frameRate); // the image demuxer's made-up 25

    // A video that follows its cover picture is still the video.
    m = fromJson(R"({"streams": [{"codec_type": "video", "codec_name": "mjpeg", "width": 600, "height": 600,
        "disposition": {"attached_pic": 1}}, {"codec_type": "video", "codec_name": "h264", "width": 1920,
        "height": 1080, "avg_frame_rate": "24000/1001"}]})");
    // The picture comes first in the report, so taking the first video stream would give mjpeg at
    // 600x600. The attached_pic flag decides, not the position.
    EXPECT_EQ(m.codec, "H.264");
    EXPECT_EQ(m.width, 1920);
    EXPECT_DOUBLE_EQ(*m.frameRate, 24000.0 / 1001.0);
}

TEST(FFprobeTechnicalMetadataAdapter, RealStillsAndCoverArt) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    kbtest::TempDir dir;
    const auto jpeg = dir / "still.jpg";
    const auto dpx = dir / "frame.dpx";
    const auto song = dir / "song.m4a";
    // One run writes both stills. ffmpeg applies output options to the next output file, so
    // "-frames:v 1" has to be repeated for the second one. The JPEG must exist before the next
    // command, which reads it as cover art.
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=64x36",
                                  "-frames:v", "1", jpeg.string(), "-frames:v", "1", dpx.string()}),
              0);
    // Input 0 is the tone and input 1 the picture. The picture is copied as it is and marked
    // attached_pic, the same flag the hand-written cover art reports carry.
    ASSERT_EQ(kbtest::runProgram({"ffmpeg",
                                  "-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=duration=0.5",
                                  "-i",
                                  jpeg.string(),
                                  "-map",
                                  "0",
                                  "-map",
                                  "1",
                                  "-c:a",
                                  "aac",
                                  "-c:v",
                                  "copy",
                                  "-disposition:v:0",
                                  "attached_pic",
                                  song.string()}),
              0);
    // Real stills keep their size but must show no frame rate, whatever rate ffprobe reports for
    // them.
    for (const auto& still : {jpeg, dpx}) {
        SCOPED_TRACE(still.string());
        const auto m = FFprobeTechnicalMetadataAdapter().metadata(still);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->width, 64);
        EXPECT_EQ(m->height, 36);
        EXPECT_FALSE(m->frameRate);
    }
    const auto m = FFprobeTechnicalMetadataAdapter().metadata(song);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->codec, "aac");
    EXPECT_FALSE(m->width || m->height || m->frameRate);
}

TEST(FFprobeTechnicalMetadata, AudioTracksAreNumberedFromOneAndChannelsSummed) {
    // Tracks are numbered by their order among the audio streams, not by ffprobe's index: 5 and 1
    // become 1 and 2, and the video stream between them takes no number.
    const auto m = fromJson(R"({"streams": [
        {"codec_type": "audio", "index": 5, "codec_name": "aac", "channels": 2, "sample_rate": "48000",
         "bits_per_sample": 0, "bits_per_raw_sample": "24", "channel_layout": "stereo"},
        {"codec_type": "video"},
        {"codec_type": "audio", "index": 1, "codec_tag_string": "sowt", "channels": 6, "bits_per_raw_sample": "16"}]})");
    ASSERT_EQ(m.audioTracks.size(), 2u);
    // The sum over both tracks: 2 + 6.
    EXPECT_EQ(m.audioChannels, 8);
    const auto& first = m.audioTracks[0];
    EXPECT_EQ(first.trackIndex, 1);
    EXPECT_EQ(first.format, "aac");
    EXPECT_EQ(first.sampleRate, 48000.0);
    // bits_per_sample is present, so its 0 is kept and the raw 24 is not consulted. The second
    // track lacks that key, which is why its raw "16" is used.
    EXPECT_EQ(first.bitDepth, 0);
    EXPECT_EQ(first.layout, "stereo");
    EXPECT_FALSE(first.id.isNil());
    EXPECT_EQ(m.audioTracks[1].trackIndex, 2);
    // Without a codec_name the tag is used, here shown as it stands.
    EXPECT_EQ(m.audioTracks[1].format, "sowt");
    EXPECT_EQ(m.audioTracks[1].bitDepth, 16);
    EXPECT_NE(m.audioTracks[0].id, m.audioTracks[1].id);

    // A missing count and a count of 0 both add nothing, and a total of nothing is reported as
    // unknown rather than as 0 channels.
    const auto noCounts =
        fromJson(R"({"streams": [{"codec_type": "audio"}, {"codec_type": "audio", "channels": 0}]})");
    EXPECT_EQ(noCounts.audioChannels, std::nullopt);
    // Counts from a hand-made report whose total does not fit: no total rather than a wrapped one.
    const auto huge = fromJson(R"({"streams": [{"codec_type": "audio", "channels": 9223372036854775807},
        {"codec_type": "audio", "channels": 9223372036854775807},
        {"codec_type": "audio", "channels": 9223372036854775807}]})");
    // Three times the 64-bit maximum would wrap round to 9223372036854775805, which is positive
    // again. Testing the final sum for a negative value would therefore miss it; the overflow has
    // to be noticed while adding.
    EXPECT_EQ(huge.audioChannels, std::nullopt);
}

TEST(FFprobeTechnicalMetadata, TimecodeAndDesqueezeSources) {
    // The blank video timecode is skipped. The container's 01:00:00:00 comes next and wins over
    // the data stream's 02:00:00:00, even though that stream is listed earlier in the report.
    auto m = fromJson(R"({"streams": [{"codec_type": "video", "tags": {"timecode": "  "}},
                                      {"codec_type": "data", "tags": {"timecode": "02:00:00:00"}}],
                          "format": {"tags": {"timecode": "01:00:00:00"}}})");
    EXPECT_EQ(m.timecode, "01:00:00:00");
    // With no timecode in the video stream or the container, another stream may supply it.
    m = fromJson(
        R"({"streams": [{"codec_type": "video"}, {"codec_type": "data", "tags": {"timecode": "03:00:00:00"}}]})");
    EXPECT_EQ(m.timecode, "03:00:00:00");
    // Only the first stream holding the key counts, even when its value is blank.
    m = fromJson(R"({"streams": [{"codec_type": "audio", "tags": {"timecode": " "}},
                                 {"codec_type": "data", "tags": {"timecode": "03:00:00:00"}}]})");
    EXPECT_EQ(m.timecode, std::nullopt);
    // Only a well-formed timecode is one; ffprobe passes the container's text through.
    struct TimecodeCase {
        // Hours, minutes and seconds need two digits and must be in range: hour 24 and minute 60
        // fail. The frame part may follow a semicolon and may have three digits, as in
        // 23:59:59:119, but one digit is too few, and milliseconds after a dot are not frames.
        const char* text;
        bool kept;
    } timecodes[] = {{"00:00:00:0", false},  {"10:00:00;12", true}, {"23:59:59:119", true},
                     {"24:00:00:00", false}, {"1:00:00:00", false}, {"00:00:00.000", false},
                     {"00:60:00:00", false}, {"00:00:00", false}};
    for (const auto& c : timecodes) {
        // The text is pasted between JSON quotes without escaping, so a row must not contain a
        // quote or a backslash. The tail closes the string, both objects around it, the array and
        // the report.
        const std::string json =
            std::string(R"({"streams": [{"codec_type": "video", "tags": {"timecode": ")") + c.text + "\"}}]}";
        EXPECT_EQ(fromJson(json.c_str()).timecode.has_value(), c.kept) << c.text;
    }

    // The container's tag goes before the stream's, the reverse of the timecode order: 1.5 is
    // expected, not 2.
    m = fromJson(R"({"streams": [{"codec_type": "video", "tags": {"anamorphic": "2"}}],
                     "format": {"tags": {"anamorphic": "1.5x"}}})");
    EXPECT_EQ(m.desqueezeFactor, 1.5);
    // An empty container tag still hides the stream's 2, whereas a blank video timecode lets the
    // next source step in.
    m = fromJson(R"({"streams": [{"codec_type": "video", "tags": {"anamorphic": "2"}}],
                     "format": {"tags": {"anamorphic": ""}}})");
    EXPECT_EQ(m.desqueezeFactor, std::nullopt);
    // One x in either case may follow the number, but an x alone leaves nothing to read. "0" is
    // accepted as 0.0, so a factor that is present is not necessarily usable as a divisor.
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {{"1.33x", 1.33}, {"2X", 2.0},         {"x", std::nullopt},
                 {"0", 0.0},      {" ", std::nullopt}, {"1,5", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(ffprobeParseDesqueeze(std::string(c.text)), c.expected) << c.text;
}

TEST(FFprobeTechnicalMetadata, NumbersReadTheSameWhateverTheLocale) {
    // The tests run with a German locale available; a comma decimal must not sneak in.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(ffprobeReadReal("29.97"), 29.97);
    EXPECT_EQ(ffprobeReadReal("29,97"), std::nullopt);
    // setlocale changes the whole process, so the C locale is put back for the tests that follow.
    // The checks above use EXPECT, so a failed one does not skip this line.
    std::setlocale(LC_ALL, "C");
    // One leading plus is allowed, a second sign is not.
    EXPECT_EQ(ffprobeReadInteger("+24"), 24);
    // The smallest 64-bit value fits. The next line is one above the largest, and is refused
    // rather than clamped or wrapped.
    EXPECT_EQ(ffprobeReadInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ffprobeReadInteger("9223372036854775808"), std::nullopt);
    EXPECT_EQ(ffprobeReadInteger("+-1"), std::nullopt);
    EXPECT_EQ(ffprobeReadInteger("24.0"), std::nullopt);
}

TEST(FFprobeTechnicalMetadataAdapter, ReadsAGeneratedClipAndIsAbsentWhenTheRunFails) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    kbtest::TempDir dir;
    // The pan filter copies a mono tone into six channels, and "-ac:1 2" makes output stream 1
    // stereo, which gives the 2 + 6 channels checked below. use_metadata_tags makes the MOV writer
    // keep a key of our own such as "anamorphic"; without it the desqueeze check would have no tag
    // to read.
    const auto clip = kbtest::makeClip(dir / "two tracks.mov",
                                       {"-f",
                                        "lavfi",
                                        "-i",
                                        "sine=sample_rate=48000:duration=0.5",
                                        "-filter_complex",
                                        "[2]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a6]",
                                        "-map",
                                        "0",
                                        "-map",
                                        "1",
                                        "-map",
                                        "[a6]",
                                        "-c:v",
                                        "libx264",
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-c:a",
                                        "pcm_s24le",
                                        "-ac:1",
                                        "2",
                                        "-timecode",
                                        "01:00:00:00",
                                        "-metadata",
                                        "anamorphic=1.5x",
                                        "-movflags",
                                        "use_metadata_tags"},
                                       0.5, "320x180", 25);
    const auto m = FFprobeTechnicalMetadataAdapter().metadata(clip);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 320);
    EXPECT_EQ(m->height, 180);
    EXPECT_EQ(m->frameRate, 25.0);
    EXPECT_EQ(m->codec, "H.264");
    EXPECT_EQ(m->timecode, "01:00:00:00");
    EXPECT_EQ(m->audioChannels, 8);
    // The timecode is stored as a data track of its own, which must not be counted as audio.
    ASSERT_EQ(m->audioTracks.size(), 2u);
    EXPECT_EQ(m->audioTracks[1].layout, "5.1");
    EXPECT_EQ(m->audioTracks[0].format, "Linear PCM");
    EXPECT_EQ(m->audioTracks[0].bitDepth, 24);
    EXPECT_EQ(m->desqueezeFactor, 1.5);
    ASSERT_TRUE(m->durationSeconds);
    // The tolerance is needed because video holds whole frames: 0.5 s at 25 fps is 12.5 frames, so
    // 12 or 13 of them last 0.48 or 0.52 s.
    EXPECT_NEAR(*m->durationSeconds, 0.5, 0.1);

    // An ffprobe found first in the application's resources is the one that runs; its failure gives absent.
    kbtest::writeScript(dir / "res" / "Tools" / "ffprobe", "echo broken >&2\nexit 1\n");
    const ExternalToolLocator bundled(RawCLIProvider(dir / "res", std::string()));
    // The clip is the one read successfully above, so an absent result can come only from the
    // script's exit status 1, not from the media.
    EXPECT_EQ(FFprobeTechnicalMetadataAdapter(bundled).metadata(clip), std::nullopt);
    // A file ffprobe cannot read gives absent too.
    EXPECT_EQ(FFprobeTechnicalMetadataAdapter().metadata(kbtest::writeFile(dir / "junk.mov", "junk")),
              std::nullopt);
}
