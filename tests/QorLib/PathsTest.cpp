// Frame-sequence patterns and their files on disk, output paths, extension sets, time stamps and
// the metadata document header.
#include "Utils/IoUtils.h"

#include "Metadata/MetadataUtils.h"
#include "Result.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "Json/SchemaLookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

using namespace QorLib;
namespace fs = std::filesystem;

namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>;

// Runs f and returns a copy of the ErrorValue it throws; other exception types pass through. If
// nothing is thrown, the test is marked as failed but goes on, and the SUCCESS value returned
// makes the caller's check of the error code fail as well.
template <typename F> ErrorValue catchError(F&& f) {
    try {
        f();
    } catch (const ErrorValue& e) {
        return e;
    }
    ADD_FAILURE() << "no ErrorValue raised";
    return ErrorValue(Result(ErrorCode::SUCCESS, "", "", 0));
}

// The files are empty because the tests that use them depend on names alone, not on content.
void touch(const fs::path& folder, const std::vector<std::string>& names) {
    for (const auto& name : names)
        kbtest::writeFile(folder / name, "");
}

} // namespace

TEST(PathsTest, FullSequencePath) {
    // Only a conversion in the last path component is replaced, so "/x/%d/%02d.cvr" with frame 3
    // keeps its folder and ends in 03.cvr. A zero before the width pads with zeros, without it
    // blanks are used, and a name with no conversion comes back unchanged.
    const struct {
        const char* pattern;
        std::uint64_t frame;
        const char* expected;
    } cases[] = {
        {"/x/A_%07d.cvr", 12, "/x/A_0000012.cvr"},
        {"/x/A_%03d.cvr", 123456, "/x/A_123456.cvr"}, // wider than the width: written in full
        {"/x/A_%d.cvr", 7, "/x/A_7.cvr"},
        {"/x/A_%4d.cvr", 7, "/x/A_   7.cvr"},
        {"/x/clip.cvr", 7, "/x/clip.cvr"},
        // Any '%' outside the one conversion is an ordinary character, in folders too.
        {"/x/100%%_%07d.cvr", 12, "/x/100%%_0000012.cvr"},
        {"/x/50%s/A_%02d%n.cvr", 3, "/x/50%s/A_03%n.cvr"},
        {"/x/%d/%02d.cvr", 3, "/x/%d/03.cvr"},
        {"/x/100%", 3, "/x/100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getFullSequencePath(c.pattern, c.frame), c.expected) << c.pattern;

    // Two conversions in one file name are refused, since a single frame number cannot tell which
    // of them it belongs to.
    EXPECT_EQ(catchError([] { (void)getFullSequencePath("/x/a%d_%d.cvr", 1); }).errorCode(),
              ErrorCode::INVALID_ARGUMENT);
    // This width is far too large for a 64-bit integer. It has to end in an error, not in an
    // overflowed width.
    EXPECT_EQ(
        catchError([] { (void)getFullSequencePath("/x/a%0999999999999999999999d.cvr", 1); }).errorCode(),
        ErrorCode::INVALID_ARGUMENT);
}

TEST(PathsTest, CheckPattern) {
    EXPECT_NO_THROW(checkPattern("100%%_%07d.cvr"));
    EXPECT_NO_THROW(checkPattern("100%_%07d.cvr"));
    EXPECT_NO_THROW(checkPattern("clip.cvr"));
    // "%%" is no escape here. In "a%%d%d" the second '%' is followed by d and counts as a
    // conversion, which makes two, whereas in "100%%_%07d.cvr" it is followed by '_' and stays
    // plain text.
    for (const char* bad : {"a%d_%d.cvr", "%07d%07d.cvr", "a%%d%d"}) {
        const auto error = catchError([&] { checkPattern(bad); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_ARGUMENT) << bad;
        EXPECT_STREQ(error.msg(), "filePatternPath must not contain multiple '%'");
    }
}

TEST(PathsTest, Extensions) {
    // The extension runs from the last dot of the file name and is lowercased. A dot in a folder
    // name does not count, a leading dot marks a hidden file and not an extension, and a trailing
    // dot gives just ".".
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/x/CLIP.MXF", ".mxf"}, {"/x/clip.", "."},   {"/x/.hidden", ""},
        {"/x.y/clip", ""},       {"a.tar.GZ", ".gz"}, {"/x/A_%07d.CvR", ".cvr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getExtension(c.path), c.extension) << c.path;

    // The extension checks ignore case but need the leading dot, so "mxf" is refused below.
    for (const char* e : {".TIFF", ".Json", ".mxf", ".exr", ".tif", ".wav", ".WAVE", ".csv"})
        EXPECT_TRUE(isKnownOutExt(e)) << e;
    for (const char* e : {".tf", ".jpg", "mxf", "", ".mov"})
        EXPECT_FALSE(isKnownOutExt(e)) << e;
    for (const char* e : {".cvr", ".CVX", ".Exr"})
        EXPECT_TRUE(isKnownSingleFrameExt(e)) << e;
    // ".cv" is a prefix of ".cvr" and is still refused, so the whole extension has to match.
    for (const char* e : {".mxf", ".tif", ".cv"})
        EXPECT_FALSE(isKnownSingleFrameExt(e)) << e;
    // Input and output sets differ: .mov is accepted only as input, .exr only as output, and .mxf
    // as both.
    for (const char* e : {".MXF", ".mov"})
        EXPECT_TRUE(isKnownInExt(e)) << e;
    for (const char* e : {".mp4", ".exr"})
        EXPECT_FALSE(isKnownInExt(e)) << e;
}

TEST(PathsTest, FileSequenceRange) {
    // The result is the first frame number and the count of frames, with 0 and 0 when no file
    // matches. Numbers are read much as scanf reads them, so blanks before the digits are skipped
    // and "A_0000005_x.cvr" still counts as frame 5.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::uint64_t first, count;
    } cases[] = {
        {"contiguous", {"A_0000005.cvr", "A_0000006.cvr", "A_0000007.cvr"}, 5, 3},
        {"nothing matches", {"B_0000005.cvr", "A_0000005.exr", "readme.txt"}, 0, 0},
        {"other case of the extension is skipped", {"A_0000005.CVR", "A_0000006.cvr"}, 6, 1},
        {"text after the number is not compared", {"A_0000005_x.cvr", "A_0000006.cvr"}, 5, 2},
        {"leading blanks", {"A_ 0000009.cvr", "A_0000010.cvr"}, 9, 2},
    };
    for (const auto& c : cases) {
        kbtest::TempDir dir;
        touch(dir.path(), c.files);
        const auto range = getFileSequenceRange((dir / "A_%07d.cvr").string());
        EXPECT_EQ(range, Range(c.first, c.count)) << c.name;
    }

    // Missing frames, and two files giving one frame number, are no sequence.
    const std::vector<std::vector<std::string>> broken = {
        {"A_0000005.cvr", "A_0000007.cvr"},
        {"A_0000005.cvr", "A_0000005_b.cvr", "A_0000007.cvr"},
        {"A_0000005.cvr", "A_0000005_b.cvr"},
    };
    // The second set has three files and spans frames 5 to 7, also three, so comparing the count
    // with the span would accept it. Only noticing that 5 occurs twice and 6 is absent exposes it.
    for (const auto& files : broken) {
        kbtest::TempDir dir;
        touch(dir.path(), files);
        const std::string pattern = (dir / "A_%07d.cvr").string();
        const auto error = catchError([&] { (void)getFileSequenceRange(pattern); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_STATE) << files.size();
        EXPECT_EQ(std::string(error.msg()),
                  "There are missing files in the sequence " + pattern + ", or length modifier too small.");
    }

    // The width limits the digits read: with %03d, A_0005 reads as 0 (000) and A_0006 as 0 too.
    {
        // Both files end up as frame 0, which is the duplicate case from above. This is what the
        // "length modifier too small" part of the message refers to.
        kbtest::TempDir dir;
        touch(dir.path(), {"A_0005.cvr", "A_0006.cvr"});
        EXPECT_EQ(catchError([&] { (void)getFileSequenceRange((dir / "A_%03d.cvr").string()); }).errorCode(),
                  ErrorCode::INVALID_STATE);
    }

    // A pattern without conversion that names an existing file is a sequence of one; a folder or
    // a link to nothing is not a frame, a link to a file is.
    {
        kbtest::TempDir dir;
        touch(dir.path(), {"clip.cvr"});
        // With no number in the name, the first frame is reported as 0 and the count alone says
        // whether the file exists: 1 here, 0 for the absent file below.
        EXPECT_EQ(getFileSequenceRange((dir / "clip.cvr").string()), Range(0, 1));
        EXPECT_EQ(getFileSequenceRange((dir / "other.cvr").string()), Range(0, 0));
        // Frames 1 and 2 are a folder and a dangling link. Counting either would move the start of
        // the range below 3, so the expected range of one frame at 3 proves that both are skipped.
        fs::create_directory(dir / "A_0000001.cvr");
        fs::create_symlink(dir / "missing.cvr", dir / "A_0000002.cvr");
        fs::create_symlink(dir / "clip.cvr", dir / "A_0000003.cvr");
        EXPECT_EQ(getFileSequenceRange((dir / "A_%07d.cvr").string()), Range(3, 1));
    }

    // A '%' in the folder name is an ordinary character.
    {
        kbtest::TempDir dir;
        touch(dir.path() / "50%d", {"A_01.cvr", "A_02.cvr"});
        // The "%d" of the folder neither counts as a second conversion nor gets replaced. The
        // folder is found under its literal name.
        EXPECT_EQ(getFileSequenceRange((dir / "50%d" / "A_%02d.cvr").string()), Range(1, 2));
    }

    // A path ending in a slash has no file name to match against, and gets a different code from a
    // pattern with two conversions.
    EXPECT_EQ(catchError([] { (void)getFileSequenceRange("/x/"); }).errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_STREQ(catchError([] { (void)getFileSequenceRange("/x/"); }).msg(),
                 "filePatternPath has no filename");
    EXPECT_EQ(catchError([] { (void)getFileSequenceRange("/x/a%d_%d.cvr"); }).errorCode(),
              ErrorCode::INVALID_ARGUMENT);
    // A missing folder is an error and not an empty sequence. It surfaces as the standard
    // library's exception, which catchError would not catch, hence EXPECT_THROW.
    EXPECT_THROW((void)getFileSequenceRange("/nonexistent-folder-of-paths-test/A_%07d.cvr"),
                 fs::filesystem_error);
}

TEST(PathsTest, SingleFrameFilePatternAndNameWithoutPattern) {
    // Only the digits directly before the extension become the conversion, and their count becomes
    // the width: 0001234 has seven digits and gives %07d, while the 001 in A001_ stays in the
    // prefix. A name without such digits gives a width of 0, written %00d.
    const struct {
        const char* path;
        const char* prefix;
        const char* tail;
    } cases[] = {
        {"/x/A001_0001234.cvr", "/x/A001_", "%07d.cvr"},
        // The extension is taken from the end: a folder holding the same text does not cut there.
        {"/shots/a.exr_out/A_0001.exr", "/shots/a.exr_out/A_", "%04d.exr"},
        {"/x/clip.cvr", "/x/clip", "%00d.cvr"},
        {"/x/A_0042", "/x/A_", "%04d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getSingleFrameFilePattern(c.path),
                  std::make_pair(std::string(c.prefix), std::string(c.tail)))
            << c.path;

    // A conversion such as %07d is removed together with a dot before it. A bare %d or a two-digit
    // width such as %010d stays in the name, so those patterns keep it in the folder names derived
    // from them.
    const struct {
        const char* path;
        const char* name;
    } names[] = {
        {"/x/clip.%07d.cvr", "clip"},  {"/x/A_%07d.cvr", "A_"}, {"/x/clip.%010d.cvr", "clip.%010d"},
        {"/x/clip_%d.cvr", "clip_%d"}, {"/x/clip.mxf", "clip"},
    };
    for (const auto& c : names)
        EXPECT_EQ(filenameWithoutPrintfPattern(c.path), c.name) << c.path;
}

TEST(PathsTest, CommonRootPath) {
    // Paths are normalised first and compared by whole folders, so /a/bc and /a/bd share only /a.
    // A single path is its own root, and paths with nothing in common give an empty string, not
    // "/".
    const struct {
        std::vector<std::string> paths;
        const char* root;
    } cases[] = {
        {{}, ""},
        {{"/a/b/c1.mxf", "/a/b/c2.mxf"}, "/a/b"},
        {{"/a/bc/x", "/a/bd/y"}, "/a"},
        {{"/a/x", "/b/y"}, ""},
        {{"/a/b/../c/x.mxf"}, "/a/c/x.mxf"},
        {{"/a/./b/c1.mxf", "/a/b/c1.mxf", "/a/b/d/c3.mxf"}, "/a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getCommonRootPath(c.paths), c.root) << (c.paths.empty() ? "" : c.paths.front());

    kbtest::TempDir dir;
    const kbtest::CurrentFolder inside(dir.path());
    // Relative paths are resolved against the working folder, and day1 need not exist. The
    // expected value uses current_path() instead of dir.path(), because a temporary folder reached
    // through a link may be reported under its real path.
    EXPECT_EQ(getCommonRootPath({"day1/A.mxf", "day1/B.mxf"}), (fs::current_path() / "day1").string());
}

TEST(PathsTest, PathRelToRoot) {
    // A trailing slash on the root changes nothing, and ".." is resolved before the comparison. An
    // empty root acts like "/", and a path equal to its root gives ".", not an empty string.
    const struct {
        const char* path;
        const char* root;
        const char* rel;
    } cases[] = {
        {"/in/day1/A.mxf", "/in", "day1/A.mxf"},
        {"/in/day1/A.mxf", "/in/", "day1/A.mxf"},
        {"/in/day1/../day2/A.mxf", "/in", "day2/A.mxf"},
        {"/in/day1", "", "in/day1"},
        {"/in/day1", "/in/day1", "."},
        {"/in/day1", "/", "in/day1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getPathRelToRoot(c.path, c.root), c.rel) << c.path << " " << c.root;

    // The root must be a whole folder of the path: /a/b is not a folder of /a/bc/x.
    for (const auto& [path, root] : {std::pair{"/a/bc/x", "/a/b"}, std::pair{"/a/x", "/b"}}) {
        const auto error = catchError([&] { (void)getPathRelToRoot(path, root); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_ARGUMENT);
        EXPECT_EQ(std::string(error.msg()), std::string("getPathRelToRoot: absolute rootPath \"") + root +
                                                "\" isn't a prefix of absolute path \"" + path + "\".");
    }
}

TEST(PathsTest, OutputPaths) {
    // If out ends in a known output extension it names a file, otherwise a folder, and the result
    // then ends in a slash. The clip's path below the root is kept and its name without extension
    // becomes a folder: /in/day1/A.mxf gives /out/day1/A/. When the root is the clip itself and
    // out names a file, out is used as it is.
    const struct {
        const char* in;
        const char* root;
        const char* out;
        const char* expected;
    } clips[] = {
        {"/in/day1/A.mxf", "/in", "/out", "/out/day1/A/"},
        {"/in/day1/A.mxf", "/in", "/out/x.exr", "/out/day1/A/x.exr"},
        {"/in/day1/A.mxf", "/in", "/out/x.TIF", "/out/day1/A/x.TIF"},
        {"/in/A.mxf", "/in/A.mxf", "/out", "/out/A/"},
        {"/in/A.mxf", "/in/A.mxf", "/out/x.csv", "/out/x.csv"},
        {"/in/A.mxf", "/in", "/out/", "/out/A/"},
        {"/in/A_%07d.cvr", "/in/A_%07d.cvr", "/out", "/out/A_/"},
    };
    for (const auto& c : clips)
        EXPECT_EQ(getOutPathForClipFileInPath(c.in, c.root, c.out), c.expected) << c.in << " " << c.out;

    // An input outside the root is refused rather than written beside the output folder.
    EXPECT_EQ(
        catchError([] { (void)getOutPathForClipFileInPath("/a/bc/x.mxf", "/a/b", "/out"); }).errorCode(),
        ErrorCode::INVALID_ARGUMENT);

    // A clip whose name leaves "." or ".." as its folder name is refused: "/in/..." would write
    // to "/" and "/x.exr", outside the output folder.
    const struct {
        // Cutting the extension off "..." leaves "..", and cutting ".mxf" off "..mxf" leaves ".",
        // which would put the clip's output straight into day1 instead of a folder of its own.
        const char* in;
        const char* root;
        const char* out;
    } escaping[] = {
        {"/in/...", "/in", "/out"},
        {"/in/...", "/in", "/out/x.exr"},
        {"/in/day1/..mxf", "/in", "/out"},
        {"/in/...", "/in/...", "/out"},
    };
    for (const auto& c : escaping)
        EXPECT_EQ(catchError([&] { (void)getOutPathForClipFileInPath(c.in, c.root, c.out); }).errorCode(),
                  ErrorCode::INVALID_ARGUMENT)
            << c.in << " " << c.out;
    // The frame variant needs the same refusal: without the number and the dot before it,
    // "...0001.cvr" also leaves "..".
    EXPECT_EQ(catchError([] {
                  (void)getOutPathForFrameFileInPattern("/in/...0001.cvr", "/in", "/out");
              }).errorCode(),
              ErrorCode::INVALID_ARGUMENT);

    // The frame number is dropped from the folder name, so all frames of a clip share one folder:
    // A001_0001234.cvr goes to A001_/. A name made of digits alone adds no folder.
    const struct {
        const char* frame;
        const char* root;
        const char* out;
        const char* expected;
    } frames[] = {
        {"/in/day1/A001_0001234.cvr", "/in", "/out", "/out/day1/A001_/"},
        {"/in/day1/A001_0001234.cvr", "/in/day1/A001_0001234.cvr", "/out", "/out/A001_/"},
        {"/in/day1/A001_0001234.cvr", "/in", "/out/clip.mxf", "/out/day1/A001_/clip.mxf"},
        {"/in/day1/0001234.cvr", "/in", "/out", "/out/day1/"}, // frames without a name part
    };
    for (const auto& c : frames)
        EXPECT_EQ(getOutPathForFrameFileInPattern(c.frame, c.root, c.out), c.expected) << c.frame;

    // A relative frame path gives what its absolute form gives.
    kbtest::TempDir dir;
    const kbtest::CurrentFolder inside(dir.path());
    // Read after the change of folder, so that here is the folder against which the relative paths
    // below are resolved.
    const std::string here = fs::current_path().string();
    EXPECT_EQ(getOutPathForFrameFileInPattern("0001234.cvr", here, "/out"),
              getOutPathForFrameFileInPattern(here + "/0001234.cvr", here, "/out"));
    // The root is the frame itself and its name has no part besides the number, so nothing is
    // added to the output folder.
    EXPECT_EQ(getOutPathForFrameFileInPattern("0001234.cvr", "0001234.cvr", "/out"), "/out/");
    EXPECT_EQ(getOutPathForFrameFileInPattern("A_0001234.cvr", here, "/out"), "/out/A_/");
}

TEST(PathsTest, TimeStampsHostAndHeader) {
    // The first flag picks the form with 'T' and colons over the one with '_' and hyphens, and the
    // second appends the UTC offset. regex_match compares the whole string, so an unwanted offset
    // would fail here.
    EXPECT_TRUE(std::regex_match(getCurrentTimeStamp(false, false),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})")));
    EXPECT_TRUE(std::regex_match(getCurrentTimeStamp(true, false),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})")));
    EXPECT_TRUE(std::regex_match(getCurrentTimeStamp(true, true),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{4})")));
    EXPECT_TRUE(std::regex_match(getCurrentTimeStamp(false, true),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}[+-]\d{4})")));

    char name[256] = {};
    // gethostname need not terminate a truncated name. Passing one byte less than the zeroed
    // buffer holds keeps the last byte zero.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(getHostName(), name);
    EXPECT_EQ(getOsName(), "iOS");

    StaticMetadata metadata;
    // Set beforehand to show that filling the header leaves other parts of the metadata alone.
    metadata.clipInfo.clipUMID = "kept";
    fillJsonHeader(metadata, "A001C002.mxf", "qor-cmd", "1.2.3");
    const auto& h = metadata.zorvJsonHeader;
    EXPECT_TRUE(
        std::regex_match(h.fileCreationDate, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{4})")));
    EXPECT_EQ(h.jsonSchemaUri,
              std::string(JsonSchemaLookup::kSchemaHost) + "/schema/json/metadata_output/v2-1-0");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(h.jsonSchemaUri.rfind("https://", 0), 0u);
    EXPECT_EQ(h.mxfFileName, "A001C002.mxf");
    EXPECT_EQ(h.osVersion, "iOS");
    // The software field joins the caller's program name with the library's own version, while
    // softwareVersion holds only the version passed in. This literal has to change whenever the
    // library version does.
    EXPECT_EQ(h.software, "qor-cmd (using QOR Library version 0.5.8)");
    EXPECT_EQ(h.softwareVersion, "1.2.3");
    EXPECT_EQ(metadata.clipInfo.clipUMID, "kept");
}
