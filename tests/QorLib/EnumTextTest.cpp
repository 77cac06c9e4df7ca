// Enumeration texts: JSON writers and readers, toString/fromString, label and UMID texts.
#include "Metadata/EnumText.h"
#include "Metadata/CameraMetadata.h"
#include "Result.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zorvmxf/zorvmxf.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace QorLib;
using nlohmann::json;

namespace {

template <typename E> void expectTexts(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const json j = static_cast<E>(i);
        EXPECT_EQ(j, json(texts[i])) << i;
        EXPECT_EQ(j.get<E>(), static_cast<E>(i)) << texts[i];
    }
    try {
        json j = static_cast<E>(texts.size());
        FAIL() << "wrote value " << texts.size();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "This should not happen");
    }
    for (const json& bad : {json("no such text"), json(0), json(nullptr)}) {
        try {
            (void)bad.get<E>();
            FAIL() << bad.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Input JSON does not conform to schema!");
        }
    }
}

template <typename F> std::string errorMessage(F&& f, ErrorCode expectedCode = ErrorCode::INVALID_VALUE) {
    try {
        f();
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.errorCode(), expectedCode);
        return e.msg();
    }
    ADD_FAILURE() << "no ErrorValue";
    return {};
}

} // namespace

TEST(EnumTextTest, JsonTextsOfEveryModelEnumeration) {
    expectTexts<Sensor::ColorFilterArrayLayout>({"none", "grbg", "gbrg", "bggr", "rggb"});
    expectTexts<Clip::ZorvrawPictureEssenceCoding>(
        {"ZORVRAW uncompressed", "ZORVRAW Picture Coding 12bit", "ZORVRAW Picture Coding 12bit reverse",
         "ZORVRAW Picture Coding 13bit", "ZORVRAW Picture Coding 12bit HDE",
         "ZORVRAW Picture Coding 12bit reverse HDE", "ZORVRAW Picture Coding 13bit HDE"});
    expectTexts<Clip::VideoCodec>({"Apple ProRes 422", "Apple ProRes 422 HQ", "Apple ProRes 422 LT",
                                   "Apple ProRes 422 Proxy", "Apple ProRes 4444", "Apple ProRes 4444 XQ",
                                   "ZORVCORE CBE Standard Profile", "ZORVCORE VBE Standard Profile",
                                   "ZORVRAW HDE", "ZORVRAW uncompressed"});
    expectTexts<Recording::FrameLayout>(
        {"full frame", "separate fields", "single field", "mixed field", "segmented frame"});
    expectTexts<Recording::ImageChecksumType>({"CRC32C", "none"});
    expectTexts<Processing::ImageProcessingModel>(
        {"ImageProcessingGen1", "ImageProcessingGen2", "ImageProcessingGen3"});
    expectTexts<Processing::Primaries>({"", "AP0", "GMX3", "GMX4", "P3", "Rec.2020", "Rec.709"});
    expectTexts<Processing::TransferCurve>({"", "BT.1886", "DCI", "HLG", "linear", "Kurv3", "Kurv4", "PQ"});
    expectTexts<Processing::WhitePoint>({"", "D60", "D65", "DCI"});
    expectTexts<Processing::ColorimetricDataSetIdentifier>({"S2Z", "S2Z-FSND", "S3RevB", "S3RevB-FSND",
                                                            "S3RevC", "S3RevC-FSND", "S3Z", "S4RevA",
                                                            "S4RevA-FSND", "cameraSpecific"});
    expectTexts<Processing::NoiseReductionMode>({"off", "DNZ-1"});
    expectTexts<Processing::The3DLutDrtType>({"ZORV", "Custom"});
    expectTexts<Optic::LensScaleRawEncoderSource>({"ENG", "LNK"});
    expectTexts<Optic::AncillaryDeviceType>(
        {"lens-front-element", "lens-rear-element", "nd-internal", "nd-slot-in-single", "slot-in-single"});
    expectTexts<Optic::Unit>({"bit", "hertz", "kelvin", "meter", "none", "radian", "second", "volt"});
    expectTexts<Monitoring::FrameLineRectangleUsageType>({"inactive", "master", "aux"});
}

