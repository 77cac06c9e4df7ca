// The target colour spaces a LUT may have, with what each is good for, as lookpack lists them.
#pragma once

#include <ostream>

namespace Lookpack {

// Nine lines "<colour space><tabs><note>", the notes lined up at column 24.
void listColorSpaces(std::ostream& out);

} // namespace Lookpack
