// Schema store, validateJson and the two document validators.
#include "Result.h"
#include "Json/JsonSchemaStore.h"
#include "Json/JsonValidator.h"
#include "Json/SchemaLookup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace QorLib;
using namespace QorLib::JsonValidation;
using nlohmann::json;
using S = JsonSchemaLookup;

namespace {

const std::string kHost = S::kSchemaHost;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Runs the call, expects a library error with that code and returns its message.
template <typename Call> std::string errorOf(Call&& call, ErrorCode code) {
    try {
        call();
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.errorCode(), code) << e.msg();
        return e.msg();
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

std::vector<std::string> check(const std::string& text, const char* schema, bool dynamic = false) {
    std::vector<std::string> errors;
    validateJson(text, schema, dynamic, errors);
    return errors;
}

// Resources for the store's own checks.
constexpr char kNotJson[] = "{ \"title\": ";
constexpr char kNoTitle[] = R"({"$id": "https://host/a"})";
constexpr char kEmptyTitle[] = R"({"title": "", "$id": "https://host/a"})";
constexpr char kNoId[] = R"({"title": "A"})";
constexpr char kFirst[] = R"({"title": "A", "$id": "https://host/a"})";
constexpr char kOtherId[] = R"({"title": "A", "$id": "https://host/b"})";
const EmbeddedResource::Resource notJson{kNotJson, sizeof kNotJson - 1};
const EmbeddedResource::Resource noTitle{kNoTitle, sizeof kNoTitle - 1};
const EmbeddedResource::Resource emptyTitle{kEmptyTitle, sizeof kEmptyTitle - 1};
const EmbeddedResource::Resource noId{kNoId, sizeof kNoId - 1};
const EmbeddedResource::Resource first{kFirst, sizeof kFirst - 1};
const EmbeddedResource::Resource otherId{kOtherId, sizeof kOtherId - 1};

// A document the envelope schema accepts, with one clip-based set, given descriptive sets and frames.
json envelope(json clipSets, json descriptiveSets = json::array(), json frames = json::array()) {
    return {
        {"zorvJsonHeader",
         {{"software", "qor"},
          {"softwareVersion", "1.0.0"},
          {"mxfFileName", "A001.mxf"},
          {"fileCreationDate", "2024-01-01T00:00:00+0000"},
          {"jsonSchemaUri", kHost + "/schema/json/metadata_output/v2-2-0"},
          {"osVersion", "Linux"}}},
        {"clipBasedMetadataSets", std::move(clipSets)},
        {"descriptiveMetadataSets", std::move(descriptiveSets)},
        {"frameBasedMetadata", {{"frames", std::move(frames)}, {"schemaUris", json::object()}}},
    };
}

json mxfOnlySets() {
    return json::array({{{"metadataSetName", S::mxfGenericStaticName()},
                         {"metadataSetSchemaUri", ""},
                         {"metadataSetPayload", {{"anything", json::array({1, "two"})}}}}});
}

} // namespace

TEST(JsonSchemaStoreTest, HoldsTheThirtySchemasInRegistrationOrder) {
    const auto& entries = JsonSchemaStore::instance().entries();
    ASSERT_EQ(entries.size(), 30u);
    std::set<std::string> urls;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].dynamic, i >= 23) << entries[i].name;
        EXPECT_TRUE(startsWith(entries[i].url, kHost + "/schema/json/")) << entries[i].url;
        urls.insert(entries[i].url);
    }
    EXPECT_EQ(urls.size(), 30u);
    EXPECT_EQ(entries[7].name, S::zorvMetadataExtractionFormat());
    EXPECT_EQ(entries[21].name, "Parameters");
    EXPECT_EQ(entries[22].name, "Overrides");
    EXPECT_EQ(entries[29].name, "Positional");
    // Schema texts are the compiled-in ones, not copies.
    EXPECT_EQ(entries[22].schema.data(), EmbeddedResource::overrides_schema_json.buffer);
}

