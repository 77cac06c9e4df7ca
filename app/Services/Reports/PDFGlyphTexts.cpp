// Glyph texts for the ToUnicode maps of Qt's PDF writer.
#include "Services/Reports/PDFGlyphTexts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

namespace {

using Units = std::u16string;

// Adds missing text to the ToUnicode maps in a PDF that Qt has written, so that glyphs can be read
// back as characters. While the pages are painted, drawn numbers the glyphs of each font in order
// of first use and name records the text of single glyphs. Afterwards edits parses the end of the
// file, pairs the fonts found there with the recorded faces by position, and checks each pairing
// against the map Qt wrote. It returns replacements and changes no bytes itself. Where the file
// does not have the expected form, the font, or the whole set, is left as it is.
std::string_view view(const QByteArray& bytes, qsizetype from, qsizetype to) {
    return std::string_view(bytes.constData() + from, size_t(to - from));
}

// Accepts a text that is a number from its first to its last character. Empty text, trailing
// characters and a value too large for 64 bits all give nullopt.
std::optional<qint64> number(std::string_view text) {
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The UTF-16 units of a hexadecimal string <...> at `at`, moving `at` past it.
std::optional<Units> hexUnits(std::string_view text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    if (at >= text.size() || text[at] != '<')
        return std::nullopt;
    const size_t end = text.find('>', at);
    // Each UTF-16 unit takes four digits: <0041> is one unit, <D83DDE00> is a surrogate pair of
    // two, and <> gives an empty text. Any other length is refused.
    if (end == std::string_view::npos || (end - at - 1) % 4 != 0)
        return std::nullopt;
    Units units;
    for (size_t i = at + 1; i < end; i += 4) {
        unsigned value = 0;
        // from_chars stops at the first character that is not a digit, so the end is compared too;
        // "00G1" would otherwise pass as 0.
        const auto [stop, error] = std::from_chars(text.data() + i, text.data() + i + 4, value, 16);
        if (error != std::errc() || stop != text.data() + i + 4)
            return std::nullopt;
        units += char16_t(value);
    }
    at = end + 1;
    return units;
}

// The codes a ToUnicode map of Qt's gives texts to, from its bfrange and bfchar sections; nullopt when
// it is not such a map.
std::optional<std::map<quint32, Units>> readMap(std::string_view cmap) {
    std::map<quint32, Units> codes;
    // A code is exactly one unit, that is four digits. Longer or empty strings are refused as
    // codes, though they can be texts.
    const auto code = [](const Units& units) -> std::optional<quint32> {
        if (units.size() != 1)
            return std::nullopt;
        return quint32(units[0]);
    };
    // Ranges are read before single entries, so where a code occurs in both, the single entry
    // overwrites the range.
    for (const bool ranges : {true, false}) {
        const std::string_view begin = ranges ? "beginbfrange" : "beginbfchar";
        const std::string_view end = ranges ? "endbfrange" : "endbfchar";
        for (size_t at = cmap.find(begin); at != std::string_view::npos; at = cmap.find(begin, at)) {
            at += begin.size();
            const size_t stop = cmap.find(end, at);
            if (stop == std::string_view::npos)
                return std::nullopt;
            // Cut from the start of the map and not from at, so that i is the same offset in both,
            // while hexUnits cannot read beyond the end of the section.
            const std::string_view section = cmap.substr(0, stop);
            size_t i = at;
            while (true) {
                while (i < stop && (section[i] == ' ' || section[i] == '\n' || section[i] == '\r'))
                    ++i;
                if (i >= stop)
                    break;
                const auto low = hexUnits(section, i);
                if (!low || !code(*low))
                    return std::nullopt;
                if (!ranges) {
                    const auto text = hexUnits(section, i);
                    if (!text)
                        return std::nullopt;
                    codes[*code(*low)] = *text;
                    continue;
                }
                const auto high = hexUnits(section, i);
                if (!high || !code(*high) || *code(*high) < *code(*low))
                    return std::nullopt;
                while (i < stop && section[i] == ' ')
                    ++i;
                // The bracket form has one text for each code: <0001> <0003> [<0041> <0042>
                // <0043>]. The loop cannot wrap, since a code is at most 0xFFFF and c has 32 bits.
                if (i < stop && section[i] == '[') {
                    ++i;
                    for (quint32 c = *code(*low); c <= *code(*high); ++c) {
                        const auto text = hexUnits(section, i);
                        if (!text)
                            return std::nullopt;
                        codes[c] = *text;
                    }
                    while (i < stop && section[i] == ' ')
                        ++i;
                    if (i >= stop || section[i] != ']')
                        return std::nullopt;
                    ++i;
                } else {
                    // The short form gives the text of the first code and counts its last unit up:
                    // <0001> <0003> <0041> maps 1, 2 and 3 to 0041, 0042 and 0043. An empty text
                    // has no last unit to count, so it is refused.
                    auto text = hexUnits(section, i);
                    if (!text || text->empty())
                        return std::nullopt;
                    for (quint32 c = *code(*low); c <= *code(*high); ++c, ++text->back())
                        codes[c] = *text;
                }
            }
            at = stop + end.size();
        }
    }
    return codes;
}

std::string hex(const Units& units) {
    std::string out;
    char digits[8];
    for (char16_t unit : units) {
        std::snprintf(digits, sizeof digits, "%04X", unsigned(unit));
        out += digits;
    }
    return out;
}

// Half of a surrogate pair is no character by itself, so edits cannot look up a glyph for it.
bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// The Type0 fonts Qt writes:
//   N 0 obj\n<< /Type /Font\n/Subtype /Type0\n/BaseFont /..\n ... /ToUnicode M 0 R>>\nendobj\n
// and their ToUnicode maps:
//   M 0 obj\n<< /Length L >>\nstream\n<L bytes>\nendstream\nendobj\n
//   C 0 obj\n<< /Type /Font\n/Subtype /CIDFontType2\n ... /CIDToGIDMap /Identity\n<widths>>>\nendobj\n
// for the font's glyphs (the descendant font).
struct FontObjects {
    qint64 font = 0;
    qsizetype mapStart = 0, mapEnd = 0; // the map's dictionary up to its endobj
    // A view into the tail, like the offsets around it, so a FontObjects must not outlive the byte
    // array it was read from.
    std::string_view cmap;
    qsizetype widthsStart = 0, widthsEnd = 0; // the descendant font's widths
};

std::optional<qsizetype> objectAt(const std::vector<PDFTailObject>& objects, qint64 object) {
    for (const PDFTailObject& o : objects)
        if (o.number == object)
            return o.offset;
    return std::nullopt;
}

// The number of the object a reference "N 0 R" at `at` names, and where that object begins.
std::optional<std::pair<qint64, qsizetype>>
referenceAt(const QByteArray& tail, const std::vector<PDFTailObject>& objects, qsizetype at, qsizetype end) {
    // The text from at up to " 0 R" must be a bare number, so "12 0 R" gives 12. The bound at end
    // keeps a reference of a later object from being taken for this one's.
    const qsizetype numberEnd = tail.indexOf(" 0 R", at);
    const auto object = numberEnd > 0 && numberEnd < end ? number(view(tail, at, numberEnd)) : std::nullopt;
    const auto offset = object ? objectAt(objects, *object) : std::nullopt;
    if (!offset)
        return std::nullopt;
    return std::make_pair(*object, *offset);
}

// The bounds are tested before the view is made, because the offsets come from the file's own text
// and can point outside it.
bool hasAt(const QByteArray& tail, qsizetype at, std::string_view text) {
    return at >= 0 && at + qsizetype(text.size()) <= tail.size() &&
           view(tail, at, at + qsizetype(text.size())) == text;
}

std::optional<FontObjects> fontAt(const QByteArray& tail, const std::vector<PDFTailObject>& objects,
                                  const PDFTailObject& object) {
    // The object's first line is its number plus the seven characters of " 0 obj" and the line
    // break. Object 12 at offset 500 therefore has its dictionary at 509. The check below confirms
    // that the line really reads so.
    const qsizetype start = object.offset + qsizetype(std::to_string(object.number).size()) + 7;
    if (!hasAt(tail, object.offset, std::to_string(object.number) + " 0 obj\n") ||
        !hasAt(tail, start, "<< /Type /Font\n/Subtype /Type0\n"))
        return std::nullopt;
    const qsizetype end = tail.indexOf(">>\nendobj\n", start);
    const qsizetype descendant = tail.indexOf("/DescendantFonts [", start);
    const qsizetype key = tail.indexOf("/ToUnicode ", start);
    // A key found after the end of this dictionary belongs to a later object, so it counts as
    // missing.
    if (end < 0 || descendant < 0 || descendant > end || key < 0 || key > end)
        return std::nullopt;
    // 18 and 11 are the lengths of the two keys searched for above, which puts both positions on
    // the first digit of the reference.
    const auto cid = referenceAt(tail, objects, descendant + 18, end);
    const auto map = referenceAt(tail, objects, key + 11, end);
    if (!cid || !map)
        return std::nullopt;

    const qsizetype cidStart = cid->second + qsizetype(std::to_string(cid->first).size()) + 7;
    const qsizetype cidEnd = tail.indexOf(">>\nendobj\n", cidStart);
    const qsizetype identity = tail.indexOf("/CIDToGIDMap /Identity\n", cidStart);
    if (!hasAt(tail, cid->second, std::to_string(cid->first) + " 0 obj\n") ||
        !hasAt(tail, cidStart, "<< /Type /Font\n/Subtype /CIDFontType2\n") || cidEnd < 0 || identity < 0 ||
        identity > cidEnd)
        return std::nullopt;

    const qsizetype mapStart = map->second + qsizetype(std::to_string(map->first).size()) + 7;
    const qsizetype lengthStart = mapStart + 11;
    if (!hasAt(tail, map->second, std::to_string(map->first) + " 0 obj\n") ||
        !hasAt(tail, mapStart, "<< /Length "))
        return std::nullopt;
    // The length must be written as a plain number; a reference to another object fails in number
    // and the font is skipped.
    const qsizetype lengthEnd = tail.indexOf(" >>\nstream\n", lengthStart);
    const auto length = lengthEnd > 0 ? number(view(tail, lengthStart, lengthEnd)) : std::nullopt;
    const qsizetype data = lengthEnd + 11;
    // The stream must end exactly where its stated length says. This ties the three parts together
    // before the range is offered for replacement.
    if (!length || !hasAt(tail, data + *length, "\nendstream\nendobj\n"))
        return std::nullopt;
    // 18 covers the closing lines through endobj, so the map range ends where the next object can
    // begin. 23 is the length of the identity key with its line break, so the widths range starts
    // right behind it.
    return FontObjects{object.number, mapStart, data + *length + 18, view(tail, data, data + *length),
                       identity + 23, cidEnd};
}

} // namespace

// Looks for the same raw font first and then for its family and style names, so two sizes of one
// face share an entry. New faces are appended, which keeps faces_ in the order of first use; edits
// relies on that order.
PDFGlyphTexts::Face& PDFGlyphTexts::face(const QRawFont& font) {
    // A raw font stands for one font engine (a face at a size); most runs come in a few of them.
    for (const auto& [engine, index] : engines_)
        if (engine == font)
            return faces_[index];
    // Qt keeps one font object per font file and face: sizes and synthesised weights share it.
    const auto [it, added] =
        byName_.emplace(std::make_pair(font.familyName(), font.styleName()), faces_.size());
    if (added) {
        faces_.emplace_back();
        faces_.back().font = font;
    }
    engines_.emplace_back(font, it->second);
    return faces_[it->second];
}

// Must be called for the runs in the order they are painted. A new glyph gets the current size of
// glyphs as its number, so glyphs[number] leads back to it; a repeated glyph keeps its first
// number. Once a face has drawn pictures it stays marked.
void PDFGlyphTexts::drawn(const QGlyphRun& run, bool pictures) {
    Face& f = face(run.rawFont());
    f.pictures = f.pictures || pictures;
    for (quint32 glyph : run.glyphIndexes())
        if (f.numbers.emplace(glyph, quint32(f.glyphs.size())).second)
            f.glyphs.push_back(glyph);
}

// Glyph 0, which stands for a missing character, and empty texts are ignored, and the first text
// given for a glyph is kept. A font met here first also takes a place in faces_, so naming a font
// that is never drawn makes the counts in edits differ.
void PDFGlyphTexts::name(const QRawFont& font, quint32 glyph, const QString& text) {
    if (glyph != 0 && !text.isEmpty())
        face(font).texts.emplace(glyph, text);
}

std::vector<PDFTailEdit> PDFGlyphTexts::edits(const QByteArray& tail,
                                              const std::vector<PDFTailObject>& objects) const {
    std::vector<FontObjects> fonts;
    for (const PDFTailObject& object : objects)
        if (auto font = fontAt(tail, objects, object))
            fonts.push_back(*font);
    // Qt numbers a font's object when it first draws with it: in object order the fonts are in the
    // order they were first drawn here.
    std::sort(fonts.begin(), fonts.end(), [](const auto& a, const auto& b) { return a.font < b.font; });
    // Fonts and faces are matched by position alone, so with unequal counts no pairing can be
    // relied on and nothing is edited.
    if (fonts.size() != faces_.size())
        return {};
    std::vector<PDFTailEdit> edits;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const Face& f = faces_[i];
        // Codes are written with four digits, so the highest glyph number that fits is 0xFFFF.
        if ((f.texts.empty() && !f.pictures) || f.glyphs.size() > 0x10000)
            continue;
        const auto mapped = readMap(fonts[i].cmap);
        if (!mapped)
            continue;
        // Every character Qt mapped must be the one its font gives the glyph counted under that number.
        const bool agrees = std::all_of(mapped->begin(), mapped->end(), [&](const auto& entry) {
            const auto& [code, units] = entry;
            // Entries that cannot be checked through a single character are passed over: code 0,
            // codes beyond the recorded glyphs, texts of several units and surrogates. The rest
            // must match, and one mismatch leaves the whole font alone.
            if (code == 0 || code >= f.glyphs.size() || units.size() != 1 || isSurrogate(units[0]))
                return true;
            const auto glyphs = f.font.glyphIndexesForString(QString(QChar(units[0])));
            return glyphs.size() == 1 && glyphs[0] == f.glyphs[code];
        });
        if (!agrees)
            continue;
        // The list of widths is replaced by one default width for all glyphs of the font. This
        // comes before the texts are collected, so a font with pictures gets it even when there is
        // no text to add.
        if (f.pictures)
            edits.push_back({fonts[i].widthsStart, fonts[i].widthsEnd, QByteArray("/DW 1000 ")});
        std::vector<std::pair<quint32, Units>> added;
        // Takes the glyphs that were really drawn and that Qt's map has no entry for, so the
        // entries already there are never overridden.
        for (const auto& [glyph, text] : f.texts) {
            const auto at = f.numbers.find(glyph);
            if (at != f.numbers.end() && !mapped->contains(at->second))
                added.emplace_back(
                    at->second, Units(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
        }
        if (added.empty())
            continue;
        // The texts come in the order of f.texts, which is keyed by glyph and not by code; sorting
        // puts the new entries in ascending code order.
        std::sort(added.begin(), added.end());
        // A section holds at most 100 entries.
        std::string sections;
        // 250 entries, for example, become sections of 100, 100 and 50, each headed by its own
        // count.
        for (size_t at = 0; at < added.size(); at += 100) {
            const size_t n = std::min<size_t>(100, added.size() - at);
            sections += std::to_string(n) + " beginbfchar\n";
            for (size_t k = at; k < at + n; ++k)
                sections +=
                    "<" + hex(Units(1, char16_t(added[k].first))) + "> <" + hex(added[k].second) + ">\n";
            sections += "endbfchar\n";
        }
        std::string cmap(fonts[i].cmap);
        // The new sections have to stand before the closing endcmap; the last occurrence is taken.
        // A map without one gets no added texts.
        const size_t end = cmap.rfind("endcmap");
        if (end == std::string::npos)
            continue;
        cmap.insert(end, sections);
        // Rewrites the object from its dictionary through endobj, with the length of the extended
        // map. The line with the object number before it stays, so references to the map still
        // hold.
        edits.push_back({fonts[i].mapStart, fonts[i].mapEnd,
                         QByteArray::fromStdString("<< /Length " + std::to_string(cmap.size()) +
                                                   " >>\nstream\n" + cmap + "\nendstream\nendobj\n")});
    }
    // A font can give two edits, for its widths and its map, and these need not follow each other
    // in the file. All positions refer to the unedited tail, and since replacements differ in
    // length, later objects shift once they are applied.
    std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
    return edits;
}

} // namespace kb
