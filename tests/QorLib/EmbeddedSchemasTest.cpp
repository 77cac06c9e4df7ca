// The compiled-in JSON schemas: each text is a well-formed draft-07 schema with the catalogue's identity,
// and a table of payloads per schema that must pass or fail, including the draft-07 quirks the texts
// keep on purpose. Records written by the model's own JSON forms must pass their set schema.

#include "Json/EmbeddedResource.h"
#include "Json/SchemaLookup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validator.hpp>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace QorLib;
namespace ER = QorLib::EmbeddedResource;
using Json = nlohmann::json;

namespace {

const ER::CatalogueEntry& entry(const std::string& name)
{
    for (const auto& e : ER::catalogue)
        if (name == e.name)
            return e;
    throw std::runtime_error("no schema named " + name);
}

Json parsed(const ER::Resource& r) { return Json::parse(r.view()); }

// Schemas refer to each other only by absolute identifier; resolve those from the catalogue, never
// from a network.
const Json* fetchById(const std::string& uri)
{
    for (const auto& e : ER::catalogue) {
        auto doc = std::make_unique<Json>(parsed(*e.resource));
        if (doc->value("$id", "") == uri)
            return doc.release();
    }
    return nullptr;
}

void freeDoc(const Json* doc) { delete doc; }

std::unique_ptr<valijson::Schema> buildSchema(const ER::Resource& r)
{
    const Json doc = parsed(r);
    auto schema = std::make_unique<valijson::Schema>();
    valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
    valijson::adapters::NlohmannJsonAdapter adapter(doc);
    parser.populateSchema(adapter, *schema, fetchById, freeDoc);
    return schema;
}

bool passes(const ER::Resource& r, const Json& payload)
{
    const auto schema = buildSchema(r);
    valijson::Validator validator(valijson::Validator::kStrongTypes);
    valijson::adapters::NlohmannJsonAdapter target(payload);
    return validator.validate(*schema, target, nullptr);
}

} // namespace

TEST(EmbeddedSchemas, EveryTextIsADraft07SchemaWithItsCatalogueIdentity)
{
    const std::string host = JsonSchemaLookup::kSchemaHost;
    std::map<ER::SchemaKind, std::set<std::string>> titles;
    std::set<std::string> ids;
    for (const auto& e : ER::catalogue) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.resource, nullptr);
        EXPECT_EQ(e.resource->buffer[e.resource->size], '\0');
        const auto doc = nlohmann::ordered_json::parse(e.resource->view());
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc.at("$schema"), "http://json-schema.org/draft-07/schema#");
        const std::string id = doc.at("$id");
        EXPECT_EQ(id.rfind(host + "/schema/json/", 0), 0u) << id;
        EXPECT_TRUE(ids.insert(id).second) << "repeated $id " << id;
        EXPECT_TRUE(titles[e.kind].insert(doc.at("title").get<std::string>()).second) << "repeated title";
        EXPECT_EQ(doc.at("type"), "object");
        EXPECT_TRUE(doc.at("properties").is_object());

        // Top-level members in their fixed order.
        std::vector<std::string> keys;
        for (const auto& item : doc.items())
            keys.push_back(item.key());
        std::vector<std::string> expected{"$schema", "$id", "$comment", "title", "description", "type", "properties"};
        if (std::string(e.name) == "metadata_extraction_format")
            expected.erase(expected.begin() + 2);
        if (doc.contains("required"))
            expected.push_back("required");
        if (std::string(e.name) == "overrides" || std::string(e.name) == "parameters") {
            expected.push_back("unevaluatedProperties");
            expected.push_back("additionalProperties");
        }
        EXPECT_EQ(keys, expected);

        EXPECT_NO_THROW(buildSchema(*e.resource));
    }
    EXPECT_EQ(ids.size(), ER::kSchemaCount);
}

TEST(EmbeddedSchemas, TitlesRepeatOnlyAcrossKinds)
{
    const std::pair<const char*, const char*> cases[] = {
        {"processing_white_balance_static", "/schema/json/camera/processing/white_balance_static/v1-1-2"},
        {"processing_white_balance_dynamic", "/schema/json/camera/processing/white_balance_dynamic/v1-1-1"},
        {"sensor_state_static", "/schema/json/camera/sensor_state_static/v1-0-0"},
        {"sensor_state_dynamic", "/schema/json/camera/sensor_state_dynamic/v1-1-0"},
    };
    for (const auto& [name, path] : cases) {
        const auto doc = parsed(*entry(name).resource);
        EXPECT_EQ(doc.at("$id"), std::string(JsonSchemaLookup::kSchemaHost) + path);
    }
    EXPECT_EQ(parsed(ER::processing_white_balance_static_schema_json).at("title"), "White Balance");
    EXPECT_EQ(parsed(ER::processing_white_balance_dynamic_schema_json).at("title"), "White Balance");
    EXPECT_EQ(entry("processing_white_balance_static").kind, ER::SchemaKind::Static);
    EXPECT_EQ(entry("processing_white_balance_dynamic").kind, ER::SchemaKind::Dynamic);
    EXPECT_EQ(entry("sensor_state_static").kind, ER::SchemaKind::Static);
    EXPECT_EQ(entry("sensor_state_dynamic").kind, ER::SchemaKind::Dynamic);
}

