// qor-cmd run as a program on camera MXF clips made by the fixture tool: verify, copy, trim, export
// and its read-back, job files, help and version, bad input and exit codes; the clips it writes as other
// readers see them.
#include "MxfLocalSets.h"
#include "QorCmdRun.h"
#include "TempDir.h"
#include "Json/JsonValidator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Outcome {
    int status;
    std::string output;
};

class QorCmdEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;

    // Runs qor-cmd inside the temporary folder, without a log file unless no argument is given.
    Outcome run(std::vector<std::string> args) const {
        Outcome result;
        result.status = kbtest::runQorCmd(args, &result.output, {dir.path()});
        return result;
    }

    fs::path clip(const std::string& name, std::vector<std::string> options = {}) const {
        return kbtest::makeMxfClip(dir / name, options);
    }

    json readJson(const fs::path& path) const { return json::parse(kbtest::readFile(path)); }

    // The dynamic loader's own record of the files a run of `program` maps (LD_DEBUG=files), which
    // must pass.
    std::string loaderRecord(const std::vector<std::string>& args, const std::string& name,
                             const fs::path& program = kbtest::qorCmdPath()) const {
        const std::string prefix = "loader-" + name;
        std::vector<std::string> argv{"env",
                                      "-C",
                                      dir.path().string(),
                                      "LD_DEBUG=files",
                                      "LD_DEBUG_OUTPUT=" + (dir / prefix).string(),
                                      program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--logpath", ""});
        std::string output;
        EXPECT_EQ(kbtest::runProgram(argv, &output), 0) << output;
        std::string record;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind(prefix + ".", 0) == 0)
                record += kbtest::readFile(entry.path());
        return record;
    }
};

TEST_F(QorCmdEndToEndTest, HelpAndVersion) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--help"}, {"--help", "--version"}}) {
        const Outcome help = run(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.output.find("<mode> <input>"), std::string::npos);
        EXPECT_NE(help.output.find("--ls-target-colorspaces"), std::string::npos);
    }
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("qorcmd: 1.0.0\n|-> qorlib: ", 0), 0u) << version.output;
    EXPECT_NE(version.output.find("|---|-> tiff: "), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "qor.log"));

    const Outcome badVerbosity = run({"--verbose", "Info", "--help"});
    EXPECT_EQ(badVerbosity.status, 1);
    EXPECT_NE(badVerbosity.output.find("Invalid value 'Info' for '--verbose'."), std::string::npos);
    EXPECT_EQ(run({"--bogus-option"}).status, 1);
    EXPECT_EQ(run({"--ls-devices"}).status, 0);
}

TEST_F(QorCmdEndToEndTest, VerifyPassesFailsWithTheFrameAndNeedsChecksums) {
    const fs::path good = clip("good.mxf", {"--frames", "6", "--channels", "2"});
    const Outcome pass = run({"verify", good.string(), "--output", "report.json"});
    EXPECT_EQ(pass.status, 0) << pass.output;
    const json report = readJson(dir / "report.json");
    EXPECT_EQ(report["clipsProcessed"], 1);
    EXPECT_TRUE(report["failedClips"].is_null());
    EXPECT_EQ(report["passedClips"][0]["clipA"], good.string());

    const fs::path flipped = clip("flipped.mxf", {"--frames", "6", "--flip-frame", "4"});
    fs::create_directory(dir / "reports");
    const Outcome fail = run({"verify", flipped.string(), "--output", "reports"});
    EXPECT_EQ(fail.status, 1);
    EXPECT_NE(fail.output.find("frame 4:"), std::string::npos) << fail.output;
    EXPECT_NE(fail.output.find("Verification did not pass."), std::string::npos);
    const json failed = readJson(dir / "reports/verify_results.json");
    EXPECT_EQ(failed["failedClipsCount"], 1);
    EXPECT_EQ(failed["failedClips"][0]["dynamicMetadata"][0]["frame"], 4);

    const fs::path noChecksums = clip("plain.mxf", {"--no-checksums", "--codec", "prores"});
    const Outcome impossible = run({"verify", noChecksums.string()});
    EXPECT_EQ(impossible.status, 1);
    EXPECT_NE(impossible.output.find("Verification was not possible because of missing checksums."),
              std::string::npos);

    const Outcome badOutput = run({"verify", good.string(), "--output", "report.txt"});
    EXPECT_EQ(badOutput.status, 1);
    EXPECT_NE(badOutput.output.find("it must be a .json file or a directory"), std::string::npos);
}

