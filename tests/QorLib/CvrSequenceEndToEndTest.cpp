// qor-cmd run as a program on raw frame sequences made by the fixture generator: export of their
// metadata, verify of their stored checksums, copy into MXF clips and the copies compared back.
#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Each test gets its own temporary folder. sequence() fills it by running the generator, run()
// works on it with the command-line program, and readJson() picks up the reports that run() left
// there.
class CvrSequenceEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;

    // Runs qor-cmd inside the temporary folder without a log file; the exit status.
    int run(std::vector<std::string> args) const {
        // The program is started through env -C, which makes the temporary folder its working
        // directory. Relative names after --output therefore land where readJson() looks for them,
        // and the test process keeps its own directory.
        std::vector<std::string> argv{"env", "-C", dir.path().string(),
                                      (kbtest::buildDir() / "libexec/kestrelbay/qor-cmd").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--logpath", "", "--verbose", "error"});
        std::string output;
        const int status = kbtest::runProgram(argv, &output);
        // The output is shown for any status other than 0, also in tests that expect the failure.
        if (status != 0)
            std::cout << output;
        return status;
    }

    // Writes frame files into a folder below the temporary one and returns its path. Calls with
    // the same folder name add to it, which the copy test uses to put two sequences side by side.
    fs::path sequence(const std::string& folder, std::vector<std::string> options = {}) const {
        std::vector<std::string> argv{(kbtest::buildDir() / "tests/kb_make_cvr_sequence").string(),
                                      (dir / folder).string()};
        argv.insert(argv.end(), options.begin(), options.end());
        EXPECT_EQ(kbtest::runProgram(argv), 0) << folder;
        return dir / folder;
    }

    json readJson(const std::string& name) const { return json::parse(kbtest::readFile(dir / name)); }
};

json metadataSet(const json& document, const std::string& name) {
    for (const json& set : document.at("clipBasedMetadataSets"))
        if (set.at("metadataSetName") == name)
            return set.at("metadataSetPayload");
    // A missing set is recorded as a failure and null JSON is returned. The caller's next at()
    // then throws, so the test cannot go on with made-up values.
    ADD_FAILURE() << "no set " << name;
    return {};
}

TEST_F(CvrSequenceEndToEndTest, ExportWritesTheSequenceMetadata) {
    struct Case {
        std::string name;
        std::vector<std::string> options;
        int frames;
        int firstNumber;
        std::string codec;
    };
    // The second sequence is made without --first, so its start number of 0 checks the number the
    // generator falls back to.
    const std::vector<Case> cases{
        {"plain", {"--frames", "6", "--first", "100", "--look"}, 6, 100, "ZORVRAW uncompressed"},
        {"hde", {"--frames", "3", "--hde", "0x44", "--coding", "13", "--ext", ".cvx"}, 3, 0, "HDE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = sequence(c.name, c.options);
        ASSERT_EQ(run({"export", folder.string(), "--output", c.name + ".json"}), 0);
        const json clipInfo = metadataSet(readJson(c.name + ".json"), "Clip Info");
        EXPECT_EQ(clipInfo.at("clipDuration"), c.frames);
        EXPECT_EQ(clipInfo.at("clipStartFrameNumber"), c.firstNumber);
        // The codec is searched for inside the value, so other text around it does not matter.
        EXPECT_NE(clipInfo.at("videoCodec").get<std::string>().find(c.codec), std::string::npos)
            << clipInfo.dump();
    }
}

TEST_F(CvrSequenceEndToEndTest, VerifyChecksStoredFrameChecksums) {
    const fs::path good = sequence("good", {"--frames", "4"});
    const fs::path hde = sequence("hde", {"--frames", "3", "--hde", "1"});
    // The damaged frame is number 2 of a sequence that starts at 0, so its index in the clip and
    // the counter in its file name are the same.
    const fs::path wrong = sequence("wrong", {"--frames", "4", "--wrong-checksum-frame", "2"});
    EXPECT_EQ(run({"verify", good.string(), "--output", "good.json"}), 0);
    EXPECT_EQ(readJson("good.json").at("passedClips").size(), 1u);
    EXPECT_EQ(run({"verify", hde.string()}), 0);

    // The status is 1 for a failed clip, yet the report must still be written, because it names
    // the clip and the frame that did not match.
    EXPECT_EQ(run({"verify", wrong.string(), "--output", "wrong.json"}), 1);
    const json failed = readJson("wrong.json").at("failedClips");
    ASSERT_EQ(failed.size(), 1u);
    // The report names the sequence by its counter pattern, although the command was given the
    // folder.
    EXPECT_EQ(failed[0].at("clipA"), (wrong / "A001C001_%07d.cvr").string());
    EXPECT_EQ(failed[0].at("dynamicMetadata")[0].at("frame"), 2);
}

// Each sequence of a folder becomes its own clip, also when the folder holds two of them, and a frame
// file given alone stands for its whole sequence.
TEST_F(CvrSequenceEndToEndTest, CopyWritesOneMxfClipPerSequence) {
    const fs::path folder = sequence("two", {"--name", "B_", "--first", "100", "--frames", "3"});
    // Goes into the same folder as the B_ sequence, so the returned path would be the one already
    // held in folder.
    sequence("two", {"--name", "C_", "--frames", "2", "--hde", "0x42"});
    ASSERT_EQ(run({"copy", folder.string(), "--output", "copies"}), 0);
    for (const std::string name : {"B_", "C_"}) {
        SCOPED_TRACE(name);
        // The name of the copy is the part of the frame names before the counter, here B_.mxf and
        // C_.mxf.
        const fs::path copy = dir / "copies" / (name + ".mxf");
        ASSERT_TRUE(fs::exists(copy));
        // The copy is first verified by itself and then against the frames it was made from. The
        // second run leaves metadata out of the comparison.
        EXPECT_EQ(run({"verify", copy.string()}), 0);
        EXPECT_EQ(run({"verify", (folder / (name + "%07d.cvr")).string(), copy.string(), "--skip-metadata"}),
                  0);
    }
    // A copy is compared frame by frame: a sequence with other pictures does not pass.
    EXPECT_EQ(run({"verify", (folder / "B_%07d.cvr").string(), (dir / "copies/C_.mxf").string(),
                   "--skip-metadata"}),
              1);

    // Frame 101 is the middle one of 100 to 102. The copy made from it passes against the pattern
    // for the whole sequence below, so it holds all three frames.
    ASSERT_EQ(run({"copy", (folder / "B_0000101.cvr").string(), "--output", "single"}), 0);
    EXPECT_EQ(run({"verify", (folder / "B_%07d.cvr").string(), (dir / "single/B_.mxf").string(),
                   "--skip-metadata"}),
              0);
}

} // namespace
