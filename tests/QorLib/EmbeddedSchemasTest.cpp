// The compiled-in JSON schemas: each text is a well-formed draft-07 schema with the catalogue's identity,
// and a table of payloads per schema that must pass or fail, including the draft-07 quirks the texts
// keep on purpose. Records written by the model's own JSON forms must pass their set schema.

#include "Metadata/JsonMetadataConverter.h"
#include "Json/EmbeddedResource.h"
#include "Json/SchemaLookup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validator.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace QorLib;
namespace ER = QorLib::EmbeddedResource;
using Json = nlohmann::json;

namespace {

// Returns a reference into the catalogue. An unknown name throws, so a misspelled schema in a
// table fails its test and cannot pass unnoticed.
const ER::CatalogueEntry& entry(const std::string& name) {
    for (const auto& e : ER::catalogue)
        if (name == e.name)
            return e;
    throw std::runtime_error("no schema named " + name);
}

Json parsed(const ER::Resource& r) {
    return Json::parse(r.view());
}

// Schemas refer to each other only by absolute identifier; resolve those from the catalogue, never
// from a network.
const Json* fetchById(const std::string& uri) {
    // Parses the catalogue's texts one after another until the `$id` matches. The match is handed
    // over as a raw pointer that the schema parser gives back to freeDoc, while documents that do
    // not match are freed by their unique_ptr.
    for (const auto& e : ER::catalogue) {
        auto doc = std::make_unique<Json>(parsed(*e.resource));
        if (doc->value("$id", "") == uri)
            return doc.release();
    }
    // A null result tells the parser that the identifier is unknown.
    return nullptr;
}

// The counterpart of fetchById. It must use delete, because the document was created with
// make_unique and then released.
void freeDoc(const Json* doc) {
    delete doc;
}

// `doc` has to stay alive while populateSchema runs, because the adapter only refers to it. Only
// the finished schema leaves the function. References to other schemas are resolved during this
// call through fetchById.
std::unique_ptr<valijson::Schema> buildSchema(const ER::Resource& r) {
    const Json doc = parsed(r);
    auto schema = std::make_unique<valijson::Schema>();
    valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
    valijson::adapters::NlohmannJsonAdapter adapter(doc);
    parser.populateSchema(adapter, *schema, fetchById, freeDoc);
    return schema;
}

bool passes(const ER::Resource& r, const Json& payload) {
    const auto schema = buildSchema(r);
    // Strong types switch off conversions between JSON types, so "86400" does not pass as an
    // integer nor 1 as a boolean. Many rows of the tables below depend on this.
    valijson::Validator validator(valijson::Validator::kStrongTypes);
    valijson::adapters::NlohmannJsonAdapter target(payload);
    // Without a results object only the verdict comes back. Callers add a SCOPED_TRACE with the
    // payload or the change so that a failure can be traced.
    return validator.validate(*schema, target, nullptr);
}

} // namespace

TEST(EmbeddedSchemas, EveryTextIsADraft07SchemaWithItsCatalogueIdentity) {
    const std::string host = JsonSchemaLookup::kSchemaHost;
    // Titles are collected per kind because a static and a dynamic schema may share one, whereas
    // identifiers must be unique over the whole catalogue.
    std::map<ER::SchemaKind, std::set<std::string>> titles;
    std::set<std::string> ids;
    for (const auto& e : ER::catalogue) {
        SCOPED_TRACE(e.name);
        // An assertion and not an expectation, as the lines below dereference the pointer.
        ASSERT_NE(e.resource, nullptr);
        // `size` does not count the terminator: the byte just behind the text must be zero, so
        // that the buffer can also be used as a C string.
        EXPECT_EQ(e.resource->buffer[e.resource->size], '\0');
        // ordered_json keeps the members in the order of the text. The plain json type sorts them,
        // and the order check below would then compare sorted keys.
        const auto doc = nlohmann::ordered_json::parse(e.resource->view());
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc.at("$schema"), "http://json-schema.org/draft-07/schema#");
        const std::string id = doc.at("$id");
        EXPECT_EQ(id.rfind(host + "/schema/json/", 0), 0u) << id;
        // insert returns false in `second` when the identifier was already there, so this line
        // both records it and detects a repeat.
        EXPECT_TRUE(ids.insert(id).second) << "repeated $id " << id;
        EXPECT_TRUE(titles[e.kind].insert(doc.at("title").get<std::string>()).second) << "repeated title";
        EXPECT_EQ(doc.at("type"), "object");
        EXPECT_TRUE(doc.at("properties").is_object());

        // Top-level members in their fixed order.
        std::vector<std::string> keys;
        for (const auto& item : doc.items())
            keys.push_back(item.key());
        std::vector<std::string> expected{"$schema",     "$id",  "$comment",  "title",
                                          "description", "type", "properties"};
        // This schema has no `$comment`. It sits at index 2, behind `$schema` and `$id`, so
        // erasing that element leaves the remaining order intact.
        if (std::string(e.name) == "metadata_extraction_format")
            expected.erase(expected.begin() + 2);
        // "required" is optional, but where it occurs it must follow "properties".
        if (doc.contains("required"))
            expected.push_back("required");
        // These two describe input files and refuse unknown members. In draft-07 it is
        // additionalProperties that does so, as unevaluatedProperties belongs to a later draft and
        // is ignored by a draft-07 validator.
        if (std::string(e.name) == "overrides" || std::string(e.name) == "parameters") {
            expected.push_back("unevaluatedProperties");
            expected.push_back("additionalProperties");
        }
        EXPECT_EQ(keys, expected);

        // Being valid JSON is not enough: the schema parser must accept the text too, which
        // includes finding the targets of its references in the catalogue.
        EXPECT_NO_THROW(buildSchema(*e.resource));
    }
    // Each identifier entered the set once, so its size equals the number of distinct schemas and
    // must agree with the declared count.
    EXPECT_EQ(ids.size(), ER::kSchemaCount);
}

