// The scan session's export actions: the folder choice, the missing stills first, the report built
// from the session and the settings, and what the status, the issues and the written files show.
#include "ScanSessionFixtures.h"
#include "ScanStoreHarness.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kb;
using kbtest::ScanStoreFixture;
namespace fs = std::filesystem;

namespace {

// Drives the store's two export actions with recording fakes in place of real writers. The lambdas
// below keep a pointer to this fixture, so it must stay at one address for as long as the store
// lives. Both exporters add to the same report list, in call order, while the format list grows
// for report exports alone.
struct ExportFixture : ScanStoreFixture {
    std::shared_ptr<kbtest::ScriptedFolderPanel> panel = std::make_shared<kbtest::ScriptedFolderPanel>();
    std::vector<CameraReport> reports;
    std::vector<std::set<ExportFormat>> formats;
    // Read when an exporter runs, not when the store is built, so a test can switch failing on and
    // off between two exports of one session.
    std::optional<std::string> failure;

    ExportFixture() {
        ScanStoreEnvironment env = environment();
        env.openPanel = panel;
        env.exportReport = [this](const CameraReport& report, const std::set<ExportFormat>& chosen,
                                  const fs::path& destination) {
            // The report is recorded before the failure check, so a failing export still leaves
            // its entry in the list.
            reports.push_back(report);
            formats.push_back(chosen);
            if (failure)
                throw std::runtime_error(*failure);
            std::vector<fs::path> written;
            // The set iterates in its own sort order, whatever order the caller listed the formats
            // in. Only paths are made up here; nothing is written to disk.
            for (ExportFormat format : chosen)
                written.push_back(destination / ("report." + std::string(rawValue(format))));
            return written;
        };
        env.exportContactSheet = [this](const CameraReport& report, const fs::path& destination) {
            reports.push_back(report);
            if (failure)
                throw std::runtime_error(*failure);
            return destination / "sheet.pdf";
        };
        // This replaces the store that the base constructor already made. It has to come last,
        // because the environment is moved into the new store and later changes to it would reach
        // nothing.
        store = std::make_unique<ScanStore>(std::move(env));
    }

    // A finished scan of two clips, without stills yet.
    void scanned() {
        // With zero stills the generator returns an empty list, so the scan ends with clips that
        // have no thumbnails and a later export has stills to ask for.
        stills.stills = 0;
        store->useSourceFolder(card({"A.mov", "B.mov"}), *settings);
        pool.runAll();
        // A failed assertion here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(
            kbtest::waitUntil([&] { return !store->isScanning() && !store->isGeneratingPreviews(); }));
        // Raised only after the preview queue has ended, so these two stills per clip can come
        // from nothing but the export.
        stills.stills = 2;
    }

    void finishExport() {
        // The jobs are run inside the condition because an export can queue more of them while it
        // advances; running the pool once before the wait could leave it stuck.
        ASSERT_TRUE(kbtest::waitUntil([&] {
            pool.runAll();
            return !store->isExporting();
        }));
    }
};

} // namespace

// Covers the two early ways out: no source, where the panel is not even opened, and a declined
// panel, where the session must look untouched.
TEST(ScanStoreExport, NothingHappensWithoutASourceOrAChosenFolder) {
    ExportFixture f;
    f.store->exportReport({ExportFormat::html}, *f.settings);
    f.store->exportContactSheet(*f.settings);
    EXPECT_TRUE(f.panel->prompts.empty());

    f.scanned();
    const QString status = f.store->progressText();
    // The panel can decline in two ways, with no answer or with an empty path. The report export
    // gets the first and the contact sheet the second.
    f.panel->answers = {std::nullopt, QString()};
    f.store->exportReport({ExportFormat::html}, *f.settings);
    f.store->exportContactSheet(*f.settings);
    EXPECT_EQ(f.panel->prompts, (std::vector<QString>{"Export", "Export"}));
    EXPECT_FALSE(f.store->isExporting());
    EXPECT_FALSE(f.store->activeExportKind());
    EXPECT_EQ(f.store->progressText(), status);
    EXPECT_TRUE(f.store->errors().empty());
    EXPECT_TRUE(f.reports.empty());
}