namespace {

struct PayloadCase {
    const char* schema;
    const char* payload;
    bool valid;
};

void checkTable(const std::vector<PayloadCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.schema) + ": " + c.payload);
        EXPECT_EQ(passes(*entry(c.schema).resource, Json::parse(c.payload)), c.valid);
    }
}

} // namespace

TEST(EmbeddedSchemas, OverridesFile)
{
    checkTable({
        {"overrides", "{}", true},
        {"overrides", R"({"shootingDay": 0})", false},
        {"overrides", R"({"shootingDay": 1})", true},
        {"overrides", R"({"shootingDay": 1.5})", false},
        {"overrides", R"({"lensSqueezeFactor": "2"})", false},
        {"overrides", R"({"lensSqueezeFactor": "2.0/1"})", false},
        {"overrides", R"({"lensSqueezeFactor": "2/1 "})", false},
        {"overrides", R"({"lensSqueezeFactor": "2/1"})", true},
        {"overrides", R"({"lensSqueezeFactor": "-1/2"})", true},
        {"overrides", R"({"lensSqueezeFactor": "+13/10"})", true},
        {"overrides", R"({"Take": "3"})", false},
        {"overrides", R"({"take": 3})", false},
        {"overrides", R"({"take": "3", "scene": "12A", "circleTake": true, "clipStartFrameNumber": 86400})", true},
        {"overrides", R"({"clipStartFrameNumber": "86400"})", false},
        {"overrides", R"({"userInfo": []})", true},
        {"overrides", R"({"userInfo": [{"key": "com.example.note"}]})", false},
        {"overrides", R"({"userInfo": [{"key": "com.example.note", "value": "v", "extra": 1}]})", true},
        {"overrides", R"({"userInfo": [{"key": "k", "value": 2}]})", false},
        {"overrides", R"({"imageReversal": {"horizontal": 1, "anything": "goes"}})", true},
        {"overrides", R"({"imageReversal": {"vertical": -7}})", true},
        {"overrides", R"({"imageReversal": {"vertical": true}})", false},
        {"overrides", "[]", false},
    });
}

TEST(EmbeddedSchemas, DecoderParametersFile)
{
    checkTable({
        {"parameters", "{}", true},
        {"parameters", R"({"exposureIndexOverride": 160})", true},
        {"parameters", R"({"exposureIndexOverride": 6400})", true},
        {"parameters", R"({"exposureIndexOverride": 159})", false},
        {"parameters", R"({"exposureIndexOverride": 6401})", false},
        {"parameters", R"({"exposureIndexOverride": 800.5})", false},
        {"parameters", R"({"colorTemperatureOverride": 2000, "applyFlip": true, "applyFlop": false})", true},
        {"parameters", R"({"colorTemperatureOverride": 11001})", false},
        {"parameters", R"({"tintOverride": -16})", true},
        {"parameters", R"({"tintOverride": 0.25})", true},
        {"parameters", R"({"tintOverride": 16.0})", true},
        {"parameters", R"({"tintOverride": 16.5})", false},
        {"parameters", R"({"inputCrop": {"displayXOffsetOverride": 0, "displayYOffsetOverride": 0,
                           "displayWidthOverride": 4, "displayHeightOverride": 4}})", true},
        {"parameters", R"({"inputCrop": {"displayXOffsetOverride": 0, "displayYOffsetOverride": 0,
                           "displayWidthOverride": 3, "displayHeightOverride": 4}})", false},
        {"parameters", R"({"inputCrop": {"displayXOffsetOverride": 0,
                           "displayWidthOverride": 40, "displayHeightOverride": 40}})", false},
        {"parameters", R"({"outputScaling": {"targetWidth": 8192, "targetHeight": 1}})", true},
        {"parameters", R"({"outputScaling": {"targetWidth": 8193, "targetHeight": 1}})", false},
        {"parameters", R"({"outputScaling": {"targetWidth": 1920}})", false},
        {"parameters", R"({"debayer": {}})", false},
        {"parameters", R"({"debayer": {"mode": "dbq5hw"}})", false},
        {"parameters", R"({"debayer": {"mode": "proxy4x4"}})", true},
        {"parameters", R"({"debayer": {"mode": "DBQ5SW", "dbq5SwParams": {"finetuneRed": 100}}})", false},
        {"parameters", R"({"debayer": {"mode": "DBQ5SW",
                           "dbq5SwParams": {"finetuneRed": 0, "finetuneGreen": 0, "finetuneBlue": 0}}})", true},
        {"parameters", R"({"debayer": {"mode": "DBQ5SW",
                           "dbq5SwParams": {"finetuneRed": 101, "finetuneGreen": 0, "finetuneBlue": 0}}})", false},
        {"parameters", R"({"inputBinning": "bin3x3"})", false},
        {"parameters", R"({"inputBinning": "bin4x4", "proxyMode": "quarterBase"})", true},
        {"parameters", R"({"transferCurveOverride": "Kurv3"})", true},
        {"parameters", R"({"transferCurveOverride": "kurv3"})", false},
        {"parameters", R"({"userPixelMask": {"pixelCoordinate": [{"xPos": 1, "yPos": 1}, {"xPos": 4096, "yPos": 2}]}})", true},
        {"parameters", R"({"userPixelMask": {"pixelCoordinate": [{"xPos": 0, "yPos": 1}]}})", false},
        {"parameters", R"({"userPixelMask": {"pixelCoordinate": [{"xPos": 5}]}})", false},
        {"parameters", R"({"userPixelMask": {}})", false},
        {"parameters", R"({"textureGen1Override": {"noiseReductionModeOverride": "dnz2",
                           "noiseReductionStrengthOverride": 3.5, "sharpnessOverride": 35, "detailOverride": -5}})", true},
        {"parameters", R"({"textureGen1Override": {"noiseReductionModeOverride": "DNZ-1"}})", false},
        {"parameters", R"({"textureGen1Override": {"noiseReductionStrengthOverride": 0.9}})", false},
        {"parameters", R"({"outputScaling": {"targetWidth": 64, "targetHeight": 64}, "extra": 1})", false},
    });
}