// The build embeds each schema file byte for byte: the host placeholder spliced, the final line feed
// dropped. Every file has its catalogue entry and every entry its file.
TEST(EmbeddedSchemas, CompiledTextsAreTheSchemaFiles) {
    // The folder comes from the build as a macro, so the test reads the schema files from the
    // source tree at run time.
    const std::filesystem::path folder = KB_SCHEMA_FOLDER;
    // Base names of the files on disk, to be compared with the catalogue's names at the end.
    std::set<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().extension() == ".json")
            files.insert(item.path().stem().string());
    std::set<std::string> names;
    for (const auto& e : ER::catalogue) {
        SCOPED_TRACE(e.name);
        names.insert(e.name);
        // Binary mode keeps line endings as they are; a translated line ending would hide a
        // difference between file and embedded text.
        std::ifstream in(folder / (std::string(e.name) + ".json"), std::ios::binary);
        ASSERT_TRUE(in);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(text.back(), '\n');
        // The embedded text ends without the final line feed, so it is removed from the file's
        // text before comparing.
        text.pop_back();
        const std::string placeholder = "@QORLIB_SCHEMA_HOST_URL@";
        // Each search restarts where the last replacement was made, so all placeholders are
        // replaced. This ends only because the host text does not itself contain the placeholder.
        for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
            text.replace(at, placeholder.size(), JsonSchemaLookup::kSchemaHost);
        EXPECT_EQ(e.resource->view(), text);
    }
    // Comparing the sets catches both directions: a file that nobody added to the catalogue, and
    // an entry without its file.
    EXPECT_EQ(files, names);
}

TEST(EmbeddedSchemas, TitlesRepeatOnlyAcrossKinds) {
    // The versions are part of the identifiers and differ between the two kinds, so raising the
    // version of one of these schemas means changing its row here.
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
    // Equal titles for the two kinds are intended. A lookup by title alone would be ambiguous,
    // which is why schemaByTitle below also takes the kind.
    EXPECT_EQ(parsed(ER::processing_white_balance_static_schema_json).at("title"), "White Balance");
    EXPECT_EQ(parsed(ER::processing_white_balance_dynamic_schema_json).at("title"), "White Balance");
    EXPECT_EQ(entry("processing_white_balance_static").kind, ER::SchemaKind::Static);
    EXPECT_EQ(entry("processing_white_balance_dynamic").kind, ER::SchemaKind::Dynamic);
    EXPECT_EQ(entry("sensor_state_static").kind, ER::SchemaKind::Static);
    EXPECT_EQ(entry("sensor_state_dynamic").kind, ER::SchemaKind::Dynamic);
}

// Keywords that the texts use only in set places: eleven base64 annotations, the Color schema's two
// references, and "default" values in the parameters schema alone.
TEST(EmbeddedSchemas, AnnotationsAndReferencesStayWhereTheyBelong) {
    // Counting per schema and not only in total lets the checks at the end say where a keyword
    // occurs, not just how often.
    std::map<std::string, std::map<std::string, int>> counts; // keyword -> schema -> occurrences
    // The lambda calls itself to reach nested nodes, which needs a named std::function that it can
    // capture by reference; an `auto` variable could not be used in its own initializer.
    std::function<void(const std::string&, const Json&)> walk = [&](const std::string& schema,
                                                                    const Json& node) {
        if (node.is_object()) {
            for (const auto& [key, value] : node.items()) {
                // Keys are matched by name at every depth, so a schema that describes a property
                // called "default" would be counted as well.
                if (key == "contentEncoding" || key == "$ref" || key == "default")
                    ++counts[key][schema];
                if (key == "contentEncoding") {
                    EXPECT_EQ(value, "base64");
                }
                // A reference must start with the schema host, because fetchById compares complete
                // identifiers and cannot resolve a relative one.
                if (key == "$ref") {
                    EXPECT_EQ(value.get<std::string>().rfind(JsonSchemaLookup::kSchemaHost, 0), 0u);
                }
                // The value is walked even after its key was counted, so keywords nested in it are
                // found too. Scalars end the recursion.
                walk(schema, value);
            }
        } else if (node.is_array()) {
            for (const auto& item : node)
                walk(schema, item);
        }
    };
    for (const auto& e : ER::catalogue) {
        const Json doc = parsed(*e.resource);
        // Shared parts live in schemas of their own and are reached by absolute identifier, so no
        // text may carry a local definitions block.
        EXPECT_FALSE(doc.contains("definitions")) << e.name;
        walk(e.name, doc);
    }
    // The total is fixed over all schemas. A new base64 member therefore needs this number raised
    // along with its schema.
    int base64 = 0;
    for (const auto& [schema, n] : counts["contentEncoding"])
        base64 += n;
    EXPECT_EQ(base64, 11);
    // Comparing the whole map demands both that the color schema has exactly two references and
    // that no other schema has one.
    EXPECT_EQ(counts["$ref"], (std::map<std::string, int>{{"processing_color", 2}}));
    // An assertion, because the next line dereferences begin(), which an empty map does not allow.
    // Only the schema is fixed here, not the number of defaults in it.
    ASSERT_EQ(counts["default"].size(), 1u);
    EXPECT_EQ(counts["default"].begin()->first, "parameters");
}

namespace {

// One payload for one schema, named as in the catalogue, with the verdict the schema must give.
struct PayloadCase {
    std::string schema;
    std::string payload;
    bool valid;
};

void checkTable(const std::vector<PayloadCase>& cases) {
    for (const auto& c : cases) {
        // The trace prints schema and payload, which identifies the failing row, since all rows
        // share the one expectation below.
        SCOPED_TRACE(c.schema + ": " + c.payload);
        // The payload is parsed first, so a row must be well-formed JSON even when it is meant to
        // fail. A syntax error throws and ends the test.
        EXPECT_EQ(passes(*entry(c.schema).resource, Json::parse(c.payload)), c.valid);
    }
}

} // namespace