TEST(EnumTextTest, EnumerationsWithTheirOwnFailureTexts) {
    EXPECT_EQ(json(Processing::UnitCalibrationDataType::NoNd), json("noNd"));
    EXPECT_EQ(json("indexed").get<Processing::UnitCalibrationDataType>(),
              Processing::UnitCalibrationDataType::Indexed);
    try {
        json j = static_cast<Processing::UnitCalibrationDataType>(3);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unexpected value in enumeration \"[object Object]\": 3");
    }

    EXPECT_EQ(json(Mxf::CodingEquations::ItuRBt709), json("ITU-R BT.709 Coding Equations"));
    EXPECT_EQ(json("ITU-R BT.2020 Non-Constant Luminance Coding Equations").get<Mxf::CodingEquations>(),
              Mxf::CodingEquations::ItuRBt2020NonConstantLuminance);
    try {
        json j = static_cast<Mxf::CodingEquations>(2);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid enum value for Mxf::CodingEquations: 2");
    }
    try {
        (void)json(7).get<Mxf::CodingEquations>();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid string value for Mxf::CodingEquations: 7");
    }

    EXPECT_EQ(json(PixelFormat::AycbcrUShortInterleaved), json("aycbcr/ushort/interleaved"));
    json untouched = 5;
    to_json(untouched, static_cast<PixelFormat>(12));
    EXPECT_EQ(untouched, json(5));
    try {
        (void)json("rgba").get<PixelFormat>();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Input JSON PixelFormat does not conform to schema!");
    }
}

TEST(EnumTextTest, SchemaSpellingsAreAcceptedOnReadingOnly) {
    EXPECT_EQ(json("custom").get<Processing::The3DLutDrtType>(), Processing::The3DLutDrtType::Custom);
    EXPECT_EQ(json(Processing::The3DLutDrtType::Custom), json("Custom"));
    EXPECT_EQ(json("ZORVRAW HDE Picture Coding 12bit").get<Clip::ZorvrawPictureEssenceCoding>(),
              Clip::ZorvrawPictureEssenceCoding::Coding12bitHde);
    EXPECT_EQ(json("ZORVRAW HDE Picture Coding 13bit").get<Clip::ZorvrawPictureEssenceCoding>(),
              Clip::ZorvrawPictureEssenceCoding::Coding13bitHde);
    EXPECT_THROW((void)json("").get<Clip::ZorvrawPictureEssenceCoding>(), std::runtime_error);
    EXPECT_THROW((void)json("CUSTOM").get<Processing::The3DLutDrtType>(), std::runtime_error);
}

TEST(EnumTextTest, ToStringAndFromString) {
    EXPECT_EQ(toString(Clip::VideoCodec::ProRes422Proxy), "Apple ProRes 422 Proxy");
    EXPECT_EQ(fromString<Recording::FrameLayout>("single field"), Recording::FrameLayout::SingleField);
    EXPECT_EQ(fromString<Recording::FrameLayout>("mixed field"), Recording::FrameLayout::MixedField);
    EXPECT_EQ(toString(Recording::ImageChecksumType::Crc32c), "CRC32C");
    EXPECT_EQ(fromString<Processing::ImageProcessingModel>("ImageProcessingGen3"),
              Processing::ImageProcessingModel::ImageProcessingGen3);
    EXPECT_EQ(toString(Processing::The3DLutDrtType::Zorv), "ZORV");
    EXPECT_EQ(fromString<Optic::LensScaleRawEncoderSource>("LNK"), Optic::LensScaleRawEncoderSource::Lnk);
    EXPECT_EQ(toString(Monitoring::FrameLineRectangleUsageType::Aux), "aux");
    EXPECT_EQ(toString(PixelFormat::RgbaUShortInterleaved), "rgba/ushort/interleaved");
    EXPECT_EQ(fromString<PixelFormat>("bayer/rggb/ushort"), PixelFormat::BayerRggbUShort);
    EXPECT_EQ(fromString<Mxf::CodingEquations>("ITU-R BT.709 Coding Equations"),
              Mxf::CodingEquations::ItuRBt709);

    EXPECT_EQ(errorMessage([] { toString(static_cast<Clip::VideoCodec>(10)); }),
              "ToString() fails for invalid value: This should not happen");
    EXPECT_EQ(errorMessage([] { fromString<Clip::VideoCodec>("apple prores 422 proxy"); }),
              "ToString() fails for invalid value: Input JSON does not conform to schema!");
    const auto coding = errorMessage([] { fromString<Mxf::CodingEquations>("abc"); });
    EXPECT_EQ(coding,
              "ToString() fails for invalid value: Invalid string value for Mxf::CodingEquations: \"abc\"");
    EXPECT_EQ(errorMessage([] { toString(static_cast<PixelFormat>(12)); }),
              "ToString() fails for invalid value: 12");
    EXPECT_EQ(errorMessage([] { fromString<PixelFormat>("x"); }),
              "ToString() fails for invalid value: Input JSON PixelFormat does not conform to schema!");

    EXPECT_EQ(toString(Mxf::PictureEssenceDescriptorType::Zorvcore), "zorvcore");
    EXPECT_EQ(fromString<Mxf::PictureEssenceDescriptorType>("coded"),
              Mxf::PictureEssenceDescriptorType::Coded);
    EXPECT_EQ(errorMessage([] { toString(static_cast<Mxf::PictureEssenceDescriptorType>(5)); }),
              "Invalid enum value 5 for PictureEssenceDescriptorType");
    EXPECT_EQ(errorMessage([] { fromString<Mxf::PictureEssenceDescriptorType>(""); }),
              "Invalid enum value string  for PictureEssenceDescriptorType");
}

