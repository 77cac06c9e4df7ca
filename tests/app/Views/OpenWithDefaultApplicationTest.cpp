// Opening clips with the desktop's default application: a clip no installed application is
// registered for is refused and said so in the status line and the issues, while a registered one
// goes to the desktop's opener.
#include "ClipViewFixtures.h"

#include "Support/Workspace.h"
#include "Views/ElidedLabel.h"
#include "Views/ScanStatusView.h"

#include <chrono>
#include <thread>

using namespace kb;
namespace fs = std::filesystem;

TEST(OpenWithDefaultApplication, AClipNoApplicationTakesIsReportedAndARegisteredOneOpens) {
    kbtest::TempDir home;
    // An empty desktop: no entries, no associations, and an opener that records what it is given
    // (the real one starts and then fails unseen when nothing takes the file).
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        ::setenv(name, (home / name).c_str(), 1);
    // The system's type database stays; its applications do not.
    fs::create_directories(home / "share");
    fs::create_directory_symlink("/usr/share/mime", home / "share" / "mime");
    ::setenv("XDG_DATA_DIRS", (home / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home / "etc").c_str(), 1);
    const fs::path opened = home / "opened.txt";
    kbtest::writeScript(home / "bin" / "xdg-open", "printf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    ::setenv("PATH", ((home / "bin").string() + ":" + ::getenv("PATH")).c_str(), 1);

    kbtest::ClipSession c;
    ScanStoreEnvironment env;
    env.workspace = std::make_shared<DesktopWorkspace>();
    ScanStore store(std::move(env));
    const auto clip = kbtest::clipAt(kbtest::writeFile(c.dir / "card" / "A001.MOV", "clip").string());
    store.clipModel()->setClips({clip});
    store.setSelectedClipIDs({clip.id});
    ScanStatusView status(store, *c.settings, nullptr);
    status.show();

    store.openSelection(*c.settings);
    ASSERT_EQ(store.errors().size(), 1u);
    EXPECT_EQ(store.errors()[0].path, clip.path);
    EXPECT_EQ(store.errors()[0].message, "No compatible application found.");
    EXPECT_EQ(status.findChild<ElidedLabel*>(QStringLiteral("statusProgressText"))->text(),
              QStringLiteral("Open failed"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(opened));

    // A player that declares QuickTime movies: the clip goes to the opener, and no new issue.
    kbtest::writeFile(home / "XDG_DATA_HOME" / "applications" / "player.desktop",
                      "[Desktop Entry]\nType=Application\nName=Player\nExec=player %F\n"
                      "MimeType=video/mp4;video/quicktime;\n");
    EXPECT_TRUE(hasRegisteredApplication(QString::fromStdString(clip.path)));
    store.openSelection(*c.settings);
    EXPECT_EQ(store.errors().size(), 1u);
    for (int i = 0; i < 100 && !fs::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(kbtest::readFile(opened), clip.path + "\n");
}
