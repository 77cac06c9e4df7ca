// CSV text of a clip's metadata: the three shapes, the members kept out of it, columns of frames
// whose members differ, the cell texts and their quoting, and the serialiser's failure.
#include "Metadata/CsvMetadataConverter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace QorLib;
using nlohmann::json;

namespace {

using Row = std::vector<std::string>;

// Splits CSV text with ";" between cells: a cell that starts with a quote runs to its closing
// quote, with doubled quotes inside standing for one.
std::vector<Row> parseCsv(const std::string& text) {
    std::vector<Row> rows;
    Row row;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or the first half of a
            // pair would end the cell. For "a""b" the pair adds one quote, the extra step skips
            // its second half, and the cell reads a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"' && cell.empty()) {
            // A quote opens quoting just at the start of a cell. After other characters it falls
            // through to the last branch and is kept as text.
            quoted = true;
        } else if (c == ';') {
            row.push_back(std::move(cell));
            // A moved-from string holds an unspecified value, so it is cleared before the next
            // cell is collected in it. The row below is treated the same way.
            cell.clear();
        } else if (c == '\n') {
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            cell += c;
        }
    }
    // Cells and rows are stored when their separator arrives, so a last line without a line feed
    // would be missing from the result. Whatever is left over here is reported instead of being
    // lost quietly.
    EXPECT_TRUE(row.empty() && cell.empty() && !quoted) << "text does not end with a line feed";
    return rows;
}

// Cuts at every line feed without looking at quotes. That is enough for the converter's text,
// where a line feed inside a value is written as a JSON escape.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // After the last line feed, start is one past it. It equals the size of the text exactly when
    // nothing follows that line feed.
    EXPECT_EQ(start, text.size()) << "text does not end with a line feed";
    return lines;
}

// Column name to cell, for one data line.
std::map<std::string, std::string> cellsOf(const std::vector<Row>& rows, std::size_t line) {
    std::map<std::string, std::string> cells;
    const Row& header = rows.at(0);
    const Row& values = rows.at(line + 1);
    EXPECT_EQ(header.size(), values.size()) << "line " << line;
    // Stops at the shorter of the two rows, so a length mismatch is reported above without reading
    // out of range. A column name that occurs twice is a failure too, since the map could hold
    // just one of its cells.
    for (std::size_t i = 0; i < header.size() && i < values.size(); ++i)
        EXPECT_TRUE(cells.emplace(header[i], values[i]).second) << "column twice: " << header[i];
    return cells;
}

// Fills the members that the converter leaves out next to neighbours that it must keep, for
// instance lut3DData beside lut3DID. A removal that takes too much shows up as well as one that
// takes too little.
StaticMetadata richStatic() {
    StaticMetadata m;
    // Has to come first: the sets reached through -> below must exist before their members are
    // assigned.
    addEmptyCameraSets(m);
    m.zorvJsonHeader.software = "qor-cmd";
    m.clipInfo.clipUMID = "060A2B34";
    m.clipInfo.clipDuration = 250;
    m.projectRate = {false, "25/1"};
    m.processing->imageProcessingModelParameterTables =
        std::vector<Processing::ImageProcessingModelParametersTable>{{{1, 2, 3}, "table", "1.0"}};
    m.color->tbcc = Processing::Tbcc{};
    Processing::The3DLut lut;
    lut.lut3DData = {4, 5, 6};
    lut.lut3DID = "lut-1";
    m.color->lut3D = {lut};
    m.texture->textureGen2 = Processing::TextureGen2{{7, 8}, std::string("grain.bin")};
    m.whiteBalance->unitCalibrationData = {1, 2, 3};
    m.mxfMetadata = Mxf::GenericMetadata{};
    return m;
}

// Three frames numbered from 0 with the same set of members, so they share one set of columns
// until a test changes single frames.
std::vector<DynamicMetadata> threeFrames() {
    std::vector<DynamicMetadata> frames(3);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        addEmptyCaptureSets(frames[i]);
        frames[i].frameNo = static_cast<std::int64_t>(i);
        frames[i].whiteBalance = {5600, -0.25};
        frames[i].checksumDynamic = Recording::ChecksumDynamic{0x01020304u, std::nullopt};
    }
    return frames;
}

} // namespace

