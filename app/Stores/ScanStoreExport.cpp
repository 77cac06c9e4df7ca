// Export actions of the scan session: the report in the chosen formats and the contact sheet, each
// after the stills that are still missing have been made.
#include "Stores/ScanStore.h"

#include "Stores/SettingsStore.h"
#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"

#include <QPointer>

#include <chrono>
#include <exception>

namespace kb {

namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

// How a failed export's issue speaks of the export itself, naming the chosen folder.
std::string theExportInto(const std::filesystem::path& destination) {
    return "The export into " + NativeFiles::displayName(destination);
}

// A failed export's issue: a sentence naming the file or folder and the reason. The export's own
// errors say so already; anything else is said of the chosen folder.
std::string failureSentence(const std::exception& error, const std::filesystem::path& destination) {
    if (dynamic_cast<const ReportFileError*>(&error))
        return error.what();
    const std::string into = theExportInto(destination) + " failed";
    if (const auto* fileError = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return into + " at " + NativeFiles::displayName(fileError->path1()) + ": " +
               fileError->code().message();
    return into + ": " + error.what();
}

// What an export needs across the wait for its stills.
struct ExportJob {
    ScanStore::ExportKind kind;
    std::set<ExportFormat> formats;
    std::filesystem::path source;
    std::filesystem::path destination;
    QPointer<SettingsStore> settings;
    std::stop_source stop;
    // Set when a scan starts or the source changes while the stills are made: the clip list the
    // user asked to export is gone, so writing a report of the new one would be wrong.
    bool sessionReplaced = false;
    bool wasScanning = false;
    QMetaObject::Connection scanWatch, sourceWatch;
};

} // namespace

CameraReport ScanStore::makeReport(const std::filesystem::path& sourceURL,
                                   const SettingsStore& settings) const {
    ProductionInfo credits = production_;
    credits.reportName = text(settings.reportName());
    credits.description = text(settings.reportDescription());
    credits.project = text(settings.project());
    credits.director = text(settings.director());
    credits.dop = text(settings.dop());
    credits.dit = text(settings.dit());
    if (!settings.reportNotes().isEmpty())
        credits.notes = text(settings.reportNotes());
    credits.logoPath = settings.logoPath() ? std::optional(text(*settings.logoPath())) : std::nullopt;
    return CameraReport("1.0", std::chrono::system_clock::now(), sourceURL.string(), std::move(credits),
                        clips(), errors_, proxyCount_, settings.stillsPerClip(),
                        text(settings.colorConversion()), settings.reportTheme(),
                        settings.reportOrientation(), settings.metadataVisibility());
}

void ScanStore::exportReport(const std::set<ExportFormat>& formats, SettingsStore& settings) {
    runExport(ExportKind::report, formats, settings);
}

void ScanStore::exportContactSheet(SettingsStore& settings) {
    runExport(ExportKind::contactSheet, {}, settings);
}

void ScanStore::runExport(std::optional<ExportKind> kind, std::set<ExportFormat> formats,
                          SettingsStore& settings) {
    if (!sourceURL_ || !kind)
        return;
    if (!environment_.openPanel)
        environment_.openPanel = std::make_shared<CancellingOpenPanel>();
    const auto folder = environment_.openPanel->chooseFolder(QStringLiteral("Export"));
    if (!folder || folder->isEmpty())
        return;

    const bool report = *kind == ExportKind::report;
    setExporting(true, kind);
    setProgressText(report ? QStringLiteral("Exporting report...")
                           : QStringLiteral("Exporting contact sheet..."));

    auto job = std::make_shared<ExportJob>();
    job->kind = *kind;
    job->formats = std::move(formats);
    job->source = *sourceURL_;
    job->destination = folder->toStdString();
    job->settings = &settings;
    job->wasScanning = isScanning_;
    job->scanWatch = connect(this, &ScanStore::scanStateChanged, this, [this, job] {
        if (isScanning_ && !job->wasScanning) {
            job->sessionReplaced = true;
            job->stop.request_stop();
        }
        job->wasScanning = isScanning_;
    });
    job->sourceWatch = connect(this, &ScanStore::sourceChanged, this, [job] {
        job->sessionReplaced = true;
        job->stop.request_stop();
    });

    auto finish = [this, job](std::optional<std::string> failure,
                              std::vector<std::filesystem::path> written) {
        disconnect(job->scanWatch);
        disconnect(job->sourceWatch);
        const bool report = job->kind == ExportKind::report;
        if (failure) {
            // The files of an earlier export may be gone or replaced in part: none is named any more.
            setExportedURLs({});
            appendError({Uuid::random(), job->destination.string(), *failure});
            setProgressText(report ? QStringLiteral("Export failed")
                                   : QStringLiteral("Contact sheet export failed"),
                            QStringLiteral("See Issues for the reason"));
        } else {
            const auto count = written.size();
            setExportedURLs(std::move(written));
            setProgressText(report ? QStringLiteral("Exported %1 files").arg(count)
                                   : QStringLiteral("Exported contact sheet"));
        }
        setExporting(false, std::nullopt);
    };

    generateMissingThumbnailsForExport(settings, job->stop.get_token(), [this, job, finish](bool finished) {
        const std::string into = theExportInto(job->destination);
        if (job->sessionReplaced)
            return finish(into + " was stopped because a new scan started.", {});
        if (!finished || !job->settings)
            return finish(into + " was cancelled.", {});
        CameraReport built = makeReport(job->source, *job->settings);
        try {
            if (job->kind == ExportKind::report) {
                auto written = environment_.exportReport
                                   ? environment_.exportReport(built, job->formats, job->destination)
                                   : ExportService().exportReport(built, job->formats, job->destination);
                return finish(std::nullopt, std::move(written));
            }
            built.theme = job->settings->contactSheetTheme();
            built.orientation = job->settings->contactSheetOrientation();
            auto written = environment_.exportContactSheet
                               ? environment_.exportContactSheet(built, job->destination)
                               : ExportService().exportContactSheet(built, job->destination);
            finish(std::nullopt, {std::move(written)});
        } catch (const std::exception& error) {
            finish(failureSentence(error, job->destination), {});
        }
    });
}

} // namespace kb
