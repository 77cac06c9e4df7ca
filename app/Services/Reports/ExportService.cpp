// Export service: folders, file names, asset copies and the order of the report files.
// oneTBB comes before any Qt header: Qt's "emit" keyword macro breaks TBB's headers.
#include <tbb/parallel_for.h>

#include "Services/Reports/ExportService.h"

#include "Services/Reports/CSVEncoder.h"
#include "Services/Reports/JSONDataReportEncoder.h"
#include "Services/Reports/ReportFolderRecovery.h"
#include "Services/Reports/ReportSetJournal.h"
#include "Services/Reports/ReportValueLines.h"
#include "Services/Reports/StagedReportSet.h"
#include "Services/Stills/LUTPreviewRenderer.h"
#include "Support/FolderLock.h"
#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"

#include <QDir>

#include <exception>
#include <system_error>

#include <sys/stat.h>

namespace kb {

namespace fs = std::filesystem;

namespace {

// Into the staging folder: the set's commit flushes it.
void writeFile(const fs::path& file, const std::string& bytes) {
    try {
        NativeFiles::replaceFile(file, bytes, false);
    } catch (const std::system_error& error) {
        throw ReportFileError(ReportFileError::Code::fileWriteUnknown,
                              cannotWriteMessage(file, error.code().message()));
    }
}

// Why a folder could not be made, in words: a file standing where it or one of its parents goes is
// named, instead of the system's "Not a directory".
std::string folderFailure(const fs::path& folder, std::error_code error) {
    if (error == std::errc::not_a_directory || error == std::errc::file_exists)
        for (fs::path at = folder; at.has_relative_path(); at = at.parent_path()) {
            std::error_code ignored;
            const auto status = fs::status(at, ignored);
            if (fs::exists(status) && !fs::is_directory(status))
                return at == folder ? "a file of that name is in the way"
                                    : NativeFiles::displayName(at) + " is a file, not a folder";
        }
    return error.message();
}

// The folder, made with its parents where missing. Throws ReportFileError fileWriteUnknown naming the
// folder and the reason.
fs::path createFolder(const fs::path& folder, const char* what) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error && !fs::is_directory(folder))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw ReportFileError(ReportFileError::Code::fileWriteUnknown,
                              std::string("Could not create the ") + what + " folder " +
                                  NativeFiles::displayName(folder) + ": " + folderFailure(folder, error));
    return folder;
}

// The report folder, made with its missing parents, held for this export alone (another export into
// it waits, or fails saying so), and cleared of what exports into it that did not end left there.
// Unless kept, the folders it made are removed again when they are still empty, so a failed export
// leaves no new folder behind.
class ReportFolder {
public:
    ReportFolder(const CameraReport& report, const fs::path& destination)
        : path_(destination / ExportService::sanitized(report.displayTitle())),
          stagingName_(ReportFolderRecovery::newStagingName()) {
        std::error_code error;
        for (fs::path missing = path_; !fs::exists(fs::symlink_status(missing, error));
             missing = missing.parent_path()) {
            made_.push_back(missing);
            if (!missing.has_relative_path())
                break;
        }
        createFolder(path_, "report");
        ReportFolderRecovery::removeGoneScratchFolders(QDir::tempPath().toStdString());
        // Noted before anything is made in the folder: an export killed at any moment from here on
        // leaves the next start the way to it. The note is this running export's, also for the
        // recovery of the folder below.
        const fs::path staging = path_ / stagingName_;
        ReportFolderRecovery::setRunning(staging, true);
        try {
            ReportFolderRecovery::remember(path_, staging);
            lock_.emplace(path_, [&] { ReportSetJournal::stepDone("waiting", staging); });
            ReportSetJournal::stepDone("locked", staging);
            ReportFolderRecovery::recoverFolder(path_, *lock_);
        } catch (const ReportSetJournal::Stopped&) {
            ReportFolderRecovery::setRunning(staging, false); // as when a killed process is gone
            throw;
        } catch (...) {
            lock_.reset();
            ReportFolderRecovery::forget(staging);
            ReportFolderRecovery::setRunning(staging, false);
            removeMade();
            throw;
        }
    }
    ~ReportFolder() {
        ReportFolderRecovery::setRunning(path_ / stagingName_, false);
        if (!kept_)
            removeMade();
        // The staging is gone, or stays for a recovery that its note leads to.
        struct stat st {};
        if (::lstat((path_ / stagingName_).c_str(), &st) != 0)
            ReportFolderRecovery::forget(path_ / stagingName_);
    }
    ReportFolder(const ReportFolder&) = delete;
    ReportFolder& operator=(const ReportFolder&) = delete;

