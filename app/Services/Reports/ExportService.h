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
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kb {

class ExportService {
public:
    // The still copies a report export made, kept for the exports that follow it, so that a contact
    // sheet of the same stills converts none of them again. A copy is used again only while its
    // still, its LUT file, the clip's look (LUT path, signal type, desqueeze) and the copy itself are
    // unchanged, so the files written are the same as without it. Each report export replaces what
    // is kept. Thread-safe.
    class StillCopies {
    public:
        StillCopies();
        ~StillCopies();
        StillCopies(const StillCopies&) = delete;
        StillCopies& operator=(const StillCopies&) = delete;

        struct Entry;

    private:
        friend class ExportService;
        std::mutex mutex_;
        std::map<std::string, std::shared_ptr<const Entry>> byName_; // by the copy's file name
    };

    // Writes the chosen formats into destination/<title>/ and returns their paths in the order
    // html, pdf, csv, json. The whole set (report files, the stills folder, the logo) is written
    // beside the final names and put in place only when every file is complete; the first failure is
    // thrown, naming the file and the system's reason, and leaves the folder as it was. After an
    // export with HTML or PDF, "stills" holds exactly this report's still copies (and whatever
    // others put there). With `copies`, still copies kept there are used again and the ones this
    // export writes are kept. One export at a time writes into a folder: another one's, in this
    // program or another, on this machine or another, is waited for a while, then this export fails
    // saying so. Exports into the folder that did not end (killed, crashed) are undone first, keeping
    // what the user changed since; a staging folder that cannot be trusted is put aside under a
    // visible name (ReportFolderRecovery's notices say so); one that cannot be undone for a failing
    // disk is this export's failure.
    std::vector<std::filesystem::path> exportReport(const CameraReport& report,
                                                    const std::set<ExportFormat>& formats,
                                                    const std::filesystem::path& destination,
                                                    StillCopies* copies = nullptr) const;
    // Writes destination/<title>/<title> Contact Sheet.pdf from still copies in a scratch folder,
    // which is removed whatever happens (a killed export's by the next export or start); a failure
    // leaves an earlier contact sheet as it was. The folder is held and recovered as for a report. With
    // `copies`, still copies kept there are linked into the scratch folder instead of being made again.
    std::filesystem::path exportContactSheet(const CameraReport& report,
                                             const std::filesystem::path& destination,
                                             StillCopies* copies = nullptr) const;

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