TEST(EmbeddedSchemas, OverridesFile) {
    // The squeeze factor is a text of two whole numbers with an optional sign, matched to its end:
    // "+13/10" passes, "2.0/1" and the trailing space in "2/1 " do not. Member names are case
    // sensitive, so "Take" counts as unknown and is refused. That strictness holds only at the top
    // level: entries of userInfo and the imageReversal object accept extra members.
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
        {"overrides", R"({"take": "3", "scene": "12A", "circleTake": true, "clipStartFrameNumber": 86400})",
         true},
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

TEST(EmbeddedSchemas, DecoderParametersFile) {
    // Numeric limits are tested on both sides: an exposure index of 160 and 6400 passes, 159 and
    // 6401 fails. Groups must be complete, so inputCrop without its y offset and dbq5SwParams with
    // only finetuneRed fail although each value given is in range. Pixel positions count from 1,
    // hence xPos 0 is refused. Enumeration texts are case sensitive, as "kurv3" against "Kurv3"
    // shows.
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
                           "displayWidthOverride": 4, "displayHeightOverride": 4}})",
         true},
        {"parameters", R"({"inputCrop": {"displayXOffsetOverride": 0, "displayYOffsetOverride": 0,
                           "displayWidthOverride": 3, "displayHeightOverride": 4}})",
         false},
        {"parameters", R"({"inputCrop": {"displayXOffsetOverride": 0,
                           "displayWidthOverride": 40, "displayHeightOverride": 40}})",
         false},
        {"parameters", R"({"outputScaling": {"targetWidth": 8192, "targetHeight": 1}})", true},
        {"parameters", R"({"outputScaling": {"targetWidth": 8193, "targetHeight": 1}})", false},
        {"parameters", R"({"outputScaling": {"targetWidth": 1920}})", false},
        {"parameters", R"({"debayer": {}})", false},
        {"parameters", R"({"debayer": {"mode": "dbq5hw"}})", false},
        {"parameters", R"({"debayer": {"mode": "proxy4x4"}})", true},
        {"parameters", R"({"debayer": {"mode": "DBQ5SW", "dbq5SwParams": {"finetuneRed": 100}}})", false},
        {"parameters", R"({"debayer": {"mode": "DBQ5SW",
                           "dbq5SwParams": {"finetuneRed": 0, "finetuneGreen": 0, "finetuneBlue": 0}}})",
         true},
        {"parameters", R"({"debayer": {"mode": "DBQ5SW",
                           "dbq5SwParams": {"finetuneRed": 101, "finetuneGreen": 0, "finetuneBlue": 0}}})",
         false},
        {"parameters", R"({"inputBinning": "bin3x3"})", false},
        {"parameters", R"({"inputBinning": "bin4x4", "proxyMode": "quarterBase"})", true},
        {"parameters", R"({"transferCurveOverride": "Kurv3"})", true},
        {"parameters", R"({"transferCurveOverride": "kurv3"})", false},
        {"parameters",
         R"({"userPixelMask": {"pixelCoordinate": [{"xPos": 1, "yPos": 1}, {"xPos": 4096, "yPos": 2}]}})",
         true},
        {"parameters", R"({"userPixelMask": {"pixelCoordinate": [{"xPos": 0, "yPos": 1}]}})", false},
        {"parameters", R"({"userPixelMask": {"pixelCoordinate": [{"xPos": 5}]}})", false},
        {"parameters", R"({"userPixelMask": {}})", false},
        {"parameters", R"({"textureGen1Override": {"noiseReductionModeOverride": "dnz2",
                           "noiseReductionStrengthOverride": 3.5, "sharpnessOverride": 35, "detailOverride": -5}})",
         true},
        {"parameters", R"({"textureGen1Override": {"noiseReductionModeOverride": "DNZ-1"}})", false},
        {"parameters", R"({"textureGen1Override": {"noiseReductionStrengthOverride": 0.9}})", false},
        {"parameters", R"({"outputScaling": {"targetWidth": 64, "targetHeight": 64}, "extra": 1})", false},
    });
}

TEST(EmbeddedSchemas, DocumentEnvelopeChecksOnlyTheFirstEntryOfEachList) {
    // The second clip set has no payload and the second frame is an empty object. Both would fail
    // as first entries, so the document passing at all shows that only index 0 of a list is
    // checked.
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
    // The unchanged document must pass, otherwise the failing changes below would prove nothing.
    EXPECT_TRUE(passes(schema, doc));

    // One edit of the valid document and the verdict expected after it.
    struct Change {
        const char* what;
        std::function<void(Json&)> apply;
        bool valid;
    };
    // Most rows break a single rule in a first entry or in the header. The empty lists pass
    // because a schema given for the first position does not demand that an entry exists. The
    // payload content may be a text or an object, but not a number.
    const std::vector<Change> changes{
        {"first clip set without payload",
         [](Json& d) { d["clipBasedMetadataSets"][0].erase("metadataSetPayload"); }, false},
        {"empty lists",
         [](Json& d) {
             // Both lists are emptied in one change, so this row covers the clip sets and the
             // frames together.
             d["clipBasedMetadataSets"] = Json::array();
             d["frameBasedMetadata"]["frames"] = Json::array();
         },
         true},
        {"header member missing", [](Json& d) { d["zorvJsonHeader"].erase("osVersion"); }, false},
        {"header member not a string", [](Json& d) { d["zorvJsonHeader"]["software"] = 1; }, false},
        {"no descriptive sets", [](Json& d) { d.erase("descriptiveMetadataSets"); }, false},
        {"original payload content as object",
         [](Json& d) { d["descriptiveMetadataSets"][0]["originalPayload"]["content"] = Json::object(); },
         true},
        {"original payload content as number",
         [](Json& d) { d["descriptiveMetadataSets"][0]["originalPayload"]["content"] = 3; }, false},
        {"original payload without content type",
         [](Json& d) { d["descriptiveMetadataSets"][0]["originalPayload"].erase("contentType"); }, false},
        {"first frame without sets",
         [](Json& d) { d["frameBasedMetadata"]["frames"][0].erase("frameBasedMetadataSets"); }, false},
        {"first frame number as text", [](Json& d) { d["frameBasedMetadata"]["frames"][0]["frameNo"] = "0"; },
         false},
        {"no schema URIs", [](Json& d) { d["frameBasedMetadata"].erase("schemaUris"); }, false},
        {"extra members",
         [](Json& d) {
             // Extra members at the top and in the header are accepted, unlike in the two input
             // file schemas.
             d["extra"] = 1;
             d["zorvJsonHeader"]["extra"] = 2;
         },
         true},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        // Each change works on its own copy. Without it the edits would add up, and a valid row
        // after a failing one would fail too.
        Json changed = doc;
        change.apply(changed);
        EXPECT_EQ(passes(schema, changed), change.valid);
    }
}

