// .cube parsing: LUT_3D_SIZE and data lines; every other keyword is ignored.
#include "Services/Stills/CubeLUT.h"

#include "Support/ReportFileError.h"

#include <QFile>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

namespace kb {

namespace {

bool isLineBreak(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// from_chars accepts a minus sign but no plus, so one plus is removed first; the check after it
// refuses a second one, as in "++33". The whole token must be used up, so "33.0" and "33x" give
// nothing.
std::optional<std::int64_t> integerToken(std::string_view t) {
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty() || (t.front() == '-' && t.size() == 1) || t.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

// The C locale's strtof, but without depending on the process locale.
std::optional<float> numberToken(std::string_view t) {
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty() || t.front() == '+')
        return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    if (end != t.data() + t.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    return value;
}

// Each line does one of three things: it sets the size, appends one entry of four floats, or
// changes nothing. Only a non-finite number throws.
void parseLine(std::string_view line, std::optional<std::int64_t>& size, std::vector<float>& entries) {
    while (!line.empty() && isTrimmed(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isTrimmed(line.back()))
        line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
        return;
    std::string_view tokens[3];
    int count = 0;
    size_t i = 0;
    // Reading stops at the third token, so further columns are ignored: "0.1 0.2 0.3 0.4" is taken
    // as 0.1, 0.2, 0.3.
    while (i < line.size() && count < 3) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            tokens[count++] = line.substr(start, i - start);
    }
    // The last size line wins. One whose number can't be read clears an earlier size, and parse
    // then refuses the file.
    if (count >= 2 && tokens[0] == "LUT_3D_SIZE") {
        size = integerToken(tokens[1]);
        return;
    }
    if (count < 3)
        return;
    float rgb[3];
    for (int k = 0; k < 3; ++k) {
        auto v = numberToken(tokens[k]);
        // Keyword lines with several values leave here: in "DOMAIN_MIN 0 0 0" the first token is
        // not a number, so the line is skipped without an error.
        if (!v)
            return;
        // nan and inf read as numbers, but no colour maps to them.
        if (!std::isfinite(*v))
            throw ReportFileError(ReportFileError::Code::fileReadCorruptFile,
                                  "The LUT file has an entry that is not a finite number");
        rgb[k] = *v;
    }
    // The four floats go in together, and only after all three numbers were accepted. This keeps
    // the length of entries a multiple of 4, which parse relies on when it divides by 4.
    entries.insert(entries.end(), {rgb[0], rgb[1], rgb[2], 1.0f});
}

} // namespace

// Walks the bytes once, with start at the beginning of the current line and i looking for its end.
// Size and entries are gathered independently, so the size line may come after the data; they are
// compared only at the end.
CubeLUT CubeLUT::parse(std::string_view text) {
    std::optional<std::int64_t> size;
    std::vector<float> entries;
    size_t start = 0;
    size_t i = 0;
    // Lines break at every Unicode line or paragraph separator; U+0085, U+2028 and U+2029 are
    // multi-byte in UTF-8.
    while (i <= text.size()) {
        size_t breakLength = 0;
        if (i < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (isLineBreak(c))
                breakLength = 1;
            else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
                breakLength = 2;
            else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                     (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8)
                breakLength = 3;
        }
        // The end of the text closes a line too, so a last line without a break is not lost. CR LF
        // counts as two breaks, and the empty line between them is skipped by parseLine.
        if (i == text.size() || breakLength) {
            parseLine(text.substr(start, i - start), size, entries);
            // At the end of the text there is no break to step over, and the 1 added instead is
            // what ends the loop.
            i += breakLength ? breakLength : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // Refusing sizes below 2 here also rules out negative numbers before the unsigned cast and
    // zero before the division.
    if (!size || *size < 2)
        throw ReportFileError(ReportFileError::Code::fileReadCorruptFile,
                              "The LUT file is not a valid 3D LUT");
    // The table needs size^3 entries and the file holds `held`: the size is compared by division, so a
    // size no file could hold is refused before anything is multiplied.
    const std::uint64_t held = entries.size() / 4;
    const auto side = static_cast<std::uint64_t>(*size);
    // For size 33 the table needs 35937 entries: 35937 / 33 is 1089, which equals 33 * 33, and
    // passes. With one entry fewer the quotient is 1088 and the file is refused. The first
    // comparison must stay first, since it bounds side so that side * side can't overflow.
    if (side > held / side || side * side > held / side)
        throw ReportFileError(ReportFileError::Code::fileReadCorruptFile, "The LUT file has too few entries");
    const std::uint64_t count = side * side * side;
    CubeLUT lut;
    lut.size_ = *size;
    // After the check above this can only shorten the list; entries beyond size^3 are dropped.
    entries.resize(count * 4);
    lut.data_ = std::move(entries);
    return lut;
}

CubeLUT::CubeLUT(const std::filesystem::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        throw ReportFileError(ReportFileError::Code::fileReadUnknown, "Could not read " + file.string());
    const QByteArray bytes = in.readAll();
    // readAll has no error result of its own and may return only part of the file, so the device
    // is asked afterwards.
    if (in.error() != QFileDevice::NoError)
        throw ReportFileError(ReportFileError::Code::fileReadUnknown, "Could not read " + file.string());
    // The decoded text is thrown away, as only the error flag is wanted; parse works on the
    // original bytes. The conversion to QString is what makes the decoder run, so it must stay.
    // Stateless makes a character cut off at the end of the file count as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8.decode(bytes));
    if (utf8.hasError())
        throw ReportFileError(ReportFileError::Code::fileReadUnknown, file.string() + " is not UTF-8 text");
    *this = parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace kb
