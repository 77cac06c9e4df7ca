// Start-up, shut-down and log dispatch of the SDK.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "ZorvImageSdk/Sdk.h"

#include "ScopedEnvironment.h"

using namespace ZorvImageSdk;

namespace {

struct Captured {
    std::vector<std::pair<int, std::string>> messages;
    bool destroyed = false;
};

class CapturingListener final : public ILogListener {
public:
    explicit CapturingListener(Captured* out) : out_(out) {}
    void destroy() override {
        out_->destroyed = true;
        delete this;
    }
    void log(LogLevel level, const char* message, const char*, int) override {
        out_->messages.emplace_back(static_cast<int>(level), message);
    }

private:
    Captured* out_;
};

} // namespace

TEST(SdkTest, InitializeKeepsTheListenerUntilUninitialize) {
    Captured captured;
    {
        auto listener = SharedPtr<ILogListener>::adopt(new CapturingListener(&captured));
        ASSERT_TRUE(initialize(nullptr, 0, listener, ""));
    }
    EXPECT_TRUE(isInitialized());
    EXPECT_FALSE(captured.destroyed); // the SDK holds the only reference now
    log(LogLevel::Warning, "disk slow", __FILE__, __LINE__);
    log(LogLevel::Debug, nullptr, nullptr, 0);
    ASSERT_EQ(captured.messages.size(), 2u);
    EXPECT_EQ(captured.messages[0], std::make_pair(2, std::string("disk slow")));
    EXPECT_EQ(captured.messages[1], std::make_pair(8, std::string()));

    const Result again = initialize(nullptr, 0, {}, nullptr);
    EXPECT_FALSE(again);
    EXPECT_STREQ(again.msg(), "ZorvImageSdk is already initialized.");

    uninitialize();
    EXPECT_FALSE(isInitialized());
    EXPECT_TRUE(captured.destroyed);
    log(LogLevel::Info, "dropped", "", 0); // no listener: nothing happens
    uninitialize();                        // harmless twice
}

TEST(SdkTest, InitializeRejectsAMissingIdListAndHonoursTheFailureKnob) {
    const Result bad = initialize(nullptr, 2, {}, "");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.code(), Result::InvalidArgument);

    const Result forced = [] {
        const kbtest::EnvironmentVariable knob("ZORV_IMAGE_SDK_FAIL_INITIALIZE", "no licence");
        return initialize(nullptr, 0, {}, "");
    }();
    EXPECT_FALSE(forced);
    EXPECT_STREQ(forced.msg(), "no licence");
    EXPECT_FALSE(isInitialized());
}

TEST(SdkTest, ResultCarriesCodeAndText) {
    const Result ok;
    EXPECT_TRUE(ok.success());
    EXPECT_TRUE(static_cast<bool>(ok));
    EXPECT_STREQ(ok.msg(), "");
    const Result failed(Result::OutOfBounds, "index 3");
    EXPECT_FALSE(failed.success());
    EXPECT_EQ(failed.code(), 4);
    EXPECT_STREQ(failed.msg(), "index 3");
    static_assert(!std::is_base_of_v<std::exception, Result>,
                  "callers rely on Result not being std::exception");
}
