// JSON data report, with its own writer: the document's form (" : ", escaped slashes, sorted keys)
// is not what the general JSON library prints.
#include "Services/Reports/JSONDataReportEncoder.h"

#include "GenericRawKit/TextDecoding.h"

#include "Services/Reports/CSVEncoder.h"

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <variant>

namespace kb::JSONDataReportEncoder {

namespace {

// Turns a report into JSON text in two steps: encode first builds a tree of Values, then write
// walks the tree recursively and appends to one string. Objects are sorted maps, so the order in
// which the code adds keys has no influence on the output. The tree holds its own copies of the
// texts, and nothing is returned when a number cannot be written, since write throws out of
// encode.
struct Value;
using Object = std::map<std::string, Value>; // byte order = ascending keys
using Array = std::vector<Value>;

// There is no alternative for null or true and false; an absent value is left out of its object
// instead. A new alternative needs its own branch in write, which would otherwise print nothing
// for it and leave broken JSON.
struct Value {
    std::variant<std::string, std::int64_t, double, Object, Array> v;
};

void writeString(std::string& out, const std::string& text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    // The bytes are read as unsigned. As signed values, the bytes of UTF-8 characters would be
    // negative, pass the test for control characters and index the digit table below zero.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// depth is the level of the value itself. Members are indented one level deeper and the closing
// bracket returns to the value's own level: at depth 0 members get two spaces and the bracket
// none. The opening bracket is not indented, because the caller has already written what precedes
// it on the line.
void write(std::string& out, const Value& value, int depth) {
    const std::string inner(size_t(depth + 1) * 2, ' ');
    const std::string outer(size_t(depth) * 2, ' ');
    if (auto s = std::get_if<std::string>(&value.v)) {
        writeString(out, *s);
    } else if (auto i = std::get_if<std::int64_t>(&value.v)) {
        out += std::to_string(*i);
    } else if (auto d = std::get_if<double>(&value.v)) {
        if (!std::isfinite(*d))
            throw std::invalid_argument("A number in the report is not finite and has no JSON form");
        char buffer[64];
        // Writes the shortest digits that read back as the same number, whatever the locale, so
        // 24.0 comes out as 24. The longest such text is far below 64 characters, so the buffer
        // cannot run out.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
        out.append(buffer, end);
    } else if (auto o = std::get_if<Object>(&value.v)) {
        if (o->empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& [key, member] : *o) {
            out += first ? "" : ",\n";
            first = false;
            out += inner;
            writeString(out, key);
            out += " : ";
            write(out, member, depth + 1);
        }
        out += "\n" + outer + "}";
    } else if (auto a = std::get_if<Array>(&value.v)) {
        if (a->empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (size_t k = 0; k < a->size(); ++k) {
            out += k ? ",\n" : "";
            out += inner;
            write(out, (*a)[k], depth + 1);
        }
        out += "\n" + outer + "]";
    }
}

// Whole seconds, truncated: the document carries no fractions.
std::string secondsDate(TimePoint time) {
    // Rounds down to the earlier second for times before 1970 too, where a plain cast would round
    // towards zero.
    return formatIsoDate(std::chrono::floor<std::chrono::seconds>(time));
}

// Empty texts are still written as "", so these keys are present in each report. Just logoPath is
// missing when there is none.
Value production(const ProductionInfo& p) {
    Object o{{"production", {p.production}},
             {"reportName", {p.reportName}},
             {"description", {p.description}},
             {"project", {p.project}},
             {"director", {p.director}},
             {"dop", {p.dop}},
             {"dit", {p.dit}},
             {"shootDay", {secondsDate(p.shootDay)}},
             {"camera", {p.camera}},
             {"operatorName", {p.operatorName}},
             {"location", {p.location}},
             {"notes", {p.notes}}};
    if (p.logoPath)
        o["logoPath"] = {*p.logoPath};
    return {o};
}

Value summary(const ReportSummary& s) {
    return {Object{{"clipCount", {s.clipCount}},
                   {"proxyCount", {s.proxyCount}},
                   {"totalDurationSeconds", {s.totalDurationSeconds}},
                   {"totalSizeBytes", {s.totalSizeBytes}}}};
}

} // namespace

std::string encode(const CameraReport& report) {
    // One field list drives both the "fields" array and the values of the clips, so each ID listed
    // there is also a key in every clip.
    const auto fields = CSVEncoder::dataReportFields(report.metadataVisibility);
    Array fieldList;
    for (MetadataDisplayField field : fields)
        fieldList.push_back({Object{{"id", {std::string(rawValue(field))}},
                                    {"group", {std::string(group(field))}},
                                    {"title", {std::string(title(field))}}}});
    Array clips;
    for (const ClipMetadata& clip : report.clips) {
        // The values are display texts, so numbers of a clip appear as JSON strings. A field
        // without a value keeps its key.
        Object values;
        for (MetadataDisplayField field : fields)
            values[std::string(rawValue(field))] = {displayValue(field, clip)};
        clips.push_back({Object{{"id", {clip.id.toString()}}, {"values", {std::move(values)}}}});
    }
    Value document{Object{{"schemaVersion", {report.schemaVersion}},
                          {"generatedAt", {secondsDate(report.generatedAt)}},
                          {"sourcePath", {report.sourcePath}},
                          {"production", production(report.production)},
                          {"summary", summary(report.summary)},
                          {"fields", {std::move(fieldList)}},
                          {"clips", {std::move(clips)}}}};
    std::string out;
    write(out, document, 0);
    // File names and tool texts are bytes; the document is always valid UTF-8.
    return decodeUtf8Replacing(out);
}

} // namespace kb::JSONDataReportEncoder
