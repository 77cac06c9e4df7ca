// Reads report PDFs back with poppler's pdfinfo and pdftotext.
#pragma once

#include "Fixtures.h"
#include "Services/Reports/PDFLayout.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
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
