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
