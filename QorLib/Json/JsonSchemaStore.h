// The schema store (the thirty compiled-in schemas, looked up by title and kind or by $id), the
// reference callbacks through which the validator resolves "$ref"s from the store, and
// validateJson, which checks one JSON text against one stored schema.
#pragma once

#include "Json/EmbeddedResource.h"

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorLib::JsonValidation {

class JsonSchemaStore {
public:
    struct SchemaEntry {
        std::string name;        // the schema's "title"
        std::string url;         // the schema's "$id"
        std::string_view schema; // the compiled-in text; not owned
        bool dynamic = false;    // registered as a per-frame schema
    };

    // The process-wide store, built once on first use (concurrent first callers wait for it). A
    // construction that fails leaves no store; the next call tries again.
    static const JsonSchemaStore& instance();

    // The first schema with exactly this title and kind (true = dynamic).
    std::string_view getByNameAndType(std::string_view name, bool dynamic) const;
    // The first schema whose $id equals url exactly.
    std::string_view getByUrl(std::string_view url) const;

    const std::vector<SchemaEntry>& entries() const { return m_entries; }

    // Registers one compiled-in text: it must be JSON with a non-empty "title" and "$id", and must
    // not repeat both of an entry already registered.
    template <const EmbeddedResource::Resource& resource>
    static void addSchema(std::vector<SchemaEntry>& entries, bool dynamic) {
        addSchemaText(entries, resource.buffer, resource.size, dynamic);
    }

private:
    JsonSchemaStore();
    void initialize();
    static void addSchemaText(std::vector<SchemaEntry>& entries, const char* buffer, std::size_t size,
                              bool dynamic);

    std::vector<SchemaEntry> m_entries;
};

// Reference callbacks of the validator: the stored schema with that $id, parsed into a new document
// (an unknown $id raises), and its release. Nothing is ever fetched from a network.
const nlohmann::json* fetchDocument(const std::string& url);
void freeDocument(const nlohmann::json* document);

// Checks the JSON text against the stored schema of that title and kind and appends one text per
// failure ("Node '<root>...': description") to errors; never clears errors. Raises only when the
// check is impossible: unknown schema, unreadable schema, text that is not JSON.
void validateJson(std::string_view jsonText, std::string_view schemaName, bool dynamic,
                  std::vector<std::string>& errors);

} // namespace QorLib::JsonValidation
