// Strict decoding of ffprobe reports.
#include "Services/Tools/FFprobePayload.h"

#include <gtest/gtest.h>

using namespace kb;

// Decodes reports given as literal text and checks which irregularities are tolerated. Missing
// keys, a null and out-of-range floating-point numbers leave their fields absent, while a wrong
// type in a modelled field makes decode throw FFprobeDecodingError and yields no partial result.
// The disposition and the format name are exceptions: other shapes there only leave the field
// absent. The last test also covers what is derived from decoded fields, namely the choice of the
// first video stream and the still image check.
TEST(FFprobePayload, MissingAndNullKeysAreAbsentAndEmptyContainersPresent) {
    const auto empty = FFprobePayload::decode("{}");
    EXPECT_FALSE(empty.streams);
    EXPECT_FALSE(empty.frames);
    EXPECT_FALSE(empty.format);

    const auto p =
        FFprobePayload::decode(R"({"streams": [{"codec_type": "video"}], "frames": [], "format": null})");
    ASSERT_TRUE(p.streams);
    ASSERT_EQ(p.streams->size(), 1u);
    EXPECT_EQ((*p.streams)[0].codecType, "video");
    EXPECT_FALSE((*p.streams)[0].width);
    ASSERT_TRUE(p.frames);
    EXPECT_TRUE(p.frames->empty());
    EXPECT_FALSE(p.format);
}

TEST(FFprobePayload, ReadsTheModelledFieldsAndSkipsOthers) {
    const auto p = FFprobePayload::decode(R"({
      "streams": [{"index": 0, "codec_type": "video", "codec_name": "hevc", "codec_tag_string": "hvc1",
                   "pix_fmt": "yuv420p10le", "width": 3840, "height": 2160.0, "r_frame_rate": "24000/1001",
                   "avg_frame_rate": "0/0", "duration": "abc", "color_range": "tv", "color_space": "bt2020nc",
                   "color_transfer": "smpte2084", "color_primaries": "bt2020", "profile": "Main 10",
                   "disposition": {"default": 1}, "bit_rate": "100", "tags": {"timecode": "01:00:00:00"},
                   "side_data_list": [{"side_data_type": "Mastering display metadata", "red_x": "1/2"}, {}]},
                  {"codec_type": "audio", "sample_rate": "48000", "channels": 2, "bits_per_sample": 0,
                   "bits_per_raw_sample": "24", "channel_layout": "stereo"}],
      "frames": [{"color_transfer": "arib-std-b67", "tags": {}, "side_data_list": []}],
      "format": {"duration": "12.5", "tags": {"anamorphic": "1.5x"}, "nb_streams": 2}})");
    const auto& v = p.streams->at(0);
    EXPECT_EQ(v.index, 0);
    EXPECT_EQ(v.width, 3840);
    // The report says 2160.0, which is accepted as an integer because it has no fractional part;
    // 1920.5 in the next test is not.
    EXPECT_EQ(v.height, 2160);
    // Durations stay text, so one that is no number still decodes and is left for the reader of
    // the field to judge.
    EXPECT_EQ(v.duration, "abc");
    EXPECT_EQ(v.colorTransfer, "smpte2084");
    EXPECT_EQ(v.tags->at("timecode"), "01:00:00:00");
    ASSERT_EQ(v.sideDataList->size(), 2u);
    EXPECT_EQ(v.sideDataList->at(0).sideDataType, "Mastering display metadata");
    // An empty entry keeps its place in the list, with its type absent.
    EXPECT_FALSE(v.sideDataList->at(1).sideDataType);
    const auto& a = p.streams->at(1);
    EXPECT_EQ(a.channels, 2);
    // A reported 0 is a present value, not a missing one.
    EXPECT_EQ(a.bitsPerSample, 0);
    EXPECT_EQ(a.bitsPerRawSample, "24");
    EXPECT_EQ(p.frames->at(0).colorTransfer, "arib-std-b67");
    EXPECT_EQ(p.format->duration, "12.5");
    EXPECT_EQ(p.format->tags->at("anamorphic"), "1.5x");
}

