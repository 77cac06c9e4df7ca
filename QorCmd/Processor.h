// One job run from start to end: its clips paired with their outputs, and the modes that use them.
#pragma once

#include "Input/IClipSource.h"
#include "Input/MxfSource.h"
#include "Input/Overrides.h"
#include "Metadata/ProcessingSets.h"
#include "Output/IClipFileWriter.h"
#include "QorCmd/Job.h"
#include "QorCmd/OutputStaging.h"
#include "Utils/Platform.h"

#include <nlohmann/json.hpp>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QorCmd {

using SourcePtr = std::shared_ptr<QorLib::Input::IClipSource>;
using WriterPtr = std::shared_ptr<QorLib::Output::IClipFileWriter>;

// A file or folder by device and inode, whatever path leads to it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

class Processor {
public:
    // Opens every input clip and the writer of its output; fatal conditions raise.
    explicit Processor(const Job& job);

    // One line per clip that failed; a non-empty text fails the job.
    const std::string& getErrorExitReason() const { return errorExitReason; }
    const std::pair<SourcePtr, WriterPtr>& getSrcSnkPair(std::size_t index) const;
    // The path a writer's output gets once complete (writers write under a temporary name).
    std::string outputPath(const WriterPtr& writer) const;

    // The modes; each runs over the ready pairs.
    void verify(std::string_view logPath, std::string_view verbosity);
    void copy();
    void process(QorLib::Platform platform, std::int32_t device);
    void dump();
    // The target colour spaces the one clip can be rendered to (see listTargetColorSpaces).
    std::vector<QorLib::Processing::ColorSpace> listTargetColorSpaces() const;

private:
    // A video codec that no writer knows, or one given to a mode that writes no pictures, refuses the
    // job before anything is read.
    void checkVideoCodec() const;
    // Logs `message` as an error and adds it to the reasons the job fails for.
    void logFailure(const std::string& message);
    // An input or folder entry that is not read, named with the reason: an error that fails the job
    // (with an entry of its own in a verify report), or a warning.
    void passOver(const std::string& path, const std::string& why, bool failsJob);
    // The same without the report entry: a side of a compared pair, whose entry names both sides.
    void logPassOver(const std::string& path, const std::string& why, bool failsJob);
    // Calls `visit` with every entry of `folder`; a folder that cannot be read, or not to its end, is
    // named in a warning.
    void walkFolder(const std::string& folder,
                    const std::function<void(const std::filesystem::path&)>& visit);
    // True the first time the walk meets the file or folder behind `path`; a repeat is named in a
    // warning.
    bool firstMeeting(const std::string& path);
    void parseOverrides();
    void createOverrider(SourcePtr& source) const;
    bool recurseFilesystemAndSetupSourceSinkPairs(const std::string& input, const std::string& root,
                                                  const std::string& outputRoot);
    bool tryAddSourceSinkPair(const std::string& input, std::string output);
    // Refuses the job before anything is written when an output would replace or lie inside a clip
    // being read, or a clip being read lies inside an output folder.
    void checkOutputsAgainstInputs() const;
    // The input of the job at the path `output` (same name, or same device and inode), else empty.
    std::string inputAt(const std::filesystem::path& output) const;
    // The end of a clip's output written under `staged`: put in place when complete, else removed.
    // The writer is released.
    void finishOutput(WriterPtr& writer, const std::string& staged, bool complete);
    // Verify mode: a clip whose recording was not finished is recovered only to count its readable
    // frames, and fails verification with that count; a finished clip with damaged packages fails,
    // naming their frames.
    void noteIncompleteClip(QorLib::Input::MxfSource& source);
    // Copy mode: the clip's damaged frames are left out, named in a warning.
    void keepWholeFrames(QorLib::Input::MxfSource& source);
    // Where a clip's header gives it another length than the frames its index places: a warning naming both
    // before the clip is read with the index's frames, or (a length of 2^63 frames or more, which no clip
    // has) INVALID_VALUE saying its duration cannot be read.
    void checkClipLength(const QorLib::Input::MxfSource& source);
    // Export and process read every frame of a clip: where one of them failed on an MXF clip that a bad block
    // damaged, the failure also names the damaged frames and what keeps the whole ones (copy, mxf-recovery).
    void sayDamage(QorLib::Input::IClipSource& source);
    // The failure reason of an incomplete clip, empty for a complete one.
    std::string incompleteReason(const QorLib::Input::IClipSource& source) const;

