// Reads report PDFs back with poppler's pdfinfo and pdftotext.
#pragma once

#include "Fixtures.h"
#include "Services/Reports/PDFLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

namespace kbtest {

struct PdfInfo {
    int pages = 0;
    std::string pageSize; // "595 x 842 pts ..."
};

inline bool havePoppler() {
    return haveTool("pdfinfo") && haveTool("pdftotext");
}

inline PdfInfo pdfInfo(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(runProgram({"pdfinfo", file.string()}, &out), 0) << file;
    PdfInfo info;
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Pages:\\s+(\\d+)")))
        info.pages = std::stoi(m[1]);
    if (std::regex_search(out, m, std::regex("Page size:\\s+([^\\n]*)")))
        info.pageSize = m[1];
    return info;
}

inline std::string pdfText(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(runProgram({"pdftotext", "-raw", file.string(), "-"}, &out), 0) << file;
    return out;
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