TEST(FFprobePayload, AnyModelledValueOfTheWrongTypeFailsTheWholeDocument) {
    // Nothing is converted between text and numbers: a width of "1920" fails, and so does a
    // duration of 12.5 without quotes. The index 18446744073709551615 is 2^64 - 1, too large for a
    // signed 64-bit integer, and fails the document, unlike the 1e400 in the next test. The last
    // rows are documents that are no object or no JSON, the empty text among them.
    const char* bad[] = {
        R"({"streams": [{"width": "1920"}]})",
        R"({"streams": [{"tags": {"timecode": 1}}]})",
        R"({"streams": [{"codec_name": 5}]})",
        R"({"streams": [{"width": 1920.5}]})",
        R"({"streams": [{"index": 18446744073709551615}]})",
        R"({"streams": {"codec_type": "video"}})",
        R"({"streams": ["video"]})",
        R"({"format": {"duration": 12.5}})",
        R"({"format": []})",
        R"({"frames": [{"side_data_list": [{"side_data_type": true}]}]})",
        "[]",
        "42",
        "not json",
        "",
    };
    for (const char* text : bad)
        EXPECT_THROW(FFprobePayload::decode(text), FFprobeDecodingError) << text;
}

TEST(FFprobePayload, OutOfRangeNumbersLeaveTheirFieldAbsentAndDeepReportsFail) {
    // 1e400 is beyond the largest double, about 1.8e308. It costs only the field that holds it:
    // the height beside it is still read, and so is the duration next to the oversized bit_rate.
    const auto p = FFprobePayload::decode(R"({"streams": [{"codec_type": "video", "width": 1e400,
        "height": 1080, "start_time_raw": -1e999, "disposition": {"attached_pic": 1e400}}],
        "format": {"duration": "1.0", "bit_rate": 9e999}})");
    const auto& v = p.streams->at(0);
    EXPECT_FALSE(v.width);
    EXPECT_EQ(v.height, 1080);
    EXPECT_FALSE(v.attachedPic);
    EXPECT_EQ(p.format->duration, "1.0");

    // A parser that calls itself for each level could run out of stack on 30,000 nested arrays;
    // such a report has to end in the ordinary decoding exception.
    const std::string deep = R"({"streams": )" + std::string(30'000, '[') + std::string(30'000, ']') + "}";
    EXPECT_THROW(FFprobePayload::decode(deep), FFprobeDecodingError);
}

TEST(FFprobePayload, DispositionAndFormatNameAreReadWithoutFailingOtherShapes) {
    const auto p =
        FFprobePayload::decode(R"({"streams": [{"codec_type": "video", "disposition": {"attached_pic": 1}},
        {"codec_type": "video", "disposition": {"attached_pic": 0}}, {"codec_type": "video", "disposition": 3},
        {"codec_type": "video", "disposition": {"attached_pic": "1"}}], "format": {"format_name": "dpx_pipe"}})");
    EXPECT_TRUE(p.streams->at(0).isAttachedPicture());
    EXPECT_FALSE(p.streams->at(1).isAttachedPicture());
    // Neither a disposition that is a number nor an attached_pic given as text throws.
    EXPECT_FALSE(p.streams->at(2).attachedPic);
    EXPECT_FALSE(p.streams->at(3).attachedPic);
    // Stream 0 is an attached picture and is passed over. The addresses are compared because the
    // result points into p.streams, so it must not outlive p.
    EXPECT_EQ(p.firstVideoStream(), &p.streams->at(1));
    EXPECT_TRUE(p.format->isStillImage());
    EXPECT_EQ(FFprobePayload::decode(R"({"format": {"format_name": 7}})").format->formatName, std::nullopt);
    struct F {
        const char* name;
        bool still;
    };
    // "image2" matches as a whole name, the others by an ending of "_pipe" with something before
    // it. So "_pipe" alone fails, and "image2pipe" does too, for want of the underscore.
    for (const F& f : {F{"image2", true}, F{"png_pipe", true}, F{"jpeg_pipe", true}, F{"_pipe", false},
                       F{"mov,mp4,m4a,3gp,3g2,mj2", false}, F{"mxf", false}, F{"image2pipe", false}}) {
        FFprobeFormat format;
        format.formatName = f.name;
        EXPECT_EQ(format.isStillImage(), f.still) << f.name;
    }
}