// libtiff and the image codecs behind it are opened by the runs that write TIFF or name its version,
// not by every start: the dynamic loader's own record of what it maps tells.
TEST_F(QorCmdEndToEndTest, VerifyStartsWithoutTheTiffLibrary) {
    const fs::path good = clip("good.mxf", {"--frames", "2"});
    const std::string verify = loaderRecord({"verify", good.string()}, "verify");
    ASSERT_NE(verify.find("libstdc++"), std::string::npos) << "no loader record";
    EXPECT_EQ(verify.find("libtiff.so"), std::string::npos);
    EXPECT_NE(loaderRecord({"--version"}, "version").find("libtiff.so"), std::string::npos);
}

// OpenEXR and the libraries under it (Imath, Iex, IlmThread) come with the EXR module, which only a run
// that writes EXR frames opens; the frames it writes read back with OpenEXR's own exrheader.
TEST_F(QorCmdEndToEndTest, OnlyAnExrExportLoadsOpenExr) {
    const fs::path source = clip("A001.mxf", {"--frames", "2", "--gmx4"});
    fs::create_directory(dir / "still");
    const std::vector<std::string> openExr{"libOpenEXR-", "libImath-", "libIex-", "libIlmThread-",
                                           "qorlib_openexr.so"};
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"verify", {"verify", source.string()}},
             {"version", {"--version"}},
             {"tiff",
              {"process", "--input", source.string(), "--duration", "1", "--target-colorspace",
               "Rec.709/D65/BT.1886", "--output", (dir / "still/frame-%07d.tif").string()}}}) {
        const std::string record = loaderRecord(args, name);
        ASSERT_NE(record.find("libstdc++"), std::string::npos) << "no loader record of " << name;
        for (const auto& library : openExr)
            EXPECT_EQ(record.find(library), std::string::npos) << name << " loaded " << library;
    }

    const std::string exr =
        loaderRecord({"process", source.string(), "--video-codec", "exr_zip/f32", "--output", "exr"}, "exr");
    for (const auto& library : openExr)
        EXPECT_NE(exr.find(library), std::string::npos) << library;
    EXPECT_NE(exr.find((kbtest::buildDir() / "lib/kestrelbay/qorlib_openexr.so").string()),
              std::string::npos);
    if (!kbtest::haveTool("exrheader"))
        GTEST_SKIP() << "exrheader not installed";
    for (const char* frame : {"0000000.exr", "0000001.exr"}) {
        std::string header;
        ASSERT_EQ(kbtest::runProgram({"exrheader", (dir / "exr/A001" / frame).string()}, &header), 0)
            << frame;
        EXPECT_NE(header.find("compression (type compression): zip, multi-scanline blocks"),
                  std::string::npos)
            << header;
        EXPECT_NE(header.find("R, 32-bit floating-point"), std::string::npos) << header;
        EXPECT_NE(header.find("cameraMake (type string): \"ZORV\""), std::string::npos) << header;
    }
}

// A program whose tree has no EXR module, or a file there that is no library, refuses the EXR export
// with the file and the dynamic loader's reason, writes no frame, and runs everything else.
TEST_F(QorCmdEndToEndTest, AnExrExportNamesAMissingOrBrokenModule) {
    const fs::path source = clip("A001.mxf", {"--frames", "2", "--gmx4"});
    const fs::path tree = dir / "tree";
    const fs::path program = tree / "libexec/kestrelbay/qor-cmd";
    fs::create_directories(program.parent_path());
    fs::copy_file(kbtest::qorCmdPath(), program);
    const fs::path module = tree / "lib/kestrelbay/qorlib_openexr.so";
    struct Case {
        const char* name;
        const char* moduleText; // nullptr: no module file
        std::string expected;
    };
    for (const Case& c :
         {Case{"missing", nullptr,
               "EXR module (qorlib_openexr.so) is not installed: qorlib_openexr.so: cannot "
               "open shared object file: No such file or directory"},
          Case{"broken", "a text file in the place of the EXR module, long enough for a header\n",
               "EXR module (" + module.string() + ") is not installed: " + module.string() +
                   ": invalid ELF header"}}) {
        if (c.moduleText)
            kbtest::writeFile(module, c.moduleText);
        std::string output;
        EXPECT_EQ(kbtest::runProgram({"env", "-C", dir.path().string(), program.string(), "process",
                                      source.string(), "--video-codec", "exr_piz/f16", "--output", c.name,
                                      "--logpath", ""},
                                     &output),
                  1)
            << c.name;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(dir / c.name / "A001/0000000.exr")) << c.name;
    }
    std::string verify;
    EXPECT_EQ(kbtest::runProgram({program.string(), "verify", source.string(), "--logpath", ""}, &verify), 0)
        << verify;
}

