// SDK errors cross into the library only as ErrorValue, never as the SDK's own Result.
#include <gtest/gtest.h>

#include "Metadata/Sdk/SdkError.h"

#include <ZorvImageSdk/Metadata/MetaElement.h>
#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Xml.h>

#include <exception>
#include <functional>
#include <string>

using namespace QorLib;
namespace Meta = ZorvImageSdk::Metadata;

TEST(SdkErrorTest, ThrownSdkResultsBecomeStandardExceptionsWithTheSdkText) {
    auto element = Meta::makeMetaElement("debayer");
    Meta::property_set(element, "count", std::string("many"));
    const struct {
        std::function<void()> call;
        std::string message;
    } rows[] = {
        {[&] { Sdk::callSdk([&] { return Meta::property_get<std::string>(element, "debayerMode"); }); },
         "Element 'debayer' doesn't have 'debayerMode' property value set."},
        {[&] { Sdk::callSdk([&] { return Meta::property_get<std::uint32_t>(element, "count"); }); },
         "Element's 'debayer' property 'count' cannot be casted to 'j'."},
    };
    for (const auto& row : rows) {
        try {
            row.call();
            ADD_FAILURE() << "no throw";
        } catch (const std::exception& e) { // the point: a standard handler sees it
            const auto* error = dynamic_cast<const ErrorValue*>(&e);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->errorCode(), ErrorCode::INVALID_VALUE);
            EXPECT_EQ(std::string(error->msg()), row.message);
        }
    }
    EXPECT_EQ(Sdk::callSdk([&] { return Meta::property_get<std::string>(element, "count"); }), "many");
    Sdk::callSdk([] {}); // void callables pass through
}

TEST(SdkErrorTest, ReturnedFailuresAreCheckedWithTheCallersCode) {
    ZorvImageSdk::SharedPtr<Meta::IMetaElement> out;
    const auto parsed = Meta::from_xml("garbage", 7, out);
    try {
        Sdk::checkSdkResult(parsed, ErrorCode::UNKNOWN_ERROR);
        FAIL();
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.errorCode(), ErrorCode::UNKNOWN_ERROR);
        EXPECT_STREQ(e.msg(), parsed.msg());
    }
    EXPECT_NO_THROW(Sdk::checkSdkResult(ZorvImageSdk::Result(), ErrorCode::UNKNOWN_ERROR));
}