TEST(JsonSchemaStoreTest, LooksUpByExactTitleAndKindOrByExactId) {
    const auto& store = JsonSchemaStore::instance();
    const struct {
        const char* title;
        bool dynamic;
        const char* idEnd;
    } cases[] = {
        {"White Balance", true, "white_balance_dynamic/v1-1-1"},
        {"White Balance", false, "white_balance_static/v1-1-2"},
        {"Sensor State", true, "sensor_state_dynamic/v1-1-0"},
        {"Sensor State", false, "sensor_state_static/v1-0-0"},
        {"Overrides", false, "/qor/overrides/v1-0-0"},
    };
    for (const auto& c : cases) {
        const auto id = json::parse(store.getByNameAndType(c.title, c.dynamic)).at("$id").get<std::string>();
        EXPECT_TRUE(endsWith(id, c.idEnd)) << c.title << ": " << id;
        EXPECT_EQ(store.getByUrl(id), store.getByNameAndType(c.title, c.dynamic));
    }

    EXPECT_EQ(errorOf([&] { store.getByNameAndType("white balance", false); }, ErrorCode::INVALID_VALUE),
              "Error getting JSON schema: no static schema with name white balance available.");
    EXPECT_EQ(errorOf([&] { store.getByNameAndType("Overrides", true); }, ErrorCode::INVALID_VALUE),
              "Error getting JSON schema: no dynamic schema with name Overrides available.");
    const std::string colorId = kHost + "/schema/json/camera/processing/color/v1-1-0";
    EXPECT_NO_THROW(store.getByUrl(colorId));
    EXPECT_EQ(errorOf([&] { store.getByUrl(colorId + "/"); }, ErrorCode::INVALID_VALUE),
              "Error getting JSON schema: no schema with url " + colorId + "/ available.");
}

TEST(JsonSchemaStoreTest, RegistrationRefusesUnusableTexts) {
    std::vector<JsonSchemaStore::SchemaEntry> entries;
    EXPECT_THROW(JsonSchemaStore::addSchema<notJson>(entries, false), json::parse_error);
    EXPECT_EQ(errorOf([&] { JsonSchemaStore::addSchema<noTitle>(entries, false); }, ErrorCode::JSON_ERROR),
              "Error loading schema: title of schema is empty");
    EXPECT_EQ(errorOf([&] { JsonSchemaStore::addSchema<emptyTitle>(entries, false); }, ErrorCode::JSON_ERROR),
              "Error loading schema: title of schema is empty");
    EXPECT_EQ(errorOf([&] { JsonSchemaStore::addSchema<noId>(entries, false); }, ErrorCode::JSON_ERROR),
              "Error loading schema: URL ($id) of schema is empty for schema: A");
    EXPECT_TRUE(entries.empty());

    JsonSchemaStore::addSchema<first>(entries, false);
    // The same title under another $id is how one title serves a static and a dynamic schema.
    JsonSchemaStore::addSchema<otherId>(entries, true);
    EXPECT_EQ(errorOf([&] { JsonSchemaStore::addSchema<first>(entries, true); }, ErrorCode::JSON_ERROR),
              "Error loading schema: URL or name already used: A | https://host/a");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].url, "https://host/b");
    EXPECT_TRUE(entries[1].dynamic);
}

TEST(JsonSchemaStoreTest, ReferenceCallbacksServeStoredSchemasOnly) {
    const std::string id = kHost + "/schema/json/qor/overrides/v1-0-0";
    const json* document = fetchDocument(id);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->at("title"), "Overrides");
    freeDocument(document);
    freeDocument(nullptr);
    EXPECT_EQ(
        errorOf([] { fetchDocument("https://elsewhere.example/schema.json"); }, ErrorCode::INVALID_VALUE),
        "Error getting JSON schema: no schema with url https://elsewhere.example/schema.json available.");
}

TEST(ValidateJsonTest, AppendsOneTextPerFailureAndRaisesOnlyWhenTheCheckIsImpossible) {
    EXPECT_TRUE(check("{}", "Overrides").empty());

    std::vector<std::string> errors{"earlier"};
    validateJson("[]", "Overrides", false, errors);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0], "earlier");
    for (std::size_t i = 1; i < errors.size(); ++i)
        EXPECT_TRUE(startsWith(errors[i], "Node '<root>")) << errors[i];

    const auto wrongType = check(R"({"take": 3})", "Overrides");
    ASSERT_FALSE(wrongType.empty());
    EXPECT_NE(wrongType.front().find("<root>[take]"), std::string::npos) << wrongType.front();

    EXPECT_TRUE(startsWith(errorOf([] { check("{ no json", "Overrides"); }, ErrorCode::JSON_ERROR),
                           "Error parsing JSON: "));
    EXPECT_EQ(errorOf([] { check("{}", "No Such Schema"); }, ErrorCode::INVALID_VALUE),
              "Error getting JSON schema: no static schema with name No Such Schema available.");
}

