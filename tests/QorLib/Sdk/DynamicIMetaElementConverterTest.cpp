// Frame capture sets to elements and back: written properties, optional values and failures.
#include <gtest/gtest.h>

#include "Metadata/Sdk/Converter/DynamicIMetaElementConverter.h"
#include "Result.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace QorLib;
using namespace QorLib::Sdk;
namespace Meta = ZorvImageSdk::Metadata;
namespace P = ZorvImageSdk::Metadata::Structural::Properties;
using Converter = DynamicIMetaElementConverter;

namespace {

std::vector<std::string> propertyNames(const MetaElement& element) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < element.propertyCount(); ++i)
        names.emplace_back(element.propertyName(i));
    return names;
}

std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ErrorValue& e) {
        return e.msg();
    }
    return "<no error>";
}

} // namespace

TEST(DynamicIMetaElementConverterTest, RawAndCoreSetsShareTheirFieldsButNotTheirNames) {
    const ZorvRawFrameCaptureSet raw{1280, 3, 5600, -2.5f};
    const MetaElementPtr element = Converter::toIMetaElement(raw);
    EXPECT_STREQ(element->name(), "zorvRawFrameCaptureSet");
    EXPECT_EQ(propertyNames(*element),
              (std::vector<std::string>{"exposureIndex", "ndFilterIndex", "colorTemperature", "tint"}));
    EXPECT_EQ(Converter::toZorvRawFrameCaptureSet(*element), raw);
    const ZorvCoreFrameCaptureSet core = Converter::toZorvCoreFrameCaptureSet(*element);
    EXPECT_EQ(core, (ZorvCoreFrameCaptureSet{1280, 3, 5600, -2.5f}));
    EXPECT_STREQ(Converter::toIMetaElement(core)->name(), "zorvCoreFrameCaptureSet");

    element->removeProperty(P::tint());
    EXPECT_EQ(failureOf([&] { Converter::toZorvCoreFrameCaptureSet(*element); }),
              "Element 'zorvRawFrameCaptureSet' doesn't have 'tint' property value set.");
    Meta::property_set(*element, P::ndFilterIndex(), int32_t{40000});
    EXPECT_EQ(failureOf([&] { Converter::toZorvRawFrameCaptureSet(*element); }),
              "Element's 'zorvRawFrameCaptureSet' property 'ndFilterIndex' cannot be casted to 't'.");
}

TEST(DynamicIMetaElementConverterTest, UncompressedSetWritesOnlyWhatItHolds) {
    const UncompressedFrameCaptureSet bare{800, {}, {}, {}, 7680};
    const MetaElementPtr element = Converter::toIMetaElement(bare);
    EXPECT_STREQ(element->name(), "uncompressedFrameCaptureSet");
    EXPECT_EQ(propertyNames(*element), (std::vector<std::string>{"exposureIndex", "pitch"}));
    EXPECT_EQ(Converter::toUncompressedFrameCaptureSet(*element), bare);

    const UncompressedFrameCaptureSet full{800, 2, 3200, 1.5f, 7680};
    const MetaElementPtr fullElement = Converter::toIMetaElement(full);
    EXPECT_EQ(
        propertyNames(*fullElement),
        (std::vector<std::string>{"exposureIndex", "pitch", "ndFilterIndex", "colorTemperature", "tint"}));
    EXPECT_EQ(Converter::toUncompressedFrameCaptureSet(*fullElement), full);

    // A value that does not convert counts as absent for an optional, and fails a required one.
    Meta::property_set(*fullElement, P::tint(), std::string("green"));
    const auto read = Converter::toUncompressedFrameCaptureSet(*fullElement);
    EXPECT_FALSE(read.tint.has_value());
    EXPECT_EQ(read.colorTemperature, std::optional<std::uint32_t>(3200));
    fullElement->removeProperty(P::pitch());
    EXPECT_EQ(failureOf([&] { Converter::toUncompressedFrameCaptureSet(*fullElement); }),
              "Element 'uncompressedFrameCaptureSet' doesn't have 'pitch' property value set.");
}

TEST(DynamicIMetaElementConverterTest, VideoSetTakesOptionalValuesByTheCastRules) {
    const VideoFrameCaptureSet video{400, 1, 4300, 0.0f};
    const MetaElementPtr element = Converter::toIMetaElement(video);
    EXPECT_STREQ(element->name(), "videoFrameCaptureSet");
    EXPECT_EQ(Converter::toVideoFrameCaptureSet(*element), video);

    const struct {
        const char* what;
        ZorvImageSdk::SharedPtr<Meta::IPropertyValue> value;
        std::optional<std::uint16_t> expected;
    } cases[] = {
        {"signed above 32767", Meta::makePropertyValue(int32_t{40000}), std::nullopt},
        {"unsigned 40000", Meta::makePropertyValue(uint32_t{40000}), 40000},
        {"unsigned above 65535", Meta::makePropertyValue(uint32_t{65536}), std::nullopt},
        {"bool", Meta::makePropertyValue(true), 1},
        {"float", Meta::makePropertyValue(2.0f), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        element->setProperty(P::ndFilterIndex(), c.value);
        EXPECT_EQ(Converter::toVideoFrameCaptureSet(*element).ndFilterIndex, c.expected);
    }
}