TEST_F(QorCmdEndToEndTest, CopyAndTrimKeepTheFramesTheyTake) {
    const fs::path source = clip("in/A001.mxf", {"--frames", "10", "--channels", "2", "--start", "1000"});
    const Outcome copy = run({"copy", source.string(), "--output", "copies"});
    ASSERT_EQ(copy.status, 0) << copy.output;
    const fs::path copied = dir / "copies/A001.mxf";
    ASSERT_TRUE(fs::exists(copied));
    const Outcome same = run({"verify", source.string(), copied.string()});
    EXPECT_EQ(same.status, 0) << same.output;

    const Outcome trim = run(
        {"trim", source.string(), "--start", "4", "--duration", "3", "--output", "trimmed/A001_trim.mxf"});
    ASSERT_EQ(trim.status, 0) << trim.output;
    const fs::path trimmed = dir / "trimmed/A001_trim.mxf";
    EXPECT_EQ(run({"verify", trimmed.string()}).status, 0);
    // The shorter clip lies inside the longer one: compared over its frames.
    const Outcome nested = run({"verify", source.string(), trimmed.string()});
    EXPECT_EQ(nested.status, 0) << nested.output;
    ASSERT_EQ(run({"export", trimmed.string(), "--output", "trimmed.json"}).status, 0);
    const std::string metadata = readJson(dir / "trimmed.json").dump();
    EXPECT_NE(metadata.find("\"clipStartFrameNumber\":1004"), std::string::npos) << metadata.substr(0, 400);
    EXPECT_NE(metadata.find("\"clipDuration\":3"), std::string::npos);
    // A duration past the clip's end takes what there is, and the warning names the output as the user
    // gave it, not the hidden name it is written under.
    struct Long {
        std::vector<std::string> args;
        std::string output;
    };
    const Long longer[] = {
        {{"trim", source.string(), "--start", "8", "--duration", "5", "--output", "long/A001.mxf"},
         "long/A001.mxf"},
        {{"export", source.string(), "--start", "8", "--duration", "5", "--output", "long.json"},
         "long.json"},
        {{"process", clip("in/B001.mxf", {"--frames", "10", "--gmx4"}).string(), "--start", "8", "--duration",
          "5", "--target-colorspace", "Rec.709/D65/BT.1886", "--output", "long/%07d.tif"},
         "long/%07d.tif"},
    };
    for (const Long& c : longer) {
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("has only 2 frames duration after start frame 8. The output clip " +
                                      (dir / c.output).string() + " will be created"),
                  std::string::npos)
            << outcome.output;
        EXPECT_EQ(outcome.output.find(".partial-"), std::string::npos) << outcome.output;
    }

    ASSERT_EQ(run({"copy", source.string(), "--skip-audio", "--output", "silent/A001.mxf"}).status, 0);
    std::string streams;
    ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                                  "csv=p=0", (dir / "silent/A001.mxf").string()},
                                 &streams),
              0);
    EXPECT_EQ(streams.find("audio"), std::string::npos) << streams;

    const Outcome withCodec =
        run({"copy", source.string(), "--video-codec", "prores422", "--output", "never"});
    EXPECT_EQ(withCodec.status, 1);
    EXPECT_FALSE(fs::exists(dir / "never/A001.mxf"));
}

