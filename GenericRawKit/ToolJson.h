// Reads the JSON that outside tools print: nesting is bounded, a number too large for a double
// costs only its own field, and objects of any width are built in linear time.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// The text is not JSON, or it nests deeper than ToolJson::kMaxDepth.
class ToolJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace ToolJson {

// Real tool reports nest a handful of levels; the readers that walk the tree recurse, so a
// crafted report thousands of levels deep would otherwise exhaust the stack.
inline constexpr std::size_t kMaxDepth = 256;

// What a number beyond the range of a double (ExifTool prints a Make of "1e400" unquoted)
// becomes: its text as a JSON string, or null.
enum class Overflow { text, null };

// Parses `text` (any top-level value). Members keep the order of the text; a repeated member
// keeps its first place and takes the last value. Throws ToolJsonError.
nlohmann::ordered_json parse(std::string_view text, Overflow overflow);

} // namespace ToolJson

} // namespace kb
