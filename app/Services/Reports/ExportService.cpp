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
#include <sys/stat.h>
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

// The folder, made with its parents where missing; a file in its place is an error.
fs::path createFolder(const fs::path& folder, const char* what) {
    fs::create_directories(folder);
    if (!fs::is_directory(folder))
        throw fs::filesystem_error(std::string("Could not create the ") + what + " folder", folder,
                                   std::make_error_code(std::errc::not_a_directory));
    return folder;
}

fs::path reportFolder(const CameraReport& report, const fs::path& destination) {
    return createFolder(destination / ExportService::sanitized(report.displayTitle()), "report");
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
    if (const int failed = NativeFiles::syncFolder(folder))
        cannotWrite(folder, failed);
}

} // namespace

struct ExportService::StillCopies::Entry {
    // Device, inode, size and modification time of a regular file: a file replaced or rewritten since
    // shows another stamp.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        time_t seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Stamp&) const = default;

        static std::optional<Stamp> of(const fs::path& file) {
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return std::nullopt;
            return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        }
    };

    std::string still;
    Stamp stillStamp;
    std::optional<std::string> lutPath;
    std::optional<Stamp> lutStamp;
    VideoSignalType signalType;
    std::optional<double> desqueezeFactor;
    fs::path copy;
    Stamp copyStamp;

    // The entry for a copy about to be made; its copy stamp is set once the copy is written.
    static std::optional<Entry> before(const ClipMetadata& clip, const std::string& still) {
        const auto stamp = Stamp::of(still);
        if (!stamp)
            return std::nullopt;
        return Entry{still,
                     *stamp,
                     clip.lutPath,
                     clip.lutPath ? Stamp::of(*clip.lutPath) : std::nullopt,
                     clip.colorInfo.signalType,
                     clip.desqueezeFactor,
                     {},
                     {}};
    }

    // Whether the copy is still what converting `still` for `clip` would write now.
    bool matches(const ClipMetadata& clip, const std::string& source) const {
        return still == source && lutPath == clip.lutPath && signalType == clip.colorInfo.signalType &&
               desqueezeFactor == clip.desqueezeFactor && Stamp::of(source) == stillStamp &&
               (lutPath ? Stamp::of(*lutPath) : std::nullopt) == lutStamp && Stamp::of(copy) == copyStamp;
    }
};

ExportService::StillCopies::StillCopies() = default;
ExportService::StillCopies::~StillCopies() = default;

