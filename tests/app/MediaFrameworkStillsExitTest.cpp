// A program that takes in-process frame grab stills, with no Qt application object, ends cleanly: the
// JPEG writes run on a thread whose end leaves nothing of Qt's image-format plugins behind that the
// process's exit would free again.
#include "Services/Stills/MediaFrameworkStills.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Stills of one clip taken twice, each read back on the main thread: 0 when all six are whole, 3 when
// one is missing or of the wrong size.
int takeStills() {
    const kbtest::TempDir dir;
    const auto clip = kbtest::makeClip(
        dir / "A001.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "48"}, 3.0, "1280x720", 24, true);
    int good = 0;
    for (const char* folder : {"one", "two"})
        for (const auto& still : MediaFrameworkStills::generate(clip, dir / folder, 3, 0.5))
            good += QImageReader(QString::fromStdString(still.string())).size() == QSize(640, 360);
    return good == 6 ? 0 : 3;
}

} // namespace

TEST(MediaFrameworkStillsExit, ProgramExitsCleanlyAfterTheStills) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    // A fresh program of its own: this test program started again for this case alone ("threadsafe"
    // death tests run the program anew), takes the stills and ends with the normal exit that runs every
    // library's clean-up. A fork of this process would carry into that exit what earlier cases left
    // here, without the threads that went with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(takeStills()), testing::ExitedWithCode(0), "")
        << "3: a still is missing or of the wrong size";
}
