// Decoder and pixel-format converter parameters to element trees and back.
#include <gtest/gtest.h>

#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Result.h"
#include "SdkSamples.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Xml.h>
#include <ZorvImageSdk/Transform/Names.h>

#include <functional>
#include <string>

using namespace QorLib;
using namespace QorLib::Sdk;
namespace Meta = ZorvImageSdk::Metadata;
namespace Common = ZorvImageSdk::Transform::ZorvDecoder;
namespace Raw = ZorvImageSdk::Transform::ZorvRawDecoder;
namespace PixelConverter = ZorvImageSdk::Transform::PixelFormatConverter;
using Converter = StaticIMetaElementConverter;

namespace {

std::string xml(const MetaElementPtr& e) {
    return Meta::to_xml(e, true).str();
}

} // namespace

TEST(DecoderParametersElementTest, RecordsSurviveTheTree) {
    const ZorvRawDecoderParameters raw = SdkSamples::fullRaw();
    EXPECT_EQ(Converter::toZorvRawDecoderParameters(*Converter::toIMetaElement(raw)), raw);
    const ZorvCoreDecoderParameters core = SdkSamples::fullCore();
    const MetaElementPtr coreElement = Converter::toIMetaElement(core);
    EXPECT_STREQ(coreElement->name(), "zorvCoreDecoderParameters");
    EXPECT_EQ(Converter::toZorvCoreDecoderParameters(*coreElement), core);
    const PixelFormatConverterParameters pixel{PixelFormat::RgbFloatInterleaved};
    EXPECT_EQ(Converter::toPixelFormatConverterParameters(*Converter::toIMetaElement(pixel)), pixel);

    // Nothing set writes nothing and reads back as nothing.
    const MetaElementPtr empty = Converter::toIMetaElement(ZorvRawDecoderParameters{});
    EXPECT_EQ(empty->propertyCount() + empty->subElementCount(), 0u);
    EXPECT_EQ(Converter::toZorvRawDecoderParameters(*empty), ZorvRawDecoderParameters{});

    // The render facade's own fields have no element.
    ZorvRawDecoderParameters facade = raw;
    facade.lensSqueezeOverride = 1.5f;
    facade.fitAspectMode = FitAspectMode::boxed;
    EXPECT_EQ(xml(Converter::toIMetaElement(facade)), xml(Converter::toIMetaElement(raw)));
}

TEST(DecoderParametersElementTest, WrittenLayout) {
    const MetaElementPtr e = Converter::toIMetaElement(SdkSamples::fullRaw());
    std::vector<std::string> children;
    for (std::size_t i = 0; i < e->subElementCount(); ++i)
        children.push_back(e->subElement(i)->name());
    EXPECT_EQ(children, (std::vector<std::string>{"inputCrop", "outputScaling", "debayer",
                                                  "textureGen1Override", "userPixelMask"}));
    std::vector<std::string> properties;
    for (std::size_t i = 0; i < e->propertyCount(); ++i)
        properties.push_back(e->propertyName(i));
    EXPECT_EQ(properties,
              (std::vector<std::string>{"applyFlip", "applyFlop", "colorTemperatureOverride", "tintOverride",
                                        "exposureIndexOverride", "inputBinning", "transferCurveOverride"}));
    EXPECT_EQ(Meta::property_get<std::string>(*e, Raw::Properties::inputBinning()), "bin2x2");
    EXPECT_EQ(Meta::property_get<std::string>(*e->subElement(Raw::Elements::debayer()),
                                              Raw::Properties::debayerMode()),
              "DBQ5SW");

    // The coordinate element holds yPos before xPos, the entries in list order.
    const MetaElementPtr mask = e->subElement(Raw::Elements::userPixelMask());
    ASSERT_EQ(mask->subElementCount(), 2u);
    const MetaElementPtr second = mask->subElement(1);
    EXPECT_STREQ(second->propertyName(0), "yPos");
    EXPECT_STREQ(second->propertyName(1), "xPos");
    EXPECT_EQ(Meta::property_get<std::uint32_t>(*second, Raw::Properties::xPos()), 30u);
}

TEST(DecoderParametersElementTest, ReadingRules) {
    // Casts by target type: an integer 2 is a true flip; a float temperature is skipped.
    auto e = Meta::makeMetaElement("anything");
    e->setProperty(Common::Properties::applyFlip(), Meta::makePropertyValue(std::int32_t{2}));
    e->setProperty(Common::Properties::colorTemperatureOverride(), Meta::makePropertyValue(5600.0f));
    // An empty mask is still a mask; a debayer without fine-tuning has none.
    e->createSubElement(Raw::Elements::userPixelMask());
    Meta::property_set<std::string>(*e->createSubElement(Raw::Elements::debayer()),
                                    Raw::Properties::debayerMode(), "DBQ7HW");
    Meta::property_set(*e->createSubElement(Raw::Elements::textureGen1Override()),
                       Raw::Properties::sharpnessOverride(), 1.5f);
    const ZorvRawDecoderParameters p = Converter::toZorvRawDecoderParameters(*e);
    EXPECT_EQ(p.applyFlip, true);
    EXPECT_FALSE(p.colorTemperatureOverride);
    ASSERT_TRUE(p.userPixelMask);
    EXPECT_TRUE(p.userPixelMask->pixelCoordinate.empty());
    EXPECT_EQ(p.debayer, (Debayer{DebayerMode::dbq7_hw, std::nullopt}));
    EXPECT_EQ(p.textureGen1Override, (TextureGen1Override{std::nullopt, std::nullopt, 1.5f, std::nullopt}));

    // The base part fills only what it finds.
    ZorvCoreDecoderParameters base;
    base.exposureIndexOverride = 400;
    Converter::toDecoderParameters(*e, base);
    EXPECT_EQ(base.exposureIndexOverride, 400u);
    EXPECT_EQ(base.applyFlip, true);
}

TEST(DecoderParametersElementTest, Failures) {
    struct Case {
        const char* what;
        std::function<void()> read;
        std::string text;
    };
    const auto withChild = [](const char* child, const char* property, auto value) {
        auto e = Meta::makeMetaElement("zorvRawDecoderParameters");
        auto c = e->createSubElement(child);
        if (property)
            c->setProperty(property, Meta::makePropertyValue(value));
        return e;
    };
    const Case cases[] = {
        {"debayer without mode",
         [&] { Converter::toZorvRawDecoderParameters(*withChild("debayer", nullptr, 0)); },
         "Element 'debayer' doesn't have 'debayerMode' property value set."},
        {"crop width of the wrong kind",
         [&] {
             Converter::toZorvRawDecoderParameters(*withChild("inputCrop", "displayWidthOverride", "wide"));
         },
         "Element's 'inputCrop' property 'displayWidthOverride' cannot be casted to 'j'."},
        {"unknown debayer text",
         [&] { Converter::toZorvRawDecoderParameters(*withChild("debayer", "debayerMode", "DBQ9")); },
         "toDebayerMode() fails for invalid value: DBQ9"},
        {"pixel format missing",
         [] {
             Converter::toPixelFormatConverterParameters(
                 *Meta::makeMetaElement("pixelFormatConverterParameters"));
         },
         "ToString() fails for invalid value: Input JSON PixelFormat does not conform to schema!"},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE) << c.what;
            EXPECT_EQ(std::string(e.msg()), c.text) << c.what;
        }
    }
}
