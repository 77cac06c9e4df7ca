// The built lookpack run as a user runs it: help, version, listing, look files from one, two and
// three generated LUTs read back, and errors on standard error with exit status 1.
#include <gtest/gtest.h>

#include "CubeLuts.h"
#include "FileSizeLimit.h"
#include "Fixtures.h"
#include "Look/LookFile.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "Undeletable.h"
#include "Utils/IoUtils.h"
#include "Utils/StagingFolder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// lookpack() below passes this to posix_spawn, so the child gets this process's environment as it
// stands at the call, including a variable that a test sets around one run.
extern char** environ;

namespace fs = std::filesystem;
using namespace QorLib;
namespace S = QorLib::Sdk::SupportedColorSpaces;

namespace {

// What a run left behind. status keeps -1 when the program could not be started, a value that
// matches none of the statuses the tests expect, so a failed spawn cannot pass for a run.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the built lookpack in folder with the given arguments; standard input from /dev/null. It starts
// with SIGXFSZ at its default disposition, as from a shell, whatever this program does with it.
Outcome lookpack(const fs::path& folder, const std::vector<std::string>& args) {
    // Test programs sit in the build tree's tests/ folder, programs in its bin/ folder.
    static const fs::path program =
        fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "lookpack";
    // Both captures lie in the run's own folder and are removed before the return.
    // NoFileIsReplacedAndOnlyFilesAreRead compares the whole folder with a fixed set of names, and
    // a capture left behind would break it.
    const fs::path outFile = folder / ".stdout", errFile = folder / ".stderr";
    // words owns the text and argv holds pointers into it. words must be complete before the first
    // pointer is taken, since a growing vector moves its strings and would leave the pointers
    // dangling.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // The argument list has no count of its own; the child finds its end by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they are added, so the folder changes before the
    // captures are opened and names such as "cmt.cube" resolve inside folder. This process's own
    // working folder stays as it was. The capture paths must therefore be absolute; a relative
    // folder would be applied twice.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files rather than pipes let the parent wait first and read afterwards. With a pipe, a child
    // that wrote more than the pipe holds would block while the parent sat in waitpid.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t byDefault;
    sigemptyset(&byDefault);
    sigaddset(&byDefault, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &byDefault);
    // The signal set above has no effect without this flag. It is needed because an ignored signal
    // stays ignored across exec, so a test program that ignores SIGXFSZ would otherwise pass that
    // on to the child.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    Outcome run;
    // posix_spawn returns an error number and not -1, so 0 is the one sign of success. After a
    // failure the code below still cleans up and returns the captures, with status left at -1.
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Folds both ways of ending into one number, as a shell does: exit(1) gives 1, and a child
        // ended by SIGABRT, signal 6 on Linux, gives 128 + 6 = 134.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    run.out = kbtest::readFile(outFile);
    run.err = kbtest::readFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return run;
}

// Reads a written look back through the library's parser, so that tests compare decoded fields and
// not file bytes. The view passed in points into the local string, which lives until the parse has
// returned.
Sdk::LookDescriptor readLook(const fs::path& file) {
    const std::string bytes = kbtest::readFile(file);
    return Look::LookFile::parseZorvLook({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// GoogleTest builds a new fixture object for each test, so a test starts with these four inputs
// and not with another test's outputs. The cubes differ in size (5, 3 and 2 points), which lets a
// test tell by its mesh which one ended up in a look.
class LookpackEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        kbtest::writeFile(dir / "cmt.cube", kbtest::cubeText(5, "CMT", 0.9));
        kbtest::writeFile(dir / "sdr.cube", kbtest::cubeText(3));
        // The comma is part of the name on purpose: an option parser that splits lists at commas
        // would turn this one path into two.
        kbtest::writeFile(dir / "hdr,pq.cube", kbtest::cubeText(2, "", 0.5));
        // The length counts 2 letters, 2 control bytes and 6 letters, 10 in total, the size
        // checked later for embedded design data. The octal escape \4 ends before the d; a
        // hexadecimal one would have taken the d and e as further digits.
        kbtest::writeFile(dir / "design.zip", std::string("PK\3\4design", 10));
    }

    // A run killed outright as it stood halfway through writing 8 MiB of a 129-point look into the test's
    // folder: its process number, and the staging folder it left (empty when none).
    std::pair<pid_t, fs::path> stagingOfAGoneRun() const {
        // A real child supplies a process number that did exist and is gone by the time this
        // returns; an invented number might belong to a running process.
        const pid_t gone = ::fork();
        // The child leaves through _exit, which runs no destructors and no exit handlers. The
        // staging therefore stays on disk, and the child's copy of the fixture cleans up nothing
        // that the parent still uses.
        if (gone == 0) {
            QorLib::StagingFolder staging;
            // The folder has to be made first because that call fills in staging.content, where
            // the file goes; a failure there skips the write. The child's exit code carries the
            // result to the parent.
            const bool made = QorLib::makeStagingFolder(dir.path(), "lookFile.klk4", staging) == 0 &&
                              QorLib::writeNewFile((staging.content / "lookFile.klk4").string(),
                                                   std::string(8 << 20, 'k')) == 0;
            ::_exit(made ? 0 : 1);
        }
        // Waiting also reaps the child. Until then a dead process keeps its number and would still
        // look present to a later run that asks whether it is gone. Starting at -1 keeps an unset
        // status from passing for success.
        int status = -1;
        if (gone < 0 || ::waitpid(gone, &status, 0) != gone || status != 0)
            return {gone, {}};
        // The staging's path was known in the child's memory alone, so the parent finds it again
        // by its name. If nothing matches, the empty path goes back and the callers' ASSERT_FALSE
        // stops the test.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (QorLib::isStagingName(entry.path()))
                return {gone, entry.path()};
        return {gone, {}};
    }

    kbtest::TempDir dir;
};

// Checks which request wins when several are given: help over version and LUTs, version over the
// listing, the listing over building a look. The output of the run without arguments serves as the
// reference for -h.
TEST_F(LookpackEndToEndTest, HelpVersionAndListing) {
    const Outcome none = lookpack(dir.path(), {});
    EXPECT_EQ(none.status, 0);
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // "begins with". The error tests use the same form.
    EXPECT_EQ(none.out.rfind("ZORV Look File Builder\nUsage:\n  lookpack [OPTION...] <output>\n", 0), 0u)
        << none.out;
    EXPECT_NE(none.out.find("--list-color-spaces"), std::string::npos);
    EXPECT_NE(none.out.find("(default: lookFile)"), std::string::npos);
    const std::string example = "\nExample usage:\nlookpack -l lut_file_CMT.cube -c GMX4/D65/Kurv4";
    EXPECT_NE(none.out.find(example), std::string::npos);
    EXPECT_EQ(lookpack(dir.path(), {"-h", "-v", "-l", "x"}).out, none.out);

    const Outcome version = lookpack(dir.path(), {"--version", "-s"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "lookpack Version: 1.0.0");

    // -q does not silence the listing: it is the output that was asked for, not progress text.
    const Outcome list = lookpack(dir.path(), {"-s", "-q", "-l", "cmt.cube"});
    EXPECT_EQ(list.status, 0);
    // The number of tabs follows the name's length, so that the second column starts at 24 with
    // tab stops of 8. "Rec.2020/D65/PQ" has 15 characters and needs two tabs (16, then 24);
    // "Rec.2020/D65/HLG" has 16 and needs one.
    EXPECT_EQ(list.out, "GMX4/D65/Kurv4\t\tonly for Log-to-Log CMT\n"
                        "Rec.709/D65/BT.1886\tXLK & SDR DRT\n"
                        "Rec.2020/D65/BT.1886\tXLK & SDR DRT\n"
                        "Rec.2020/D65/PQ\t\tXLK & HDR DRT\n"
                        "Rec.2020/D65/HLG\tXLK & HDR DRT\n"
                        "P3/DCI/DCI\t\tXLK\n"
                        "P3/D65/DCI\t\tXLK\n"
                        "P3/D60/DCI\t\tXLK\n"
                        "P3/D65/PQ\t\tXLK\n");
    EXPECT_FALSE(fs::exists(dir / "lookFile.klk4")) << "the listing ignores the LUTs";
}

// The set of LUTs decides the kind of look and its extension: a log LUT alone gives .klk4, an SDR
// and HDR pair .klk4c with one operator, the three together .klk4c with two, and a single display
// LUT .xlk.
TEST_F(LookpackEndToEndTest, OneTwoAndThreeLutsMakeTheirKinds) {
    const Outcome one = lookpack(dir.path(), {"-l", "cmt.cube", "-c", "GMX4/D65/Kurv4", "-k", "K1", "-d",
                                              "design.zip", "-n", "Log look"});
    ASSERT_EQ(one.status, 0) << one.err;
    // An exact comparison, so it also fixes the order: the summary of the LUT comes before the
    // line about the created file. The -n text is not part of the summary and is checked in the
    // look itself.
    EXPECT_EQ(one.out,
              "\nLut 1:\n    Cube: cmt.cube\n    Target Color Space: GMX4/D65/Kurv4\n    Design Key: K1\n"
              "    Design Data: design.zip\n\nCreated ZORV Look File lookFile.klk4\n");
    const auto klk4 = readLook(dir / "lookFile.klk4");
    EXPECT_EQ(klk4.description, "Log look");
    // at() and std::get throw on an empty list or another operator kind, so a look of the wrong
    // shape fails the test here and is not read as something it is not.
    const auto& cmt = std::get<Sdk::Lut3d>(klk4.operatorList.at(0));
    EXPECT_EQ(cmt.meshPoints, 5u);
    EXPECT_EQ(cmt.lutFileName, "cmt.cube");
    EXPECT_EQ(cmt.designKey, "K1");
    EXPECT_EQ(std::string(cmt.designData.begin(), cmt.designData.end()), std::string("PK\3\4design", 10));

    // The HDR LUT is given first, yet each must land in its own slot, which shows that the colour
    // space decides and not the position. "Pair" is the output given without -o, and it gains the
    // extension for this kind.
    const Outcome two = lookpack(dir.path(), {"-q", "-l", "hdr,pq.cube", "-c", "Rec.2020/D65/PQ", "-l",
                                              "sdr.cube", "-c", "Rec.709/D65/BT.1886", "Pair"});
    ASSERT_EQ(two.status, 0) << two.err;
    // With -q both the summary and the closing "Created" line disappear; the look file is the one
    // sign of success besides the status.
    EXPECT_EQ(two.out, "");
    const auto pairLook = readLook(dir / "Pair.klk4c");
    const auto& pair =
        std::get<Sdk::CustomDrtLuts>(std::get<Sdk::ColorSpaceTransform>(pairLook.operatorList.at(0)));
    EXPECT_EQ(pair.hdrLut3d.lut3d.lutFileName, "hdr,pq.cube") << "a comma stays inside one LUT path";
    EXPECT_EQ(pair.sdrLut.targetColorSpace, S::rec709_d65_bt1886());

    // The folder must exist before the run: "-o out" then means the default file name inside it. A
    // name that is no folder, such as "Pair" above, becomes the file's own name.
    fs::create_directory(dir / "out");
    // Mixes the separate, joined and long forms of the options. The one -d stands after the second
    // LUT, so the SDR LUT must get the 10 bytes and the HDR LUT none, although the parser delivers
    // a list with a single entry.
    const Outcome three = lookpack(dir.path(), {"-l", "cmt.cube", "-c", "GMX4/D65/Kurv4", "--lut=sdr.cube",
                                                "--color-space=Rec.709/D65/BT.1886", "-d", "design.zip", "-l",
                                                "hdr,pq.cube", "-cRec.2020/D65/HLG", "-o", "out"});
    ASSERT_EQ(three.status, 0) << three.err;
    const auto threeLook = readLook(dir / "out" / "lookFile.klk4c");
    // The size is asserted first because operator[] below does no bounds check.
    ASSERT_EQ(threeLook.operatorList.size(), 2u);
    EXPECT_EQ(std::get<Sdk::Lut3d>(threeLook.operatorList[0]).lutFileName, "cmt.cube");
    const auto& drt =
        std::get<Sdk::CustomDrtLuts>(std::get<Sdk::ColorSpaceTransform>(threeLook.operatorList[1]));
    EXPECT_EQ(drt.sdrLut.lut3d.designData.size(), 10u);
    EXPECT_TRUE(drt.hdrLut3d.lut3d.designData.empty());
    EXPECT_EQ(drt.hdrLut3d.targetColorSpace, S::rec2020_d65_hlg());

    // An extension in capitals is accepted for the kind and kept as typed in the file's name.
    const Outcome xlk =
        lookpack(dir.path(), {"-q", "-l", "sdr.cube", "-c", "P3/D65/PQ", "-o", "Display.XLK"});
    ASSERT_EQ(xlk.status, 0) << xlk.err;
    EXPECT_EQ(readLook(dir / "Display.XLK").targetColorSpace, S::p3_d65_pq());
}

TEST_F(LookpackEndToEndTest, ErrorsGoToStandardErrorWithStatusOne) {
    // Several rows name files that do not exist, such as "a" or "b", and still expect an error
    // about the arguments. That pins the order: the command line is judged before a LUT is opened.
    const struct {
        std::vector<std::string> args;
        // How standard error must begin. More may follow, as after a parse error that goes on to
        // describe the line.
        std::string error;
    } cases[] = {
        {{"MyLook"}, "Error: No luts provided"},
        {{"-l", "a", "-l", "b", "-l", "c", "-l", "d"}, "Error: Maximum of 3 Luts allowed"},
        {{"-c", "x", "-l", "a"}, "Error: Argument --color-space present before first Lut argument."},
        {{"-l", "a", "-l", "b", "-c", "x"}, "Error: Missing --color-space arg for Lut 1"},
        {{"-l", "sdr.cube", "-c", "rec.709/d65/bt.1886"},
         "Error: Invalid Colorspace: 'rec.709/d65/bt.1886'. Get a list of valid colorspaces with -s."},
        {{"-l", "sdr.cube", "-c", "GMX4/D65/Kurv4", "-l", "sdr.cube", "-c", "Rec.709/D65/BT.1886"},
         "Error: Given luts don't amount to a valid ZORV Look File."},
        {{"-l", "sdr.cube", "-c", "Rec.709/D65/BT.1886", "-l", "sdr.cube", "-c", "Rec.709/D65/BT.1886"},
         "Error: sdr.cube: Invalid target color space, or LUT already set!"},
        {{"-l", "sdr.cube", "-c", "GMX4/D65/Kurv4", "-o", "x.xlk"},
         "Error: Invalid look file extension for given luts: .xlk, should be: .klk4"},
        {{"-l", "design.zip", "-c", "GMX4/D65/Kurv4"},
         "Error: design.zip: Error parsing Cube file: Line 1: unknown keyword"},
        {{"--frobnicate"}, "Error: Option ‘frobnicate’ does not exist"},
        {{"-l", "-dark.cube", "-c", "Rec.709/D65/BT.1886", "-l", "b", "-c", "Rec.2020/D65/PQ", "-l", "c",
          "-c", "GMX4/D65/Kurv4"},
         "Error: Inconsistent --design-data arguments"},
    };
    for (const auto& c : cases) {
        const Outcome run = lookpack(dir.path(), c.args);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
        EXPECT_NE(run.err.back(), '\n') << c.error;
        EXPECT_EQ(run.out.find("Created"), std::string::npos) << c.error;
    }
    // The failing command lines give no other output name, save x.xlk, so a look written by
    // mistake would appear under a default name, with the extension for a log or a display LUT.
    EXPECT_FALSE(fs::exists(dir / "lookFile.klk4"));
    EXPECT_FALSE(fs::exists(dir / "lookFile.xlk"));

    // This error comes after the summary was printed, for the arguments themselves are in order
    // and the file is found missing when it is read.
    const Outcome missing = lookpack(dir.path(), {"-l", "none.cube", "-c", "GMX4/D65/Kurv4"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: FileReader 'none.cube': No such file or directory");
    EXPECT_NE(missing.out.find("    Cube: none.cube\n"), std::string::npos) << "the summary came first";
}

TEST_F(LookpackEndToEndTest, CubeFilesAsOtherToolsWriteThem) {
    // A byte order mark, CR-only and CR LF line ends, LUT_3D_INPUT_RANGE: the same LUT as plain LF text.
    const std::string plain = kbtest::cubeText(3, "Ramp", 0.8);
    std::string crOnly = plain;
    std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
    std::string crLf;
    // A CR LF pair is longer than the single LF it stands for, so the text is rebuilt character by
    // character; replacing in place, as for CR, cannot add one.
    for (const char c : plain)
        crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string ranged = "LUT_3D_INPUT_RANGE 0.0 1.0\n" + plain;
    kbtest::writeFile(dir / "lf.cube", plain);
    ASSERT_EQ(
        lookpack(dir.path(), {"-q", "-l", "lf.cube", "-c", "Rec.709/D65/BT.1886", "-o", "lf.xlk"}).status, 0);
    // The decoded LUT values are the reference, not the look files, since those also carry the
    // differing LUT file names.
    const auto reference = std::get<Sdk::Lut3d>(readLook(dir / "lf.xlk").operatorList.at(0)).data;
    // The vector in the loop head is a temporary that lives until the loop ends, so name and text
    // may be references into it.
    for (const auto& [name, text] :
         std::vector<std::pair<std::string, std::string>>{{"bom.cube", "\xEF\xBB\xBF" + plain},
                                                          {"cr.cube", crOnly},
                                                          {"crlf.cube", crLf},
                                                          {"range.cube", ranged}}) {
        SCOPED_TRACE(name);
        kbtest::writeFile(dir / name, text);
        const Outcome run =
            lookpack(dir.path(), {"-q", "-l", name, "-c", "Rec.709/D65/BT.1886", "-o", name + ".xlk"});
        ASSERT_EQ(run.status, 0) << run.err;
        // None of these spellings is worth a warning; the run must be as silent as one on plain
        // text.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(std::get<Sdk::Lut3d>(readLook(dir / (name + ".xlk")).operatorList.at(0)).data, reference);
    }

    // Non-finite entries are named; values outside 0 to 1 are clamped with a warning.
    const std::string entries = plain.substr(plain.find("0.000000 0.000000 0.000000"));
    const std::string head = "LUT_3D_SIZE 3\n";
    const struct {
        std::string text;
        // Separates refusal from warning: a bad number ends with 1, while -0.5 and 1.25 in one row
        // count as 2 values outside the range and the look is still written with 0.
        int status;
        std::string error;
    } cases[] = {
        {head + "nan 0 0\n" + entries.substr(entries.find('\n') + 1), 1, "Line 2: bad number 'nan'"},
        {head + "0 -inf 0\n" + entries.substr(entries.find('\n') + 1), 1, "Line 2: bad number '-inf'"},
        {head + "0 0 Infinity\n" + entries.substr(entries.find('\n') + 1), 1,
         "Line 2: bad number 'Infinity'"},
        {"LUT_3D_INPUT_RANGE 0 2\n" + plain, 1, "Line 1: only the input range 0 to 1 is supported"},
        {head + "-0.5 0 1.25\n" + entries.substr(entries.find('\n') + 1), 0,
         "Warning: odd.cube: Cube file: 2 LUT values lie outside 0 to 1 (first on line 2); they are clamped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        kbtest::writeFile(dir / "odd.cube", c.text);
        // lookpack does not replace an existing output, so a look left by the previous case would
        // make this run fail. Removing it also ties the existence check below to this run; a
        // missing file is no error to fs::remove.
        fs::remove(dir / "odd.xlk");
        const Outcome run =
            lookpack(dir.path(), {"-q", "-l", "odd.cube", "-c", "Rec.709/D65/BT.1886", "-o", "odd.xlk"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(fs::exists(dir / "odd.xlk"), c.status == 0);
    }
}

TEST_F(LookpackEndToEndTest, NoFileIsReplacedAndOnlyFilesAreRead) {
    // A LUT named like the look it would become, given as the output: the LUT stays.
    const std::string lut = kbtest::readFile(dir / "sdr.cube");
    kbtest::writeFile(dir / "look.xlk", lut);
    fs::create_directory(dir / "folder.cube");
    // Files that are no inputs, in every place an output name can lead to.
    for (const char* name : {"keep.xlk", "lookFile.klk4", "out/lookFile.klk4c", "named.xlk"})
        kbtest::writeFile(dir / name, std::string("kept ") + name);
    // Opening a FIFO for reading waits until a writer appears, and none will. lookpack has to look
    // at the kind of file before it opens it, or this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.cube").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0644), 0);
    // The first rows give an output that both exists and is an input, and expect the message about
    // the input, so that check comes before the one on existing files. "./look.xlk" shows that two
    // spellings of one path count as the same file.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-l", "look.xlk", "-c", "Rec.709/D65/BT.1886", "-o", "look.xlk"}, "is the input look.xlk"},
        {{"-l", "look.xlk", "-c", "Rec.709/D65/BT.1886", "-o", "./look.xlk"}, "is the input look.xlk"},
        {{"-l", "sdr.cube", "-c", "GMX4/D65/Kurv4", "-d", "design.klk4", "-o", "design.klk4"},
         "is the input design.klk4"},
        {{"-l", "folder.cube", "-c", "Rec.709/D65/BT.1886"}, "Error: folder.cube is a folder, not a file"},
        {{"-l", "sdr.cube", "-c", "GMX4/D65/Kurv4", "-d", "folder.cube"}, "is a folder, not a file"},
        {{"-l", "pipe.cube", "-c", "Rec.709/D65/BT.1886"},
         "Error: pipe.cube is a FIFO (named pipe), not a file"},
        {{"-l", "sdr.cube", "-c", "GMX4/D65/Kurv4", "-d", "pipe.zip"},
         "Error: pipe.zip is a FIFO (named pipe), not a file"},
        {{"-l", "sdr.cube", "-c", "Rec.709/D65/BT.1886", "-o", "keep.xlk"},
         "Error: The output keep.xlk already exists; it is not replaced. Name another output file."},
        {{"-l", "cmt.cube", "-c", "GMX4/D65/Kurv4"}, "Error: The output lookFile.klk4 already exists"},
        {{"-l", "hdr,pq.cube", "-c", "Rec.2020/D65/PQ", "-l", "sdr.cube", "-c", "Rec.709/D65/BT.1886", "out"},
         "Error: The output out/lookFile.klk4c already exists"},
        {{"-l", "sdr.cube", "-c", "Rec.709/D65/BT.1886", "named"},
         "Error: The output named.xlk already exists"},
    };
    // The table above holds just names, so this file may be made after it, but it has to exist
    // before the loop starts.
    kbtest::writeFile(dir / "design.klk4", "PK design");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const Outcome run = lookpack(dir.path(), c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Created"), std::string::npos) << run.out;
    }
    EXPECT_EQ(kbtest::readFile(dir / "look.xlk"), lut);
    EXPECT_EQ(kbtest::readFile(dir / "design.klk4"), "PK design");
    // The content of each file includes its own name, so a file overwritten with another's text
    // would be noticed too.
    for (const char* name : {"keep.xlk", "lookFile.klk4", "out/lookFile.klk4c", "named.xlk"})
        EXPECT_EQ(kbtest::readFile(dir / name), std::string("kept ") + name);
    EXPECT_FALSE(fs::exists(dir / "lookFile.xlk"));

    // A disk that fills up under the write (a file-size limit) leaves no file, whole or partial, and says so.
    Outcome full;
    {
        // The limit is in force when the child starts and is inherited by it; the block ends it
        // before this process goes on. It covers the child's captured output as well, but the
        // expected message is far shorter than 200 bytes.
        const kbtest::FileSizeLimit limit(200);
        full = lookpack(dir.path(), {"-q", "-l", "cmt.cube", "-c", "GMX4/D65/Kurv4", "-o", "full.klk4"});
    }
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Error: FileWriter 'full.klk4': File too large");
    // Directory order is unspecified, so the names go into a sorted set. Comparing the whole set
    // also catches leftovers whose names are not known beforehand, such as a staging folder or a
    // partial file.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"cmt.cube", "sdr.cube", "hdr,pq.cube", "design.zip", "look.xlk",
                                            "folder.cube", "keep.xlk", "lookFile.klk4", "out", "named.xlk",
                                            "pipe.cube", "pipe.zip", "design.klk4"}));
}

// A LUT that is refused is named, for a look is made of up to three; a text in another encoding is said
// to be one, and no byte of the file that is not UTF-8 reaches the message.
TEST_F(LookpackEndToEndTest, CubeErrorsNameTheFileAndShowNoRawBytes) {
    const std::string text = kbtest::cubeText(2);
    // Widens ASCII text to UTF-16 or UTF-32 by padding each character with zero bytes. For 'L'
    // (0x4C), width 2 gives 4C 00 in little-endian order and 00 4C in big-endian, and width 4
    // big-endian gives 00 00 00 4C.
    const auto wide = [&](bool bigEndian, std::size_t width) {
        std::string out;
        for (const char c : text) {
            std::string unit(width, '\0');
            unit[bigEndian ? width - 1 : 0] = c;
            out += unit;
        }
        return out;
    };
    const struct {
        // Marks with zero bytes are built with an explicit length, because a plain literal would
        // end at the first zero. The little-endian UTF-32 mark starts with the UTF-16 one, so a
        // reader that tested for the shorter mark first would name the wrong encoding.
        std::string bytes;
        // In the last row the bytes FF and FE must appear spelled out as \xFF and \xFE, while the
        // valid two-byte character after the L passes through unchanged.
        std::string error;
    } cases[] = {
        {"\xFF\xFE" + wide(false, 2),
         "Error parsing Cube file: the file is UTF-16 text (it begins with a UTF-16 "
         "byte order mark), not the UTF-8 or ASCII text a cube file is read as"},
        {"\xFE\xFF" + wide(true, 2), "Error parsing Cube file: the file is UTF-16 text"},
        {std::string("\xFF\xFE\0\0", 4) + wide(false, 4), "Error parsing Cube file: the file is UTF-32 text"},
        {std::string("\0\0\xFE\xFF", 4) + wide(true, 4), "Error parsing Cube file: the file is UTF-32 text"},
        {"LUT_3D_SIZE 2\n\xFF\xFEL\xC3\xA9 1\n" + text.substr(text.find('\n') + 1),
         "Error parsing Cube file: Line 2: unknown keyword '\\xFF\\xFEL\xC3\xA9'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        kbtest::writeFile(dir / "hdr.cube", c.bytes);
        // The damaged file comes third, after two good LUTs, so the name in the message shows
        // which of the three was refused.
        const Outcome run =
            lookpack(dir.path(), {"-q", "-l", "cmt.cube", "-c", "GMX4/D65/Kurv4", "-l", "sdr.cube", "-c",
                                  "Rec.709/D65/BT.1886", "-l", "hdr.cube", "-c", "Rec.2020/D65/PQ"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("Error: hdr.cube: " + c.error, 0), 0u) << run.err;
        // FF and FE occur nowhere in valid UTF-8, so finding either would mean that raw bytes of
        // the file got through.
        EXPECT_EQ(run.err.find_first_of("\xFF\xFE"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "lookFile.klk4c"));
    }
}

// A run killed outright leaves its staging folder; the next run writing into that folder removes it when
// its process is gone, and leaves alone what no run of ours staged: a user's folder named alike, and the
// hidden file an earlier version staged its look in (it wrote no marker to tell it from a user's).
TEST_F(LookpackEndToEndTest, AStagingLeftByAGoneRunIsRemovedByTheNext) {
    const auto [gone, abandoned] = stagingOfAGoneRun();
    ASSERT_FALSE(abandoned.empty());
    const std::string name = abandoned.filename().string();
    // Shares the abandoned folder's name up to the last dash and differs after it, so a clean-up
    // that went by the form of the name alone would delete it.
    const fs::path usersFolder = dir / (name.substr(0, name.rfind('-')) + "-7");
    const fs::path olderPartial = dir / (".lookpack-" + std::to_string(gone) + "-0.partial");
    kbtest::writeFile(usersFolder / "notes.txt", "mine");
    kbtest::writeFile(olderPartial, "an earlier version's");

    // Runs without -q, as the notice about the removed staging goes to standard output together
    // with the summary.
    const Outcome run = lookpack(dir.path(), {"-l", "cmt.cube", "-c", "GMX4/D65/Kurv4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Removed ./" + name + ", the unfinished output of an earlier run (process " +
                           std::to_string(gone) + ") that ended without finishing it.\n"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(kbtest::readFile(usersFolder / "notes.txt"), "mine");
    EXPECT_EQ(kbtest::readFile(olderPartial), "an earlier version's");
    // Clearing up must not get in the way of the run's own work, so the look is read back too.
    EXPECT_EQ(readLook(dir / "lookFile.klk4").operatorList.size(), 1u);
}

// A gone run's staging that the system does not let the next run remove is not said to be removed: the run
// warns why on standard error, quiet or not, writes its own look all the same, and a later run clears it.
TEST_F(LookpackEndToEndTest, AStagingThatCannotBeRemovedIsAWarningAndClearedLater) {
    const auto [gone, abandoned] = stagingOfAGoneRun();
    ASSERT_FALSE(abandoned.empty());
    // Root removes any file but an immutable one; anyone else no entry of a folder that is read-only.
    const bool root = ::geteuid() == 0;
    // Searches the whole staging because where the file lies inside it is the library's business.
    // An empty path means it was not found and stops the test below.
    const fs::path staged = [&] {
        for (const auto& entry : fs::recursive_directory_iterator(abandoned))
            if (entry.path().filename() == "lookFile.klk4")
                return entry.path();
        return fs::path();
    }();
    ASSERT_FALSE(staged.empty());
    // The lock has to hold for the whole of the first run and be gone before the second. Where it
    // cannot be set up, the test is skipped, since the run would then simply remove the staging.
    kbtest::Undeletable lock(staged);
    if (!lock.ok())
        GTEST_SKIP() << "the staged file cannot be made to stay here";
    const Outcome refused = lookpack(dir.path(), {"-q", "-l", "cmt.cube", "-c", "GMX4/D65/Kurv4", "first"});
    // Released before the checks, so that a failing one cannot leave a locked file in the test's
    // folder.
    lock.release();
    EXPECT_EQ(refused.status, 0) << refused.err;
    // The warning and the later notice end in the same words, so both are checked against this one
    // text.
    const std::string run =
        "an earlier run (process " + std::to_string(gone) + ") that ended without finishing it";
    // The reason depends on the user: an immutable file gives root EPERM, and a read-only folder
    // gives others EACCES.
    EXPECT_EQ(refused.err, "Warning: Could not remove the unfinished output in ./" +
                               abandoned.filename().string() + " of " + run + ": " +
                               std::strerror(root ? EPERM : EACCES) + "; a later run tries again.\n");
    EXPECT_EQ(refused.out, "");
    // 8 << 20 is 8,388,608 bytes, the full size the gone run wrote, so the failed removal has
    // neither cut nor emptied the file.
    EXPECT_EQ(kbtest::readFile(staged).size(), std::size_t{8} << 20);
    EXPECT_EQ(readLook(dir / "first.klk4").operatorList.size(), 1u);

    // Another output name is needed because first.klk4 now exists and would not be replaced.
    // Leaving out -q lets the notice be seen.
    const Outcome cleared = lookpack(dir.path(), {"-l", "cmt.cube", "-c", "GMX4/D65/Kurv4", "second"});
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_NE(cleared.out.find("Removed ./" + abandoned.filename().string() + ", the unfinished output of " +
                               run + ".\n"),
              std::string::npos)
        << cleared.out;
    EXPECT_FALSE(fs::exists(abandoned));
}

TEST_F(LookpackEndToEndTest, AnImageSdkThatCannotStartStopsTheProgramBeforeItRuns) {
    // The variable exists just inside this lambda. lookpack() waits for its child before it
    // returns, so the program has seen the variable throughout, and it is gone before the checks.
    const Outcome run = [&] {
        const kbtest::EnvironmentVariable knob("ZORV_IMAGE_SDK_FAIL_INITIALIZE", "no licence");
        return lookpack(dir.path(), {"-l", "cmt.cube", "-c", "GMX4/D65/Kurv4"});
    }();
    // The program must end by abort and not by an orderly exit with 1, which is why the status
    // comes from the signal branch of lookpack().
    EXPECT_EQ(run.status, 128 + SIGABRT);
    EXPECT_NE(run.err.find("Failed to initialize SDK: no licence"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "lookFile.klk4"));
}

} // namespace