TEST(EnumTextTest, ByteArrayAndUmidTexts) {
    const std::vector<std::uint8_t> two = {0x0A, 0xFF};
    EXPECT_EQ(formatByteArrayAsString(two), "0aff");
    const std::vector<std::uint8_t> five = {0x06, 0x0e, 0x2b, 0x34, 0x04};
    EXPECT_EQ(formatByteArrayAsString(five), "060e2b34.04");
    EXPECT_EQ(formatByteArrayAsString({}), "");
    const std::vector<std::uint8_t> label = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                                             0x04, 0x01, 0x01, 0x01, 0x02, 0x02, 0x00, 0x00};
    EXPECT_EQ(formatByteArrayAsString(label), "060e2b34.04010101.04010101.02020000");

    std::vector<std::uint8_t> umid(32);
    for (std::size_t i = 0; i < umid.size(); ++i)
        umid[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(toUmidString(umid), "00010203.04050607.08090a0b.0c0d0e0f.10111213.14151617.18191a1b.1c1d1e1f");
    EXPECT_EQ(errorMessage([&] { toUmidString(label); }),
              "Error converting UMID to string: unexpected size of UMID vector (16 instead of 32).");
}

TEST(EnumTextTest, CodingEquationTextsAreTheMxfKeyTableNames) {
    EXPECT_EQ(json(Mxf::CodingEquations::ItuRBt709),
              json(zorvmxf_key_itu_r_bt_709_coding_equations.item_name));
    EXPECT_EQ(json(Mxf::CodingEquations::ItuRBt2020NonConstantLuminance),
              json(zorvmxf_key_itu_r_bt_2020_non_constant_luminance_coding_equations.item_name));
}

TEST(EnumTextTest, TableBackedSettingsTexts) {
    EXPECT_EQ(toString(Platform::Cuda), "cuda");
    EXPECT_EQ(fromString<Platform>("opencl"), Platform::OpenCl);
    EXPECT_EQ(fromString<DataType>("f16"), DataType::F16);
    EXPECT_EQ(toString(DataType::F32), "f32");
    EXPECT_EQ(fromString<ExrCompression>("exr_piz"), ExrCompression::Piz);
    EXPECT_EQ(toString(ExrCompression::DwabLossy), "exr_dwab_lossy");
    ASSERT_EQ(exrCompressionMap().size(), 10u);
    for (const auto& [text, value] : exrCompressionMap())
        EXPECT_EQ(fromString<ExrCompression>(toString(value)), value) << text;

    EXPECT_EQ(errorMessage([] { toString(Platform::None); }), "Invalid enum value 0 for Platform");
    EXPECT_EQ(errorMessage([] { fromString<Platform>("CPU"); }),
              "Invalid enum value string CPU for Platform");
    EXPECT_EQ(errorMessage([] { fromString<Platform>("auto"); }),
              "Invalid enum value string auto for Platform");
    EXPECT_EQ(errorMessage([] { fromString<DataType>(""); }), "Invalid enum value string  for DataType");
    EXPECT_EQ(errorMessage([] { toString(static_cast<ExrCompression>(10)); }),
              "Invalid enum value 10 for ExrCompression");
}

TEST(EnumTextTest, PlainValueConversions) {
    EXPECT_EQ(fromString<unsigned int>("-1"), 4294967295u);
    EXPECT_EQ(fromString<unsigned int>("12abc"), 12u);
    EXPECT_THROW(fromString<unsigned int>("abc"), std::invalid_argument);
    EXPECT_FLOAT_EQ(fromString<float>("1.5"), 1.5f);
    EXPECT_EQ(fromString<std::string>("text"), "text");
}
