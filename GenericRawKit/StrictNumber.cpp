// Locale-free strict number reading.
#include "GenericRawKit/StrictNumber.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kb {

namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::optional<double> strictDouble(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    const std::string copy(text); // strtod needs a terminated text
    if (copy.size() != std::char_traits<char>::length(copy.c_str()))
        return std::nullopt; // an embedded NUL would end the reading early
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

} // namespace kb
