// The per-LUT alignment scan over the raw command-line words.
#include "LutArguments.h"

#include <stdexcept>

namespace Lookpack {

namespace {

// substr clamps its length to the word, so a word shorter than the prefix compares unequal and
// needs no check of its own.
bool startsWith(std::string_view word, std::string_view prefix) {
    return word.substr(0, prefix.size()) == prefix;
}

// A value may be attached, so "-lfoo.cube" and "--lut=foo.cube" both count as a LUT start.
// "--look-note" and "--list-color-spaces" match neither prefix.
bool isLutStart(std::string_view word) {
    return (word.size() >= 2 && startsWith(word, "-l")) || (word.size() >= 5 && startsWith(word, "--lut"));
}

// Inserting past the end of a list is undefined behaviour; the scan can ask for it when an option
// value looks like a per-LUT option, so such a command line is refused instead.
void insertEmpty(std::vector<std::string>& list, std::size_t position, const char* option) {
    if (position > list.size())
        throw std::runtime_error(std::string("Inconsistent ") + option + " arguments");
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::string());
}

// The scan fills the gap of a LUT when the next LUT starts, so the last LUT's gap is still open
// here and one empty text closes it.
void complete(std::vector<std::string>& list, std::size_t luts, const char* tooMany) {
    if (list.size() < luts)
        list.emplace_back();
    if (list.size() > luts)
        throw std::runtime_error(tooMany);
}

} // namespace

bool checkArg(std::size_t lutIndex, std::string_view word, std::string_view shortForm,
              std::string_view longForm, bool& seen) {
    if (!startsWith(word, shortForm) && !startsWith(word, longForm))
        return false;
    if (lutIndex == 0)
        throw std::runtime_error("Argument " + std::string(longForm) + " present before first Lut argument.");
    if (seen)
        throw std::runtime_error("Too many " + std::string(longForm) + " arguments for Lut " +
                                 std::to_string(lutIndex));
    seen = true;
    return true;
}

// The parsed lists have lost which LUT each value followed, so the raw words are walked again. For
// "-l a -c X -l b -c Y -d z" the parsed data list is {z}; the second -l finds no data seen for LUT
// 1 and inserts at 0, giving {"", z}.
void adjustVectors(int argc, const char* const* argv, std::vector<std::string>& designData,
                   std::vector<std::string>& designKeys) {
    bool colorSpaceSeen = false, designDataSeen = false, designKeySeen = false;
    // Counts the LUTs met so far, so LUT n has list position n - 1. Zero means that no LUT has
    // come yet.
    std::size_t lutIndex = 0;
    const auto missingColorSpace = [&] {
        return std::runtime_error("Missing --color-space arg for Lut " + std::to_string(lutIndex));
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (checkArg(lutIndex, word, "-c", "--color-space", colorSpaceSeen) ||
            checkArg(lutIndex, word, "-d", "--design-data", designDataSeen) ||
            checkArg(lutIndex, word, "-k", "--design-key", designKeySeen))
            continue;
        if (!isLutStart(word))
            continue;
        if (lutIndex == 0) {
            lutIndex = 1;
            continue;
        }
        if (!colorSpaceSeen)
            throw missingColorSpace();
        // Gaps are filled from left to right, so the entries before this position are already
        // aligned when the insert is made.
        if (!designDataSeen)
            insertEmpty(designData, lutIndex - 1, "--design-data");
        if (!designKeySeen)
            insertEmpty(designKeys, lutIndex - 1, "--design-key");
        colorSpaceSeen = designDataSeen = designKeySeen = false;
        ++lutIndex;
    }
    // No further LUT word follows the last LUT, so its color space is checked after the loop.
    if (lutIndex > 0 && !colorSpaceSeen)
        throw missingColorSpace();
    complete(designData, lutIndex, "Too many --design-data args");
    complete(designKeys, lutIndex, "Too many --design-key args");
}

} // namespace Lookpack
