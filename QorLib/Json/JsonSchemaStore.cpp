// The schema store and the basic validation of one JSON text against one stored schema.
#include "Json/JsonSchemaStore.h"

#include "Result.h"

#include <exception>
#include <memory>

// Without this valijson reports an unusable schema by aborting the process.
#ifndef VALIJSON_USE_EXCEPTIONS
#define VALIJSON_USE_EXCEPTIONS 1
#endif
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

namespace QorLib::JsonValidation {

using nlohmann::json;
namespace R = EmbeddedResource;

// Fills one process-wide store from compiled-in schema texts and validates JSON against them.
// validateJson finds a schema by title and kind, parses it into a validator schema and runs the
// document through it; while the schema is parsed, references come back through fetchDocument,
// which searches the same store by $id. The store is built before its first lookup and stays
// constant afterwards, so lookups need no lock. It keeps texts, not parsed schemas, so each
// validation parses its schema anew.
JsonSchemaStore::JsonSchemaStore() {
    initialize();
}

const JsonSchemaStore& JsonSchemaStore::instance() {
    // Code run by the constructor must not call instance(): re-entering the initialisation of a
    // local static is undefined. That is why registration works on a vector passed to it.
    static const JsonSchemaStore store;
    return store;
}

void JsonSchemaStore::initialize() {
    // Entries are gathered locally and moved into the member at the end, so a schema that fails to
    // register never leaves a half-filled list. Registration order matters where entries share an
    // $id, because lookup returns the first match.
    std::vector<SchemaEntry> entries;
    entries.reserve(R::kSchemaCount);
    addSchema<R::ancillary_device_schema_json>(entries, false);
    addSchema<R::audio_schema_json>(entries, false);
    addSchema<R::camera_device_schema_json>(entries, false);
    addSchema<R::clip_info_schema_json>(entries, false);
    addSchema<R::image_size_schema_json>(entries, false);
    addSchema<R::lens_converter_schema_json>(entries, false);
    addSchema<R::lens_device_schema_json>(entries, false);
    addSchema<R::metadata_extraction_format_schema_json>(entries, false);
    addSchema<R::monitoring_frameline_schema_json>(entries, false);
    addSchema<R::processing_zorv2_video_params_schema_json>(entries, false);
    addSchema<R::processing_custom_lut3d_design_schema_json>(entries, false);
    addSchema<R::processing_color_schema_json>(entries, false);
    addSchema<R::processing_schema_json>(entries, false);
    addSchema<R::processing_texture_schema_json>(entries, false);
    addSchema<R::processing_white_balance_static_schema_json>(entries, false);
    addSchema<R::project_rate_schema_json>(entries, false);
    addSchema<R::recording_checksum_static_schema_json>(entries, false);
    addSchema<R::recording_medium_schema_json>(entries, false);
    addSchema<R::sensor_device_schema_json>(entries, false);
    addSchema<R::sensor_state_static_schema_json>(entries, false);
    addSchema<R::slate_info_schema_json>(entries, false);
    addSchema<R::parameters_schema_json>(entries, false);
    addSchema<R::overrides_schema_json>(entries, false);
    // From here on the schemas are registered as dynamic. The flag is part of the lookup key, so a
    // schema under the wrong kind is not found by getByNameAndType, though getByUrl still finds
    // it.
    addSchema<R::lens_state_schema_json>(entries, true);
    addSchema<R::recording_checksum_dynamic_schema_json>(entries, true);
    addSchema<R::recording_ptp_timestamp_schema_json>(entries, true);
    addSchema<R::sensor_state_dynamic_schema_json>(entries, true);
    addSchema<R::processing_white_balance_dynamic_schema_json>(entries, true);
    addSchema<R::filter_schema_json>(entries, true);
    addSchema<R::positional_schema_json>(entries, true);
    m_entries = std::move(entries);
}

void JsonSchemaStore::addSchemaText(std::vector<SchemaEntry>& entries, const char* buffer, std::size_t size,
                                    bool dynamic) {
    // The entry keeps this view instead of a copy, so the buffer must live as long as the store.
    const std::string_view text(buffer, size);
    // The last two arguments make malformed text throw and treat comments in the JSON as errors.
    const json schema = json::parse(text, nullptr, true, false);
    // A missing key, or a root that is no object, gives an empty string and so ends in the
    // specific errors below; a value that is not a string raises the library's type error.
    const auto member = [&schema](const char* key) {
        return schema.is_object() && schema.contains(key) ? schema.at(key).get<std::string>() : std::string();
    };
    std::string name = member("title");
    if (name.empty())
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Error loading schema: title of schema is empty");
    std::string url = member("$id");
    if (url.empty())
        QORLIB_THROW(ErrorCode::JSON_ERROR,
                     "Error loading schema: URL ($id) of schema is empty for schema: " << name);
    // Only a repeat of both title and $id is refused. Two schemas may share a title, for instance
    // a static and a dynamic one, as long as their $ids differ; the kind itself is not compared.
    for (const auto& entry : entries)
        if (entry.name == name && entry.url == url)
            QORLIB_THROW(ErrorCode::JSON_ERROR,
                         "Error loading schema: URL or name already used: " << name << " | " << url);
    // The strings are moved from here, so this has to follow the checks and messages that use
    // them.
    entries.push_back({std::move(name), std::move(url), text, dynamic});
}

std::string_view JsonSchemaStore::getByNameAndType(std::string_view name, bool dynamic) const {
    for (const auto& entry : m_entries)
        if (entry.name == name && entry.dynamic == dynamic)
            return entry.schema;
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error getting JSON schema: no "
                                               << (dynamic ? "dynamic" : "static") << " schema with name "
                                               << name << " available.");
}