// Follows one report from the call to the listed files, with form and settings set to different
// values so that the origin of each field shows.
TEST(ScanStoreExport, ReportIsWrittenAfterTheMissingStills) {
    ExportFixture f;
    f.scanned();
    ProductionInfo production = f.store->production();
    production.reportName = "From the form";
    production.notes = "Store notes";
    production.operatorName = "Sam";
    f.store->setProduction(production);
    // An empty report name in the settings still wins over the name in the form, so the report
    // carries an empty name.
    f.settings->setReportName("");
    f.settings->setDirector("Ava");
    // Notes follow another rule than the name: a single space counts as text and is used as it is,
    // and only an entirely empty value falls back to the form's notes, as the second export below
    // shows.
    f.settings->setReportNotes(" ");
    f.settings->setColorConversion("None");
    f.settings->setReportTheme(ReportTheme::light);

    f.panel->answers = {QString::fromStdString((f.dir / "out").string())};
    const auto before = std::chrono::system_clock::now();
    f.store->exportReport({ExportFormat::html, ExportFormat::csv}, *f.settings);
    // These checks come before any pool job has been run, so the flag, the kind and the text must
    // be set by the call itself.
    EXPECT_TRUE(f.store->isExporting());
    EXPECT_EQ(f.store->activeExportKind(), ScanStore::ExportKind::report);
    EXPECT_EQ(f.store->progressText(), "Exporting report...");
    f.finishExport();

    ASSERT_EQ(f.reports.size(), 1u);
    const CameraReport& report = f.reports[0];
    EXPECT_EQ(report.schemaVersion, "1.0");
    EXPECT_GE(report.generatedAt, before);
    EXPECT_EQ(report.sourcePath, (f.dir / "card").string());
    EXPECT_EQ(report.production.reportName, "");
    EXPECT_EQ(report.production.director, "Ava");
    EXPECT_EQ(report.production.notes, " ");
    EXPECT_EQ(report.production.operatorName, "Sam");
    EXPECT_EQ(report.colorConversion, "None");
    EXPECT_EQ(report.theme, ReportTheme::light);
    EXPECT_EQ(report.summary.clipCount, 2);
    ASSERT_EQ(report.clips.size(), 2u);
    // The scan left these lists empty, so two paths per clip prove that the report was built after
    // the stills arrived.
    for (const ClipMetadata& clip : report.clips)
        EXPECT_EQ(clip.thumbnailPaths.size(), 2u) << clip.fileName;
    // The settings' values go into the report's own production data; the form in the store keeps
    // its name.
    EXPECT_EQ(f.store->production().reportName, "From the form");

    EXPECT_EQ(f.store->exportedURLs(),
              (std::vector<fs::path>{f.dir / "out" / "report.HTML", f.dir / "out" / "report.CSV"}));
    EXPECT_EQ(f.store->progressText(), "Exported 2 files");
    EXPECT_FALSE(f.store->activeExportKind());

    // An empty format set runs the whole road too; the plural stays.
    f.panel->answers = {QString::fromStdString((f.dir / "out").string())};
    f.settings->setReportNotes("");
    // The exporter is still called and returns an empty list, which also replaces the two files
    // listed by the export before.
    f.store->exportReport({}, *f.settings);
    f.finishExport();
    EXPECT_EQ(f.reports.back().production.notes, "Store notes");
    EXPECT_EQ(f.store->progressText(), "Exported 0 files");
    EXPECT_TRUE(f.store->exportedURLs().empty());
}

