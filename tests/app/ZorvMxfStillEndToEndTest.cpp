// A still of a raw camera MXF clip through Kestrelbay's still generator: ffmpeg cannot decode the
// raw essence, so the generator runs the built qor-cmd, found where the application's layout puts it.
#include "Services/Stills/ZORVMXFStills.h"

#include "Fixtures.h"
#include "GuiTestEnvironment.h"
#include "StillTestEnvironment.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

TEST(ZorvMxfStillEndToEnd, RawClipStillRenderedByQorCmd) {
    kbtest::TempDir card;
    const fs::path clip = card / "A001C001.mxf";
    ASSERT_EQ(kbtest::runProgram({(kbtest::buildDir() / "tests/kb_make_mxf_clip").string(), clip.string(),
                                  "--frames", "25", "--gmx4"}),
              0);

    kbtest::StillTestEnvironment tools({"ffmpeg", "ffprobe"});
    StillEnvironment env = tools.env();
    // The build tree has the installed layout: share/kestrelbay beside libexec/kestrelbay.
    env.resourcesFolder = kbtest::buildDir() / "share" / "kestrelbay";
    kbtest::TempDir stills;
    const auto made = ZORVMXFStills::generate(env, clip, stills.path(), 1, 0.2);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0].filename().string().find("-zorv-qorcmd-"), std::string::npos) << made[0];
    const QSize size = QImageReader(QString::fromStdString(made[0].string())).size();
    EXPECT_EQ(size, QSize(640, 320));
}

} // namespace
