// Lines up each --lut on the command line with its own --design-data and --design-key values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Lookpack {

// True when word is an occurrence of the option (its short or long form, value attached or not);
// records it in seen. Fails "Argument <long> present before first Lut argument." when lutIndex is 0
// and "Too many <long> arguments for Lut <n>" when the option was already seen for this LUT.
bool checkArg(std::size_t lutIndex, std::string_view word, std::string_view shortForm,
              std::string_view longForm, bool& seen);

// Scans the raw words (argv[1..]) and pads the parsed design-data and design-key lists with empty
// texts so that each holds one entry per LUT in LUT order. Fails "Missing --color-space arg for Lut
// <n>", "Too many --design-data args", "Too many --design-key args", or, when the scan and the
// parsed lists disagree (a value such as "-dark.cube" that looks like an option),
// "Inconsistent --design-data arguments" / "Inconsistent --design-key arguments".
void adjustVectors(int argc, const char* const* argv, std::vector<std::string>& designData,
                   std::vector<std::string>& designKeys);

} // namespace Lookpack
