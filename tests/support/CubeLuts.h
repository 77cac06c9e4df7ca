// .cube LUT texts for tests: a grid of size^3 entries, red changing fastest.
#pragma once

#include <charconv>
#include <string>

namespace kbtest {

// Entry (r, g, b) holds (r, g, b) / (size - 1) scaled by gain and capped at 1, so gain 1 is the
// identity and another gain gives a LUT whose content is known.
inline std::string cubeText(int size, const std::string& title = "", double gain = 1.0) {
    std::string text;
    if (!title.empty())
        text += "TITLE \"" + title + "\"\n";
    text += "LUT_3D_SIZE " + std::to_string(size) + "\n";
    char buffer[32];
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                const int grid[3] = {r, g, b};
                for (int c = 0; c < 3; ++c) {
                    double v = grid[c] * gain / (size - 1);
                    v = v > 1.0 ? 1.0 : v;
                    const auto end =
                        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6).ptr;
                    text.append(buffer, end);
                    text += c == 2 ? '\n' : ' ';
                }
            }
    return text;
}

} // namespace kbtest