// Payloads for the single sets. The color payloads are long and differ only in their tail, so they
// are put together from shared pieces first.
TEST(EmbeddedSchemas, SetPayloads) {
    // A bare member without surrounding braces, meant to be joined into the objects below; it is
    // not valid JSON by itself.
    const std::string cdl =
        R"("cdl": {"cdlSlope": {"r": 1, "g": 1, "b": 1}, "cdlOffset": {"r": 0, "g": 0, "b": 0},
                                       "cdlPower": {"r": 1, "g": 1, "b": 1}, "cdlSaturation": 1.0})";
    const std::string lut = R"({"lut3DData": "AAEC", "lut3DMeshPoints": 33, "lut3DScalingFactor": 1,
        "lut3DNormalization": {"gain": 1.0, "offset": 0.0},
        "lut3DSourceColorSpace": {"primaries": "GMX4", "whitePoint": "D65", "transferCurve": "Kurv4"},
        "lut3DTargetColorSpace": {"primaries": "Rec.709", "whitePoint": "D65", "transferCurve": "BT.1886"}})";
    // Left open on purpose: it ends after the lut3D list without the closing brace, so each
    // variant can append further members and close the object itself.
    const std::string colorHead = "{" + cdl + R"(, "lookApplied": true, "lookInfo": {"lookModified": false},
        "sceneColorEncoding": {"sceneColorEncodingPrimaries": "GMX4", "sceneColorEncodingWhitePoint": "D65",
                               "sceneColorEncodingTransferCurve": "Kurv4"}, "lut3D": [)" +
                                  lut + "]";
    const std::string color = colorHead + "}";
    // This design lacks lut3DID, which only the referenced design schema requires. The row using
    // it can fail only if the reference is really followed.
    const std::string colorWithCustomDesign =
        colorHead +
        R"(, "lut3DDesign": [{"lut3DDesignCustom": {"lut3DDesignKey": "com.example", "lut3DDesignValue": ""}}]})";
    // Only gamma varies, so the pair 1.5 and 3 differs in nothing but the range check of the
    // referenced schema.
    const auto colorWithDesigns = [&](const std::string& gamma) {
        return colorHead + R"(, "lut3DDesign": [
        {"lut3DDesignCustom": {"lut3DDesignKey": "com.example", "lut3DDesignValue": "", "lut3DID": "look_1"}},
        {"lut3DDesignZORVVideoParamsV2": {"blackGamma": 0, "gamma": )" +
               gamma + R"(, "knee": 0, "saturation": 1,
            "saturationByHue": {"blue": 1, "cyan": 1, "green": 1, "magenta": 1, "red": 1, "yellow": 1},
            "videoGamma": {"r": 1, "g": 1, "b": 1}, "videoPedestal": {"r": 0, "g": 0, "b": 0},
            "videoSlope": {"r": 1, "g": 1, "b": 1}}}]})";
    };
    // Written out in full because colorHead already contains a filled lut3D list. It also uses
    // other enumeration texts (GMX3, D60, linear) than the shared head.
    const std::string colorWithEmptyLutList =
        "{" + cdl + R"(, "lookApplied": true, "lookInfo": {"lookModified": false},
        "sceneColorEncoding": {"sceneColorEncodingPrimaries": "GMX3", "sceneColorEncodingWhitePoint": "D60",
                               "sceneColorEncodingTransferCurve": "linear"}, "lut3D": []})";

    // In the lens state a negative number is allowed only where it is one of the member's
    // constants: lensIris accepts -3 but not -4, lensFocusDistanceMetric accepts -1 but not -2,
    // and lensFocalLength takes 0 but not -1. Open upper limits show in the field of view, where
    // 359.9 passes and 360 does not, and in the pan angle in the same way. Frame line rectangles
    // are checked entry by entry, unlike the lists of the document envelope.
    checkTable({
        // Array length keywords are string keywords in draft-07: they do not limit item counts.
        {"audio", R"({"audioBitDepth": 24, "audioChannels": 9, "audioCodec": "PCM", "audioSampleRate": 48000,
                      "audioFileName": ["1", "2", "3", "4", "5", "6", "7", "8", "9"]})",
         true},
        {"audio",
         R"({"audioBitDepth": 0, "audioChannels": 2, "audioCodec": "PCM", "audioSampleRate": 48000})", false},
        {"audio", R"({"audioBitDepth": 24, "audioChannels": 2, "audioCodec": "PCM"})", false},
        {"monitoring_frameline", R"({"framelineFilename": "f.xml", "framelineRect": []})", true},
        {"monitoring_frameline", R"({"framelineFilename": "f.xml", "framelineRect": [
            {"framelineRectUsage": "master", "height": 1, "left": 0, "top": 0, "width": 1},
            {"framelineRectUsage": "aux", "height": 1, "left": 0, "top": 0, "width": 1},
            {"framelineRectUsage": "inactive", "height": 1, "left": 0, "top": 0, "width": 1},
            {"framelineRectUsage": "master", "height": 1, "left": 0, "top": 0, "width": 1}]})",
         true},
        {"monitoring_frameline", R"({"framelineFilename": "f.xml", "framelineRect": [
            {"framelineRectUsage": "Master", "height": 1, "left": 0, "top": 0, "width": 1}]})",
         false},
        {"monitoring_frameline", R"({"framelineFilename": "f.xml", "framelineRect": [
            {"framelineRectUsage": "master", "height": 0, "left": 0, "top": 0, "width": 1}]})",
         false},
        {"processing_color", color, true},
        {"processing_color", colorWithEmptyLutList, true},
        {"processing_color", colorWithDesigns("1.5"), true},
        {"processing_color", colorWithDesigns("3"), false}, // out of the referenced schema's range
        {"processing_color", colorWithCustomDesign, false}, // lut3DID missing in the referenced schema
        // Extra members pass outside the input files.
        {"clip_info",
         R"({"clipCreationTime": "t", "clipDuration": 10, "clipStartFrameNumber": 0, "clipUMID": "AA==",
                          "videoCodec": "ZORVRAW HDE", "unknownMember": 1})",
         true},
        {"clip_info",
         R"({"clipCreationTime": "t", "clipDuration": 10, "clipStartFrameNumber": 0, "clipUMID": "AA==",
                          "videoCodec": "Apple ProRes 422 Proxy",
                          "zorvRawPictureEssenceCoding": "ZORVRAW HDE Picture Coding 12bit"})",
         true},
        {"clip_info",
         R"({"clipCreationTime": "t", "clipDuration": 10, "clipStartFrameNumber": 0, "clipUMID": "AA==",
                          "videoCodec": "ZORVRAW HDE", "zorvRawPictureEssenceCoding": "ZORVRAW Picture Coding 12bit HDE"})",
         true},
        {"clip_info",
         R"({"clipCreationTime": "t", "clipDuration": 10, "clipStartFrameNumber": 0, "clipUMID": "AA==",
                          "videoCodec": "H.264"})",
         false},
        {"clip_info",
         R"({"clipCreationTime": "t", "clipDuration": 10, "clipStartFrameNumber": 0, "videoCodec": "ZORVRAW HDE"})",
         false},
        // Sentinel codings: a range alternative and constants; exactly one must match.
        {"lens_state", "{}", true},
        {"lens_state", R"({"lensFocusDistanceMetric": -1, "lensIris": -3, "lensFocalLength": 0})", true},
        {"lens_state", R"({"lensFocusDistanceMetric": -2})", false},
        {"lens_state", R"({"lensIris": -4})", false},
        {"lens_state", R"({"lensFocalLength": -1})", false},
        {"lens_state", R"({"lensMotorRawEncoderValueFL": -1, "lensScaleRawEncoderValueIris": 0})", true},
        {"lens_state", R"({"lensMotorRawEncoderValueFL": -2})", false},
        {"lens_state", R"({"lensHorizontalFOV": 360})", false},
        {"lens_state", R"({"lensHorizontalFOV": 359.9, "lensOISActive": true})", true},
        {"lens_device", "{}", true},
        {"lens_device", R"({"lensLimitsFocusMetric": {"min": 300, "max": -1}, "lensType": "zoom"})", true},
        {"lens_device", R"({"lensLimitsFocusMetric": {"min": 300}})", false},
        {"lens_device", R"({"lensType": "anamorphic"})", false},
        {"lens_device", R"({"lensSqueezeFactor": "1.3"})", false},
        {"positional", "{}", true},
        {"positional", R"({"orientation": {"pan": 359.5, "roll": -180, "tilt": 90}})", true},
        {"positional", R"({"orientation": {"pan": 360, "roll": 0, "tilt": 0}})", false},
        {"positional", R"({"orientation": {"pan": 10}})", false},
        {"positional", R"({"position": {"posXCoordinate": 13.4, "posYCoordinate": 52.5}})", true},
        {"positional", R"({"position": {"posXCoordinate": 13.4}})", false},
        {"slate_info", R"({"cameraIndex": "A_", "clipName": "A001C003_230101_R1AB", "clipNumber": 999})",
         true},
        {"slate_info", R"({"cameraIndex": "AB", "clipName": "AB0001C003_230101_120000_a0001", "clipNumber": 1,
                           "reelName": "AB0001_00AZ", "reelNumber": 9999, "userInfo": []})",
         true},
        {"slate_info", R"({"cameraIndex": "a", "clipName": "A001C003_230101_R1AB", "clipNumber": 1})", false},
        {"slate_info", R"({"cameraIndex": "AA", "clipName": "clip", "clipNumber": 1})", false},
        {"slate_info", R"({"cameraIndex": "AA", "clipName": "A001C003_230101_R1AB", "clipNumber": 1000})",
         false},
        {"slate_info", R"({"cameraIndex": "AA", "clipName": "A001C003_230101_R1AB", "clipNumber": 0})",
         false},
        {"recording_medium",
         R"({"mediumType": "Codex Compact Drive", "mediumFirmwareVersion": "1.2.3-beta.1+42"})", true},
        {"recording_medium", R"({"mediumType": "Codex Compact Drive", "mediumFirmwareVersion": "1.2"})",
         false},
        {"recording_medium", R"({"mediumType": "SD Card"})", false},
        {"camera_device",
         R"({"cameraModel": "ZORV ONE", "cameraSerialNumber": "1", "cameraSoftwarePackageVersion": "7.0.1"})",
         true},
        {"camera_device", R"({"cameraModel": "ZORV ONE"})", false},
        {"sensor_state_dynamic",
         R"({"averagedFrames": 1, "exposureIndex": 800, "exposureTime": "1/50", "sensorSampleRate": "24000/1001"})",
         true},
        {"sensor_state_dynamic",
         R"({"averagedFrames": 1, "exposureIndex": 800, "exposureTime": "0.02", "sensorSampleRate": "24/1"})",
         false},
        {"sensor_state_static",
         R"({"acquisitionRect": {"height": 1, "left": 0, "top": 0, "width": 1}, "burstDenoise": false,
                                    "imageReversal": {}, "exposureIndex": 800})",
         true},
        {"sensor_state_static",
         R"({"acquisitionRect": {"height": 1, "left": 0, "top": 0, "width": 1}, "burstDenoise": false})",
         false},
        {"sensor_device",
         R"({"sensorDimensions": {"height": 18.7, "width": 27.1}, "sensorName": "SENVA IV 16:9", "sensorPixelPitch": 4.2})",
         true},
        {"sensor_device",
         R"({"sensorDimensions": {"height": 18.7, "width": 27.1}, "sensorName": "SENVA IV", "sensorPixelPitch": 4.2})",
         false},
        {"processing_white_balance_dynamic", R"({"colorTemperature": 5600, "whiteBalanceTint": -16})", true},
        {"processing_white_balance_dynamic", R"({"colorTemperature": 1999, "whiteBalanceTint": 0})", false},
        {"processing_white_balance_static",
         R"({"colorimetricDataSetIdentifier": "cameraSpecific", "whiteBalanceApplied": true})", true},
        {"processing_white_balance_static",
         R"({"colorimetricDataSetIdentifier": "S5", "whiteBalanceApplied": true})", false},
        {"processing_custom_lut3d_design",
         R"({"lut3DDesignKey": "k", "lut3DDesignValue": "", "lut3DID": "9bad"})", false},
        {"processing_custom_lut3d_design",
         R"({"lut3DDesignKey": "k", "lut3DDesignValue": "", "lut3DID": "a:b.c-d", "lut3DDrtType": "custom"})",
         true},
        {"processing_texture", R"({"temporalProcessingApplied": false, "textureApplied": true,
            "textureGen1": {"textureGen1NoiseReduction": {"noiseReductionMode": "DNZ-1", "noiseReductionStrength": 3.5},
                            "textureGen1Sharpening": {"textureGen1Detail": 5, "textureGen1Sharpness": -5}}})",
         true},
        {"processing_texture", R"({"temporalProcessingApplied": false, "textureApplied": true,
            "textureGen1": {"textureGen1NoiseReduction": {"noiseReductionMode": "dnz1"},
                            "textureGen1Sharpening": {"textureGen1Detail": 5, "textureGen1Sharpness": -5}}})",
         false},
        {"project_rate", R"({"dropframe": true, "timebase": "30000/1001"})", true},
        {"project_rate", R"({"dropframe": 1, "timebase": "30000/1001"})", false},
        {"recording_checksum_static", "{}", true},
        {"recording_checksum_static", R"({"checksumType": "crc32c"})", false},
        {"recording_ptp_timestamp", R"({"seconds": 1700000000, "nanoSeconds": 500})", true},
        {"recording_ptp_timestamp", R"({"seconds": 1700000000})", false},
        {"filter",
         R"({"ndFilterDensity": 0.6, "ndFilterIndex": 2, "dynAncDataValue": [1.5], "linkedAncDeviceID": [3]})",
         true},
        {"filter", R"({"ndFilterDensity": -0.1, "ndFilterIndex": 2})", false},
        {"ancillary_device", R"({"ancDeviceID": "a", "ancDeviceType": "nd-internal", "ancDeviceValueType": [
            {"index": 4294967295, "name": "density", "unit": "none", "ratio": "1/1000",
             "distinguishedValue": [{"signal": "clear", "value": 0}]}]})",
         true},
        {"ancillary_device",
         R"({"ancDeviceID": "a", "ancDeviceType": "nd-internal", "ancDeviceValueType": [{"index": 0, "name": "d"}]})",
         false},
        {"lens_converter",
         R"({"converterFocalLenMultiplier": 1.4, "converterLightLossFactor": 1, "converterModel": "m",
                               "converterPhysicalLength": 0, "converterSerialNumber": "s"})",
         false},
        {"processing", R"({"imageProcessingModel": "ImageProcessingGen3", "blackLevelOffset": 0})", true},
        {"processing", R"({"imageProcessingModel": "ImageProcessingGen3", "maxSampleValue": -1})", false},
        {"image_size",
         R"({"displayRect": {"aspectRatio": "16/9", "height": 1, "left": 0, "top": 0, "width": 1},
                           "sampledRect": {"height": 1, "left": 0, "top": 0, "width": 1}, "storedSize": {"height": 1, "width": 1}})",
         true},
        {"image_size",
         R"({"displayRect": {"aspectRatio": "16:9", "height": 1, "left": 0, "top": 0, "width": 1},
                           "sampledRect": {"height": 1, "left": 0, "top": 0, "width": 1}, "storedSize": {"height": 1, "width": 1}})",
         false},
    });
}