TEST(CsvMetadataConverterTest, StaticMetadataAloneIsOneLineWithoutHeaderMxfOrBinaryData) {
    const std::string text = CsvMetadataConverter::toCsv(richStatic());
    const auto rows = parseCsv(text);
    // One header line and one data line, however deeply the metadata is nested: nesting turns into
    // column paths, not into further lines.
    ASSERT_EQ(rows.size(), 2u) << text;
    const auto cells = cellsOf(rows, 0);
    EXPECT_EQ(cells.at("clipInfo/clipDuration"), "250");
    EXPECT_EQ(cells.at("clipInfo/clipUMID"), "\"060A2B34\""); // the JSON text of the string
    EXPECT_EQ(cells.at("projectRate/dropframe"), "false");
    EXPECT_EQ(cells.at("color/lut3D/0/lut3DID"), "\"lut-1\"");
    EXPECT_EQ(cells.at("texture/textureGen2/textureGen2Filename"), "\"grain.bin\"");
    for (const auto& [column, cell] : cells) {
        // The names are searched for anywhere in the column path, so a dropped member must not
        // survive as a parent, a list element or a leaf.
        for (const char* dropped : {"zorvJsonHeader", "mxfMetadata", "imageProcessingModelParameterTables",
                                    "tbcc", "lut3DData", "textureGen2Data", "unitCalibrationData"})
            EXPECT_EQ(column.find(dropped), std::string::npos) << column;
    }
    // Columns in byte order of their paths, header paths bare.
    EXPECT_TRUE(std::is_sorted(rows[0].begin(), rows[0].end()));
    // A null checksum still has its column, and "checksumStatic" sorts before "clipInfo" because
    // 'h' comes before 'l'. The header is therefore expected to open with that bare name, without
    // a quote in front.
    EXPECT_EQ(text.substr(0, text.find(';')), "checksumStatic");
}

TEST(CsvMetadataConverterTest, UnwantedMembersAreRemoved) {
    json tree = json::parse(R"({
        "zorvJsonHeader": {"software": "x"}, "mxfMetadata": {"a": 1},
        "processing": {"imageProcessingModel": "Gen2", "imageProcessingModelParameterTables": []},
        "color": {"tbcc": {}, "lut3D": [{"lut3DData": "AAA=", "lut3DID": "a"}, {"lut3DMeshPoints": 33}]},
        "texture": {"textureGen2": {"textureGen2Data": "", "textureGen2Filename": "f"}},
        "whiteBalance": {"unitCalibrationData": "AQID", "whiteBalanceApplied": true},
        "clipInfo": {"clipUMID": "u"}})");
    removeUnwantedStaticMetadata(tree);
    // Just the named members go. Parents stay, the list keeps both elements, and the element that
    // had no lut3DData is left as it was.
    EXPECT_EQ(tree, json::parse(R"({
        "processing": {"imageProcessingModel": "Gen2"},
        "color": {"lut3D": [{"lut3DID": "a"}, {"lut3DMeshPoints": 33}]},
        "texture": {"textureGen2": {"textureGen2Filename": "f"}},
        "whiteBalance": {"whiteBalanceApplied": true},
        "clipInfo": {"clipUMID": "u"}})"));

    json sparse = json::parse(R"({"color": {}, "texture": 5})");
    removeUnwantedStaticMetadata(sparse); // nothing to remove, nothing fails
    EXPECT_EQ(sparse, json::parse(R"({"color": {}, "texture": 5})"));
    // A list in the place of whiteBalance is an error that reaches the caller, while the number in
    // the place of texture above is passed over.
    json badParent = json::parse(R"({"whiteBalance": [1]})");
    EXPECT_THROW(removeUnwantedStaticMetadata(badParent), json::type_error);
}

TEST(CsvMetadataConverterTest, ShapesOfTheText) {
    // No static metadata and no frames still give a header line and a data line, both empty.
    EXPECT_EQ(createCsvString(nullptr, {}), "\n\n");

    const auto frames = threeFrames();
    const auto framesOnly = parseCsv(CsvMetadataConverter::toCsv(frames));
    // The header and one line for each of the three frames.
    ASSERT_EQ(framesOnly.size(), 4u);
    EXPECT_EQ(cellsOf(framesOnly, 2).at("frameNo"), "2");
    EXPECT_EQ(cellsOf(framesOnly, 0).at("whiteBalance/whiteBalanceTint"), "-0.25");
    for (const auto& column : framesOnly[0])
        EXPECT_EQ(column.find("clipInfo"), std::string::npos) << column;

    // With both, every line is the frames' line, ";" and the static line: the static values are
    // repeated at the end of each data line.
    const auto lines = splitLines(CsvMetadataConverter::toCsv(richStatic(), frames));
    const auto frameLines = splitLines(CsvMetadataConverter::toCsv(frames));
    const auto staticLines = splitLines(CsvMetadataConverter::toCsv(richStatic()));
    // Both inputs together still give one line per frame below the header, not an extra line for
    // the static metadata.
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(frameLines.size(), 4u);
    ASSERT_EQ(staticLines.size(), 2u);
    EXPECT_EQ(lines[0], frameLines[0] + ";" + staticLines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], frameLines[i] + ";" + staticLines[1]) << i;
}

