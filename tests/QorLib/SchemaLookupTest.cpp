// Metadata-set vocabulary.
#include "Json/SchemaLookup.h"

#include <gtest/gtest.h>

#include <string>

using namespace QorLib;

namespace {
std::string host(const std::string& path) {
    return std::string(JsonSchemaLookup::kSchemaHost) + path;
}
} // namespace

TEST(SchemaLookupTest, RowsOfTheTable) {
    EXPECT_STREQ(JsonSchemaLookup::cameraDeviceName(), "Camera Device");
    EXPECT_EQ(JsonSchemaLookup::cameraDeviceSchema(), host("/schema/json/camera/camera_device/v1-0-0"));
    EXPECT_STREQ(JsonSchemaLookup::frameLineJsonName(), "frameline");
    EXPECT_STREQ(JsonSchemaLookup::custom3DLutDesignDataJsonName(), "custom3dLutDesignData");
    EXPECT_STREQ(JsonSchemaLookup::zorvVideoParamGen2Name(), "ZORV Video Parameters Gen2");
    EXPECT_STREQ(JsonSchemaLookup::ptpTimestampName(), "Precision Time Protocol (PTP) Timestamp");
    EXPECT_EQ(JsonSchemaLookup::ptpTimestampSchema(),
              host("/schema/json/camera/recording/ptp_timestamp/v1-0-0"));
    EXPECT_STREQ(JsonSchemaLookup::opticalFilterName(), "Filter");
    EXPECT_STREQ(JsonSchemaLookup::checksumDynJsonName(), "checksumDynamic");
    EXPECT_STREQ(JsonSchemaLookup::mxfGenericStaticName(), "MXF Generic Data");
    EXPECT_STREQ(JsonSchemaLookup::mxfGenericStaticJsonName(), "mxfMetadata");
    EXPECT_STREQ(JsonSchemaLookup::zorvMetadataExtractionFormat(), "ZORV JSON metadata extraction");
    EXPECT_STREQ(JsonSchemaLookup::zorvJsonHeaderJsonName(), "zorvJsonHeader");
    EXPECT_STREQ(JsonSchemaLookup::overridesName(), "Overrides");
    EXPECT_EQ(JsonSchemaLookup::parametersSchema(), host("/schema/json/qor/parameters/v1-0-0"));
}

TEST(SchemaLookupTest, SharedNamesAndVersionsWrittenIntoDocuments) {
    EXPECT_STREQ(JsonSchemaLookup::whiteBalanceName(), JsonSchemaLookup::whiteBalanceDynName());
    EXPECT_STREQ(JsonSchemaLookup::sensorStateStaticJsonName(), JsonSchemaLookup::sensorStateDynJsonName());
    EXPECT_STRNE(JsonSchemaLookup::whiteBalanceSchema(), JsonSchemaLookup::whiteBalanceDynSchema());
    EXPECT_EQ(JsonSchemaLookup::processingSchema(), host("/schema/json/camera/processing/v1-2-0"));
    EXPECT_EQ(JsonSchemaLookup::sensorDeviceSchema(), host("/schema/json/camera/sensor_device/v1-0-0"));
    ASSERT_NE(JsonSchemaLookup::mxfGenericStaticSchema(), nullptr);
    EXPECT_STREQ(JsonSchemaLookup::mxfGenericStaticSchema(), "");
    ASSERT_NE(JsonSchemaLookup::applicationSchema(), nullptr);
    EXPECT_STREQ(JsonSchemaLookup::applicationSchema(), "");
    EXPECT_EQ(std::string(JsonSchemaLookup::kSchemaHost).rfind("https://", 0), 0u);
}
