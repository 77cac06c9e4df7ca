// CSV text of a clip's metadata, built from its simple JSON form.
#include "Metadata/CsvMetadataConverter.h"

#include "Metadata/SimpleJsonMetadataConverter.h"
#include "Json/SchemaLookup.h"

#include <set>
#include <utility>
#include <vector>

namespace QorLib {

using nlohmann::json;
using S = JsonSchemaLookup;

namespace {

constexpr char kSeparator = ';';

// A cell holding the separator, a comma, a quote or a line break is quoted with its quotes
// doubled, so a CSV reader gets the cell back whole. Value cells are JSON texts, so every string
// value is quoted this way (its JSON quotes doubled); numbers, booleans and null stay bare.
void appendCell(std::string& line, const std::string& cell) {
    if (cell.find_first_of(";,\"\n\r") == std::string::npos) {
        line += cell;
        return;
    }
    line += '"';
    for (const char c : cell) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

// Column name of a flattened path: the path without its leading "/".
std::string columnName(const std::string& path) {
    return path.empty() ? path : path.substr(1);
}

// Compact JSON text; a string with invalid UTF-8 makes the serialiser throw.
std::string valueText(const json& value) {
    return value.dump();
}

class Line {
public:
    explicit Line(std::string& text) : m_text(text) {}
    void cell(const std::string& content) {
        separate();
        appendCell(m_text, content);
    }
    void emptyCell() { separate(); }
    // Cells already quoted and joined by the separator.
    void joined(const std::string& cells, bool hasCells) {
        if (!hasCells)
            return;
        separate();
        m_text += cells;
    }
    void end() { m_text += '\n'; }

private:
    void separate() {
        if (!m_first)
            m_text += kSeparator;
        m_first = false;
    }
    std::string& m_text;
    bool m_first = true;
};

} // namespace

void removeUnwantedStaticMetadata(json& metadata) {
    metadata.erase(S::zorvJsonHeaderJsonName());
    metadata.erase(S::mxfGenericStaticJsonName());
    if (metadata.contains(S::processingJsonName()))
        metadata[S::processingJsonName()].erase("imageProcessingModelParameterTables");
    if (metadata.contains(S::colorJsonName()) && !metadata[S::colorJsonName()].empty()) {
        json& color = metadata[S::colorJsonName()];
        color.erase("tbcc");
        if (color.contains("lut3D"))
            for (auto& lut : color["lut3D"])
                lut.erase("lut3DData");
    }
    if (metadata.contains(S::textureJsonName())) {
        json& texture = metadata[S::textureJsonName()];
        if (texture.is_object() && texture.contains("textureGen2"))
            texture["textureGen2"].erase("textureGen2Data");
    }
    if (metadata.contains(S::whiteBalanceJsonName()))
        metadata[S::whiteBalanceJsonName()].erase("unitCalibrationData");
}

std::string createCsvString(const StaticMetadata* metadata, span<const DynamicMetadata> frames) {
    json staticPairs = json::object();
    if (metadata) {
        json tree = SimpleJsonMetadataConverter::toNlohmannJson(*metadata);
        removeUnwantedStaticMetadata(tree);
        staticPairs = tree.flatten();
    }

    std::vector<json> framePairs;
    if (!frames.empty()) {
        const json tree = SimpleJsonMetadataConverter::toNlohmannJson(frames);
        framePairs.reserve(tree.size());
        for (const auto& frame : tree)
            framePairs.push_back(frame.flatten());
    }

    // The frame columns are those of all frames together, so a member that only some frames carry
    // (a timecode, a PTP timestamp, the members of a dynamic checksum) keeps its own column and
    // every later cell stays under its header; a frame without it leaves that cell empty.
    std::set<std::string> columnSet;
    for (const auto& pairs : framePairs)
        for (const auto& [path, value] : pairs.items())
            columnSet.insert(path);
    const std::vector<std::string> frameColumns(columnSet.begin(), columnSet.end());

    std::string text;
    Line header(text);
    for (const auto& path : frameColumns)
        header.cell(columnName(path));
    for (const auto& [path, value] : staticPairs.items())
        header.cell(columnName(path));
    header.end();

    // The static cells are the same on every line: written once.
    std::string staticCells;
    {
        Line cells(staticCells);
        for (const auto& [path, value] : staticPairs.items())
            cells.cell(valueText(value));
    }
    const bool hasStaticCells = !staticPairs.empty();

    const std::size_t lineCount = framePairs.empty() ? 1 : framePairs.size();
    for (std::size_t i = 0; i < lineCount; ++i) {
        Line line(text);
        if (!framePairs.empty()) {
            // Both sequences are in byte order of the paths, and the columns hold every path of
            // the frame: one walk pairs them.
            const auto& pairs = framePairs[i].get_ref<const json::object_t&>();
            auto it = pairs.begin();
            for (const auto& column : frameColumns) {
                if (it != pairs.end() && it->first == column) {
                    line.cell(valueText(it->second));
                    ++it;
                } else {
                    line.emptyCell();
                }
            }
        }
        line.joined(staticCells, hasStaticCells);
        line.end();
    }
    return text;
}

std::string CsvMetadataConverter::toCsv(const StaticMetadata& metadata, span<const DynamicMetadata> frames) {
    return createCsvString(&metadata, frames);
}

std::string CsvMetadataConverter::toCsv(const StaticMetadata& metadata) {
    return createCsvString(&metadata, {});
}

std::string CsvMetadataConverter::toCsv(span<const DynamicMetadata> frames) {
    return createCsvString(nullptr, frames);
}

} // namespace QorLib