// A WAV file asked of a clip without sound cannot be written: the run says so and fails, where a folder
// export of the same clip holds what the clip has. A start at or past the clip's last frame skips the clip
// with a warning saying so; a start on the last frame, and a duration of 0, take the frames there are, as
// the standard readers count them.
TEST_F(QorCmdEndToEndTest, OutputsThatCannotBeWrittenAreSaid) {
    const fs::path mute = clip("in/A001.mxf", {"--frames", "5"});
    const Outcome noSound = run({"export", mute.string(), "--output", "s.wav"});
    EXPECT_EQ(noSound.status, 1);
    EXPECT_NE(noSound.output.find("The clip \"" + mute.string() + "\" has no sound; the WAV output \"" +
                                  (dir / "s.wav").string() + "\" is not written."),
              std::string::npos)
        << noSound.output;
    EXPECT_NE(noSound.output.find("Exiting with error code 1"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
    fs::create_directory(dir / "dump");
    EXPECT_EQ(run({"export", mute.string(), "--output", "dump"}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "dump/metadata.json"));

    const fs::path sounding = clip("in/A002.mxf", {"--frames", "5", "--channels", "2"});
    ASSERT_EQ(run({"export", sounding.string(), "--output", "s.wav"}).status, 0);
    for (const char* channel : {"s00.wav", "s01.wav"}) {
        std::string format;
        EXPECT_EQ(kbtest::runProgram({"mediainfo", "--Inform=Audio;%Format% %Channel(s)% %SamplingRate%",
                                      (dir / channel).string()},
                                     &format),
                  0);
        EXPECT_EQ(format, "PCM 1 48000\n") << channel;
    }

    const struct {
        std::string start, duration;
        int frames; // 0: skipped
    } trims[] = {{"5", "0", 0}, {"6", "2", 0}, {"4", "0", 1}, {"2", "0", 3}};
    for (const auto& t : trims) {
        SCOPED_TRACE("start " + t.start + " duration " + t.duration);
        const std::string output = "trim" + t.start + t.duration + "/A001.mxf";
        const Outcome trim =
            run({"trim", mute.string(), "--start", t.start, "--duration", t.duration, "--output", output});
        EXPECT_EQ(trim.status, 0) << trim.output;
        if (t.frames == 0) {
            EXPECT_NE(trim.output.find("[warning] SKIPPING " + mute.string() + ": start frame " + t.start +
                                       " defined in recipe is at or past the end of the clip, which holds 5 "
                                       "frames (0 to 4); nothing is written for it."),
                      std::string::npos)
                << trim.output;
            EXPECT_FALSE(fs::exists(dir / output));
            continue;
        }
        std::string packets;
        ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
                                      "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                      (dir / output).string()},
                                     &packets),
                  0);
        EXPECT_EQ(packets, std::to_string(t.frames) + "\n");
        // The clip starts at frame 86400 (00:57:36:00 at 25 frames a second).
        std::string timecode;
        EXPECT_EQ(
            kbtest::runProgram(
                {"mediainfo", "--Inform=Other;%TimeCode_FirstFrame%\\n", (dir / output).string()}, &timecode),
            0);
        EXPECT_EQ(timecode.substr(0, 12), "00:57:36:0" + t.start + "\n") << timecode;
    }
}

TEST_F(QorCmdEndToEndTest, ABadClipAmongGoodOnesIsNamedAndTheBatchGoesOn) {
    clip("day1/A001.mxf");
    kbtest::writeFile(dir / "day1/B002.mxf", "not an mxf file at all");
    clip("day1/sub/C003.mxf");
    kbtest::writeFile(dir / "day1/notes.txt", "shot list");
    const Outcome batch = run({"copy", (dir / "day1").string(), "--output", "out"});
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE(batch.output.find("Clip container '" + (dir / "day1/B002.mxf").string() + "' not readable."),
              std::string::npos)
        << batch.output;
    EXPECT_TRUE(fs::exists(dir / "out/A001.mxf"));
    EXPECT_TRUE(fs::exists(dir / "out/sub/C003.mxf"));
    EXPECT_FALSE(fs::exists(dir / "out/B002.mxf"));

    for (const char* output : {".", "./", dir.path().c_str()}) {
        const Outcome here = run({"copy", (dir / "day1/A001.mxf").string(), "--output", output});
        EXPECT_EQ(here.status, 1) << output;
        EXPECT_NE(here.output.find("Output to current directory '.' not allowed."), std::string::npos)
            << output;
    }
}