    const fs::path& path() const { return path_; }
    const std::string& stagingName() const { return stagingName_; }
    // Throws when another export took the folder over meanwhile.
    void checkStillHeld() const { lock_->check(); }
    void keep() { kept_ = true; }

private:
    void removeMade() {
        lock_.reset();
        std::error_code ignored;
        for (const fs::path& folder : made_) // innermost first
            fs::remove(folder, ignored);
    }

    fs::path path_;
    std::string stagingName_;
    std::vector<fs::path> made_;
    std::optional<FolderLock> lock_;
    bool kept_ = false;
};

// The logo copy's name, or nothing when the path names no file.
std::optional<std::string> logoFileName(const std::string& logoPath) {
    const std::string name = fs::path(logoPath).filename().string();
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return ReportLines::reportLogoName(logoPath);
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

// Copies the stills through the LUT renderer into folder/"stills", in parallel; the first failure in
// list order is thrown. A copy in `kept` that still matches its still is linked or copied instead of
// converting the still again; where the report's own copy cannot be linked, `set` adopts it. Report
// copies are put into `made`, named at `finalStills`, where the export puts them (the contact sheet's
// are only read back into its PDF). Returns the name of the logo's copy beside them, when it was copied.
std::optional<std::string> copyAssets(const CameraReport& report, const fs::path& folder, CopyUse use,
                                      const KeptCopies& kept, KeptCopies* made, const fs::path& finalStills,
                                      StagedReportSet* set) {
    const fs::path stills = createFolder(folder / "stills", "stills");
    struct Copy {
        const ClipMetadata* clip;
        std::string source;
        std::string name;
        bool shown; // the contact sheet shows only a clip's first still
        KeptCopy result;
        bool adopted = false;
    };
    std::vector<Copy> copies;
    for (const ClipMetadata& clip : report.clips) {
        const auto list = ReportLines::stillList(clip);
        for (size_t i = 0; i < list.size(); ++i)
            copies.push_back({&clip, list[i], ReportLines::reportStillName(clip, list[i]),
                              use == CopyUse::report || i == 0, nullptr, false});
    }
    std::vector<std::exception_ptr> errors(copies.size());
    tbb::parallel_for(size_t(0), copies.size(), [&](size_t i) {
        Copy& copy = copies[i];
        const fs::path target = stills / copy.name;
        const fs::path final = finalStills / copy.name;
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
                // The scratch folder and the copy that the new stills folder replaces are dropped after
                // the export, so a link is all they need; a report in another folder gets a copy of its
                // own, which can then outlive the other.
                const bool replaced = use == CopyUse::report && reusable->copy == final;
                std::error_code linkError;
                if ((use == CopyUse::contactSheet || replaced) &&
                    (fs::create_hard_link(reusable->copy, target, linkError), !linkError)) {
                    if (replaced)
                        copy.result = reusable;
                    return;
                }
                // A drive without hard links (exFAT): the copy moves into the new stills folder as it
                // is, rename keeping its stamp, and back should the export fail, instead of every still
                // of the report being written again. They move together once every copy is made.
                if (replaced) {
                    copy.adopted = true;
                    copy.result = reusable;
                    return;
                }
                NativeFiles::copyFile(reusable->copy, target);
                if (const auto stamp = CopyEntry::Stamp::of(target)) {
                    auto entry = std::make_shared<CopyEntry>(*reusable);
                    entry->copy = final;
                    entry->copyStamp = *stamp;
                    copy.result = std::move(entry);
                }
                return;
            }
            auto entry = CopyEntry::before(*copy.clip, copy.source);
            LUTPreviewRenderer::writeJPEG(copy.source, *copy.clip, target, PreviewFileSync::renameOnly);
            if (entry) {
                // Renaming the folder keeps the file and its stamp.
                entry->copy = final;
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
    std::vector<fs::path> adopted;
    for (const Copy& copy : copies)
        if (copy.adopted)
            adopted.push_back(fs::path("stills") / copy.name);
    if (!adopted.empty())
        set->adopt(adopted);
    if (made)
        for (Copy& copy : copies)
            if (copy.result)
                (*made)[copy.name] = std::move(copy.result);

    if (use != CopyUse::report || !report.production.logoPath)
        return std::nullopt;
    const auto name = logoFileName(*report.production.logoPath);
    if (!name)
        return std::nullopt;
    try {
        NativeFiles::copyFile(*report.production.logoPath, folder / *name);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return name;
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
    ReportFolder folder(report, destination);
    // Everything is written into a staging folder first and put in place only once every file is
    // whole: a failure part way (a full disk at the PDF) leaves the earlier set exactly as it was.
    StagedReportSet set(folder.path(), folder.stagingName());
    const fs::path& staging = set.staging();
    std::vector<fs::path> written;
    const auto add = [&](const std::string& name) {
        set.addFile(name);
        written.push_back(folder.path() / name);
    };
    const bool visual = formats.count(ExportFormat::html) || formats.count(ExportFormat::pdf);
    KeptCopies made;
    try {
        std::optional<std::string> logo;
        if (visual) {
            KeptCopies kept;
            if (copies) {
                std::lock_guard lock(copies->mutex_);
                kept = copies->byName_;
            }
            logo = copyAssets(report, staging, CopyUse::report, kept, &made, folder.path() / "stills", &set);
            // The new stills folder holds exactly the stills of this report: those of clips gone from
            // it leave with the old folder. Anything else in it was put there by someone else, and stays.
            set.addFolder("stills",
                          [](const fs::path& name) { return !ReportLines::isReportStillName(name); });
            if (logo)
                set.addFile(*logo);
        }
        if (formats.count(ExportFormat::html)) {
            if (report.production.logoPath && !logo) {
                // The page would point at a logo that is not there: show the letter instead.
                CameraReport withoutLogo = report;
                withoutLogo.production.logoPath.reset();
                writeFile(staging / (title + ".html"),
                          htmlRenderer.render(withoutLogo, AssetMode::relative()));
            } else {
                writeFile(staging / (title + ".html"), htmlRenderer.render(report, AssetMode::relative()));
            }
            add(title + ".html");
        }
        if (formats.count(ExportFormat::pdf)) {
            // Into the staging folder: the set's commit flushes it with the other files.
            pdfRenderer.render(report, staging, staging / (title + ".pdf"), PreviewFileSync::renameOnly);
            add(title + ".pdf");
        }
        if (formats.count(ExportFormat::csv)) {
            writeFile(staging / (title + ".csv"),
                      CSVEncoder::encode(report.clips, report.metadataVisibility));
            add(title + ".csv");
        }
        if (formats.count(ExportFormat::json)) {
            writeFile(staging / (title + ".json"), JSONDataReportEncoder::encode(report));
            add(title + ".json");
        }
    } catch (...) {
        set.rethrowNamingFinalPlaces();
    }
    set.commit([&] { folder.checkStillHeld(); });
    folder.keep();
    if (copies && visual) {
        std::lock_guard lock(copies->mutex_);
        copies->byName_ = std::move(made);
    }
    return written;
}

fs::path ExportService::exportContactSheet(const CameraReport& report, const fs::path& destination,
                                           StillCopies* copies) const {
    const std::string title = sanitized(report.displayTitle());
    ReportFolder folder(report, destination);
    // One file, staged like a report's, so that a killed export leaves nothing the next one cannot tell
    // is ours.
    StagedReportSet set(folder.path(), folder.stagingName());
    const std::string name = title + " Contact Sheet.pdf";
    // Named for this machine and process, so that a scratch folder of an export that was killed is
    // removed by the next export or start.
    const fs::path scratch =
        fs::path(QDir::tempPath().toStdString()) / ReportFolderRecovery::newScratchName();
    try {
        createFolder(scratch, "temporary");
        ReportSetJournal::stepDone("scratch", scratch);
        KeptCopies kept;
        if (copies) {
            std::lock_guard lock(copies->mutex_);
            kept = copies->byName_;
        }
        copyAssets(report, scratch, CopyUse::contactSheet, kept, nullptr, scratch / "stills", nullptr);
        contactSheetRenderer.render(report, scratch, set.staging() / name);
        set.addFile(name);
    } catch (const ReportSetJournal::Stopped&) {
        throw; // as a killed process would: the scratch folder is left for the next export or start
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
        set.rethrowNamingFinalPlaces();
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    set.commit([&] { folder.checkStillHeld(); });
    folder.keep();
    return folder.path() / name;
}

} // namespace kb
