// The strict JSON coding layer: value kinds, dates, and the record reader's failure rules.
#include "Support/JsonCoding.h"

#include <gtest/gtest.h>

using namespace kb;
using nlohmann::json;

namespace {

template <class T> std::optional<T> decode(const json& j) {
    T value{};
    if (!decodeJsonValue(j, value))
        return std::nullopt;
    return value;
}

} // namespace

TEST(JsonCodingTest, ValueKindsAreStrict) {
    EXPECT_EQ(decode<std::int64_t>(json(42)), 42);
    EXPECT_EQ(decode<std::int64_t>(json(-42)), -42);
    EXPECT_EQ(decode<std::int64_t>(json::parse("9223372036854775807")), INT64_MAX);
    EXPECT_FALSE(decode<std::int64_t>(json::parse("9223372036854775808")));
    EXPECT_FALSE(decode<std::int64_t>(json(3.0)));
    EXPECT_FALSE(decode<std::int64_t>(json(true)));
    EXPECT_FALSE(decode<std::int64_t>(json("3")));
    EXPECT_FALSE(decode<int>(json(std::int64_t{1} << 40)));

    EXPECT_EQ(decode<double>(json(3)), 3.0);
    EXPECT_EQ(decode<double>(json(2.5)), 2.5);
    EXPECT_FALSE(decode<double>(json("2.5")));
    EXPECT_FALSE(decode<double>(json(false)));

    EXPECT_EQ(decode<bool>(json(true)), true);
    EXPECT_FALSE(decode<bool>(json(1)));
    EXPECT_FALSE(decode<std::string>(json(1)));

    using TextMap = std::map<std::string, std::string>;
    EXPECT_EQ(decode<TextMap>(json{{"a", "1"}}), (TextMap{{"a", "1"}}));
    EXPECT_FALSE(decode<TextMap>(json{{"a", nullptr}}));
    EXPECT_FALSE(decode<std::vector<std::string>>(json::array({"a", nullptr})));
}

TEST(JsonCodingTest, DatesRoundTripToTheNanosecond) {
    using namespace std::chrono;
    struct Row {
        TimePoint time;
        const char* text;
    };
    const Row rows[] = {
        {TimePoint{}, "1970-01-01T00:00:00Z"},
        {TimePoint{seconds{1781634518}}, "2026-06-16T18:28:38Z"},
        {TimePoint{seconds{1781634518} + milliseconds{250}}, "2026-06-16T18:28:38.25Z"},
        {TimePoint{seconds{1781634518} + nanoseconds{1}}, "2026-06-16T18:28:38.000000001Z"},
        {TimePoint{seconds{-1}}, "1969-12-31T23:59:59Z"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(formatIsoDate(row.time), row.text);
        EXPECT_EQ(parseIsoDate(row.text), row.time) << row.text;
    }
    EXPECT_EQ(parseIsoDate("2026-06-16T20:28:38+02:00"), TimePoint{seconds{1781634518}});
    for (const char* bad :
         {"", "2026-06-16", "2026-06-16T18:28:38", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z",
          "2026-06-16T18:28:38.Z", "2026-06-16T18:28:38Zjunk", "2026-06-16 18:28:38Z",
          // Outside the clock's range: refused rather than wrapped to another date.
          "0001-01-01T00:00:00Z", "4001-01-01T00:00:00Z", "9999-12-31T23:59:59.999Z"})
        EXPECT_FALSE(parseIsoDate(bad).has_value()) << bad;
}

TEST(JsonCodingTest, RecordReaderStopsAtTheFirstFailure) {
    std::string name;
    std::optional<std::int64_t> count;
    std::vector<std::string> list;

    const json good{{"name", "a"}, {"count", nullptr}, {"list", json::array()}, {"extra", 1}};
    JsonRecordReader ok(good);
    ok.required("name", name).optional("count", count).required("list", list);
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(name, "a");
    EXPECT_FALSE(count.has_value());

    const json nullName{{"name", nullptr}};
    JsonRecordReader nullRequired(nullName);
    nullRequired.required("name", name);
    EXPECT_FALSE(nullRequired.ok());

    const json textCount{{"name", "a"}, {"count", "3"}};
    JsonRecordReader wrongOptional(textCount);
    wrongOptional.required("name", name).optional("count", count);
    EXPECT_FALSE(wrongOptional.ok());

    const json array = json::array({1});
    JsonRecordReader notObject(array);
    EXPECT_FALSE(notObject.ok());
}
