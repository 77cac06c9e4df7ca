// A program that takes in-process frame grab stills, with no Qt application object, ends cleanly: the
// JPEG writes run on a thread whose end leaves nothing of Qt's image-format plugins behind that the
// process's exit would free again.
#include "Services/Stills/MediaFrameworkStills.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace kb;
namespace fs = std::filesystem;

TEST(MediaFrameworkStillsExit, ProgramExitsCleanlyAfterTheStills) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    kbtest::TempDir dir;
    const auto clip = kbtest::makeClip(
        dir / "A001.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "48"}, 3.0, "1280x720", 24, true);
    // The child is a fresh program of its own from here: stills of two clips, read back on the main
    // thread, then the normal exit that runs every library's clean-up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int good = 0;
        for (const char* folder : {"one", "two"})
            for (const auto& still : MediaFrameworkStills::generate(clip, dir / folder, 3, 0.5))
                good += QImageReader(QString::fromStdString(still.string())).size() == QSize(640, 360);
        std::exit(good == 6 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the program died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: a still is missing or of the wrong size";
}
