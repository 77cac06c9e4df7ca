// lookpack's assembly: colour-space texts, look extensions, the output name and the write.
#include <gtest/gtest.h>

#include "CubeLuts.h"
#include "FileSizeLimit.h"
#include "Look/LookFile.h"
#include "LookAssembly.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "Result.h"
#include "TempDir.h"

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using QorLib::Look::Format;

namespace {

// Turns the outcome of a call into text, so a test can compare messages with EXPECT_EQ. A call
// that throws nothing gives "(no error)", which makes a missing refusal readable in the test
// output. The library's own error type has its own handler because its text comes from msg().
std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const QorLib::ErrorValue& e) {
        return e.msg();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// The refused texts are a name in other letter case, a first part alone, an empty text and a full
// name with a tail, so neither case folding nor prefix matching may creep in.
TEST(LookAssemblyTest, ColourSpaceTextsMustMatchExactly) {
    EXPECT_EQ(Lookpack::colorspaceFromString("Rec.2020/D65/PQ"),
              QorLib::Sdk::SupportedColorSpaces::rec2020_d65_pq());
    // The message quotes the text as given, so the empty one is expected as two quotes with
    // nothing between them.
    for (const char* text : {"rec.709/d65/bt.1886", "Rec.709", "", "Rec.709/D65/BT.1886/x"})
        EXPECT_EQ(errorOf([&] { Lookpack::colorspaceFromString(text); }),
                  std::string("Invalid Colorspace: '") + text +
                      "'. Get a list of valid colorspaces with -s.");
}

TEST(LookAssemblyTest, ExtensionsOfTheThreeKinds) {
    EXPECT_EQ(Lookpack::extensionFromFormat(Format::Klk4), ".klk4");
    EXPECT_EQ(Lookpack::extensionFromFormat(Format::Klk4c), ".klk4c");
    EXPECT_EQ(Lookpack::extensionFromFormat(Format::Xlk), ".xlk");
    // Cube is a member of Format but not a look file kind, so asking for its extension has to
    // throw.
    EXPECT_EQ(errorOf([] { Lookpack::extensionFromFormat(Format::Cube); }),
              "Invalid format for Look file extension");
    for (const char* ext : {".xlk", ".klk4", ".klk4c"})
        EXPECT_TRUE(Lookpack::isValidExtension(ext));
    // The check is case-sensitive: ".XLK" is refused here, although outputFileName accepts
    // Show.KLK4. Code that calls it with a user's file name has to lower the extension first.
    for (const char* ext : {".XLK", ".cube", ".klk", "", ".klk4cc"})
        EXPECT_FALSE(Lookpack::isValidExtension(ext));
}

TEST(LookAssemblyTest, OutputNames) {
    kbtest::TempDir dir;
    // The folders are really made, because the result depends on the disk: an existing folder gets
    // the default file name added, where a plain name gets only the extension.
    fs::create_directory(dir / "folder");
    // A folder whose name already ends in the expected extension; its name comes back unchanged,
    // with no default file name added.
    fs::create_directory(dir / "x.klk4");
    const std::string d = dir.path().string();
    // A wrong look extension is an error, while an unknown one such as .txt is kept and the right
    // one added after it. The doubled slash after "folder/" and the doubled dot after "show." are
    // expected results too.
    const struct {
        std::string name;
        const char* expected;
        std::string result; // or the error
    } cases[] = {
        {"lookFile", ".klk4", "lookFile.klk4"},
        {d + "/Show.KLK4", ".klk4", d + "/Show.KLK4"},
        {"show.txt", ".xlk", "show.txt.xlk"},
        {"show.", ".xlk", "show..xlk"},
        {d + "/folder", ".klk4c", d + "/folder/lookFile.klk4c"},
        {d + "/folder/", ".klk4c", d + "/folder//lookFile.klk4c"},
        {d + "/x.klk4", ".klk4", d + "/x.klk4"},
        {"Show.XLK", ".klk4", "error: Invalid look file extension for given luts: .xlk, should be: .klk4"},
    };
    for (const auto& c : cases) {
        // The returned name is thrown as an error so that names and refusals both come back from
        // errorOf as text and one table can hold them.
        const std::string got =
            errorOf([&] { throw std::runtime_error(Lookpack::outputFileName(c.name, c.expected)); });
        // rfind with position 0 tests for a prefix; "error: " has seven characters, which
        // substr(7) drops before the comparison.
        if (c.result.rfind("error: ", 0) == 0)
            EXPECT_EQ(got, c.result.substr(7)) << c.name;
        else
            EXPECT_EQ(got, c.result) << c.name;
    }
}

TEST(LookAssemblyTest, WriteMakesANewFileOnlyWhenComplete) {
    kbtest::TempDir dir;
    const fs::path target = dir / "look.xlk";
    Lookpack::writeLookFile(target.string(), {'n', 'e', 'w'});
    EXPECT_EQ(kbtest::readFile(target), "new");
    // An existing file, or a folder, of the name is never replaced.
    EXPECT_EQ(errorOf([&] { Lookpack::writeLookFile(target.string(), {'x'}); }),
              "The output " + target.string() +
                  " already exists; it is not replaced. Name another output file.");
    // Read again after the refusal, to show that the existing file was not emptied or changed
    // before the error was raised.
    EXPECT_EQ(kbtest::readFile(target), "new");
    fs::create_directory(dir / "d.klk4");
    EXPECT_NE(
        errorOf([&] { Lookpack::writeLookFile((dir / "d.klk4").string(), {'x'}); }).find("already exists"),
        std::string::npos);

    // The parent folder is missing on purpose: the write must fail with the system's reason and
    // not create the folder.
    EXPECT_EQ(errorOf([&] { Lookpack::writeLookFile((dir / "missing" / "x.xlk").string(), {'x'}); }),
              "Can't write, file not open. FileWriter '" + (dir / "missing" / "x.xlk").string() +
                  "': No such file or directory");

    // A write that the disk refuses halfway (here a file-size limit) leaves no file, whole or partial.
    const std::string error = [&] {
        // The limit lives only inside this lambda, so it covers the one write and not the checks
        // that follow. With 4096 bytes against a limit of 1024, the write fails after it could
        // have begun.
        const kbtest::FileSizeLimit limit(1024);
        return errorOf(
            [&] { Lookpack::writeLookFile((dir / "big.xlk").string(), std::vector<std::uint8_t>(4096, 1)); });
    }();
    EXPECT_EQ(error, "FileWriter '" + (dir / "big.xlk").string() + "': File too large");
    // A set is used because a directory is listed in no fixed order. Comparing the whole folder
    // also catches leftovers under another name, such as a temporary file.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"look.xlk", "d.klk4"}));
}

TEST(LookAssemblyTest, RequestsThatMakeNoLookAreRefused) {
    // This is a global switch, and it stays on for tests that run later in the same process.
    Lookpack::gQuiet = true;
    kbtest::TempDir dir;
    const std::string cube = kbtest::writeFile(dir / "a.cube", kbtest::cubeText(2)).string();
    // One cube comes with an empty list of colour spaces; the lists must match in length, and this
    // is refused before any look is made.
    EXPECT_EQ(errorOf([&] { Lookpack::createLookFile({cube}, {}, {""}, {""}, ""); }),
              "Internal Error: invalid vector sizes");
    // Here the lengths agree and both colour spaces are known names, so the refusal comes from the
    // combination of the two cubes.
    EXPECT_EQ(errorOf([&] {
                  Lookpack::createLookFile({cube, cube}, {"GMX4/D65/Kurv4", "Rec.709/D65/BT.1886"}, {"", ""},
                                           {"", ""}, "");
              }),
              "Given luts don't amount to a valid ZORV Look File.");
    // The cube and its colour space are the sort a look can be made from; only the file named in
    // the fourth list is missing, and the reader's own message must come through unchanged.
    EXPECT_EQ(errorOf([&] {
                  Lookpack::createLookFile({cube}, {"GMX4/D65/Kurv4"}, {""}, {(dir / "none.zip").string()},
                                           "");
              }),
              "FileReader '" + (dir / "none.zip").string() + "': No such file or directory");
}

} // namespace
