// The search text some providers test for words: chosen values of the file and its context, then
// every gathered metadata value, lower-cased and joined by blanks.
#pragma once

#include "Services/Interpreters/MetadataContext.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace kb {

// Absent values are left out.
std::string providerSearchText(std::initializer_list<std::optional<std::string>> values,
                               const MetadataContext& context);

} // namespace kb
