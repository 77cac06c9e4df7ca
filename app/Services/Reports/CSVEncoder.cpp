// CSV report.
#include "Services/Reports/CSVEncoder.h"

#include "GenericRawKit/TextDecoding.h"

namespace kb::CSVEncoder {

namespace {

// A lone carriage return is quoted too: spreadsheet and RFC 4180 readers take it as a row break.
std::string escaped(const std::string& cell) {
    if (cell.find_first_of(",\"\n\r") == std::string::npos)
        return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

void appendRow(std::string& out, const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += ',';
        out += escaped(cells[i]);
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
    appendRow(out, cells);
    for (const ClipMetadata& clip : clips) {
        cells.clear();
        for (MetadataDisplayField field : fields)
            cells.push_back(displayValue(field, clip));
        appendRow(out, cells);
    }
    // File names and tool texts are bytes; the file is always valid UTF-8.
    return decodeUtf8Replacing(out);
}

} // namespace kb::CSVEncoder
