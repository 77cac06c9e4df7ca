// Validation of a JSON document against a schema text, with every failure in the message.
#pragma once

#include <string_view>

namespace QorCmd {

// Draft 7, strict typing, references only inside the schema. An invalid document raises JSON_ERROR
// "\nValidation against JSON schema failed!\n" followed by one "Node '<path>': <why>" line per
// failure; text that is not JSON (bad syntax, a number no double holds) raises JSON_ERROR "The text is not
// JSON: <why>".
void validateJson(std::string_view document, std::string_view schema);

} // namespace QorCmd
