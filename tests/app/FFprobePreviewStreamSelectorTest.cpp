// Preview stream scores and choice.
#include "Services/Tools/FFprobePreviewStreamSelector.h"

#include <gtest/gtest.h>

using namespace kb;
namespace S = FFprobePreviewStreamSelector;

// Feeds hand-written ffprobe reports to selectPreviewStream and checks which stream index comes
// back, or that none does. The first test wraps a row's stream array into a report and covers
// ranking, ties and streams that cannot be chosen. The second covers reports that fail to decode
// and sizes at the limits of the number types. ffprobe itself is not run, so the outcome depends
// on the JSON text alone.
TEST(FFprobePreviewStreamSelector, ChoosesByScore) {
    struct Case {
        const char* name;
        // A bare JSON array: the loop below puts it into {"streams": ...}, so a row must not bring
        // the outer object itself.
        const char* streams;
        // The "index" value from the report, not the position in the array: the lone prores stream
        // is at position 0 and is expected as 3. An empty value means no stream may be chosen.
        std::optional<std::int64_t> index;
    };
    // Where a row tests a score, the expected winner stands after the loser, because a tie goes to
    // the first stream. With 1920x1081 listed first, equal scores would give 0, so the 1 proves
    // that the extra line of pixels costs the bonus.
    const Case cases[] = {
        {"proxy beats main",
         R"([{"index":0,"codec_type":"video","codec_name":"hevc","width":3840,"height":2160},
                                 {"index":1,"codec_type":"video","codec_name":"h264","width":1920,"height":1080}])",
         1},
        {"attached picture wins",
         R"([{"index":0,"codec_type":"video","codec_name":"hevc","width":3840,"height":2160},
                                      {"index":1,"codec_type":"video","codec_name":"h264","width":1920,"height":1080},
                                      {"index":2,"codec_type":"video","codec_name":"mjpeg","width":160,"height":120,
                                       "disposition":{"attached_pic":1}}])",
         2},
        {"single large stream still usable",
         R"([{"index":3,"codec_type":"video","codec_name":"prores","width":4096,"height":2160}])", 3},
        {"tie keeps report order",
         R"([{"index":4,"codec_type":"video","codec_name":"h264","width":640,"height":360},
                                       {"index":5,"codec_type":"video","codec_name":"h264","width":640,"height":360}])",
         4},
        {"no index", R"([{"codec_type":"video","codec_name":"h264","width":640,"height":360}])",
         std::nullopt},
        {"unknown without size", R"([{"index":0,"codec_type":"video","codec_name":"unknown"}])",
         std::nullopt},
        {"named without size", R"([{"index":0,"codec_type":"video","codec_name":"h264"}])", 0},
        {"capital Video", R"([{"index":0,"codec_type":"Video","codec_name":"h264"}])", std::nullopt},
        {"audio only", R"([{"index":0,"codec_type":"audio","codec_name":"aac"}])", std::nullopt},
        {"1920x1080 gets 300, 1920x1081 not",
         R"([{"index":0,"codec_type":"video","codec_tag_string":"x","width":1920,"height":1081},
                                                  {"index":1,"codec_type":"video","codec_tag_string":"x","width":1920,"height":1080}])",
         1},
        {"tag string jpeg", R"([{"index":0,"codec_type":"video","codec_name":"h264","width":100,"height":100},
                                {"index":1,"codec_type":"video","codec_tag_string":"jpeg","width":100,"height":100}])",
         1},
        {"avc1 tag counts as avc, a glued avc does not",
         R"([{"index":0,"codec_type":"video","codec_tag_string":"xavcx","width":100,"height":100},
             {"index":1,"codec_type":"video","codec_tag_string":"avc1","width":100,"height":100}])",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chosen = S::selectPreviewStream(std::string(R"({"streams":)") + c.streams + "}");
        // Both sides empty is a valid outcome, hence the guard below; once this has passed,
        // c.index holds a value whenever chosen does.
        ASSERT_EQ(chosen.has_value(), c.index.has_value());
        if (chosen)
            EXPECT_EQ(chosen->index, *c.index);
    }
    // A missing "streams" key means no choice, not a decode error.
    EXPECT_FALSE(S::selectPreviewStream("{}"));
    EXPECT_EQ(FFprobePreviewStream{0}.mapSpecifier(), "0:0");
    EXPECT_EQ(FFprobePreviewStream{2}.mapSpecifier(), "0:2");
}

TEST(FFprobePreviewStreamSelector, WrongTypesAndHugeSizes) {
    EXPECT_THROW(S::selectPreviewStream("not json"), FFprobePreviewDecodeError);
    // A quoted number fails the whole report instead of counting as a missing size.
    EXPECT_THROW(S::selectPreviewStream(R"({"streams":[{"index":0,"codec_type":"video","width":"1920"}]})"),
                 FFprobePreviewDecodeError);
    // A size product beyond 64 bits does not overflow.
    auto s = S::selectPreviewStream(
        R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264","width":9000000000,"height":9000000000}]})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->index, 0);
    // A size past the range of a double is no size; the report still reads.
    s = S::selectPreviewStream(
        R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264","width":1e400},
        {"index":1,"codec_type":"video","codec_name":"h264","width":1920,"height":1080}]})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->index, 1);
    // The brackets balance, so the depth is the problem: a parser that recursed without a limit
    // could exhaust the stack here instead of throwing.
    EXPECT_THROW(
        S::selectPreviewStream(R"({"streams":)" + std::string(30'000, '[') + std::string(30'000, ']') + "}"),
        FFprobePreviewDecodeError);
}
