// Reads report PDFs back with poppler's pdfinfo and pdftotext, and tells which characters the
// installed fonts draw.
#pragma once

#include "Fixtures.h"
#include "Services/Reports/PDFLayout.h"
#include "TempDir.h"

#include <QFontDatabase>
#include <QRawFont>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>

namespace kbtest {

struct PdfInfo {
    int pages = 0;
    std::string pageSize; // "595 x 842 pts ..."
    std::string title;    // the document information's Title, as UTF-8
};

inline bool havePoppler() {
    return haveTool("pdfinfo") && haveTool("pdftotext");
}

inline PdfInfo pdfInfo(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(runProgram({"pdfinfo", "-enc", "UTF-8", file.string()}, &out), 0) << file;
    PdfInfo info;
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Pages:\\s+(\\d+)")))
        info.pages = std::stoi(m[1]);
    if (std::regex_search(out, m, std::regex("Page size:\\s+([^\\n]*)")))
        info.pageSize = m[1];
    if (std::regex_search(out, m, std::regex("(^|\\n)Title:[ \\t]*([^\\n]*)")))
        info.title = m[2];
    return info;
}

inline std::string pdfText(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(runProgram({"pdftotext", "-raw", file.string(), "-"}, &out), 0) << file;
    return out;
}

// What pdftotext says on its standard error while reading a file; empty for a sound one.
inline std::string pdfTextComplaints(const std::filesystem::path& file) {
    std::string complaints;
    EXPECT_EQ(
        runProgram({"sh", "-c", "pdftotext \"$1\" - 2>&1 >/dev/null", "sh", file.string()}, &complaints), 0);
    return complaints;
}

// Whether some installed font draws every one of the characters (a text of them drawn elsewhere shows
// missing glyphs, which no reader turns back into text). Needs a GUI application.
inline bool fontsDraw(std::initializer_list<char32_t> characters) {
    const QStringList families = QFontDatabase::families();
    return std::all_of(characters.begin(), characters.end(), [&](char32_t c) {
        return std::any_of(families.begin(), families.end(), [&](const QString& family) {
            return QRawFont::fromFont(QFont(family)).supportsCharacter(c);
        });
    });
}

// Problems in a file's cross-reference table: each in-use entry must point at its "N 0 obj", and
// startxref at the table. Empty when the table is sound.
inline std::string xrefProblems(const std::filesystem::path& file) {
    const std::string pdf = readFile(file);
    const size_t tail = pdf.rfind("startxref\n");
    if (tail == std::string::npos)
        return "no startxref";
    const size_t table = std::stoull(pdf.substr(tail + 10));
    if (pdf.compare(table, 7, "xref\n0 ") != 0)
        return "startxref " + std::to_string(table) + " is not at the table";
    const size_t count = std::stoull(pdf.substr(table + 7));
    size_t entry = pdf.find('\n', table + 7) + 1;
    std::string problems;
    for (size_t object = 0; object < count; ++object, entry += 20) {
        if (pdf.compare(entry + 17, 1, "n") != 0)
            continue;
        const size_t offset = std::stoull(pdf.substr(entry, 10));
        const std::string header = std::to_string(object) + " 0 obj";
        if (pdf.compare(offset, header.size(), header) != 0)
            problems += "object " + std::to_string(object) + " not at " + std::to_string(offset) + "; ";
    }
    return problems;
}

// Texts of a laid-out page, in drawing order.
inline std::vector<std::string> pageTexts(const kb::PDFPage& page) {
    std::vector<std::string> texts;
    for (const auto& item : page.items)
        if (item.kind == kb::PDFItem::Kind::text)
            texts.push_back(item.text);
    return texts;
}

} // namespace kbtest
