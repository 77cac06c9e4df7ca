// CSV report.
#include "Services/Reports/CSVEncoder.h"

#include "GenericRawKit/TextDecoding.h"

#include <QString>

#include <algorithm>
#include <string_view>

namespace kb::CSVEncoder {

namespace {

// The columns whose texts the report formats from numbers (sizes, rates, counts, dates). Every other
// column holds text from outside: file and folder names, camera, lens, reel and slate texts, tool
// answers.
bool formatsNumbers(MetadataDisplayField field) {
    using F = MetadataDisplayField;
    switch (field) {
    case F::videoResolution:
    case F::videoAspect:
    case F::videoDesqueeze:
    case F::videoFrameRate:
    case F::videoDuration:
    case F::timecodeFPS:
    case F::audioChannels:
    case F::fileSize:
    case F::fileCreated:
    case F::fileModified:
        return true;
    default:
        return false;
    }
}

// A decimal number as our formatters write it: a sign, digits, at most one full stop.
bool isPlainNumber(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    const auto point = text.find('.');
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (point == std::string_view::npos)
        return !text.empty() && digits(text);
    return point > 0 && point + 1 < text.size() && digits(text.substr(0, point)) &&
           digits(text.substr(point + 1));
}

// Whether a spreadsheet set to trim its cells may drop the character in front of a cell: white space
// of any kind, control characters and the invisible format characters (zero-width spaces, byte order
// marks, direction marks).
bool isTrimmable(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// The cell's first character after what a spreadsheet may trim; 0 when nothing else is there.
char32_t firstKept(std::string_view cell) {
    // Most cells begin with a printable ASCII character, which is kept.
    if (!cell.empty() && cell.front() > ' ' && cell.front() < 0x7F)
        return char32_t(cell.front());
    for (char32_t c : QString::fromUtf8(cell.data(), qsizetype(cell.size())).toUcs4())
        if (!isTrimmable(c))
            return c;
    return 0;
}

// Spreadsheets run a cell that begins with one of = + - @ as a formula, also behind blanks they trim
// (a folder named " =reel"), and a formula can call HYPERLINK and send other cells away. Some importers
// read what follows a leading tab or return, so such a cell is never left as it is either.
bool runsAsFormula(std::string_view cell, bool numberColumn) {
    if (cell.empty())
        return false;
    const char32_t first = firstKept(cell);
    const bool sign = first == '=' || first == '+' || first == '-' || first == '@';
    if (!sign && cell.front() != '\t' && cell.front() != '\r')
        return false;
    // A negative number we formatted stays a number.
    return !(numberColumn && isPlainNumber(cell));
}

// A lone carriage return is quoted too: spreadsheet and RFC 4180 readers take it as a row break.
std::string escaped(const std::string& cell, bool numberColumn) {
    const bool asText = runsAsFormula(cell, numberColumn);
    if (!asText && cell.find_first_of(",\"\n\r") == std::string::npos)
        return cell;
    std::string out = asText ? "\"'" : "\"";
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// A record of one empty cell is written as "": an empty line is no record to a CSV reader, which would
// drop the clip's row.
void appendRow(std::string& out, const std::vector<MetadataDisplayField>& fields,
               const std::vector<std::string>& cells, bool header) {
    if (cells.size() == 1 && cells[0].empty()) {
        out += "\"\"\n";
        return;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += ',';
        out += escaped(cells[i], !header && formatsNumbers(fields[i]));
    }
    out += '\n';
}

} // namespace

std::vector<MetadataDisplayField> dataReportFields(const MetadataVisibilitySettings& visibility) {
    std::vector<MetadataDisplayField> fields;
    for (MetadataDisplayField field : allMetadataDisplayFields())
        if (visibility.isVisible(field, MetadataDisplayTarget::dataReports))
            fields.push_back(field);
    return fields;
}

std::string encode(const std::vector<ClipMetadata>& clips, const MetadataVisibilitySettings& visibility) {
    const auto fields = dataReportFields(visibility);
    std::string out;
    std::vector<std::string> cells;
    for (MetadataDisplayField field : fields)
        cells.push_back(csvTitle(field));
    appendRow(out, fields, cells, true);
    for (const ClipMetadata& clip : clips) {
        cells.clear();
        for (MetadataDisplayField field : fields)
            cells.push_back(displayValue(field, clip));
        appendRow(out, fields, cells, false);
    }
    // File names and tool texts are bytes; the file is always valid UTF-8.
    return decodeUtf8Replacing(out);
}

} // namespace kb::CSVEncoder
