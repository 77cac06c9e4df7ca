// The MXF library's header records of an opened file to static metadata, keeping the file's native
// MXF values in the generic metadata.
#include "Metadata/Converter/StaticMxfConverter.h"

#include <algorithm>

namespace QorLib {

bool zorvmxfUlIsEmpty(UlView ul) {
    return std::all_of(ul.begin(), ul.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace QorLib
