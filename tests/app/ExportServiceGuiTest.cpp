// The export service: folder and file names, what each format set writes, still and logo copies,
// failures, re-export and the contact sheet's scratch folder.
#include "Services/Reports/ExportService.h"
#include "Services/Reports/ReportValueLines.h"
#include "Support/ReportFileError.h"

#include "ReportFixtures.h"
#include "ReportSetCuts.h"
#include "TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

std::string writeStill(const fs::path& file, QColor color) {
    fs::create_directories(file.parent_path());
    QImage image(160, 90, QImage::Format_RGB888);
    image.fill(color);
    EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
    return file.string();
}

QColor centre(const fs::path& file) {
    const QImage image(QString::fromStdString(file.string()));
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

const std::set<ExportFormat> allFormats{ExportFormat::json, ExportFormat::csv, ExportFormat::pdf,
                                        ExportFormat::html};

std::atomic<bool> hardLinksRefused{false};

// While it lives, link() fails as on a drive without hard links (exFAT), for the export's own calls and
// for std::filesystem's alike.
struct NoHardLinks {
    NoHardLinks() { hardLinksRefused = true; }
    ~NoHardLinks() { hardLinksRefused = false; }
};

ino_t inodeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_ino;
}

} // namespace

// Takes the C library's place in this program, so that the calls from libstdc++ come here too.
extern "C" int link(const char* from, const char* to) noexcept {
    if (hardLinksRefused) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

TEST(ExportServiceTest, SanitizedTitles) {
    const std::pair<std::string, std::string> cases[] = {
        {"Day 3: A/B cams", "Day 3- A-B cams"},
        {"a//b", "a-b"},
        {"???", "Camera Report"},
        {"", "Camera Report"},
        {" Spaces . kept ", " Spaces . kept "},
        {"..", "Camera Report"},
        {".", "Camera Report"},
        {"/../", "Camera Report"},
        {". .", "Camera Report"},
        {"..hidden", "..hidden"},
        {"Café<1>|2*%\"\\", "Café-1-2"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(ExportService::sanitized(title), expected) << title;
    // "<title> Contact Sheet.pdf" and its temporary name must fit NAME_MAX: long titles are cut,
    // never inside a character.
    EXPECT_EQ(ExportService::sanitized(std::string(300, 'x')),
              std::string(ExportService::kMaxTitleBytes, 'x'));
    std::string accents;
    for (int i = 0; i < 150; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(ExportService::sanitized("a" + accents).size(), ExportService::kMaxTitleBytes - 1);
    EXPECT_EQ(rawValue(ExportFormat::html), "HTML");
    EXPECT_EQ(enumFromRaw<ExportFormat>("JSON"), ExportFormat::json);
    EXPECT_FALSE(enumFromRaw<ExportFormat>("json"));
}

TEST(ExportServiceTest, WhatEachFormatSetWrites) {
    kbtest::TempDir dir;
    ClipMetadata clip = kbtest::videoClip("A001C001.mov");
    clip.thumbnailPath = writeStill(dir / "cache" / "A001C001-1.jpg", Qt::blue);
    ProductionInfo production;
    production.reportName = "Day: 1";
    production.logoPath = writeStill(dir / "logo.png", Qt::green);
    const CameraReport report = kbtest::makeReport({clip}, production);
    const ExportService service;

    EXPECT_TRUE(service.exportReport(report, {}, dir / "out").empty());
    EXPECT_EQ(kbtest::folderNames(dir / "out"), (std::vector<std::string>{"Day- 1"}));
    EXPECT_TRUE(kbtest::folderNames(dir / "out" / "Day- 1").empty());

    const auto data = service.exportReport(report, {ExportFormat::json, ExportFormat::csv}, dir / "out");
    const fs::path folder = dir / "out" / "Day- 1";
    EXPECT_EQ(data, (std::vector<fs::path>{folder / "Day- 1.csv", folder / "Day- 1.json"}));
    EXPECT_EQ(kbtest::folderNames(folder), (std::vector<std::string>{"Day- 1.csv", "Day- 1.json"}));

    const auto all = service.exportReport(report, allFormats, dir / "out");
    EXPECT_EQ(all, (std::vector<fs::path>{folder / "Day- 1.html", folder / "Day- 1.pdf",
                                          folder / "Day- 1.csv", folder / "Day- 1.json"}));
    EXPECT_EQ(kbtest::folderNames(folder),
              (std::vector<std::string>{"Day- 1.csv", "Day- 1.html", "Day- 1.json", "Day- 1.pdf", "logo.png",
                                        "stills"}));
    EXPECT_EQ(kbtest::folderNames(folder / "stills"),
              (std::vector<std::string>{clip.id.toString() + "-A001C001-1.jpg"}));
    EXPECT_NE(kbtest::readFile(folder / "Day- 1.html").find("<img class=\"logo\" src=\"logo.png\" alt=\"\">"),
              std::string::npos);

    // Again, with a contact sheet added beside the reports; no scratch folder is left behind.
    kbtest::writeFile(folder / "Day- 1.csv", "old");
    kbtest::TemporaryFolder temporary(dir / "tmp");
    service.exportReport(report, allFormats, dir / "out");
    EXPECT_NE(kbtest::readFile(folder / "Day- 1.csv"), "old");
    EXPECT_EQ(service.exportContactSheet(report, dir / "out"), folder / "Day- 1 Contact Sheet.pdf");
    EXPECT_TRUE(fs::exists(folder / "Day- 1 Contact Sheet.pdf"));
    EXPECT_TRUE(kbtest::folderNames(dir / "tmp").empty());
}

TEST(ExportServiceTest, StillCopiesPerClip) {
    kbtest::TempDir dir;
    // The same file name on two cards, and a clip whose list wins over its single still.
    ClipMetadata a = kbtest::videoClip("A001C001.mov", "CARD_A");
    a.thumbnailPaths = {writeStill(dir / "a" / "A001C001-1.jpg", Qt::red)};
    ClipMetadata b = kbtest::videoClip("A001C001.mov", "CARD_B");
    b.thumbnailPaths = {writeStill(dir / "b" / "A001C001-1.jpg", Qt::blue)};
    b.thumbnailPath = writeStill(dir / "b" / "single.jpg", Qt::yellow);
    ClipMetadata none = kbtest::videoClip("NoStill.mov");
    ExportService().exportReport(kbtest::makeReport({a, b, none}), {ExportFormat::html}, dir / "out");
    const fs::path stills = dir / "out" / "shoot" / "stills";
    EXPECT_EQ(kbtest::folderNames(stills).size(), 2u);
    EXPECT_GT(centre(stills / ReportLines::reportStillName(a, a.thumbnailPaths[0])).red(), 200);
    EXPECT_GT(centre(stills / ReportLines::reportStillName(b, b.thumbnailPaths[0])).blue(), 200);
}

TEST(ExportServiceTest, Failures) {
    kbtest::TempDir dir;
    ClipMetadata clip = kbtest::videoClip("A.mov");
    clip.thumbnailPath = (dir / "gone.jpg").string();
    const ExportService service;
    try {
        service.exportReport(kbtest::makeReport({clip}), allFormats, dir / "out");
        FAIL();
    } catch (const ReportFileError& e) {
        EXPECT_EQ(e.code(), ReportFileError::Code::fileReadUnknown);
    }
    // Nothing is left: no report file, no still, not even the folders the export made.
    EXPECT_FALSE(fs::exists(dir / "out"));

    // A file where the report folder belongs ends the export before anything is written.
    kbtest::writeFile(dir / "blocked" / "shoot", "file");
    EXPECT_THROW(service.exportReport(kbtest::makeReport({}), allFormats, dir / "blocked"), std::exception);
    EXPECT_EQ(kbtest::folderNames(dir / "blocked"), (std::vector<std::string>{"shoot"}));

    // A report file that cannot be replaced (a folder stands there) is an error, not a success.
    fs::create_directories(dir / "busy" / "shoot" / "shoot.json");
    EXPECT_THROW(service.exportReport(kbtest::makeReport({}), {ExportFormat::json}, dir / "busy"),
                 ReportFileError);
}

// A failure while the set is put in place (a folder stands where the JSON goes) undoes the renames
// already done: the earlier report files, stills folder and logo come back byte for byte.
TEST(ExportServiceTest, FailedRenameRestoresTheEarlierSet) {
    kbtest::TempDir dir;
    ProductionInfo production;
    production.logoPath = writeStill(dir / "logo.png", Qt::green);
    ClipMetadata clip = kbtest::videoClip("A001C001.mov");
    clip.thumbnailPath = writeStill(dir / "cache" / "A001C001-1.jpg", Qt::blue);
    const ExportService service;
    const auto earlier =
        service.exportReport(kbtest::makeReport({clip}, production), allFormats, dir / "out");
    const fs::path folder = dir / "out" / "shoot";
    fs::remove(folder / "shoot.json");
    fs::create_directories(folder / "shoot.json" / "inside");
    kbtest::writeFile(folder / "stills" / "notes.txt", "the DIT's");
    const auto before = kbtest::folderSnapshot(dir / "out");

    ClipMetadata rescanned = clip; // the same card scanned again: another id, so other still names
    rescanned.id = Uuid::random();
    writeStill(dir / "logo.png", Qt::red);
    try {
        service.exportReport(kbtest::makeReport({rescanned}, production), allFormats, dir / "out");
        FAIL() << "the export put a file over a folder";
    } catch (const ReportFileError& e) {
        EXPECT_EQ(e.code(), ReportFileError::Code::fileWriteUnknown);
        EXPECT_EQ(std::string(e.what()),
                  "Could not write " + (folder / "shoot.json").string() + ": Is a directory");
    }
    EXPECT_EQ(kbtest::folderSnapshot(dir / "out"), before);
}

// After an export with a visual format the stills folder holds exactly the copies of this report's
// stills: those of an earlier scan leave, files someone else put there stay; data reports alone leave it.
TEST(ExportServiceTest, StillsFolderHoldsExactlyTheReportsStills) {
    kbtest::TempDir dir;
    std::vector<ClipMetadata> clips;
    for (const char* name : {"A001C001", "A001C002"}) {
        clips.push_back(kbtest::videoClip(std::string(name) + ".mov"));
        clips.back().thumbnailPaths = {writeStill(dir / "cache" / (std::string(name) + "-1.jpg"), Qt::blue),
                                       writeStill(dir / "cache" / (std::string(name) + "-2.jpg"), Qt::red)};
    }
    const auto stillNames = [](const std::vector<ClipMetadata>& list) {
        std::vector<std::string> out;
        for (const auto& clip : list)
            for (const auto& still : clip.thumbnailPaths)
                out.push_back(ReportLines::reportStillName(clip, still));
        return out;
    };
    const fs::path stills = dir / "out" / "shoot" / "stills";
    const ExportService service;
    ExportService::StillCopies copies;
    service.exportReport(kbtest::makeReport(clips), {ExportFormat::html}, dir / "out", &copies);
    fs::create_directories(stills / "mine");
    kbtest::writeFile(stills / "notes.txt", "kept");
    kbtest::writeFile(stills / "A001C001-1.jpg", "named by an older version"); // no clip id in front
    const auto others = std::vector<std::string>{"A001C001-1.jpg", "mine", "notes.txt"};

    struct Case {
        const char* name;
        std::vector<ClipMetadata> clips;
        std::set<ExportFormat> formats;
        bool stillsChange;
    };
    std::vector<ClipMetadata> rescanned = clips;
    for (auto& clip : rescanned)
        clip.id = Uuid::random();
    std::vector<ClipMetadata> fewer = {rescanned[1]};
    for (const Case& c : {Case{"rescanned", rescanned, {ExportFormat::pdf}, true},
                          Case{"again", rescanned, {ExportFormat::html}, true},
                          Case{"one clip gone", fewer, allFormats, true},
                          Case{"data only", clips, {ExportFormat::csv, ExportFormat::json}, false}}) {
        SCOPED_TRACE(c.name);
        const auto before = kbtest::folderNames(stills);
        service.exportReport(kbtest::makeReport(c.clips), c.formats, dir / "out", &copies);
        if (!c.stillsChange) {
            EXPECT_EQ(kbtest::folderNames(stills), before);
            continue;
        }
        auto expected = stillNames(c.clips);
        expected.insert(expected.end(), others.begin(), others.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kbtest::folderNames(stills), expected);
        EXPECT_EQ(kbtest::readFile(stills / "notes.txt"), "kept");
    }
    for (const std::string& name : kbtest::folderNames(dir / "out" / "shoot"))
        EXPECT_NE(name.front(), '.') << name; // no staging folder or old copy left
}

// A report titled after a card folder whose name is Latin-1: every file, the PDFs included, is written
// under the name's own bytes.
TEST(ExportServiceTest, TitleFromALatin1FolderName) {
    kbtest::TempDir dir;
    ClipMetadata clip = kbtest::videoClip("A001C001.mov");
    clip.thumbnailPath = writeStill(dir / "cache" / "A001C001-1.jpg", Qt::blue);
    CameraReport report = kbtest::makeReport({clip});
    report.sourcePath = "/media/Drehtag_\xE9";
    const ExportService service;
    auto files = service.exportReport(report, allFormats, dir / "out");
    files.push_back(service.exportContactSheet(report, dir / "out"));
    ASSERT_EQ(files.size(), 5u);
    for (const fs::path& file : files) {
        EXPECT_EQ(file.parent_path(), dir / "out" / "Drehtag_\xE9");
        EXPECT_GT(fs::file_size(file), 0u) << file;
    }
}

TEST(ExportServiceTest, MissingLogoFallsBackToTheLetter) {
    kbtest::TempDir dir;
    ProductionInfo production;
    production.reportName = "Night";
    production.logoPath = (dir / "no-logo.png").string();
    const auto files =
        ExportService().exportReport(kbtest::makeReport({}, production), {ExportFormat::html}, dir / "out");
    ASSERT_EQ(files.size(), 1u);
    const std::string html = kbtest::readFile(files[0]);
    EXPECT_EQ(html.find("no-logo.png"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"logo logo-fallback\">N</div>"), std::string::npos);
    EXPECT_EQ(kbtest::folderNames(dir / "out" / "Night"), (std::vector<std::string>{"Night.html", "stills"}));
}

TEST(ExportServiceTest, DotTitlesStayInsideTheChosenFolder) {
    kbtest::TempDir dir;
    ProductionInfo production;
    production.reportName = "..";
    const auto files =
        ExportService().exportReport(kbtest::makeReport({}, production), {ExportFormat::csv}, dir / "chosen");
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "chosen" / "Camera Report" / "Camera Report.csv"}));
    EXPECT_EQ(kbtest::folderNames(dir.path()), (std::vector<std::string>{"chosen"}));
}

TEST(ExportServiceTest, FailedContactSheetRemovesTheScratchFolder) {
    kbtest::TempDir dir;
    kbtest::TemporaryFolder temporary(dir / "tmp");
    ClipMetadata clip = kbtest::videoClip("A.mov");
    clip.thumbnailPath = writeStill(dir / "s.jpg", Qt::red);
    fs::create_directories(dir / "out" / "shoot" / "shoot Contact Sheet.pdf"); // cannot be replaced
    EXPECT_THROW(ExportService().exportContactSheet(kbtest::makeReport({clip}), dir / "out"),
                 ReportFileError);
    EXPECT_TRUE(kbtest::folderNames(dir / "tmp").empty());
    clip.thumbnailPath = (dir / "gone.jpg").string();
    EXPECT_THROW(ExportService().exportContactSheet(kbtest::makeReport({clip}), dir / "out"),
                 ReportFileError);
    EXPECT_TRUE(kbtest::folderNames(dir / "tmp").empty());
}

// Copies kept from one export serve the next only while the still, the clip's look and the copy
// itself are as they were; the contact sheet still fails on an unreadable still it does not show.
TEST(ExportServiceTest, KeptStillCopiesFollowTheirStills) {
    kbtest::TempDir dir;
    ClipMetadata clip = kbtest::videoClip("A001C001.mov");
    const fs::path still = dir / "cache" / "A001C001-1.jpg";
    clip.thumbnailPaths = {writeStill(still, QColor(230, 90, 60))};
    const std::string name = ReportLines::reportStillName(clip, clip.thumbnailPaths[0]);
    const auto copyIn = [&](const std::string& out) { return dir / out / "shoot" / "stills" / name; };
    const ExportService service;
    ExportService::StillCopies copies;
    const auto exportInto = [&](const ClipMetadata& c, const std::string& out) {
        service.exportReport(kbtest::makeReport({c}), {ExportFormat::html}, dir / out, &copies);
    };

    exportInto(clip, "a");
    exportInto(clip, "b");
    EXPECT_EQ(kbtest::readFile(copyIn("b")), kbtest::readFile(copyIn("a")));
    EXPECT_GT(centre(copyIn("b")).red(), 200);

    // The still replaced under the same name.
    fs::remove(still);
    writeStill(still, QColor(60, 90, 230));
    exportInto(clip, "c");
    EXPECT_GT(centre(copyIn("c")).blue(), 200);

    // The copy changed after it was written.
    fs::remove(copyIn("c"));
    writeStill(copyIn("c"), Qt::green);
    exportInto(clip, "d");
    EXPECT_GT(centre(copyIn("d")).blue(), 200);

    // Another look for the same still.
    ClipMetadata log = clip;
    log.colorInfo.signalType = VideoSignalType::log;
    exportInto(log, "e");
    EXPECT_NE(kbtest::readFile(copyIn("e")), kbtest::readFile(copyIn("d")));

    ClipMetadata broken = clip;
    broken.thumbnailPaths.push_back((dir / "gone.jpg").string());
    for (ExportService::StillCopies* kept : {&copies, static_cast<ExportService::StillCopies*>(nullptr)}) {
        try {
            service.exportContactSheet(kbtest::makeReport({broken}), dir / "sheet", kept);
            ADD_FAILURE() << "the contact sheet ignored an unreadable still";
        } catch (const ReportFileError& e) {
            EXPECT_EQ(e.code(), ReportFileError::Code::fileReadUnknown);
        }
    }
}

// On a drive without hard links a re-export keeps the copies of unchanged stills as they are (the same
// files, neither converted nor copied again), and a failed one, before or while the set is put in
// place, leaves the earlier set byte for byte with those files where they were.
TEST(ExportServiceTest, ReExportWithoutHardLinksKeepsTheStillCopies) {
    kbtest::TempDir dir;
    const NoHardLinks noLinks;
    std::error_code linkError;
    kbtest::writeFile(dir / "probe", "x");
    fs::create_hard_link(dir / "probe", dir / "probe-link", linkError);
    ASSERT_TRUE(linkError) << "link() is not refused in this program";

    ClipMetadata clip = kbtest::videoClip("A001C001.mov");
    clip.thumbnailPaths = {writeStill(dir / "cache" / "A001C001-1.jpg", Qt::red),
                           writeStill(dir / "cache" / "A001C001-2.jpg", Qt::blue)};
    const fs::path folder = dir / "out" / "shoot";
    const ExportService service;
    ExportService::StillCopies copies;
    service.exportReport(kbtest::makeReport({clip}), allFormats, dir / "out", &copies);
    const auto stillInodes = [&] {
        std::vector<ino_t> out;
        for (const std::string& still : clip.thumbnailPaths)
            out.push_back(inodeOf(folder / "stills" / ReportLines::reportStillName(clip, still)));
        return out;
    };
    const auto inodes = stillInodes();
    const auto before = kbtest::folderSnapshot(dir / "out");

    ClipMetadata broken = clip; // a still that cannot be read, after the ones kept
    broken.thumbnailPaths.push_back((dir / "gone.jpg").string());
    struct Case {
        const char* name;
        ClipMetadata clip;
        fs::path blocked; // a folder where this report file goes, so putting the set in place fails
    };
    for (const Case& c : {Case{"a still cannot be read", broken, {}},
                          Case{"a report file cannot be put in place", clip, folder / "shoot.json"}}) {
        SCOPED_TRACE(c.name);
        if (!c.blocked.empty()) {
            fs::rename(c.blocked, dir / "aside");
            fs::create_directories(c.blocked / "inside");
        }
        EXPECT_THROW(service.exportReport(kbtest::makeReport({c.clip}), allFormats, dir / "out", &copies),
                     ReportFileError);
        if (!c.blocked.empty()) {
            fs::remove_all(c.blocked);
            fs::rename(dir / "aside", c.blocked);
        }
        EXPECT_EQ(kbtest::folderSnapshot(dir / "out"), before);
        EXPECT_EQ(stillInodes(), inodes);
    }

    service.exportReport(kbtest::makeReport({clip}), allFormats, dir / "out", &copies);
    EXPECT_EQ(stillInodes(), inodes);
    std::map<std::string, std::string> stills;
    for (const auto& [name, bytes] : before)
        if (name.starts_with("shoot/stills/"))
            stills[name.substr(13)] = bytes;
    EXPECT_EQ(kbtest::folderSnapshot(folder / "stills"), stills);
}

// On a drive without hard links the earlier report files move aside while the new ones take their
// names, and the unchanged still copies move into the new set before it is put in place: a re-export
// killed after any step comes back, once recovered, to the earlier set with those same files, or stands
// whole.
TEST(ExportServiceTest, KilledReExportWithoutHardLinksComesBackWhole) {
    kbtest::TempDir dir;
    kbtest::DataFolder data(dir / "data");
    const NoHardLinks noLinks;
    ClipMetadata kept = kbtest::videoClip("A001C001.mov");
    kept.thumbnailPaths = {writeStill(dir / "cache" / "A001C001-1.jpg", Qt::red)};
    ClipMetadata added = kbtest::videoClip("A001C002.mov");
    added.thumbnailPaths = {writeStill(dir / "cache" / "A001C002-1.jpg", Qt::blue)};
    const fs::path folder = dir / "out" / "shoot";
    const fs::path keptCopy = folder / "stills" / ReportLines::reportStillName(kept, kept.thumbnailPaths[0]);
    const ExportService service;
    // The earlier export, with the copies it keeps, and the later one over it: the same clip and one more.
    const auto exportBoth = [&](long cutAt) {
        fs::remove_all(dir / "out");
        ExportService::StillCopies copies;
        service.exportReport(kbtest::makeReport({kept}), allFormats, dir / "out", &copies);
        const auto before = std::make_pair(kbtest::folderSnapshot(folder), inodeOf(keptCopy));
        kbtest::StepCut cut(cutAt, kbtest::StepCut::How::kill);
        try {
            service.exportReport(kbtest::makeReport({kept, added}), allFormats, dir / "out", &copies);
        } catch (const ReportSetJournal::Stopped&) {
        }
        return std::make_pair(before, cut.steps);
    };

    const auto [whole, steps] = exportBoth(0);
    const std::vector<std::string> after = kbtest::folderNames(folder);
    EXPECT_EQ(inodeOf(keptCopy), whole.second) << "the unchanged copy is the same file";
    const long closed = kbtest::stepNumber(steps, "closed");
    ASSERT_GT(kbtest::stepNumber(steps, "moved"), 0) << "nothing was taken over";
    for (long at = 1; at <= long(steps.size()); ++at) {
        SCOPED_TRACE("killed after " + std::to_string(at) + " " + steps[at - 1]);
        const auto before = exportBoth(at).first;
        kbtest::recoverThroughKills(folder);
        EXPECT_EQ(inodeOf(keptCopy), before.second);
        auto found = kbtest::folderSnapshot(folder);
        if (at < closed)
            EXPECT_EQ(found, before.first);
        else
            EXPECT_EQ(kbtest::folderNames(folder), after);
    }
}
