// The command line: the options generated from the schema, list values, booleans and the job they
// describe.
#include "QorCmd/OptionTable.h"
#include "QorCmd/CliSchema.h"

#include "../QorLib/ErrorCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using QorCmd::Mode;
using QorLib::ErrorCode;

// Parses the schema afresh on each call, so no state passes from one test to the next. The ordered
// JSON type keeps keys as they are written, where the plain one would sort them and lose the order
// the help test checks.
cxxopts::Options table() {
    return QorCmd::buildOptionTable("qor-cmd", nlohmann::ordered_json::parse(QorCmd::cliSchemaJson));
}

// Puts a program name in front because the parser takes the first element as the name, not as an
// argument; without it "process" would be swallowed.
cxxopts::ParseResult parse(std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"qor-cmd"};
    argv.insert(argv.end(), args);
    auto options = table();
    return options.parse(static_cast<int>(argv.size()), argv.data());
}

// Runs both steps, parsing and then conversion to a job, so an exception from either one reaches
// the test. The checks of validateCommandLineJob are a separate call.
QorCmd::Job job(std::initializer_list<const char*> args) {
    return QorCmd::jobFromOptions(parse(args));
}

TEST(OptionTableTest, HelpListsEveryOptionInTableOrder) {
    const std::string help = table().help();
    const char* order[] = {"--cli",
                           "--render-platform",
                           "--render-device",
                           "--mode",
                           "--input",
                           "--output",
                           "--start",
                           "--duration",
                           "--parameters",
                           "--deflip",
                           "--desqueeze",
                           "--embedded-look",
                           "--zorv-look-file",
                           "--target-colorspace",
                           "--video-codec",
                           "--no-squash-json",
                           "--metadata-overrides",
                           "--letterbox-size",
                           "--output-width",
                           "--output-height",
                           "--skip-metadata",
                           "--skip-video",
                           "--skip-audio",
                           "--skip-look",
                           "--ls-target-colorspaces",
                           "--ls-devices",
                           "--logpath",
                           "--verbose",
                           "--version",
                           "--help"};
    std::size_t position = 0;
    for (const char* option : order) {
        // The trailing space keeps "--output" from matching inside "--output-width". Starting at
        // the previous hit makes an option that is listed too early count as missing.
        const std::size_t found = help.find(std::string(option) + " ", position);
        // Has to stop the test here: a search starting at npos finds nothing, so each later option
        // would fail as well.
        ASSERT_NE(found, std::string::npos) << option << " missing or out of order";
        position = found;
    }
    EXPECT_NE(help.find("<mode> <input>"), std::string::npos);
    EXPECT_NE(help.find("Qormark Command-Line"), std::string::npos);
    EXPECT_NE(help.find("Start frame number to be read from 'input'."), std::string::npos);
}

TEST(OptionTableTest, PositionalModeAndInputs) {
    // The first bare word is the mode and the rest are inputs, with no "--input" needed.
    const QorCmd::Job j = job({"process", "a", "b"});
    EXPECT_EQ(j.mode, Mode::process);
    EXPECT_EQ(j.input, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(j.recipe);
    EXPECT_EQ(j.output, "");
}

TEST(OptionTableTest, ListValuesRepeatAndNeverSplit) {
    EXPECT_EQ(job({"--input", "a", "--input", "b"}).input, (std::vector<std::string>{"a", "b"}));
    // cxxopts splits list values at commas by default, which would turn a file name such as "a,b"
    // into two clips.
    EXPECT_EQ(job({"--input", "a,b"}).input, (std::vector<std::string>{"a,b"}));
}

TEST(OptionTableTest, BooleansAndRecipeOnlyWhenARecipeOptionIsGiven) {
    EXPECT_TRUE(job({"--input", "a", "--deflip"}).recipe->deflip);
    // An explicit false still counts as giving the option, so the recipe exists and holds false;
    // leaving the option out gives no recipe.
    const QorCmd::Job off = job({"--input", "a", "--deflip=false"});
    ASSERT_TRUE(off.recipe);
    EXPECT_FALSE(off.recipe->deflip);
    EXPECT_EQ(job({"--input", "a", "--no-squash-json"}).recipe->squashJson, false);
    // The device and the log path describe the run, not the picture, so they create no recipe.
    EXPECT_FALSE(job({"--input", "a", "--render-device", "2", "--logpath", "x.log"}).recipe);

    const QorCmd::Job still = job({"process", "--render-platform", "cpu", "--input", "clip.mxf", "--start",
                                   "12", "--duration", "1", "--target-colorspace", "Rec.709/D65/BT.1886",
                                   "--output-width", "640", "--output", "d/frame-0-%07d.tif"});
    ASSERT_TRUE(still.recipe);
    EXPECT_EQ(still.recipe->start, 12);
    EXPECT_EQ(still.recipe->duration, 1);
    EXPECT_EQ(still.recipe->outputWidth, 640);
    EXPECT_EQ(still.recipe->targetColorspace, "Rec.709/D65/BT.1886");
    // The frame number pattern stays unexpanded in the job.
    EXPECT_EQ(still.output, "d/frame-0-%07d.tif");
    EXPECT_NO_THROW(QorCmd::validateCommandLineJob(still));
}

TEST(OptionTableTest, BadCommandLinesFail) {
    // Parsing alone must refuse this; reading the leading digits would quietly start at frame 12.
    EXPECT_ANY_THROW(parse({"--start", "12x"}));
    for (const char* unknown : {"--squash-json", "--metadata-source", "--video-source", "--audio-source"})
        EXPECT_ANY_THROW(parse({unknown, "x"})) << unknown;
    EXPECT_EQ(QorLib::Testing::errorMessage([] { job({"verify"}); }, ErrorCode::INVALID_ARGUMENT),
              "No input clips given. Please specify via '--input ...'!");
    EXPECT_EQ(QorLib::Testing::errorMessage(
                  [] {
                      // An input is given so that the missing-input error cannot hide the one for
                      // the mode.
                      job({"bogus", "a"});
                  },
                  ErrorCode::INVALID_ARGUMENT),
              "Unknown mode: \"bogus\"");
    // A size past 32 bits is refused rather than cut to its low bits (4294967936 would become 640).
    for (const char* size : {"4294967936", "0", "-640"})
        EXPECT_EQ(QorLib::Testing::catchError([&] {
                      // Zero and negative sizes get the same error code as the oversized one,
                      // INVALID_VALUE, unlike the INVALID_ARGUMENT of a bad mode.
                      job({"--input", "a", "--output-width", size});
                  }).errorCode(),
                  ErrorCode::INVALID_VALUE)
            << size;
}

} // namespace
