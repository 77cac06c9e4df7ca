// Overrides file: schema refusals, reading, and applying to static metadata.
#include "Input/Overrides.h"
#include "ErrorCapture.h"
#include "Input/StaticOverrider.h"

#include <gtest/gtest.h>

using namespace QorLib;
using namespace QorLib::Input;
using QorLib::Testing::catchError;

namespace {

// Takes the metadata by value, so the caller's object stays as it was and can be compared with the
// result. The overrides must be set before override() runs on the copy. An ErrorValue raised while
// parsing or applying passes straight through to the caller.
StaticMetadata applyOverrides(std::string_view text, StaticMetadata m = {}) {
    StaticOverrider overrider;
    overrider.setOverrides(*overridesFromJson(text));
    overrider.override(m);
    return m;
}

// 1920x1080 reduces to 16/9, so the stored ratio starts out in agreement with the rectangle and a
// squeeze of 1/1 must leave it unchanged.
StaticMetadata hdDisplay() {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.imageSize.displayRect.width = 1920;
    m.imageSize.displayRect.height = 1080;
    m.imageSize.displayRect.aspectRatio = "16/9";
    return m;
}

TEST(OverridesTest, SchemaRefusals) {
    // Each text breaks one rule: a shooting day of zero, a number where a string belongs, an
    // unknown member, a decimal instead of a fraction like "3/2", a userInfo entry with a key but
    // no value, and a word where a flag belongs.
    for (const char* text : {R"({"shootingDay": 0})", R"({"scene": 12})", R"({"colour": "red"})",
                             R"({"lensSqueezeFactor": "1.5"})", R"({"userInfo": [{"key": "k"}]})",
                             R"({"imageReversal": {"horizontal": "yes"}})"}) {
        const ErrorValue error = catchError([&] { overridesFromJson(text); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_FORMAT) << text;
        EXPECT_TRUE(std::string(error.msg()).ends_with("\n")) << text;
    }
    // Text that does not parse as JSON gets its own code, apart from well-formed JSON that breaks
    // the schema.
    EXPECT_EQ(catchError([] { overridesFromJson("{not json"); }).errorCode(), ErrorCode::JSON_ERROR);
}

TEST(OverridesTest, EmptyOverridesChangeNothing) {
    const auto before = hdDisplay();
    EXPECT_EQ(*overridesFromJson("{}"), Static::Overrides{});
    EXPECT_EQ(applyOverrides("{}", before), before);
}

TEST(OverridesTest, SlateMembersCreateTheSlateWhenMissing) {
    const auto m = applyOverrides(R"({"take": "3"})");
    ASSERT_TRUE(m.descriptiveMetadataSets.slateInfo);
    // Comparing the whole slate, not just take, also proves that creating it sets no other member.
    Clip::SlateInfo expected;
    expected.take = "3";
    EXPECT_EQ(*m.descriptiveMetadataSets.slateInfo, expected);

    StaticMetadata withUsers;
    // Starting from a filled list tells an empty array apart from an absent member: [] has to
    // clear the list, while leaving userInfo out would keep it.
    withUsers.descriptiveMetadataSets.slateInfo.emplace().userInfo = std::vector<Clip::UserInfo>{{"a", "b"}};
    const auto cleared = applyOverrides(
        R"({"userInfo": [], "circleTake": true, "shootingDay": 4, "clipStartFrameNumber": 86400})",
        withUsers);
    EXPECT_EQ(cleared.descriptiveMetadataSets.slateInfo->userInfo, std::vector<Clip::UserInfo>{});
    EXPECT_EQ(cleared.descriptiveMetadataSets.slateInfo->circleTake, true);
    EXPECT_EQ(cleared.descriptiveMetadataSets.slateInfo->shootingDay, 4);
    EXPECT_EQ(cleared.clipInfo.clipStartFrameNumber, 86400);
}

TEST(OverridesTest, ImageReversalIsReplacedWhole) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    // Both flags start set and the override names only horizontal, so a merge of the two would
    // leave vertical at 1 and fail below.
    m.sensorState->imageReversal = {1, 1};
    const auto result = applyOverrides(R"({"imageReversal": {"horizontal": 1}})", m);
    EXPECT_EQ(result.sensorState->imageReversal.horizontal, 1);
    EXPECT_FALSE(result.sensorState->imageReversal.vertical);
}

TEST(OverridesTest, SqueezeRecomputesTheAspectRatioFromTheDisplayRectangle) {
    struct Case {
        const char* squeeze;
        const char* aspect;
    };
    // The expected ratio is width * squeeze / height in lowest terms: 1920 * 2 / 1080 gives 32/9,
    // and 16/9 * 4/3 gives 64/27.
    for (const Case& c : {Case{"2/1", "32/9"}, Case{"1/1", "16/9"}, Case{"4/3", "64/27"}}) {
        const std::string text = std::string(R"({"lensSqueezeFactor": ")") + c.squeeze + "\"}";
        const auto once = applyOverrides(text, hdDisplay());
        EXPECT_EQ(once.imageSize.displayRect.aspectRatio, c.aspect) << c.squeeze;
        EXPECT_EQ(once.descriptiveMetadataSets.lensDevice->lensSqueezeFactor, c.squeeze);
        // This holds only because the ratio is worked out from width and height. Multiplying the
        // stored ratio instead would turn 32/9 into 64/9 on the second pass.
        EXPECT_EQ(applyOverrides(text, once), once) << "applying twice equals once";
    }
    StaticMetadata zeroHeight = hdDisplay();
    // The height is the denominator of the ratio, so zero must raise an error instead of producing
    // a ratio.
    zeroHeight.imageSize.displayRect.height = 0;
    const ErrorValue error =
        catchError([&] { applyOverrides(R"({"lensSqueezeFactor": "2/1", "take": "7"})", zeroHeight); });
    EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_STREQ(error.msg(), "denominator zero");
}

} // namespace