namespace {

// Fills nearly all static sets, optional members included, because a member left out would be
// skipped by the writer and so never meet its schema. The values must also satisfy the schemas, as
// in the clip name and the semantic version numbers.
StaticMetadata fullStatic() {
    using namespace QorLib::Processing;
    StaticMetadata m;
    // Creates the optional camera sets; the assignments through m.color-> below need the color set
    // to exist.
    addEmptyCameraSets(m);
    // The braces fill members by position, here and below, so reordering a struct's members would
    // silently move values between members of the same type.
    m.zorvJsonHeader = {"2026-12-16T10:00:00+0000", "u", "A001C003.mxf", "iOS", "qor-cmd", "1.0.0"};
    m.processing = {ImageProcessingModel::ImageProcessingGen3,
                    "3.1.0",
                    "3.0.0",
                    std::vector<ImageProcessingModelParametersTable>{{{1, 2, 3}, "table", "1"}},
                    256,
                    65535};
    // Shared by the color decision list's slope and power and by the video parameters, where 1.0
    // per channel is valid in each place.
    const Rgb one{1.0, 1.0, 1.0};
    const ColorSpace log{Primaries::GMX4, WhitePoint::D65, TransferCurve::Kurv4};
    const ColorSpace video{Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886};
    m.color->cdl = {one, {0.0, 0.01, -0.01}, one, 1.0, "look_1"};
    m.color->lookApplied = true;
    m.color->lookInfo = {"look.klk4", 100, false, "note"};
    // The look identifier "look_1" recurs in the color decision list, in this table and in both
    // designs below. It also fits the identifier pattern, which refuses a text starting with a
    // digit such as "9bad".
    m.color->lut3D = {{{0, 1, 2, 3}, "look_1", 33, {1.0, 0.0}, 1, log, video}};
    m.color->sceneColorEncoding = {Primaries::GMX4, WhitePoint::D65, TransferCurve::Kurv4};
    m.color->tbcc = Tbcc{
        {{1, 2}, {3}}, {0, 0, 1}, std::vector<std::vector<std::uint8_t>>{{4}}, std::vector<std::uint8_t>{0}};
    m.color->videoRenderingVersion = "2";
    ZorvVideoParametersGen2 parameters{0.1, 1.0, 0.5, "look_1", 1.0, {1, 1, 1, 1, 1, 1}, one, {0.0, 0.0, 0.0},
                                       one};
    Custom3DLutDesignData design{true,    "com.example.design", {5, 6}, The3DLutDrtType::Custom, "look.cube",
                                 "look_1"};
    // Both kinds of design go into a single list entry, so one payload exercises both references
    // of the color schema.
    m.color->lut3DDesign = {{parameters, design}};
    m.texture = {false, true, TextureGen1{{NoiseReductionMode::Dnz1, 2.0}, {1.0, 10.0}},
                 TextureGen2{{7, 8}, "t.bin"}};
    m.whiteBalance = {
        ColorimetricDataSetIdentifier::CameraSpecific, {9, 9}, UnitCalibrationDataType::Indexed, true};
    m.audio = Recording::Audio{24, 2, "PCM", std::vector<std::string>{"A001.wav"}, 48000};
    m.checksumStatic.checksumType = Recording::ImageChecksumType::Crc32c;
    // The rectangles take height, left, top and width in that order. 2160 and 3840 are therefore
    // height and width, with the two offsets between them.
    m.imageSize = {Recording::ImageSizeRectangle{2160, 3840},
                   Recording::SampledImageRectangle{2160, 0, 0, 3840},
                   {"16/9", 2160, 0, 0, 3840},
                   Recording::FrameLayout::FullFrame,
                   {2160, 0, 0, 3840},
                   {2176, 3840}};
    m.projectRate = {true, "30000/1001"};
    m.sensorState = {
        {2160, 0, 0, 3840}, false, {1, 0}, Sensor::UserPixelMasking{true, {'Q', 'U', 'J', 'D'}}, 800};
    m.sensorDevice = {Sensor::ColorFilterArrayLayout::Rggb, {18.7, 27.1}, "SENVA IV 16:9", 4.2};
    // The identifier is passed as base64 text already, while the design value above is given as
    // bytes and encoded on writing.
    m.clipInfo = {Clip::ZorvrawPictureEssenceCoding::Coding12bitHde,
                  "2026-12-16T10:00:00Z",
                  100,
                  86400,
                  "AAECAw==",
                  Clip::VideoCodec::ZorvrawHde,
                  "1"};
    // This must be a reference: a copy would take all the assignments below and leave the returned
    // record without descriptive sets.
    auto& d = m.descriptiveMetadataSets;
    d.cameraDevice = Camera::CameraDevice{"ZORV ONE", "1234", "SUP", "7.0.1", "LF"};
    // Clip name, camera index and reel name have to fit the patterns of the slate schema, where
    // "clip" as a name or a lower case "a" as an index is refused.
    d.slateInfo = Clip::SlateInfo{"A_",
                                  "Cine",
                                  true,
                                  "A001C003_230101_R1AB",
                                  3,
                                  "Dir",
                                  "1",
                                  "Berlin",
                                  "Prod",
                                  "Co",
                                  "A001R1AB",
                                  1,
                                  "12",
                                  "2",
                                  4,
                                  "1",
                                  std::vector<Clip::UserInfo>{{"com.example", "x"}}};
    d.frameline = Monitoring::FrameLine{
        "lines.xml", {{"main", Monitoring::FrameLineRectangleUsageType::Master, 10, 0, 0, 20}}};
    Optic::AncillaryDevice device;
    device.ancDeviceID = "anc-1";
    device.ancDeviceType = Optic::AncillaryDeviceType::NdInternal;
    device.ancDeviceFilterDensity = 0.6;
    // 4294967295 is the largest unsigned 32-bit index, the same limit the table of set payloads
    // accepts. The ratio is present because the schema refuses a value type without unit and
    // ratio.
    device.ancDeviceValueType = std::vector<Optic::AncillaryDeviceDynamicValueType>{
        {std::vector<Optic::DistinguishedValue>{{"clear", 0.0}}, 4294967295u, 2.1, 0.0, "density", "1/1000",
         Optic::Unit::None}};
    d.ancillaryDevice = {device};
    d.lensConverter = Optic::LensConverter{1.4, 1.0, "Extender", 30000, "S1"};
    Optic::LensDevice lens;
    lens.circleOfConfusion = 0.025;
    // LensLimits takes the maximum first. Here it is -1, a constant the schema admits beside
    // ordinary distances, with a minimum of 300; the other limits follow the same order, such as
    // 22000 and 1400 for the iris.
    lens.lensLimitsFocusMetric = Optic::LensLimits{-1, 300};
    lens.lensLimitsIris = Optic::LensLimits{22000, 1400};
    lens.lensLimitsZoom = Optic::LensLimits{85000, 24000};
    lens.lensMotorRawEncoderLimitsFL = Optic::LensLimits{65535, 0};
    lens.lensScaleRawEncoderSource = Optic::LensScaleRawEncoderSource::Lnk;
    lens.lensSqueezeFactor = "2/1";
    lens.lensType = "zoom";
    lens.shimThickness = 0.0;
    d.lensDevice = lens;
    d.recordingMedium = Recording::Medium{512000, "1.2.3", "Codex", "Compact", "S2", "Codex Compact Drive"};
    return m;
}

// The optional sets are assigned whole, so no call to addEmptyCaptureSets is needed before them.
DynamicMetadata fullFrame() {
    DynamicMetadata f;
    // Values come before identifiers in the filter, and both lists have one element so that they
    // match.
    f.filter = {0.6, 2, std::vector<double>{1.5}, std::vector<std::int64_t>{1}};
    f.positional = {Positional::Orientation{359.0, -10.0, 5.0},
                    Positional::PositionClass{"EPSG:4326", 13.4, 52.5, 34.0}};
    f.whiteBalance = {5600, -0.25};
    f.checksumDynamic = Recording::ChecksumDynamic{0x04030201u, 0x1u};
    f.ptpTimestamp = Recording::PtpTimestamp{500, 1700000000};
    // The special constants -1 and 0 are used on purpose next to ordinary values, so the written
    // frame also takes the constant alternatives of the lens state schema.
    f.lensState.lensFocusDistanceMetric = -1;
    f.lensState.lensIris = 2800;
    f.lensState.lensFocalLength = 0;
    f.lensState.lensHorizontalFOV = 54.3;
    f.lensState.lensOISActive = false;
    f.lensState.lensMotorRawEncoderValueFocus = -1;
    f.sensorState = {1, 0.5, 800, "1/50", "24/1"};
    f.timecode = Recording::Timecode{1, 2, 3, 4};
    return f;
}

// Maps a set name in a written document to its schema. The kind is needed because "White Balance"
// is the title of a static and a dynamic schema.
const ER::Resource* schemaByTitle(const std::string& title, ER::SchemaKind kind) {
    for (const auto& e : ER::catalogue)
        if (e.kind == kind && parsed(*e.resource).at("title") == title)
            return e.resource;
    // Null is an expected answer: some sets in a document have no schema, and the caller skips
    // them.
    return nullptr;
}

} // namespace