TEST_F(QorCmdEndToEndTest, ExportReadsBackAsAClip) {
    const fs::path source = clip("A001.mxf", {"--frames", "4", "--channels", "2"});
    fs::create_directory(dir / "dump");
    const Outcome exported = run({"export", source.string(), "--output", "dump"});
    ASSERT_EQ(exported.status, 0) << exported.output;
    EXPECT_TRUE(fs::exists(dir / "dump/metadata.json"));
    EXPECT_TRUE(fs::exists(dir / "dump/audio_track00.wav"));
    EXPECT_TRUE(fs::exists(dir / "dump/audio_track01.wav"));

    // The written metadata equals the clip's, read through the dump directory reader; the sound is
    // checked with a standard reader.
    const Outcome compared =
        run({"verify", source.string(), (dir / "dump").string(), "--skip-video", "--skip-audio"});
    EXPECT_EQ(compared.status, 0) << compared.output;
    std::string wav;
    ASSERT_EQ(kbtest::runProgram({"ffprobe", "-v", "error", "-show_entries",
                                  "stream=codec_name,channels,sample_rate,duration_ts", "-of", "csv=p=0",
                                  (dir / "dump/audio_track01.wav").string()},
                                 &wav),
              0);
    EXPECT_EQ(wav, "pcm_s24le,48000,1,7680\n");

    const Outcome notEmpty = run({"export", source.string(), "--output", "dump"});
    EXPECT_EQ(notEmpty.status, 1);
    EXPECT_NE(notEmpty.output.find("output directory not empty"), std::string::npos);
}

// The document an export writes meets the schemas it names, set by set and frame by frame, for a clip whose
// sets hold what a camera records; the reader consults them only to explain a document it cannot read,
// where every finding must be the document's own fault.
TEST_F(QorCmdEndToEndTest, AnExportedCameraClipMeetsTheSchemasItNames) {
    const fs::path source = clip("A001.mxf", {"--frames", "3", "--channels", "2", "--gmx4"});
    fs::create_directory(dir / "export");
    const Outcome exported = run({"export", source.string(), "--output", "export"});
    ASSERT_EQ(exported.status, 0) << exported.output;
    std::string findings;
    for (const std::string& finding :
         QorLib::JsonValidation::JsonValidator::validate(kbtest::readFile(dir / "export/metadata.json")))
        findings += finding + "\n";
    EXPECT_EQ(findings, "");
}

TEST_F(QorCmdEndToEndTest, JobFileWithTwoJobsAndItsSchema) {
    const fs::path source = clip("A001.mxf");
    kbtest::writeFile(dir / "jobs.json", R"({"jobs": [
        {"mode": "verify", "input": [")" + source.string() +
                                             R"("], "output": ""},
        {"mode": "copy", "input": [")" + source.string() +
                                             R"("], "output": "copies/", "recipe": {"start": 1}}]})");
    const Outcome jobs = run({"--cli", "jobs.json", "--input", "ignored.mxf"});
    EXPECT_EQ(jobs.status, 0) << jobs.output;
    EXPECT_TRUE(fs::exists(dir / "copies/A001.mxf"));

    kbtest::writeFile(dir / "bad.json", R"({"jobs": [{"mode": "trim", "input": ["a.mxf"], "output": ""}]})");
    const Outcome bad = run({"--cli", "bad.json"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("Validation against JSON schema failed!"), std::string::npos);
    EXPECT_NE(bad.output.find("[jobs][0][mode]"), std::string::npos) << bad.output;

    const Outcome noInput = run({"verify"});
    EXPECT_EQ(noInput.status, 1);
    EXPECT_NE(noInput.output.find("No input clips given."), std::string::npos);
}