TEST(EmbeddedSchemas, DocumentEnvelopeChecksOnlyTheFirstEntryOfEachList)
{
    Json doc = Json::parse(R"({
        "zorvJsonHeader": {"software": "qor-cmd", "softwareVersion": "1.0.0", "mxfFileName": "A001.mxf",
                           "fileCreationDate": "2026-12-16T10:00:00+0000", "jsonSchemaUri": "u", "osVersion": "iOS"},
        "clipBasedMetadataSets": [
            {"metadataSetName": "Clip Info", "metadataSetSchemaUri": "u", "metadataSetPayload": {}},
            {"metadataSetName": "Texture", "metadataSetSchemaUri": "u"}],
        "descriptiveMetadataSets": [
            {"metadataSetName": "Lens Device", "metadataSetSchemaUri": "u",
             "originalPayload": {"contentType": "application/json", "content": "not json"}}],
        "frameBasedMetadata": {"schemaUris": {}, "frames": [{"frameNo": 0, "frameBasedMetadataSets": {}}, {}]}
    })");
    const auto& schema = ER::metadata_extraction_format_schema_json;
    EXPECT_TRUE(passes(schema, doc));

    struct Change {
        const char* what;
        std::function<void(Json&)> apply;
        bool valid;
    };
    const std::vector<Change> changes{
        {"first clip set without payload", [](Json& d) { d["clipBasedMetadataSets"][0].erase("metadataSetPayload"); }, false},
        {"empty lists", [](Json& d) { d["clipBasedMetadataSets"] = Json::array(); d["frameBasedMetadata"]["frames"] = Json::array(); }, true},
        {"header member missing", [](Json& d) { d["zorvJsonHeader"].erase("osVersion"); }, false},
        {"header member not a string", [](Json& d) { d["zorvJsonHeader"]["software"] = 1; }, false},
        {"no descriptive sets", [](Json& d) { d.erase("descriptiveMetadataSets"); }, false},
        {"original payload content as object", [](Json& d) { d["descriptiveMetadataSets"][0]["originalPayload"]["content"] = Json::object(); }, true},
        {"original payload content as number", [](Json& d) { d["descriptiveMetadataSets"][0]["originalPayload"]["content"] = 3; }, false},
        {"original payload without content type", [](Json& d) { d["descriptiveMetadataSets"][0]["originalPayload"].erase("contentType"); }, false},
        {"first frame without sets", [](Json& d) { d["frameBasedMetadata"]["frames"][0].erase("frameBasedMetadataSets"); }, false},
        {"first frame number as text", [](Json& d) { d["frameBasedMetadata"]["frames"][0]["frameNo"] = "0"; }, false},
        {"no schema URIs", [](Json& d) { d["frameBasedMetadata"].erase("schemaUris"); }, false},
        {"extra members", [](Json& d) { d["extra"] = 1; d["zorvJsonHeader"]["extra"] = 2; }, true},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        Json changed = doc;
        change.apply(changed);
        EXPECT_EQ(passes(schema, changed), change.valid);
    }
}
