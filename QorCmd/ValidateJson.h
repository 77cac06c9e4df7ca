// Validation of a JSON document against a schema text, with every failure in the message.
#pragma once

#include <string_view>

namespace QorCmd {

// Draft 7, strict typing, references only inside the schema. An invalid document raises JSON_ERROR
// "\nValidation against JSON schema failed!\n" followed by one "Node '<path>': <why>" line per
// failure; text that is not JSON raises the JSON library's parse error.
void validateJson(std::string_view document, std::string_view schema);

} // namespace QorCmd