// The library's own writer output passes the envelope and every set passes the schema of its title.
TEST(EmbeddedSchemas, WrittenDocumentAndItsSetsPassTheirSchemas) {
    // Two frames are written because the envelope schema looks only at the first; the loop over
    // frames below checks the sets of both.
    const std::vector<DynamicMetadata> frames{fullFrame(), fullFrame()};
    const Json doc = Json::parse(JsonMetadataConverter::toJson(fullStatic(), frames));
    EXPECT_TRUE(passes(ER::metadata_extraction_format_schema_json, doc));

    // Names of the sets that were really validated. It guards against skipped sets: if a title no
    // longer matched its schema, the set would be passed over silently, but the count at the end
    // would fall short of 27.
    std::set<std::string> checked;
    auto check = [&](const std::string& name, const Json& payload, ER::SchemaKind kind) {
        const ER::Resource* schema = schemaByTitle(name, kind);
        if (!schema)
            return; // sets without a schema (MXF generic data, application data)
        SCOPED_TRACE(name + ": " + payload.dump());
        EXPECT_TRUE(passes(*schema, payload));
        // The suffix keeps a frame set apart from a static set of the same title. Being a set,
        // `checked` counts the sets of the two equal frames once.
        checked.insert(name + (kind == ER::SchemaKind::Dynamic ? " (frame)" : ""));
    };
    // Clip based and descriptive sets both use the static schemas; only the sets inside frames are
    // checked against the dynamic ones.
    for (const auto& set : doc.at("clipBasedMetadataSets"))
        check(set.at("metadataSetName"), set.at("metadataSetPayload"), ER::SchemaKind::Static);
    for (const auto& set : doc.at("descriptiveMetadataSets"))
        check(set.at("metadataSetName"), set.at("metadataSetPayload"), ER::SchemaKind::Static);
    // Inside a frame the sets are members of one object keyed by set name, not a list with a
    // metadataSetName as above, so the name comes from the key.
    for (const auto& frame : doc.at("frameBasedMetadata").at("frames"))
        for (const auto& [name, payload] : frame.at("frameBasedMetadataSets").items())
            check(name, payload, ER::SchemaKind::Dynamic);
    // 20 static set schemas and 7 dynamic ones.
    EXPECT_EQ(checked.size(), 27u) << ::testing::PrintToString(checked);
}