TEST(CsvMetadataConverterTest, FramesWithDifferentMembersStayInTheirColumns) {
    auto frames = threeFrames();
    frames[0].checksumDynamic.reset(); // written as null: one "checksumDynamic" column
    // The initialiser runs from the smallest unit up: {4, 3, 2, 1} is written as 01:02:03:04
    // below.
    frames[1].timecode = Recording::Timecode{4, 3, 2, 1};
    frames[2].ptpTimestamp = Recording::PtpTimestamp{500, 1700000000};
    // The static metadata goes in too, so a frame that leaves out a cell instead of writing an
    // empty one would shift the static columns.
    const auto rows = parseCsv(CsvMetadataConverter::toCsv(richStatic(), frames));
    ASSERT_EQ(rows.size(), 4u);
    const auto first = cellsOf(rows, 0);
    const auto second = cellsOf(rows, 1);
    const auto third = cellsOf(rows, 2);
    EXPECT_EQ(first.at("checksumDynamic"), "null");
    // An empty cell means that this frame has no such member, while the text null means that the
    // member is there without a value. The first frame has the null itself and therefore nothing
    // under checksumValue.
    EXPECT_EQ(first.at("checksumDynamic/checksumValue"), "");
    EXPECT_EQ(second.at("checksumDynamic"), "");
    // The value 0x01020304 is stored low byte first as 04 03 02 01, which is BAMCAQ== in Base64.
    // The surrounding quotes belong to the JSON text of the string.
    EXPECT_EQ(second.at("checksumDynamic/checksumValue"), "\"BAMCAQ==\"");
    EXPECT_EQ(first.at("timecode"), "");
    EXPECT_EQ(second.at("timecode"), "\"01:02:03:04\"");
    EXPECT_EQ(third.at("ptpTimestamp/seconds"), "1700000000");
    EXPECT_EQ(second.at("ptpTimestamp/seconds"), "");
    // The static cells follow the frame cells unshifted on every line.
    for (const auto& cells : {first, second, third}) {
        EXPECT_EQ(cells.at("clipInfo/clipDuration"), "250");
        EXPECT_EQ(cells.at("projectRate/timebase"), "\"25/1\"");
    }
}

TEST(CsvMetadataConverterTest, CellTexts) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    // Gathers the characters that matter to either format: the separator, a comma, a quote, a line
    // feed, a backslash, a carriage return and a two-byte UTF-8 character.
    m.clipInfo.clipUMID = "a;b,c\"d\ne\\f\r\xC3\xA4";
    m.sensorDevice->sensorPixelPitch = 5.0;
    m.sensorDevice->sensorDimensions = {24.89, 0.1};
    const std::string text = CsvMetadataConverter::toCsv(m);
    // Two lines: the line feed and return inside the value are JSON escapes.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Two layers of quoting lie on top of each other. JSON turns a quote in the value into a
    // backslash and a quote, then CSV doubles each quote, so the value opens with three quotes:
    // one from CSV and a doubled one from JSON. The UTF-8 bytes pass through unescaped.
    EXPECT_NE(text.find(R"("""a;b,c\""d\ne\\f\r)"
                        "\xC3\xA4"
                        R"(""")"),
              std::string::npos)
        << text;
    const auto rows = parseCsv(text);
    ASSERT_EQ(rows.size(), 2u);
    const auto cells = cellsOf(rows, 0);
    // Read as CSV, a cell is the value's compact JSON text.
    EXPECT_EQ(json::parse(cells.at("clipInfo/clipUMID")), m.clipInfo.clipUMID);
    // A whole number held as floating point keeps its ".0", which tells it apart from integers
    // such as clipStartFrameNumber below.
    EXPECT_EQ(cells.at("sensorDevice/sensorPixelPitch"), "5.0");
    // The height is the first member of the initialiser above. Both numbers come out in their
    // short form, without digits from binary rounding.
    EXPECT_EQ(cells.at("sensorDevice/sensorDimensions/height"), "24.89");
    EXPECT_EQ(cells.at("sensorDevice/sensorDimensions/width"), "0.1");
    EXPECT_EQ(cells.at("clipInfo/clipStartFrameNumber"), "0");
    EXPECT_EQ(cells.at("color/lut3D"), "null"); // an empty list is one column holding null
    EXPECT_EQ(cells.at("checksumStatic"), "null");

    // Invalid UTF-8 reaches the caller as the serialiser's error; no text is returned.
    m.clipInfo.clipUMID = "A\xC3\x28";
    EXPECT_THROW((void)CsvMetadataConverter::toCsv(m), json::type_error);
}