std::string_view JsonSchemaStore::getByUrl(std::string_view url) const {
    for (const auto& entry : m_entries)
        if (entry.url == url)
            return entry.schema;
    QORLIB_THROW(ErrorCode::INVALID_VALUE,
                 "Error getting JSON schema: no schema with url " << url << " available.");
}

// Every call allocates a separate document that the caller owns. It must be released through
// freeDocument, whose delete matches this new.
const json* fetchDocument(const std::string& url) {
    const std::string_view text = JsonSchemaStore::instance().getByUrl(url);
    return new json(json::parse(text, nullptr, true, false));
}

void freeDocument(const json* document) {
    delete document;
}

void validateJson(std::string_view jsonText, std::string_view schemaName, bool dynamic,
                  std::vector<std::string>& errors) {
    // Looked up outside the try blocks, so an unknown schema keeps its INVALID_VALUE error instead
    // of being reported as an unreadable one.
    const std::string_view schemaText = JsonSchemaStore::instance().getByNameAndType(schemaName, dynamic);

    // Declared outside the try block because the validation further down still needs it.
    valijson::Schema schema;
    try {
        const json schemaDocument = json::parse(schemaText, nullptr, true, false);
        valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
        parser.populateSchema(valijson::adapters::NlohmannJsonAdapter(schemaDocument), schema, fetchDocument,
                              freeDocument);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR,
                     "Error reading JSON schema \"" << schemaName << "\": " << e.what());
    }

    valijson::ValidationResults results;
    bool valid = false;
    // A second try block keeps faults in the checked text apart from faults in the schema, giving
    // each its own message.
    try {
        const json document = json::parse(jsonText, nullptr, true, false);
        // Strong types switch off conversions between JSON types, so the string "5" does not pass
        // for a number.
        valijson::Validator validator(valijson::Validator::kStrongTypes);
        // Passing the results object makes the validator go on after the first failure and collect
        // the others.
        valid = validator.validate(schema, valijson::adapters::NlohmannJsonAdapter(document), &results);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Error parsing JSON: " << e.what());
    }
    if (valid)
        return;

    valijson::ValidationResults::Error error;
    // popError removes the oldest error first, so messages keep the order of discovery. Path
    // elements are joined without a separator: "<root>" and "[0]" give "Node '<root>[0]': ...".
    while (results.popError(error)) {
        std::string location;
        for (const auto& element : error.context)
            location += element;
        errors.push_back("Node '" + location + "': " + error.description);
    }
}

} // namespace QorLib::JsonValidation
