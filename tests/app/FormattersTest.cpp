// Report value formatters: fixed-format texts stay locale-free, locale texts follow the process locale.
#include "Support/Formatters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include <unicode/timezone.h>

using namespace kb;
using namespace kb::ReportFormatters;

namespace {

// Runs a test under a named process locale and puts the previous one back afterwards. A missing
// locale fails the test: the point is to prove the texts do not change under it.
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previousC_ = current ? current : "C";
        previousCpp_ = std::locale();
        try {
            std::locale::global(std::locale(name));
            ok_ = true;
        } catch (const std::runtime_error&) {
            ok_ = false;
        }
    }
    ~ProcessLocale() {
        std::locale::global(previousCpp_);
        std::setlocale(LC_ALL, previousC_.c_str());
    }
    bool ok() const { return ok_; }

private:
    std::string previousC_;
    std::locale previousCpp_;
    bool ok_ = false;
};

constexpr const char* kGerman = "de_DE.UTF-8";

std::chrono::system_clock::time_point at(std::int64_t unixSeconds) {
    return std::chrono::system_clock::time_point{std::chrono::seconds{unixSeconds}};
}

class UtcTimeZone : public ::testing::Environment {
public:
    void SetUp() override { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC")); }
};
const auto* const utcEnvironment = ::testing::AddGlobalTestEnvironment(new UtcTimeZone);

} // namespace

TEST(ReportFormattersTest, CleanNumber) {
    ProcessLocale german(kGerman);
    ASSERT_TRUE(german.ok());
    // Proof that the process really formats with a decimal comma now.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double value;
        const char* expected;
    };
    const Row rows[] = {
        {2.0, "2"},     {1.333333, "1.33"}, {23.976, "23.98"},
        {1.5, "1.5"},   {1.25, "1.25"},     {2.999, "3"},
        {0.004, "0"},   {-1.5, "-1.5"},     {100.001, "100"},
        {1.005, "1"},   {-0.0, "-0"},       {-0.004, "-0"},
        {inf, "inf"},   {-inf, "-inf"},     {1e20, "100000000000000000000"},
        {10.1, "10.1"}, {0.5, "0.5"},       {100.0, "100"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(cleanNumber(row.value), row.expected) << row.value;
    EXPECT_EQ(cleanNumber(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(ReportFormattersTest, Duration) {
    ProcessLocale german(kGerman);
    ASSERT_TRUE(german.ok());
    struct Row {
        std::optional<double> seconds;
        const char* expected;
    };
    const Row rows[] = {
        {std::nullopt, "Unknown"}, {0.0, "00:00"},      {59.5, "01:00"},     {58.5, "00:59"},
        {3599.4, "59:59"},         {3599.5, "1:00:00"}, {3725.0, "1:02:05"}, {360000.0, "100:00:00"},
        {61.0, "01:01"},           {-5.0, "00:-5"},     {-65.0, "-1:-5"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(duration(row.seconds), row.expected) << row.seconds.value_or(-999);
}

TEST(ReportFormattersTest, DurationOfUnrepresentableSecondsReadsUnknown) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double value : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e19, -1e19, 9.3e18})
        EXPECT_EQ(duration(value), "Unknown") << value;
    // The largest counts that still fit are formatted.
    EXPECT_EQ(duration(9.2e18), "2555555555555555:33:20");
}

TEST(ReportFormattersTest, FrameRateAndResolution) {
    ProcessLocale german(kGerman);
    ASSERT_TRUE(german.ok());
    struct Row {
        std::optional<double> fps;
        const char* expected;
    };
    const Row rows[] = {
        {std::nullopt, "Unknown"}, {25.0, "25 fps"},    {23.976, "24 fps"},    {23.98, "24 fps"},
        {29.97, "30 fps"},         {59.94, "59.9 fps"}, {1000.0, "1e+03 fps"}, {0.0001, "0.0001 fps"},
        {0.00001, "1e-05 fps"},    {12.5, "12.5 fps"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(frameRate(row.fps), row.expected);

    EXPECT_EQ(resolution(3840, 2160), "3840 x 2160");
    EXPECT_EQ(resolution(10000, 5000), "10000 x 5000");
    EXPECT_EQ(resolution(1920, std::nullopt), "Unknown");
    EXPECT_EQ(resolution(std::nullopt, 1080), "Unknown");
    EXPECT_EQ(resolution(std::nullopt, std::nullopt), "Unknown");
}

TEST(ReportFormattersTest, IntegerAndByteCountsFollowTheLocale) {
    {
        ProcessLocale german(kGerman);
        ASSERT_TRUE(german.ok());
        EXPECT_EQ(integer(12345), "12.345");
        EXPECT_EQ(integer(-1234567), "-1.234.567");
        EXPECT_EQ(integer(0), "0");

        EXPECT_EQ(fileSize(1'234'567), "1,2 MB");
        EXPECT_EQ(fileSize(5'000'000'000), "5 GB");
        EXPECT_EQ(fileSize(1'234'567'890'123), "1,23 TB");
        EXPECT_EQ(fileSize(2'000'000'000'000'000), "2.000 TB");
    }
    {
        ProcessLocale plain("C");
        ASSERT_TRUE(plain.ok());
        struct Row {
            std::int64_t bytes;
            const char* expected;
        };
        const Row rows[] = {
            {0, "0 KB"},
            {400, "0 KB"},
            {500, "1 KB"},
            {1'500, "2 KB"},
            {999'499, "999 KB"},
            {999'999, "1 MB"},
            {1'234'567, "1.2 MB"},
            {1'000'000, "1 MB"},
            {5'000'000'000, "5 GB"},
            {5'126'000'000, "5.13 GB"},
            {999'999'999'999, "1 TB"},
            {-1'500'000, "-1.5 MB"},
        };
        for (const auto& row : rows)
            EXPECT_EQ(fileSize(row.bytes), row.expected) << row.bytes;
        EXPECT_EQ(byteFormatter().format(1'234'567), fileSize(1'234'567));
    }
}

TEST(ReportFormattersTest, DateTextsUseTheLocaleAndTimeZone) {
    const auto moment = at(1'781'634'518); // 2026-06-16 18:28:38 UTC
    {
        ProcessLocale plain("C");
        ASSERT_TRUE(plain.ok());
        EXPECT_EQ(referenceDateFormatter().format(moment), "Jun 16 2026, 6:28 PM");
        EXPECT_EQ(dayFormatter().format(moment), "Jun 16, 2026");
        const std::string medium = dateFormatter().format(moment);
        EXPECT_NE(medium.find("Jun 16, 2026"), std::string::npos) << medium;
        EXPECT_NE(medium.find("6:28"), std::string::npos) << medium;
    }
    {
        ProcessLocale german(kGerman);
        ASSERT_TRUE(german.ok());
        EXPECT_EQ(dayFormatter().format(moment), "16.06.2026");
        EXPECT_EQ(dateFormatter().format(moment), "16.06.2026, 18:28");
        EXPECT_EQ(referenceDateFormatter().format(moment).substr(0, 4), "Juni");
    }
}