// Our clips as other readers see them, whatever wrote them: the fixture tool's raw and core clips with and
// without sound, ProRes rendered by process, and what copy, trim and mxf-recovery make of them. Every set
// follows the local-set rules (bmx's MXFDump reads each one to its end) and every strong reference names a
// set that is there. ffprobe warns only about what it cannot read: "could not resolve file descriptor strong
// ref" for descriptors of the two kinds its MXF reader has no entry for, the generic picture descriptor
// (06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.27.00) of raw and core pictures and the supplemental data
// descriptor (...0d.01.01.01.01.01.81.0a) of the per-frame metadata track, and "codec" lines for the raw and
// core pictures and the data it has no decoder for. With those two keys turned into kinds it reads, no
// reference is left unresolved, and of a ProRes clip only the data stream is left unread.
TEST_F(QorCmdEndToEndTest, OurClipsAsOtherReadersSeeThem) {
    if (!kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not available";
    // Each clip, and whether its pictures are ProRes, which ffmpeg decodes.
    std::vector<std::pair<fs::path, bool>> clips;
    for (const char* codec : {"raw", "cbe"})
        for (const char* channels : {"0", "2"})
            clips.emplace_back(clip(std::string(codec) + channels + "/A001.mxf",
                                    {"--codec", codec, "--frames", "3", "--channels", channels}),
                               false);
    const fs::path gmx4 = clip("gmx4/A001.mxf", {"--gmx4", "--frames", "3", "--channels", "2"});
    const Outcome prores =
        run({"process", gmx4.string(), "--video-codec", "prores422hq", "--output", "prores"});
    ASSERT_EQ(prores.status, 0) << prores.output;
    clips.emplace_back(dir / "prores/A001.mxf", true);
    ASSERT_EQ(run({"copy", clips[1].first.string(), "--output", "copy"}).status, 0);
    clips.emplace_back(dir / "copy/A001.mxf", false);
    ASSERT_EQ(
        run({"trim", clips[4].first.string(), "--start", "1", "--duration", "1", "--output", "trim/P.mxf"})
            .status,
        0);
    clips.emplace_back(dir / "trim/P.mxf", true);
    for (const std::size_t k : {1, 4}) {
        const std::string name = clips[k].first.parent_path().filename().string();
        const std::string bytes = kbtest::readFile(clips[k].first);
        const fs::path cut =
            kbtest::writeFile(dir / "cut" / name / "A001.mxf", bytes.substr(0, bytes.size() - 1));
        const Outcome recovered = run({"mxf-recovery", cut.string(), "--output", "recovered/" + name});
        ASSERT_EQ(recovered.status, 0) << recovered.output;
        clips.emplace_back(dir / "recovered" / name / "A001.mxf", clips[k].second);
    }
    // ffprobe's warnings on a file, one a line without the "[mxf @ 0x...] " of its reader.
    auto warnings = [&](const fs::path& path) {
        std::string text;
        EXPECT_EQ(kbtest::runProgram({"sh", "-c", "exec ffprobe -v warning \"$1\" 2>&1", "sh", path.string()},
                                     &text),
                  0);
        std::vector<std::string> lines;
        for (std::size_t at = 0, next = 0; at < text.size(); at = next + 1) {
            next = std::min(text.find('\n', at), text.size());
            std::string line = text.substr(at, next - at);
            if (line.rfind("[", 0) == 0 && line.find("] ") != std::string::npos)
                line = line.substr(line.find("] ") + 2);
            lines.push_back(line);
        }
        return lines;
    };
    auto codecLine = [](const std::string& line) {
        return line.find("unknown codec") != std::string::npos || line.rfind("Consider increasing", 0) == 0 ||
               line.rfind("Unsupported codec with id 0 for input stream ", 0) == 0;
    };
    const std::pair<std::string, std::string> knownKinds[] = {
        {std::string("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01\x27\x00", 16),
         std::string("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01\x28\x00", 16)},
        {std::string("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01\x81\x0a", 16),
         std::string("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01\x5c\x00", 16)}};
    for (const auto& [path, proRes] : clips) {
        SCOPED_TRACE(path.string());
        std::string bytes = kbtest::readFile(path);
        const std::vector<std::string> faults = kbtest::mxfLocalSetFaults(bytes);
        EXPECT_EQ(faults, std::vector<std::string>{});
        for (const std::string& line : warnings(path))
            EXPECT_TRUE(codecLine(line) || line == "could not resolve file descriptor strong ref" ||
                        line.rfind("    Last message repeated ", 0) == 0)
                << line;
        for (const auto& [from, to] : knownKinds)
            for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 16))
                bytes.replace(at, 16, to);
        kbtest::writeFile(dir / "readable.mxf", bytes);
        const std::vector<std::string> left = warnings(dir / "readable.mxf");
        if (proRes) {
            EXPECT_EQ(left, std::vector<std::string>{"Unsupported codec with id 0 for input stream 3"});
        } else {
            for (const std::string& line : left)
                EXPECT_TRUE(codecLine(line)) << line;
        }
    }
}

} // namespace