    // Verify mode: one clip against its stored checksums, two clips against each other, and the
    // batches of one folder or of two folders of the same tree.
    using Entries = std::pair<nlohmann::ordered_json, nlohmann::ordered_json>; // (passed, failed)
    nlohmann::ordered_json verifyClip(QorLib::Input::IClipSource& source, bool writeReport);
    nlohmann::ordered_json verifyClipPair(QorLib::Input::IClipSource& a, QorLib::Input::IClipSource& b,
                                          bool writeReport);
    void checkOneClip(const SourcePtr& source, bool writeReport, bool inBatch, Entries& entries);
    void comparePair(const SourcePtr& a, const SourcePtr& b, bool writeReport, Entries& entries);
    Entries verifyBatch(bool writeReport);
    Entries verifyBatchPair(const std::vector<std::string>& inputs, bool writeReport);
    bool tryAddSourcePair(const std::string& pathA, const std::string& pathB);
    void recurseFilesystemAndSetupSourcePairs(const std::string& current, const std::string& rootA,
                                              const std::string& rootB);
    void addFailure(const std::string& text);

    const Job& job;
    Recipe recipe;
    // The job's inputs made weakly canonical, each file or folder once, without those not read.
    std::vector<std::string> inputs;
    // Every file and folder the walk has met, with the path it was first met by.
    std::map<FileIdentity, std::string> met;
    // Declared before the writers, so they are released before unfinished outputs are removed.
    OutputStaging staging;
    std::string outputRoot;
    // The walk's finds, paired once the walk is over: outputs made during the walk are never walked.
    std::vector<std::pair<std::string, std::string>> candidates;
    std::vector<std::pair<SourcePtr, WriterPtr>> sourceSinkPairs;
    std::vector<std::pair<SourcePtr, SourcePtr>> sourcePairs;
    std::vector<std::pair<std::array<std::string, 2>, std::string>> readErrors;
    std::string errorExitReason;
    std::unique_ptr<QorLib::Static::Overrides> overrides;
    // Frame sequences already paired, so a sequence met again through another frame file is not added twice.
    std::vector<std::string> pairedSequences;
    // Verify mode: clips that need recovery or are damaged, by path, with their failure reason.
    std::map<std::string, std::string, std::less<>> incompleteClips;
};

// Runs one job; throws when the job failed, with every collected clip failure in the message.
void process(const Job& job, QorLib::Platform platform, std::int32_t device, std::string_view logPath,
             std::string_view verbosity);

// The error a job ends with when clips failed, with every collected reason (one line each).
std::runtime_error jobFailure(const std::string& reasons);

// The recipe's start and duration applied to a clip's metadata; false (clip skipped, warning logged)
// when the start lies at or past the clip's end. A clip whose header gives no length a clip can have (a
// damaged one: 2^63 frames or more) raises INVALID_VALUE.
bool tryGetStartAndDuration(QorLib::StaticMetadata& metadata, std::uint64_t& start, std::uint64_t& duration,
                            const Recipe& recipe, std::string_view sourcePath, std::string_view sinkPath);

// The file or folder behind a path (links followed), for telling two spellings of it apart; none for
// a path that cannot be examined.
std::optional<FileIdentity> identityOf(const std::string& path);

// The refusal of the run when `path`, which the run reads or writes as its `role` ("input", "output",
// "verify report"), is the run's log file (logFilePath): the same file by device and inode, or where
// neither exists the same normal path; the log file is then refused (refuseLogFile), so the refusal is
// never written into it. Empty otherwise.
std::string logFileClash(const std::string& path, std::string_view role);

// Why the file at `path` is not read when it exists but is neither a regular file nor a folder ("it is
// a FIFO (named pipe), not a clip file"): opening it could block or never end. Empty otherwise.
std::string notClipFileReason(const std::string& path);

// The recipe's codec word as the sink registry knows it; unknown words pass unchanged.
std::string translateVideoCodec(std::string_view codec);

} // namespace QorCmd
