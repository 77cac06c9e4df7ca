// Schema validation of job files and of the verify report.
#include "QorCmd/ValidateJson.h"

#include "Result.h"

// Without this valijson reports an unusable schema by aborting the process.
#define VALIJSON_USE_EXCEPTIONS 1
#include <nlohmann/json.hpp>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include <string>

namespace QorCmd {

void validateJson(std::string_view document, std::string_view schema) {
    nlohmann::json documentJson;
    try {
        documentJson = nlohmann::json::parse(document);
    } catch (const nlohmann::json::exception& e) {
        // Not only syntax: a number no double holds (1e400) is refused as out of range. The library's
        // "[json.exception.<kind>.<id>] " tag says nothing to the user and is left out.
        std::string why = e.what();
        if (why.rfind("[json.exception.", 0) == 0 && why.find("] ") != std::string::npos)
            why.erase(0, why.find("] ") + 2);
        QORLIB_THROW(QorLib::ErrorCode::JSON_ERROR, "The text is not JSON: " << why);
    }
    const nlohmann::json schemaJson = nlohmann::json::parse(schema);

    // No fetch callbacks: a reference outside the schema text cannot resolve, and nothing is
    // ever read from elsewhere.
    valijson::Schema compiled;
    valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
    parser.populateSchema(valijson::adapters::NlohmannJsonAdapter(schemaJson), compiled);

    valijson::Validator validator(valijson::Validator::kStrongTypes);
    valijson::ValidationResults results;
    if (validator.validate(compiled, valijson::adapters::NlohmannJsonAdapter(documentJson), &results))
        return;

    std::string report;
    valijson::ValidationResults::Error error;
    while (results.popError(error)) {
        report += "Node '";
        for (const auto& element : error.context)
            report += element;
        report += "': " + error.description + "\n";
    }
    QORLIB_THROW(QorLib::ErrorCode::JSON_ERROR, "\nValidation against JSON schema failed!\n" << report);
}

} // namespace QorCmd
