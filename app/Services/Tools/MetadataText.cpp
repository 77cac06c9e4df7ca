// Text rules shared by the tool-output readers and the metadata interpreters.
#include "Services/Tools/MetadataText.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace kb::metatext {

namespace {

// The size is passed explicitly because a string_view need not end in a null byte.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool isAsciiAlnum(char c) {
    // The cast matters: std::isalnum is undefined for negative values, which the bytes of
    // multi-byte UTF-8 are wherever char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAsciiAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Any byte of a multi-byte UTF-8 sequence counts as part of a word, so accented letters glue.
bool isWordByte(char c) {
    return isAsciiAlnum(c) || (static_cast<unsigned char>(c) & 0x80);
}

locale_t cLocale() {
    // Created once, on the first call, and kept for the life of the process, so callers must not
    // free it.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

std::string normalizeKey(std::string_view text) {
    // Tool keys are nearly always ASCII: each character is its own cluster there, so the letters and
    // digits, lower-cased, are the whole answer.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return !(static_cast<unsigned char>(c) & 0x80); })) {
        std::string out;
        out.reserve(text.size());
        for (char c : text)
            if (isAsciiAlnum(c))
                out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        return out;
    }
    QString lowered = q(text).toLower();
    QString out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lowered);
    qsizetype start = 0;
    while (start < lowered.size()) {
        qsizetype end = finder.toNextBoundary();
        // A negative result means no boundary is left; taking the rest of the text lets the loop
        // end.
        if (end < 0)
            end = lowered.size();
        QString cluster = lowered.mid(start, end - start);
        // The first code point decides for the whole cluster, so an "e" followed by a combining
        // accent keeps its accent, while a cluster that starts with a symbol is dropped whole.
        char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetterOrNumber(first))
            out += cluster;
        start = end;
    }
    return out.toStdString();
}

std::string trim(std::string_view text) {
    return q(text).trimmed().toStdString();
}

bool isBlank(std::string_view text) {
    return q(text).trimmed().isEmpty();
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    return q(haystack).contains(q(needle), Qt::CaseInsensitive);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return q(a).compare(q(b), Qt::CaseInsensitive) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first, or the unsigned subtraction would wrap and substr would
    // throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool containsWord(std::string_view haystack, std::string_view word) {
    if (word.empty())
        return false;
    // Only the first character decides, so "709" may follow letters, but a word starting with a
    // letter may not.
    const bool numeric = isAsciiDigit(word.front());
    std::size_t pos = haystack.find(word);
    while (pos != std::string_view::npos) {
        std::size_t end = pos + word.size();
        bool afterOk = end >= haystack.size() || !isWordByte(haystack[end]);
        bool beforeOk = pos == 0 || !isWordByte(haystack[pos - 1]);
        if (!beforeOk && numeric && isAsciiAlpha(haystack[pos - 1])) {
            // "bt709": letters only from the token's start up to the number.
            std::size_t i = pos;
            // In "x2bt709" the match starts at 4 and the walk back stops at 2, where the "2"
            // before it makes the match fail.
            while (i > 0 && isWordByte(haystack[i - 1]) && isAsciiAlpha(haystack[i - 1]))
                --i;
            beforeOk = i == 0 || !isWordByte(haystack[i - 1]);
        }
        // A false afterOk implies that end lies inside the haystack, so reading haystack[end] is
        // within bounds.
        if (!afterOk && !numeric && isAsciiAlpha(word.back()) && isAsciiDigit(haystack[end])) {
            // "avc1": a run of digits may close a lettered word, the mirror of "bt709".
            std::size_t i = end;
            while (i < haystack.size() && isAsciiDigit(haystack[i]))
                ++i;
            afterOk = i >= haystack.size() || !isWordByte(haystack[i]);
        }
        if (beforeOk && afterOk)
            return true;
        // Moves on by one byte, not by the word's length, so overlapping matches are tested too.
        pos = haystack.find(word, pos + 1);
    }
    return false;
}

std::optional<double> parseDouble(std::string_view text) {
    // strtod skips leading white space by itself, so it has to be refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    // strtod needs a null-terminated text, which a view does not promise.
    std::string s(text);
    char* end = nullptr;
    double v = strtod_l(s.c_str(), &end, cLocale());
    // Reading must reach the last byte: "25 fps" stops after "25" and gives nothing.
    if (end != s.c_str() + s.size())
        return std::nullopt;
    return v;
}

std::size_t graphemeCount(std::string_view text) {
    QString s = q(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    std::size_t count = 0;
    qsizetype pos = 0;
    while (pos < s.size()) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        pos = next;
        ++count;
    }
    return count;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before each part but the first, so an empty list gives an empty text.
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty())
        return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Steps over the inserted text, so a replacement that contains the pattern is not replaced
        // again: "a" to "aa" turns "a" into "aa" and stops.
        pos += to.size();
    }
    return text;
}

} // namespace kb::metatext
