// Defines one compiled-in schema resource from a raw string literal. Used only by the source the build
// generates from the schema files (Json/schemas/*.json).
#pragma once

#include "Json/EmbeddedResource.h"
#include "Json/SchemaLookup.h"

// The text is a raw string literal, split where the schema host is spliced in, e.g.
//   R"qorjson({ "$id": ")qorjson" QORLIB_SCHEMA_HOST_URL R"qorjson(/schema/json/...", ... })qorjson"
#define QORLIB_EMBEDDED_SCHEMA(name, text)                                                                   \
    namespace {                                                                                              \
    constexpr char name##_text[] = text;                                                                     \
    }                                                                                                        \
    const Resource name##_schema_json{name##_text, sizeof(name##_text) - 1};
