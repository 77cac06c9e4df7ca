// Reading and writing .cube texts.
#include "CubeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ZorvImageSdk::Look::detail {

namespace {

constexpr uint32_t kMinSize = 2;
constexpr uint32_t kMaxSize = 256;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Reads up to n numbers separated by blanks; false unless exactly n finite numbers fill the text.
bool readFloats(std::string_view s, float* out, int n) {
    const char* p = s.data();
    const char* end = p + s.size();
    for (int i = 0; i < n; ++i) {
        while (p < end && isSpace(*p))
            ++p;
        if (p < end && *p == '+')
            ++p;
        const auto [next, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || !std::isfinite(out[i]))
            return false;
        p = next;
    }
    while (p < end && isSpace(*p))
        ++p;
    return p == end;
}

Result lineError(std::size_t line, const std::string& what) {
    return Result(Result::InvalidFormat, "Line " + std::to_string(line) + ": " + what);
}

} // namespace

Result parseCube(const char* data, std::size_t size, uint32_t scaling, CubeLut& out) {
    const float scale = static_cast<float>(scaling);
    CubeLut lut;
    std::size_t expected = 0;
    std::size_t filled = 0;
    std::size_t lineNumber = 0;
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* lineEnd = nl ? nl : end;
        std::string_view line = trim(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
        p = nl ? nl + 1 : end;
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        const char c = line.front();
        const bool number = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
        if (number) {
            if (expected == 0)
                return lineError(lineNumber, "LUT data before LUT_3D_SIZE.");
            if (filled == expected)
                return lineError(lineNumber, "more than " + std::to_string(expected) + " LUT entries.");
            float rgb[3];
            if (!readFloats(line, rgb, 3))
                return lineError(lineNumber, "expected three numbers.");
            if (!lut.values.empty())
                for (int c = 0; c < 3; ++c)
                    lut.values[filled * 3 + c] =
                        static_cast<uint16_t>(std::clamp(rgb[c], 0.0f, 1.0f) * scale + 0.5f);
            ++filled;
            continue;
        }
        if (filled > 0)
            return lineError(lineNumber, "keyword after LUT data.");
        const std::string_view keyword = line.substr(0, line.find_first_of(" \t"));
        const std::string_view rest = trim(line.substr(keyword.size()));
        if (keyword == "TITLE") {
            if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
                return lineError(lineNumber, "TITLE needs a quoted text.");
            lut.title = std::string(rest.substr(1, rest.size() - 2));
        } else if (keyword == "LUT_3D_SIZE") {
            uint32_t n = 0;
            const auto [next, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
            if (ec != std::errc() || next != rest.data() + rest.size() || n < kMinSize || n > kMaxSize)
                return lineError(lineNumber, "LUT_3D_SIZE must be a whole number from 2 to 256.");
            if (expected != 0)
                return lineError(lineNumber, "LUT_3D_SIZE given twice.");
            expected = std::size_t{n} * n * n;
            lut.size = n;
            // Each entry takes at least "0 0 0" and a line end: a file too short for the table is only
            // counted through, so that a few bytes cannot ask for the largest table.
            if (static_cast<std::size_t>(end - p) + 1 >= expected * 6)
                lut.values.assign(expected * 3, 0);
        } else if (keyword == "DOMAIN_MIN" || keyword == "DOMAIN_MAX") {
            float v[3];
            const float want = keyword == "DOMAIN_MIN" ? 0.0f : 1.0f;
            if (!readFloats(rest, v, 3) || v[0] != want || v[1] != want || v[2] != want)
                return lineError(lineNumber, "only the domain 0 to 1 is supported.");
        } else if (keyword == "LUT_1D_SIZE") {
            return lineError(lineNumber, "1D LUTs are not supported.");
        } else {
            return lineError(lineNumber, "unknown keyword '" + std::string(keyword) + "'.");
        }
    }
    if (expected == 0)
        return Result(Result::InvalidFormat, "No LUT_3D_SIZE found.");
    if (filled != expected)
        return Result(Result::InvalidFormat, "Expected " + std::to_string(expected) + " LUT entries, found " +
                                                 std::to_string(filled) + ".");
    out = std::move(lut);
    return Result::ok();
}

std::string writeCube(std::string_view title, uint32_t meshPoints, const uint16_t* data, uint32_t scaling) {
    std::string text;
    const std::size_t entries = std::size_t{meshPoints} * meshPoints * meshPoints;
    text.reserve(64 + entries * 3 * 9);
    if (!title.empty()) {
        text += "TITLE \"";
        for (const char c : title)
            text += (c == '"' || c == '\n' || c == '\r') ? ' ' : c;
        text += "\"\n";
    }
    text += "LUT_3D_SIZE " + std::to_string(meshPoints) + "\n";
    const double scale = scaling ? 1.0 / scaling : 0.0;
    char buffer[32];
    for (std::size_t i = 0; i < entries * 3; ++i) {
        const auto [next, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, data[i] * scale, std::chars_format::fixed, 6);
        text.append(buffer, next);
        text += (i % 3 == 2) ? '\n' : ' ';
    }
    return text;
}

} // namespace ZorvImageSdk::Look::detail
