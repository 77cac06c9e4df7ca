// Opening files with a chosen player: desktop-entry command lines and detached launches that pass
// file names as plain arguments.
#include "Support/Workspace.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Gives an empty text while the file does not exist, so the polling loop below can compare before
// the player has written a line.
QString textOf(const fs::path& file) {
    return fs::exists(file) ? QString::fromStdString(kbtest::readFile(file)) : QString();
}

} // namespace

// Each case pairs an Exec line with the argument lists expected for the same two files. %F and %U
// put both files into one command, %f makes a command per file, and a line without a file code
// gets the files at its end. An unclosed quote or an empty line yields no command.
TEST(Workspace, DesktopEntryCommandLines) {
    const QStringList two = {"/m/a b.mov", "/m/c.mov"};
    const struct {
        const char* exec;
        std::vector<QStringList> commands;
    } cases[] = {
        {"player %F", {{"player", "/m/a b.mov", "/m/c.mov"}}},
        {"player --open %U --x", {{"player", "--open", "/m/a b.mov", "/m/c.mov", "--x"}}},
        {"player %f", {{"player", "/m/a b.mov"}, {"player", "/m/c.mov"}}},
        {"player", {{"player", "/m/a b.mov", "/m/c.mov"}}},
        {"player %i %c --rate=100%% %F", {{"player", "--rate=100%", "/m/a b.mov", "/m/c.mov"}}},
        {R"("/opt/My Player/run" "a \"q\"" %F)",
         {{"/opt/My Player/run", R"(a "q")", "/m/a b.mov", "/m/c.mov"}}},
        {R"(player "open)", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopEntryCommands(QString::fromUtf8(c.exec), two), c.commands) << c.exec;
}

TEST(Workspace, PlayerGetsFileNamesAsArgumentsNeverThroughAShell) {
    kbtest::TempDir dir;
    const fs::path log = dir / "args.txt";
    // The script appends each argument on a line of its own, so a name split at its space would
    // show up as two lines.
    const fs::path player = kbtest::writeScript(
        dir / "player", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\n");
    const fs::path entry = kbtest::writeFile(dir / "player.desktop", "[Desktop Entry]\nName=Player\nExec=\"" +
                                                                         player.string() + "\" --play %F\n");
    // A shell that evaluated this name would run the touch and leave a file called pwned, which
    // the last two checks look for in both likely folders.
    const QStringList files = {QString::fromStdString((dir / "$(touch pwned) a;b.mov").string()), "/m/c.mov"};

    for (const fs::path& application : {player, entry}) {
        // The script only appends, so the first launch's lines would otherwise stay in front of
        // the second's.
        fs::remove(log);
        // The outer optional tells whether the callback ran, the inner one holds the error text.
        // It is asserted right after open, so the callback has to run before open returns.
        std::optional<std::optional<QString>> answer;
        DesktopWorkspace().open(files, QString::fromStdString(application.string()),
                                [&](std::optional<QString> error) { answer = error; });
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer) << application;
        const QString expected =
            (application == entry ? QStringList{"--play"} + files : files).join('\n') + '\n';
        // The player runs detached and may write after open has returned, so this waits up to 100
        // times 20 ms, about two seconds.
        for (int i = 0; i < 100 && textOf(log) != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(textOf(log), expected) << application;
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST(Workspace, PlayerThatCannotRunIsAnError) {
    kbtest::TempDir dir;
    const fs::path noExec = kbtest::writeFile(dir / "broken.desktop", "[Desktop Entry]\nName=Broken\n");
    const fs::path relative =
        kbtest::writeFile(dir / "relative.desktop", "[Desktop Entry]\nExec=./player %F\n");
    // Four ways to fail: an entry without Exec, an Exec with a relative path, a full path to
    // nothing and a bare name that no program has.
    for (const std::string& application :
         {noExec.string(), relative.string(), (dir / "missing-player").string(),
          std::string("no-such-player-xyz")}) {
        std::optional<std::optional<QString>> answer;
        DesktopWorkspace().open({"/m/a.mov"}, QString::fromStdString(application),
                                [&](std::optional<QString> error) { answer = error; });
        ASSERT_TRUE(answer) << application;
        EXPECT_TRUE(*answer) << application;
    }
}
