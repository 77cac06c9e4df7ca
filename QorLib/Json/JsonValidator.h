// Validators of the two metadata documents, built on validateJson: each checks the document and
// every set payload in it against the stored schemas and returns the failures as texts. They
// raise only when the document lacks what they walk (or is not JSON).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace QorLib::JsonValidation {

// The metadata-extraction document: the envelope, then each clip-based set ("MXF Generic Data"
// excepted) and descriptive set payload, then the sets of every frame.
class JsonValidator {
public:
    static std::vector<std::string> validate(std::string_view jsonText);
};

// The simple JSON: each set member present, then the sets of every element of "frameBased".
class SimpleJsonValidator {
public:
    static std::vector<std::string> validate(const std::string& jsonText);
};

} // namespace QorLib::JsonValidation