TEST(ValidateJsonTest, InputFileSchemasUnderStrictTyping) {
    const struct {
        const char* schema;
        const char* text;
        bool valid;
    } cases[] = {
        {"Overrides", R"({"shootingDay": 1})", true},
        {"Overrides", R"({"shootingDay": 0})", false},
        {"Overrides", R"({"shootingDay": "1"})", false},
        {"Overrides", R"({"lensSqueezeFactor": "2/1"})", true},
        {"Overrides", R"({"lensSqueezeFactor": "-1/2"})", true},
        {"Overrides", R"({"lensSqueezeFactor": "2"})", false},
        {"Overrides", R"({"lensSqueezeFactor": "2.0/1"})", false},
        {"Overrides", R"({"Take": "1"})", false},
        {"Overrides", R"({"userInfo": [{"key": "a"}]})", false},
        {"Overrides", R"({"userInfo": []})", true},
        {"Overrides", R"({"imageReversal": {"horizontal": 1, "other": true}})", true},
        {"Parameters", "{}", true},
        {"Parameters", R"({"exposureIndexOverride": 6400})", true},
        {"Parameters", R"({"exposureIndexOverride": 6401})", false},
        {"Parameters", R"({"exposureIndexOverride": 800.5})", false},
        {"Parameters", R"({"tintOverride": 0.25})", true},
        {"Parameters", R"({"tintOverride": 16.5})", false},
        {"Parameters", R"({"debayer": {"mode": "dbq5hw"}})", false},
        {"Parameters", R"({"debayer": {"mode": "proxy4x4"}})", true},
        {"Parameters", R"({"userPixelMask": {"pixelCoordinate": [{"xPos": 0, "yPos": 1}]}})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.text, c.schema).empty(), c.valid) << c.schema << " " << c.text;
}

TEST(ValidateJsonTest, ColorResolvesItsReferencesThroughTheStore) {
    const auto mentions = [](const std::vector<std::string>& errors, const char* text) {
        for (const auto& error : errors)
            if (error.find(text) != std::string::npos)
                return true;
        return false;
    };
    const auto withoutId = check(R"({"lut3DDesign": [{"lut3DDesignCustom": {}}]})", "Color");
    EXPECT_TRUE(mentions(withoutId, "lut3DDesignCustom")) << ::testing::PrintToString(withoutId);
    EXPECT_TRUE(mentions(withoutId, "lut3DID")) << ::testing::PrintToString(withoutId);
    const auto withId = check(R"({"lut3DDesign": [{"lut3DDesignCustom": {"lut3DID": "look_1"}}]})", "Color");
    EXPECT_FALSE(mentions(withId, "lut3DID")) << ::testing::PrintToString(withId);
}

TEST(ValidateJsonTest, ConcurrentValidationsAgree) {
    std::vector<std::thread> threads;
    std::vector<std::size_t> counts(4);
    for (std::size_t i = 0; i < counts.size(); ++i)
        threads.emplace_back(
            [&counts, i] { counts[i] = check(R"({"shootingDay": 0})", "Overrides").size(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto count : counts)
        EXPECT_EQ(count, counts.front());
    EXPECT_GT(counts.front(), 0u);
}

TEST(JsonValidatorTest, EnvelopeAndMxfGenericSetsAloneGiveNoFindings) {
    EXPECT_TRUE(JsonValidator::validate(envelope(mxfOnlySets()).dump()).empty());
    EXPECT_FALSE(
        JsonValidator::validate(envelope(mxfOnlySets(), json::array(), json::object()).dump()).empty());
}

TEST(JsonValidatorTest, RaisesWhenTheDocumentLacksWhatItWalks) {
    EXPECT_TRUE(startsWith(errorOf([] { JsonValidator::validate("not json"); }, ErrorCode::JSON_ERROR),
                           "Error parsing JSON: "));
    for (const json& sets : {json::array(), json::object(), json()}) {
        const auto message =
            errorOf([&] { JsonValidator::validate(envelope(sets).dump()); }, ErrorCode::INVALID_FORMAT);
        EXPECT_TRUE(
            startsWith(message, "Error validating JSON clip based metadata: Error JSON_ERROR in file "))
            << message;
        EXPECT_TRUE(endsWith(message, ": \"No clip based metadata sets in JSON string.\"")) << message;
    }
    json noFrames = envelope(mxfOnlySets());
    noFrames.erase("frameBasedMetadata");
    EXPECT_TRUE(
        startsWith(errorOf([&] { JsonValidator::validate(noFrames.dump()); }, ErrorCode::INVALID_FORMAT),
                   "Error validating JSON clip based metadata: "));
}

TEST(JsonValidatorTest, ChecksEverySetPayloadAgainstItsSchema) {
    // Sets are checked against the schema their name selects; only the envelope checks the first alone.
    const auto clipSet = [](const char* name, json payload) {
        return json{{"metadataSetName", name}, {"metadataSetSchemaUri", ""}, {"metadataSetPayload", payload}};
    };
    json clipSets = mxfOnlySets();
    clipSets.push_back(clipSet("Overrides", {{"shootingDay", 1}}));
    EXPECT_TRUE(JsonValidator::validate(envelope(clipSets).dump()).empty());
    clipSets.push_back(clipSet("Overrides", {{"shootingDay", 0}}));
    const auto findings = JsonValidator::validate(envelope(clipSets).dump());
    ASSERT_FALSE(findings.empty());
    EXPECT_NE(findings.front().find("shootingDay"), std::string::npos) << findings.front();

    // A set name without a schema makes the check impossible.
    clipSets.push_back(clipSet("No Such Set", json::object()));
    const auto unknown =
        errorOf([&] { JsonValidator::validate(envelope(clipSets).dump()); }, ErrorCode::INVALID_FORMAT);
    EXPECT_NE(unknown.find("no static schema with name No Such Set available."), std::string::npos)
        << unknown;

    // A descriptive set without payload is checked as null, which no set schema accepts.
    const json unparsed =
        json::array({{{"metadataSetName", S::slateInfoName()},
                      {"metadataSetSchemaUri", S::slateInfoSchema()},
                      {"originalPayload", {{"contentType", "application/json"}, {"content", "{broken"}}}}});
    EXPECT_FALSE(JsonValidator::validate(envelope(mxfOnlySets(), unparsed).dump()).empty());

    for (const char* name :
         {S::checksumDynName(), S::opticalFilterName(), S::lensStateName(), S::positionalName(),
          S::sensorStateDynName(), S::whiteBalanceDynName(), S::ptpTimestampName()}) {
        const json frames =
            json::array({{{"frameNo", 0}, {"frameBasedMetadataSets", {{name, "not an object"}}}}});
        EXPECT_FALSE(JsonValidator::validate(envelope(mxfOnlySets(), json::array(), frames).dump()).empty())
            << name;
    }
}

TEST(SimpleJsonValidatorTest, ChecksSetsAndFrames) {
    EXPECT_TRUE(SimpleJsonValidator::validate(R"({"frameBased": null})").empty());
    EXPECT_TRUE(
        SimpleJsonValidator::validate(R"({"ancillaryDevice": [], "mxfMetadata": 5, "frameBased": []})")
            .empty());
    const auto notArray =
        errorOf([] { SimpleJsonValidator::validate(R"({"ancillaryDevice": {}, "frameBased": null})"); },
                ErrorCode::INVALID_FORMAT);
    EXPECT_TRUE(startsWith(notArray, "Error validating JSON clip based metadata: Error JSON_ERROR"))
        << notArray;
    EXPECT_NE(notArray.find("\"ancillaryDevice\" must be an array."), std::string::npos) << notArray;

    const auto staticFindings = SimpleJsonValidator::validate(R"({"clipInfo": 1, "frameBased": null})");
    EXPECT_FALSE(staticFindings.empty());

    for (const char* jsonName : {"lensState", "sensorState", "whiteBalance", "filter", "positional",
                                 "checksumDynamic", "ptpTimestamp"}) {
        const json document = {{"frameBased", json::array({json{{jsonName, 7}}, 3})}};
        EXPECT_FALSE(SimpleJsonValidator::validate(document.dump()).empty()) << jsonName;
    }

    for (const char* text : {"[]", "{}", "{not json"})
        EXPECT_TRUE(
            startsWith(errorOf([&] { SimpleJsonValidator::validate(text); }, ErrorCode::INVALID_FORMAT),
                       "Error validating JSON clip based metadata: "))
            << text;
}
