// Export service: folders, file names, asset copies and the order of the report files.
// oneTBB comes before any Qt header: Qt's "emit" keyword macro breaks TBB's headers.
#include <tbb/parallel_for.h>

#include "Services/Reports/ExportService.h"

#include "Services/Reports/CSVEncoder.h"
#include "Services/Reports/JSONDataReportEncoder.h"
#include "Services/Reports/ReportValueLines.h"
#include "Services/Stills/LUTPreviewRenderer.h"
#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"
#include "Support/Uuid.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace kb {

namespace fs = std::filesystem;

namespace {

void writeAtomically(const fs::path& file, const std::string& bytes) {
    try {
        NativeFiles::replaceFile(file, bytes, true);
    } catch (const std::system_error& error) {
        throw ReportFileError(ReportFileError::Code::fileWriteUnknown, "Could not write " +
                                                                           NativeFiles::displayName(file) +
                                                                           ": " + error.code().message());
    }
}

fs::path reportFolder(const CameraReport& report, const fs::path& destination) {
    const fs::path folder = destination / ExportService::sanitized(report.displayTitle());
    fs::create_directories(folder);
    if (!fs::is_directory(folder))
        throw fs::filesystem_error("Could not create the report folder", folder,
                                   std::make_error_code(std::errc::not_a_directory));
    return folder;
}

// The logo copy's name, or nothing when the path names no file.
std::optional<std::string> logoFileName(const std::string& logoPath) {
    const std::string name = fs::path(logoPath).filename().string();
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return ReportLines::reportLogoName(logoPath);
}

[[noreturn]] void cannotWrite(const fs::path& file, int error) {
    throw ReportFileError(ReportFileError::Code::fileWriteUnknown,
                          "Could not write " + NativeFiles::displayName(file) + ": " + std::strerror(error));
}

// Flushes the files written and then the folder that names them, so the renames that put them in
// place last too; a failure to write back is a failed write. Only these files: a sync of the whole
// file system would also wait for everything else being written to it. The files are flushed in
// parallel, so their journal commits are shared.
void syncWritten(const std::vector<fs::path>& files, const fs::path& folder) {
    std::vector<int> errors(files.size());
    tbb::parallel_for(size_t(0), files.size(), [&](size_t i) {
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        errors[i] = fd < 0 || ::fdatasync(fd) != 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
    });
    for (size_t i = 0; i < files.size(); ++i)
        if (errors[i])
            cannotWrite(files[i], errors[i]);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int failed = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    if (failed)
        cannotWrite(folder, failed);
}

// Copies the stills through the LUT renderer, in parallel; the first failure in list order is thrown.
// `durable` copies are on the disk before this returns (the report's; the contact sheet's are only
// read back into its PDF). Returns whether the logo was copied.
bool copyAssets(const CameraReport& report, const fs::path& folder, bool includeLogo, bool durable) {
    const fs::path stills = folder / "stills";
    fs::create_directories(stills);
    if (!fs::is_directory(stills))
        throw fs::filesystem_error("Could not create the stills folder", stills,
                                   std::make_error_code(std::errc::not_a_directory));
    struct Copy {
        const ClipMetadata* clip;
        std::string source;
    };
    std::vector<Copy> copies;
    for (const ClipMetadata& clip : report.clips)
        for (const std::string& still : ReportLines::stillList(clip))
            copies.push_back({&clip, still});
    std::vector<std::exception_ptr> errors(copies.size());
    std::vector<fs::path> written(copies.size());
    for (size_t i = 0; i < copies.size(); ++i)
        written[i] = stills / ReportLines::reportStillName(*copies[i].clip, copies[i].source);
    tbb::parallel_for(size_t(0), copies.size(), [&](size_t i) {
        try {
            LUTPreviewRenderer::writeJPEG(copies[i].source, *copies[i].clip, written[i],
                                          PreviewFileSync::renameOnly);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const auto& error : errors)
        if (error)
            std::rethrow_exception(error);
    // Each still was renamed into place whole; the export reports success only once they are on the
    // disk (a report folder may be on a drive that is unplugged next).
    if (durable) {
        std::sort(written.begin(), written.end());
        written.erase(std::unique(written.begin(), written.end()), written.end());
        syncWritten(written, stills);
    }

    if (!includeLogo || !report.production.logoPath)
        return false;
    const auto name = logoFileName(*report.production.logoPath);
    if (!name)
        return false;
    // Copied under a temporary name and renamed, so an earlier logo (or the source itself, when it
    // already lies in the report folder) is never lost to a failed copy.
    try {
        NativeFiles::copyFile(*report.production.logoPath, folder / *name);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

} // namespace

std::string ExportService::sanitized(const std::string& title) {
    static const std::string separators = "/\\?%*|\"<>:";
    std::string out;
    std::string piece;
    auto flush = [&] {
        if (!piece.empty())
            out += (out.empty() ? "" : "-") + piece;
        piece.clear();
    };
    for (char c : title) {
        if (separators.find(c) != std::string::npos)
            flush();
        else
            piece += c;
    }
    flush();
    // "." and ".." would put the report into the chosen folder itself or its parent.
    if (out.find_first_not_of(". ") == std::string::npos)
        return "Camera Report";
    // The longest file made from it, "<title> Contact Sheet.pdf", must fit NAME_MAX with its
    // temporary suffix.
    return NativeFiles::fitName(out, "", kMaxTitleBytes);
}

std::vector<fs::path> ExportService::exportReport(const CameraReport& report,
                                                  const std::set<ExportFormat>& formats,
                                                  const fs::path& destination) const {
    const std::string title = sanitized(report.displayTitle());
    const fs::path folder = reportFolder(report, destination);
    std::vector<fs::path> written;
    const bool visual = formats.count(ExportFormat::html) || formats.count(ExportFormat::pdf);
    bool logoCopied = false;
    if (visual)
        logoCopied = copyAssets(report, folder, true, true);
    if (formats.count(ExportFormat::html)) {
        const fs::path file = folder / (title + ".html");
        if (report.production.logoPath && !logoCopied) {
            // The page would point at a logo that is not there: show the letter instead.
            CameraReport withoutLogo = report;
            withoutLogo.production.logoPath.reset();
            writeAtomically(file, htmlRenderer.render(withoutLogo, AssetMode::relative()));
        } else {
            writeAtomically(file, htmlRenderer.render(report, AssetMode::relative()));
        }
        written.push_back(file);
    }
    if (formats.count(ExportFormat::pdf)) {
        const fs::path file = folder / (title + ".pdf");
        pdfRenderer.render(report, folder, file);
        written.push_back(file);
    }
    if (formats.count(ExportFormat::csv)) {
        const fs::path file = folder / (title + ".csv");
        writeAtomically(file, CSVEncoder::encode(report.clips, report.metadataVisibility));
        written.push_back(file);
    }
    if (formats.count(ExportFormat::json)) {
        const fs::path file = folder / (title + ".json");
        writeAtomically(file, JSONDataReportEncoder::encode(report));
        written.push_back(file);
    }
    return written;
}

fs::path ExportService::exportContactSheet(const CameraReport& report, const fs::path& destination) const {
    const std::string title = sanitized(report.displayTitle());
    const fs::path folder = reportFolder(report, destination);
    const fs::path scratch =
        fs::path(QDir::tempPath().toStdString()) / ("Kestrelbay-ContactSheet-" + Uuid::random().toString());
    fs::create_directory(scratch);
    const fs::path file = folder / (title + " Contact Sheet.pdf");
    try {
        copyAssets(report, scratch, false, false);
        contactSheetRenderer.render(report, scratch, file);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return file;
}

} // namespace kb
