// Exports a camera report into a folder the user chose: any of the HTML, PDF, CSV and JSON reports,
// or the contact-sheet PDF, with LUT-converted still copies and the production logo beside them.
#pragma once

#include "Models/CameraReport.h"
#include "Models/ExportFormat.h"
#include "Services/Reports/ContactSheetPDFRenderer.h"
#include "Services/Reports/HTMLReportRenderer.h"
#include "Services/Reports/PDFReportRenderer.h"
#include "Support/JsonCoding.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kb {

class ExportService {
public:
    // Writes the chosen formats into destination/<title>/ and returns their paths in the order
    // html, pdf, csv, json. The first failure is thrown; files written before it stay. Files that
    // replace earlier ones are written under a temporary name and renamed.
    std::vector<std::filesystem::path> exportReport(const CameraReport& report,
                                                    const std::set<ExportFormat>& formats,
                                                    const std::filesystem::path& destination) const;
    // Writes destination/<title>/<title> Contact Sheet.pdf from still copies in a scratch folder,
    // which is removed whatever happens.
    std::filesystem::path exportContactSheet(const CameraReport& report,
                                             const std::filesystem::path& destination) const;

    // The report title as one folder and file name: cut at / \ ? % * | " < > :, empty pieces dropped,
    // joined with "-"; "Camera Report" when nothing (or only dots and spaces) is left; at most
    // kMaxTitleBytes long.
    static std::string sanitized(const std::string& title);
    static constexpr std::size_t kMaxTitleBytes = 160;

private:
    HTMLReportRenderer htmlRenderer;
    PDFReportRenderer pdfRenderer;
    ContactSheetPDFRenderer contactSheetRenderer;
};

} // namespace kb