// Every enumeration text the library writes is one the set schemas admit.
TEST(EmbeddedSchemas, WrittenEnumerationTextsPass) {
    // Walks all 7 codings against all 10 codecs, 70 records in all. The bounds are literals, so an
    // enumerator added at the end is not covered until they are raised.
    for (int coding = 0; coding <= 6; ++coding)
        for (int codec = 0; codec <= 9; ++codec) {
            // The coding and the codec are validated separately by the schema, so pairs that do
            // not belong together still have to pass. The other members are the least a valid
            // record needs.
            Clip::ClipInfo info{static_cast<Clip::ZorvrawPictureEssenceCoding>(coding),
                                "t",
                                1,
                                0,
                                "AA==",
                                static_cast<Clip::VideoCodec>(codec),
                                std::nullopt};
            SCOPED_TRACE(Json(info).dump());
            EXPECT_TRUE(passes(ER::clip_info_schema_json, Json(info)));
        }
    for (int layout = 0; layout <= 4; ++layout) {
        // Starts from a complete image size, so that a failure can come only from the layout text
        // replaced in the next line.
        Recording::ImageSize size = fullStatic().imageSize;
        size.frameLayout = static_cast<Recording::FrameLayout>(layout);
        SCOPED_TRACE(Json(size).dump());
        EXPECT_TRUE(passes(ER::image_size_schema_json, Json(size)));
    }
    for (auto drt : {Processing::The3DLutDrtType::Zorv, Processing::The3DLutDrtType::Custom}) {
        // The empty byte list is written as an empty base64 text, which the schema accepts; the
        // identifier is required and must start with a letter or similar, not a digit.
        Processing::Custom3DLutDesignData design{std::nullopt, "k", {}, drt, std::nullopt, "id"};
        SCOPED_TRACE(Json(design).dump());
        EXPECT_TRUE(passes(ER::processing_custom_lut3d_design_schema_json, Json(design)));
    }
}
