// Shared text rules of the format kits.
#include "GenericRawKit/KitText.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kb::kittext {

namespace {

locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

char asciiLowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

} // namespace

std::string fileName(const std::filesystem::path& file) {
    return file.filename().string();
}

std::string fileStem(const std::filesystem::path& file) {
    return file.stem().string();
}

std::string lowerExtension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return lower(ext);
}

std::string lower(std::string_view text) {
    bool ascii = true;
    for (char c : text)
        ascii = ascii && !(static_cast<unsigned char>(c) & 0x80);
    if (ascii)
        return asciiLower(text);
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().toStdString();
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiLowerChar);
    return out;
}

std::string nfc(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view n) { return contains(text, n); });
}

bool containsAll(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::all_of(needles.begin(), needles.end(), [&](std::string_view n) { return contains(text, n); });
}

std::optional<double> strictDoubleOf(const std::optional<std::string>& text) {
    return text ? strictDouble(*text) : std::nullopt;
}

std::optional<double> strictDouble(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const std::string copy(text); // strtod needs a terminated text
    if (std::strlen(copy.c_str()) != copy.size())
        return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(copy.front());
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end == copy.c_str() || end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

std::optional<double> slashFraction(std::string_view text) {
    std::optional<double> first;
    std::optional<double> second;
    int count = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t slash = std::min(text.find('/', start), text.size());
        if (slash > start)
            if (auto n = strictDouble(text.substr(start, slash - start))) {
                (count == 0 ? first : second) = n;
                ++count;
            }
        start = slash + 1;
    }
    if (count == 2 && *second != 0.0)
        return *first / *second;
    return std::nullopt;
}

bool containsAsciiNoCase(std::string_view haystack, std::string_view lowerNeedle) {
    const size_t m = lowerNeedle.size();
    if (m == 0)
        return true;
    if (haystack.size() < m)
        return false;
    const auto* base = reinterpret_cast<const unsigned char*>(haystack.data());
    const auto* needle = reinterpret_cast<const unsigned char*>(lowerNeedle.data());
    auto matchesAt = [&](size_t pos) {
        for (size_t k = 0; k < m; ++k)
            if (static_cast<unsigned char>(asciiLowerChar(char(base[pos + k]))) != needle[k])
                return false;
        return true;
    };
    const size_t last = haystack.size() - m; // last possible start
    size_t pos = 0;
#if defined(__SSE2__)
    // Filter on the needle's first two bytes, sixteen starts at a time: a letter matches in both
    // cases through OR 0x20, which maps only the upper and lower form of a letter together.
    // Random media data passes the filter about once in 16 KiB, so this runs near memory speed.
    if (m >= 2) {
        auto isLetter = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
        const __m128i fold0 = _mm_set1_epi8(isLetter(needle[0]) ? 0x20 : 0);
        const __m128i fold1 = _mm_set1_epi8(isLetter(needle[1]) ? 0x20 : 0);
        const __m128i want0 = _mm_set1_epi8(char(needle[0]));
        const __m128i want1 = _mm_set1_epi8(char(needle[1]));
        for (; pos + 16 <= last + 1 && pos + 17 <= haystack.size(); pos += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos + 1));
            const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold0), want0),
                                              _mm_cmpeq_epi8(_mm_or_si128(b, fold1), want1));
            unsigned mask = unsigned(_mm_movemask_epi8(hit));
            while (mask) {
                const size_t at = pos + size_t(__builtin_ctz(mask));
                if (matchesAt(at))
                    return true;
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; pos <= last; ++pos)
        if (matchesAt(pos))
            return true;
    return false;
}

} // namespace kb::kittext
