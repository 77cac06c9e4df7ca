// Job files: the mode words, the recipe reader and writer, and validation against the schema.
#include "QorCmd/Job.h"
#include "QorCmd/CliSchema.h"
#include "QorCmd/ValidateJson.h"
#include "Result.h"

#include "../QorLib/ErrorCapture.h"

#include <gtest/gtest.h>

namespace {

using QorCmd::Job;
using QorCmd::Mode;
using QorCmd::Recipe;
using QorLib::ErrorCode;
using QorLib::Testing::errorMessage;
using json = nlohmann::ordered_json;

// Takes the raw text rather than a Job, so that broken JSON and unknown keys reach the validator.
// A normal return means the text was accepted; a refusal is an ErrorValue with JSON_ERROR.
void validateJobFile(const std::string& text) {
    QorCmd::validateJson(text, QorCmd::cliSchemaJson);
}

// Reading and writing are not mirror images: "trim" and "mxf-recovery" both read as Mode::copy,
// which is written as "copy", so the original word is lost in a round trip.
TEST(JobTest, ModeWordsReadAndWrite) {
    const struct {
        const char* word;
        Mode mode;
        const char* written;
    } cases[] = {{"verify", Mode::verify, "verify"},
                 {"dump", Mode::dump, "dump"},
                 {"assemble", Mode::assemble, "assemble"},
                 {"export", Mode::exportData, "export"},
                 {"copy", Mode::copy, "copy"},
                 {"trim", Mode::copy, "copy"},
                 {"mxf-recovery", Mode::copy, "copy"},
                 {"process", Mode::process, "process"}};
    for (const auto& c : cases) {
        EXPECT_EQ(QorCmd::from_json<Mode>(json(c.word)), c.mode) << c.word;
        EXPECT_EQ(QorCmd::to_json(c.mode), json(c.written)) << c.word;
    }
    // A mode the writer has no word for becomes JSON null and does not throw, unlike an unknown
    // word in the reader.
    EXPECT_TRUE(QorCmd::to_json(static_cast<Mode>(9)).is_null());
    // Words match by exact case. The message shows the value as JSON text, so the string appears
    // in quotes and the number 3 without them.
    EXPECT_EQ(errorMessage([] { QorCmd::from_json<Mode>(json("Verify")); }, ErrorCode::INVALID_ARGUMENT),
              "Unknown mode: \"Verify\"");
    EXPECT_EQ(errorMessage([] { QorCmd::from_json<Mode>(json(3)); }, ErrorCode::INVALID_ARGUMENT),
              "Unknown mode: 3");
}

TEST(JobTest, RecipeReaderStartsFromDefaultsAndNoSquashWinsLast) {
    // Keys missing from the object leave the Recipe defaults in place.
    EXPECT_EQ(QorCmd::from_json<Recipe>(json::object()), Recipe{});

    const Recipe read = QorCmd::from_json<Recipe>(json::parse(R"({
        "start": 10, "duration": 5, "deflip": true, "zorv-look-file": "a.klk4", "output-width": 640,
        "skip-audio": true, "squash-json": true, "no-squash-json": true, "video-source": "v"})"));
    EXPECT_EQ(read.start, 10);
    EXPECT_EQ(read.duration, 5);
    EXPECT_TRUE(read.deflip);
    EXPECT_EQ(read.zorvLookFile, "a.klk4");
    EXPECT_EQ(read.outputWidth, 640);
    // The height is optional and independent of the width: the text sets 640 for the width alone,
    // so the height stays unset.
    EXPECT_FALSE(read.outputHeight);
    EXPECT_TRUE(read.skipAudio);
    EXPECT_EQ(read.videoSource, "v");
    // Both squash keys are true in the text; no-squash-json decides and gives false.
    EXPECT_EQ(read.squashJson, false);
    // The key carries the negated value, so false sets squashJson to true instead of leaving it
    // unset.
    EXPECT_EQ(QorCmd::from_json<Recipe>(json::parse(R"({"no-squash-json": false})")).squashJson, true);
}

// Comparing the dumped text also fixes the key order, since ordered_json keeps the order of
// insertion. Fields with a plain default are written even when unchanged; optional fields without
// a value are omitted.
TEST(JobTest, RecipeWriterPutsDefaultsInAndLeavesAbsentFieldsOut) {
    EXPECT_EQ(QorCmd::to_json(Recipe{}).dump(),
              R"({"start":0,"duration":-1,"deflip":false,"desqueeze":false,"embedded-look":false,)"
              R"("skip-audio":false,"skip-look":false,"skip-metadata":false,"skip-video":false})");

    Recipe recipe;
    recipe.squashJson = false;
    recipe.outputHeight = 720;
    recipe.letterboxSize = "1920x1080";
    const json written = QorCmd::to_json(recipe);
    // squashJson = false turns into no-squash-json = true, and the positive key must not appear
    // beside it.
    EXPECT_EQ(written.at("no-squash-json"), true);
    EXPECT_FALSE(written.contains("squash-json"));
    EXPECT_EQ(written.at("output-height"), 720);
    EXPECT_EQ(written.at("letterbox-size"), "1920x1080");
    // The reader has to undo that negation for the two recipes to compare equal.
    EXPECT_EQ(QorCmd::from_json<Recipe>(written), recipe);
}

TEST(JobTest, JobRoundTripAndOutputIsRequiredByTheReader) {
    Job job;
    job.mode = Mode::process;
    job.input = {"/media/A001.mxf", "/media/A002.mxf"};
    job.output = "/out/%07d.tif";
    job.recipe = Recipe{};
    job.recipe->targetColorspace = "Rec.709/D65/BT.1886";
    EXPECT_EQ(QorCmd::from_json<Job>(QorCmd::to_json(job)), job);

    // The reader itself insists on output, while the schema lets process and export jobs go
    // without it, as the next test shows. Passing the schema therefore does not mean that the
    // reader takes the job.
    const json withoutOutput = json::parse(R"({"mode": "verify", "input": ["a.mxf"]})");
    try {
        QorCmd::from_json<Job>(withoutOutput);
        ADD_FAILURE() << "a job without output was read";
    } catch (const QorLib::ErrorValue& e) {
        EXPECT_NE(std::string(e.msg()).find("The job lacks the key \"output\""), std::string::npos)
            << e.msg();
    }
    // An empty output string is enough for the reader, and a missing recipe stays unset rather
    // than becoming a default Recipe.
    EXPECT_FALSE(QorCmd::from_json<Job>(json::parse(R"({"mode":"copy","input":["a"],"output":""})")).recipe);
}

TEST(JobTest, SchemaAcceptsTheJobFileForms) {
    for (
        const char* text : {
            R"({"jobs": []})",
            R"({"jobs": [{"mode": "mxf-recovery", "input": ["a.mxf"], "output": "out"}]})",
            R"({"jobs": [{"mode": "process", "input": ["a", "b"], "recipe": {}}]})",
            R"({"jobs": [{"mode": "export", "input": ["a"], "recipe": {"no-squash-json": true, "start": 3}}]})",
        })
        EXPECT_NO_THROW(validateJobFile(text)) << text;
}

// Each text is well-formed JSON, so the JSON_ERROR comes from the schema and not from the parser.
// Some keys the Recipe reader takes, squash-json and video-source, are still refused here in a job
// file.
TEST(JobTest, SchemaRejectsWhatTheJobFileMustNotHold) {
    for (const char* text : {
             R"({"jobs": [{"mode": "trim", "input": ["a"]}]})",
             R"({"jobs": [{"mode": "dump", "input": ["a"]}]})",
             R"({"jobs": [{"mode": "verify", "input": []}]})",
             R"({"jobs": [{"mode": "verify", "input": [""]}]})",
             R"({"jobs": [{"mode": "verify", "input": ["a", "a"]}]})",
             R"({"jobs": [{"mode": "verify", "input": ["a"], "recipe": {"squash-json": true}}]})",
             R"({"jobs": [{"mode": "verify", "input": ["a"], "recipe": {"video-source": "v"}}]})",
             R"({"jobs": [{"mode": "verify", "input": ["a"], "recipe": {"start": 1.5}}]})",
             R"({"jobs": [{"mode": "verify", "input": ["a"], "recipe": {"start": "3"}}]})",
             R"({"jobs": [{"mode": "verify", "input": ["a"], "extra": 1}]})",
             R"({"jobs": [], "more": 1})",
             R"({})",
         })
        EXPECT_EQ(QorLib::Testing::catchError([&] { validateJobFile(text); }).errorCode(),
                  ErrorCode::JSON_ERROR)
            << text;
}

TEST(JobTest, ValidationReportNamesTheNode) {
    const std::string message = errorMessage(
        [] { validateJobFile(R"({"jobs": [{"mode": "dump", "input": ["a"]}]})"); }, ErrorCode::JSON_ERROR);
    // rfind with position 0 tests the start of the message only. The node is then named by its
    // path from the root, [jobs][0][mode] for the mode of the first job.
    EXPECT_EQ(message.rfind("\nValidation against JSON schema failed!\nNode '", 0), 0u) << message;
    EXPECT_NE(message.find("[jobs][0][mode]': "), std::string::npos) << message;
    EXPECT_EQ(message.back(), '\n');
    // Text the parser cannot read gets a different message: an empty text, and 1e400, which is a
    // well-formed number but too large for a double.
    for (const char* text : {"", R"({"jobs": [1e400]})"})
        EXPECT_EQ(errorMessage([&] { validateJobFile(text); }, ErrorCode::JSON_ERROR)
                      .rfind("The text is not JSON: ", 0),
                  0u)
            << text;
}

// The first call leaves squashJson and output untouched, so a copy job passes without either being
// set.
TEST(JobTest, CommandLineJobsAreCheckedLikeJobFiles) {
    Job job;
    job.mode = Mode::copy;
    job.input = {"a.mxf"};
    job.recipe = Recipe{};
    EXPECT_NO_THROW(QorCmd::validateCommandLineJob(job));
    // Both values of the squash option pass the schema and read back as they were.
    for (const bool squash : {true, false}) {
        job.recipe->squashJson = squash;
        EXPECT_NO_THROW(QorCmd::validateCommandLineJob(job)) << squash;
        EXPECT_EQ(QorCmd::from_json<Job>(QorCmd::to_json(job)), job) << squash;
    }
    // The job passed as a copy and nothing but its mode changes, so the mode causes the refusal,
    // although "assemble" has its own word in the reader and writer.
    job.mode = Mode::assemble;
    EXPECT_EQ(QorLib::Testing::catchError([&] { QorCmd::validateCommandLineJob(job); }).errorCode(),
              ErrorCode::JSON_ERROR);
}

} // namespace
