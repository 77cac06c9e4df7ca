#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(TempDir, IsRemovedWithReadOnlyContent) {
    fs::path kept;
    {
        kbtest::TempDir dir;
        kept = dir.path();
        auto f = kbtest::writeFile(dir / "a/b.txt", "hello");
        fs::permissions(f.parent_path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        EXPECT_EQ(kbtest::readFile(f), "hello");
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(Fixtures, FakeToolRunsWithoutShellAndReportsStatus) {
    kbtest::TempDir dir;
    auto tool = kbtest::writeScript(dir / "fake", "echo \"$1\"; exit 3\n");
    std::string out;
    EXPECT_EQ(kbtest::runProgram({tool.string(), "a b;c"}, &out), 3);
    EXPECT_EQ(out, "a b;c\n");
}
