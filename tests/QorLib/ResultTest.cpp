// Error texts, log forwarding, message builder, scope guard and version texts.
#include "Result.h"
#include "BasicStringFormat.h"
#include "Logger.h"
#include "QorLib.h"
#include "QorLibVersion.h"
#include "ScopeGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

using namespace QorLib;

namespace {

struct RecordingListener : ILogListener {
    struct Entry {
        LogLevel level;
        std::string message;
        std::string file;
        int line;
    };
    std::vector<Entry> entries;
    void log(LogLevel level, const char* message, const char* file, std::int32_t line) override {
        entries.push_back({level, message, file, line});
    }
};

struct CountingValue {
    int* count;
    friend std::ostream& operator<<(std::ostream& os, const CountingValue& v) {
        ++*v.count;
        return os << "composed";
    }
};

} // namespace

TEST(ResultTest, FormattedTextTable) {
    struct Case {
        ErrorCode code;
        std::string message;
        std::string file;
        int line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {ErrorCode::INVALID_FORMAT, "Base64: Input data size is not a multiple of 4.", "/src/base64.cpp", 34,
         "Error INVALID_FORMAT in file /src/base64.cpp:34: \"Base64: Input data size is not a multiple of "
         "4.\""},
        {ErrorCode::JSON_ERROR, "bad", "/src/a.cpp", 0, "Error JSON_ERROR in file /src/a.cpp: \"bad\""},
        {ErrorCode::NOT_FOUND, "gone", "", 77, "Error NOT_FOUND: \"gone\""},
        {static_cast<ErrorCode>(20), "x", "", 0, "Error UNKNOWN_ERROR_CODE: \"x\""},
        {static_cast<ErrorCode>(255), "y", "f", 1, "Error UNKNOWN_ERROR_CODE in file f:1: \"y\""},
        {ErrorCode::SUCCESS, "ignored", "f", 3, ""},
    };
    for (const auto& c : cases) {
        const Result result(c.code, c.message, c.file, c.line);
        EXPECT_EQ(std::string(result.msgText()), c.expected);
        EXPECT_EQ(std::string(ErrorValue(result).what()), c.expected);
    }
}

TEST(ResultTest, CodeNamesAndBoolConversion) {
    EXPECT_STREQ(errorCodeText(ErrorCode::SUCCESS), "SUCCESS");
    EXPECT_STREQ(errorCodeText(ErrorCode::INVALID_STATE), "INVALID_STATE");
    EXPECT_STREQ(errorCodeText(ErrorCode::QUICKTIME_ERROR), "QUICKTIME_ERROR");
    EXPECT_STREQ(errorCodeText(static_cast<ErrorCode>(20)), "UNKNOWN_ERROR_CODE");
    EXPECT_TRUE(static_cast<bool>(Result(ErrorCode::SUCCESS, "", "", 0)));
    EXPECT_FALSE(static_cast<bool>(Result(ErrorCode::UNKNOWN_ERROR, "", "", 0)));
}

TEST(ResultTest, EqualityIgnoresCachedTextButNotLine) {
    const Result a(ErrorCode::INVALID_VALUE, "m", "f", 5);
    const Result b(ErrorCode::INVALID_VALUE, "m", "f", 5);
    (void)a.msgText();
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Result(ErrorCode::INVALID_VALUE, "m", "f", 6));
    EXPECT_NE(a, Result(ErrorCode::INVALID_VALUE, "m", "g", 5));
    EXPECT_NE(a, Result(ErrorCode::INVALID_ARGUMENT, "m", "f", 5));

    const Result copy = a;
    EXPECT_STREQ(copy.msgText(), a.msgText());
}

TEST(ResultTest, ThrowMacroCarriesCodeFileAndLine) {
    try {
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "value " << 42 << " of " << std::filesystem::path("a\"b"));
        FAIL();
    } catch (const std::exception& e) {
        const auto* value = dynamic_cast<const ErrorValue*>(&e);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->errorCode(), ErrorCode::INVALID_ARGUMENT);
        EXPECT_STREQ(value->msg(), "value 42 of \"a\\\"b\"");
        EXPECT_NE(std::string(value->file()).find("ResultTest.cpp"), std::string::npos);
        EXPECT_GT(value->lineNr(), 0);
        EXPECT_STREQ(e.what(), value->msgText());
    }
}

TEST(ResultTest, StringFormatInsertsPathsQuotedAndResultsAsText) {
    const Result inner(ErrorCode::NOT_FOUND, "x", "", 0);
    const std::string text = StringFormat()
                             << "p=" << std::filesystem::path("C:\\dir\\f") << " r=" << inner << ' ' << -7;
    EXPECT_EQ(text, "p=\"C:\\\\dir\\\\f\" r=Error NOT_FOUND: \"x\" -7");
}

TEST(ResultTest, LogForwardingOnlyWithListener) {
    uninitialize();
    int composed = 0;
    QORLIB_LOG(LogLevel::Warning, "never " << CountingValue{&composed});
    EXPECT_EQ(composed, 0);

    RecordingListener listener;
    initialize(&listener);
    EXPECT_EQ(globalLogListener(), &listener);
    QORLIB_LOG(LogLevel::Info, "count " << 3 << CountingValue{&composed});
    ASSERT_EQ(listener.entries.size(), 1u);
    EXPECT_EQ(composed, 1);
    EXPECT_EQ(listener.entries[0].level, LogLevel::Info);
    EXPECT_EQ(listener.entries[0].message, "[QorLib] count 3composed");
    EXPECT_NE(listener.entries[0].file.find("ResultTest.cpp"), std::string::npos);
    EXPECT_GT(listener.entries[0].line, 0);

    RecordingListener second;
    initialize(&second);
    QORLIB_LOG(LogLevel::Error, "to second");
    EXPECT_EQ(listener.entries.size(), 1u);
    EXPECT_EQ(second.entries.size(), 1u);

    uninitialize();
    uninitialize();
    EXPECT_EQ(globalLogListener(), nullptr);
    QORLIB_LOG(LogLevel::Error, "dropped");
    EXPECT_EQ(second.entries.size(), 1u);

    initialize(nullptr);
    EXPECT_EQ(globalLogListener(), nullptr);
}

TEST(ResultTest, ScopeGuardRunsSwallowsAndDismisses) {
    int runs = 0;
    {
        ScopeGuard guard([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    {
        ScopeGuard guard([&] { ++runs; });
        guard.dismiss();
    }
    EXPECT_EQ(runs, 1);
    EXPECT_NO_THROW({
        ScopeGuard guard([&] {
            ++runs;
            throw std::runtime_error("clean-up failed");
        });
    });
    EXPECT_EQ(runs, 2);
}

TEST(ResultTest, VersionTexts) {
    EXPECT_EQ(version(), "0.5.8");
    EXPECT_EQ(openexrVersion(), "3.3.2");
    EXPECT_EQ(hdeVersion(), "5.2.0");
    EXPECT_EQ(zorvimagesdkVersion(), "9.0.1");
    EXPECT_EQ(ondrivalVersion(), "5.4.1");
    EXPECT_EQ(proresVersion(), "1.0.0");
    EXPECT_EQ(zorvmxfVersion(), "4.4.13.0");
}

TEST(ResultTest, MessagesIgnoreTheProcessLocale)
{
    std::locale german;
    try {
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    }
    const std::locale previous = std::locale::global(german);
    const std::string text = StringFormat() << 1234567 << ' ' << 2.5;
    std::locale::global(previous);
    EXPECT_EQ(text, "1234567 2.5");
}