namespace {

using CopyEntry = ExportService::StillCopies::Entry;
using KeptCopy = std::shared_ptr<const CopyEntry>;

// Where an export wants its still copies: the report's in its folder, lasting and kept for later
// exports; the contact sheet's in its scratch folder, of each clip's first still only (the only one
// it shows), the others just checked to load, so a broken still fails either export alike.
enum class CopyUse { report, contactSheet };

using KeptCopies = std::map<std::string, KeptCopy>;

// Copies the stills through the LUT renderer, in parallel; the first failure in list order is thrown.
// A copy in `kept` that still matches its still is linked or copied instead of converting the still
// again. Report copies are on the disk before this returns and are put into `made` (the contact
// sheet's are only read back into its PDF). Returns whether the logo was copied.
bool copyAssets(const CameraReport& report, const fs::path& folder, CopyUse use, const KeptCopies& kept,
                KeptCopies* made) {
    const fs::path stills = createFolder(folder / "stills", "stills");
    struct Copy {
        const ClipMetadata* clip;
        std::string source;
        std::string name;
        bool shown; // the contact sheet shows only a clip's first still
        KeptCopy result;
    };
    std::vector<Copy> copies;
    for (const ClipMetadata& clip : report.clips) {
        const auto list = ReportLines::stillList(clip);
        for (size_t i = 0; i < list.size(); ++i)
            copies.push_back({&clip, list[i], ReportLines::reportStillName(clip, list[i]),
                              use == CopyUse::report || i == 0, nullptr});
    }
    std::vector<std::exception_ptr> errors(copies.size());
    tbb::parallel_for(size_t(0), copies.size(), [&](size_t i) {
        Copy& copy = copies[i];
        const fs::path target = stills / copy.name;
        try {
            const auto found = kept.find(copy.name);
            const KeptCopy reusable = found != kept.end() && found->second->matches(*copy.clip, copy.source)
                                          ? found->second
                                          : nullptr;
            if (!copy.shown) {
                if (!reusable)
                    LUTPreviewRenderer::checkStill(copy.source);
                return;
            }
            if (reusable) {
                if (reusable->copy == target) {
                    copy.result = reusable;
                    return;
                }
                // The scratch folder is new, so a link is all the contact sheet needs; a report
                // gets a copy of its own, which can then outlive the other.
                std::error_code linkError;
                if (use == CopyUse::contactSheet &&
                    (fs::create_hard_link(reusable->copy, target, linkError), !linkError))
                    return;
                NativeFiles::copyFile(reusable->copy, target);
                if (const auto stamp = CopyEntry::Stamp::of(target)) {
                    auto entry = std::make_shared<CopyEntry>(*reusable);
                    entry->copy = target;
                    entry->copyStamp = *stamp;
                    copy.result = std::move(entry);
                }
                return;
            }
            auto entry = CopyEntry::before(*copy.clip, copy.source);
            LUTPreviewRenderer::writeJPEG(copy.source, *copy.clip, target, PreviewFileSync::renameOnly);
            if (entry) {
                entry->copy = target;
                if (const auto stamp = CopyEntry::Stamp::of(target)) {
                    entry->copyStamp = *stamp;
                    copy.result = std::make_shared<const CopyEntry>(std::move(*entry));
                }
            }
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const auto& error : errors)
        if (error)
            std::rethrow_exception(error);
    // Each still was renamed into place whole; the export reports success only once they are on the
    // disk (a report folder may be on a drive that is unplugged next).
    if (use == CopyUse::report) {
        std::vector<fs::path> written;
        for (const Copy& copy : copies)
            written.push_back(stills / copy.name);
        std::sort(written.begin(), written.end());
        written.erase(std::unique(written.begin(), written.end()), written.end());
        syncWritten(written, stills);
        if (made)
            for (Copy& copy : copies)
                if (copy.result)
                    (*made)[copy.name] = std::move(copy.result);
    }

    if (use != CopyUse::report || !report.production.logoPath)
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
                                                  const fs::path& destination, StillCopies* copies) const {
    const std::string title = sanitized(report.displayTitle());
    const fs::path folder = reportFolder(report, destination);
    std::vector<fs::path> written;
    const bool visual = formats.count(ExportFormat::html) || formats.count(ExportFormat::pdf);
    bool logoCopied = false;
    if (visual) {
        KeptCopies kept, made;
        if (copies) {
            std::lock_guard lock(copies->mutex_);
            kept = copies->byName_;
        }
        logoCopied = copyAssets(report, folder, CopyUse::report, kept, &made);
        if (copies) {
            std::lock_guard lock(copies->mutex_);
            copies->byName_ = std::move(made);
        }
    }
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

fs::path ExportService::exportContactSheet(const CameraReport& report, const fs::path& destination,
                                           StillCopies* copies) const {
    const std::string title = sanitized(report.displayTitle());
    const fs::path folder = reportFolder(report, destination);
    const fs::path scratch =
        fs::path(QDir::tempPath().toStdString()) / ("Kestrelbay-ContactSheet-" + Uuid::random().toString());
    fs::create_directory(scratch);
    const fs::path file = folder / (title + " Contact Sheet.pdf");
    try {
        KeptCopies kept;
        if (copies) {
            std::lock_guard lock(copies->mutex_);
            kept = copies->byName_;
        }
        copyAssets(report, scratch, CopyUse::contactSheet, kept, nullptr);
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
