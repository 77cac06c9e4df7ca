// A scan session over a card holding a movie cut short (its index, the 'moov' atom at the end, lost)
// with the real tools and FFmpeg's libraries in process: FFmpeg's complaints about the movie reach
// the program's log and nothing of them the terminal, while the session reports the movie itself.
#include "Stores/ScanStore.h"

#include "CaughtLog.h"
#include "Fixtures.h"
#include "GuiTestEnvironment.h"
#include "ScanSessionFixtures.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

// File descriptor 2, where Qt's default log and FFmpeg's own default both write, led into a file
// while it lives.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(fs::path file) : file_(std::move(file)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int into = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(into, STDERR_FILENO);
        ::close(into);
    }
    ~StandardErrorCapture() { restore(); }
    // What was written, once the capture has ended.
    std::string text() {
        restore();
        std::ifstream in(file_);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    fs::path file_;
    int saved_ = -1;
};

// One balanced scan of `card` through the session's own pipeline; the errors it reported, as
// "<file name>: <message>".
std::vector<std::string> scan(const fs::path& card) {
    const auto settings = kbtest::memorySettings();
    settings->setStillsPerClip(1);
    ScanStore store{ScanStoreEnvironment{}};
    store.useSourceFolder(card, *settings);
    EXPECT_TRUE(
        kbtest::waitFor([&] { return !store.isScanning() && !store.isGeneratingPreviews(); }, 240'000));
    EXPECT_TRUE(store.hasCompletedScan()) << store.progressText().toStdString();
    std::vector<std::string> errors;
    for (const auto& issue : store.errors())
        errors.push_back(fs::path(issue.path).filename().string() + ": " + issue.message);
    return errors;
}

} // namespace

TEST(FFmpegLogEndToEnd, ABrokenMovieIsReportedInTheLogAndNotOnTheTerminal) {
    if (const auto tool = kbtest::missingTool({"ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    const kbtest::EnvironmentVariable cacheHome("XDG_CACHE_HOME", (dir / "cache").string());
    const fs::path card = dir / "card";
    fs::create_directories(card);
    kbtest::makeClip(card / "A001_C001.mov", {"-c:v", "mpeg4"}, 2.0, "320x240", 24, false);
    // The same movie cut after its first frames: the index at its end is gone.
    fs::copy_file(card / "A001_C001.mov", card / "A001_C002.mov");
    fs::resize_file(card / "A001_C002.mov", 8192);

    // As the program starts: no rules, Qt's own log on the terminal.
    StandardErrorCapture quiet(dir / "stderr-quiet.txt");
    const std::vector<std::string> errors = scan(card);
    const std::string terminal = quiet.text();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("A001_C002.mov: ", 0), 0u) << errors[0];
    EXPECT_EQ(terminal, "");

    // With FFmpeg's messages asked for, they reach the log, the broken index among them.
    const kbtest::CaughtLog log(QStringLiteral("kestrelbay.ffmpeg*=true"));
    StandardErrorCapture caught(dir / "stderr-caught.txt");
    scan(card);
    const std::string stillQuiet = caught.text();
    const std::vector<std::string> ffmpegLines = log.texts("kestrelbay.ffmpeg");
    EXPECT_TRUE(std::any_of(
        ffmpegLines.begin(), ffmpegLines.end(),
        [](const std::string& line) { return line.find("moov atom not found") != std::string::npos; }))
        << ffmpegLines.size() << " lines";
    EXPECT_EQ(stillQuiet, "");
}