// A failed export names no file of the export before it (they may be gone or replaced in part), adds one
// issue that says what failed where, and the status says where to read it until the next message.
TEST(ScanStoreExport, FailureForgetsThePreviousFilesAndAddsOneIssue) {
    ExportFixture f;
    f.scanned();
    const QString out = QString::fromStdString((f.dir / "out").string());
    // One answer for each of the four exports below: a good report, a failed report, a failed
    // contact sheet and a good report again.
    f.panel->answers = {out, out, out, out};
    f.store->exportReport({ExportFormat::json}, *f.settings);
    f.finishExport();
    ASSERT_EQ(f.store->exportedURLs().size(), 1u);
    EXPECT_EQ(f.store->progressHint(), "");

    f.failure = "Disk full";
    f.store->exportReport({ExportFormat::json}, *f.settings);
    f.finishExport();
    EXPECT_TRUE(f.store->exportedURLs().empty());
    ASSERT_EQ(f.store->errors().size(), 1u);
    // The issue points at the chosen folder, since no single file can be blamed.
    EXPECT_EQ(f.store->errors()[0].path, out.toStdString());
    EXPECT_EQ(f.store->errors()[0].message, "The export into " + out.toStdString() + " failed: Disk full");
    EXPECT_EQ(f.store->progressText(), "Export failed");
    EXPECT_EQ(f.store->progressHint(), "See Issues for the reason");

    f.store->exportContactSheet(*f.settings);
    f.finishExport();
    // A second failure is added to the list and does not replace the first.
    EXPECT_EQ(f.store->errors().size(), 2u);
    EXPECT_EQ(f.store->progressText(), "Contact sheet export failed");
    EXPECT_EQ(f.store->progressHint(), "See Issues for the reason");

    f.failure.reset();
    f.store->exportReport({ExportFormat::json}, *f.settings);
    // Checked before the export finishes, because the hint must go with the first new message and
    // not wait for the outcome.
    EXPECT_EQ(f.store->progressHint(), "");
    f.finishExport();
    EXPECT_EQ(f.store->exportedURLs().size(), 1u);
}

TEST(ScanStoreExport, ContactSheetTakesItsOwnThemeAndOrientation) {
    ExportFixture f;
    f.scanned();
    // Report and contact sheet get opposite values for both settings, so taking either one from
    // the wrong group would fail the checks.
    f.settings->setReportTheme(ReportTheme::light);
    f.settings->setReportOrientation(ReportOrientation::portrait);
    f.settings->setContactSheetTheme(ReportTheme::dark);
    f.settings->setContactSheetOrientation(ReportOrientation::landscape);
    const QString out = QString::fromStdString((f.dir / "out").string());
    f.panel->answers = {out, out};
    f.store->exportReport({ExportFormat::pdf}, *f.settings);
    f.finishExport();
    f.store->exportContactSheet(*f.settings);
    EXPECT_EQ(f.store->activeExportKind(), ScanStore::ExportKind::contactSheet);
    EXPECT_EQ(f.store->progressText(), "Exporting contact sheet...");
    f.finishExport();

    ASSERT_EQ(f.reports.size(), 2u);
    EXPECT_EQ(f.reports[1].theme, ReportTheme::dark);
    EXPECT_EQ(f.reports[1].orientation, ReportOrientation::landscape);
    // The three fields that may differ are levelled on a copy; the comparison then shows that the
    // rest of the report is the same for both exports. The time is levelled because each export
    // stamps its own.
    CameraReport sheet = f.reports[1];
    sheet.theme = f.reports[0].theme;
    sheet.orientation = f.reports[0].orientation;
    sheet.generatedAt = f.reports[0].generatedAt;
    EXPECT_EQ(sheet, f.reports[0]);
    EXPECT_EQ(f.store->exportedURLs(), std::vector<fs::path>{f.dir / "out" / "sheet.pdf"});
    EXPECT_EQ(f.store->progressText(), "Exported contact sheet");
}

// A scan started while the stills for an export are being made replaces the clip list; the export
// stops with an issue instead of writing the new scan's placeholders under the old folder.
TEST(ScanStoreExport, NewScanDuringTheStillsStopsTheExport) {
    ExportFixture f;
    f.scanned();
    f.panel->answers = {QString::fromStdString((f.dir / "out").string())};
    f.store->exportReport({ExportFormat::html}, *f.settings);
    // Turns the event loop without running a pool job, so the export gets as far as asking for
    // stills and then stays there.
    kbtest::ManualPool::settle();
    ASSERT_GT(f.pool.pending(), 0u); // still jobs are waiting

    f.store->startScan(*f.settings);
    // The condition runs no pool job this time: the export has to notice the new scan and end even
    // though its still jobs have not answered.
    ASSERT_TRUE(kbtest::waitUntil([&] { return !f.store->isExporting(); }));
    // The exporter was never reached, so no report with the new scan's clips was handed out.
    EXPECT_TRUE(f.reports.empty());
    EXPECT_EQ(f.store->progressText(), "Export failed");
    ASSERT_EQ(f.store->errors().size(), 1u);
    EXPECT_EQ(f.store->errors()[0].message,
              "The export into " + (f.dir / "out").string() + " was stopped because a new scan started.");
}
