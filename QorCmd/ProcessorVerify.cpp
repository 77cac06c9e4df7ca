// Verify mode: stored checksums of one clip, or two clips compared, and the verify report.
#include "Input/ChecksumVerification.h"
#include "Input/ClipComparison.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Input/MetadataOverriderDecorator.h"
#include "Output/MxfWriter.h"
#include "QorCmd/ClipRun.h"
#include "QorCmd/Logger.h"
#include "QorCmd/Processor.h"
#include "QorCmd/ValidateJson.h"
#include "QorCmd/VerifyReportSchema.h"
#include "Result.h"
#include "Utils/IoUtils.h"
#include "Utils/SystemErrorText.h"
#include "Json/JsonUtils.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>

namespace QorCmd {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using QorLib::ErrorCode;

namespace {

constexpr const char* kReportName = "verify_results.json";
// Ends with a newline because addFailure joins reasons without a separator.
constexpr const char* kNotPassed = "Verification did not pass.\n";

// A list stays null until its first entry turns it into an array, so a list that received nothing
// appears in the report as null, not as [].
void append(json& list, json entry) {
    if (list.is_null())
        list = json::array();
    list.push_back(std::move(entry));
}

// File names are bytes; the report is UTF-8 with odd bytes written as "\xHH".
std::string safe(std::string_view text) {
    return QorLib::JsonUtils::validUtf8Text(text);
}

// Null, [] and {} count as empty; a text or a number does not, not even "" or 0. The callers take
// an empty entry to mean that no difference was recorded.
bool isEmptyEntry(const json& entry) {
    return entry.is_null() || ((entry.is_array() || entry.is_object()) && entry.empty());
}

// One heading per frame with its differences indented below it, in the order of the map. An empty
// map still gives a line, "none", so the log shows that the comparison took place.
std::string frameListing(const QorLib::Input::FrameDiffMap& diffs) {
    if (diffs.empty())
        return "  none\n";
    std::string text;
    for (const auto& [frame, texts] : diffs) {
        text += "  frame " + std::to_string(frame) + ":\n";
        for (const std::string& diff : texts)
            text += "    " + diff + "\n";
    }
    return text;
}

// The parser throws on an empty text, and the text stays empty when no report was asked for, so
// that case becomes null. Malformed text still throws, into the caller's catch.
json parsedEntry(const std::string& text) {
    return text.empty() ? json(nullptr) : json::parse(text);
}

// Looks at the last path component only: ".clip.mxf" is hidden, while "clip.mxf" inside a folder
// ".cache" is not.
bool isHiddenName(const fs::path& path) {
    const std::string stem = path.stem().string();
    return !stem.empty() && stem.front() == '.';
}

// Descending byte order: a path that extends another sorts before it.
template <typename Pairs> void sortDescendingBySource(Pairs& pairs) {
    // Only `first` is looked at, so the same template sorts source and writer pairs as well as
    // pairs of two sources. No `first` may be null.
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first->path() > b.first->path(); });
}

// Ends the whole verification, not just one pair: both tree walks run before the first pair is
// compared.
[[noreturn]] void throwStructureMismatch(const std::string& relative, const std::string& rootFrom,
                                         const std::string& rootTo) {
    QORLIB_THROW(ErrorCode::INVALID_FORMAT,
                 "Relative path \""
                     << relative << "\" existing in " << quotedPath(rootFrom) << " does not exist in "
                     << quotedPath(rootTo)
                     << ". Structure must be identical for batch verification with two input directories!");
}

// Every non-hidden entry under one tree must have its counterpart under the other. Entries that cannot
// be examined (link loops) are left to the pairing walk, which names them; a folder reached again
// through a link is looked at once.
void checkTreeCovered(const fs::path& current, const std::string& rootFrom, const std::string& rootTo,
                      std::set<FileIdentity>& walked) {
    // The path below one root is carried over to the other: "day1/a.mxf" under rootFrom is looked
    // for as "day1/a.mxf" under rootTo.
    const std::string relative = QorLib::getPathRelToRoot(current.string(), rootFrom);
    const fs::path counterpart = fs::path(rootTo) / relative;
    std::error_code error;
    const fs::file_status status = fs::status(counterpart, error);
    // The type is `none` when the entry cannot be examined and `not_found` when it is missing.
    // Only a missing one may go on to the mismatch test.
    if (status.type() == fs::file_type::none)
        return;
    const bool exists = fs::exists(status);
    // A hidden entry may be missing on the other side. A hidden folder present on both sides is
    // still entered, and the visible entries in it must match.
    if (!exists && !isHiddenName(current) && !isHiddenName(counterpart))
        throwStructureMismatch(relative, rootFrom, rootTo);
    const auto identity = identityOf(current.string());
    // The insert stands last so that only folders present on both sides enter the set. A second
    // insert of the same identity fails and ends the descent; without that, a link to a parent
    // folder would recurse without end.
    if (!exists || !fs::is_directory(current, error) || !identity || !walked.insert(*identity).second)
        return;
    fs::directory_iterator entries(current, error);
    // The error-code forms are used so that a folder that cannot be opened or read further ends
    // the loop instead of throwing. `walked` is passed on by reference, so the whole recursion
    // shares one set.
    for (const fs::directory_iterator end; !error && entries != end; entries.increment(error))
        checkTreeCovered(entries->path(), rootFrom, rootTo, walked);
}

// "4" or "5 to 29": positions within a clip, counted from 0.
std::string rangeText(std::int64_t first, std::int64_t count) {
    // The last position is first + count - 1, so (5, 25) gives "5 to 29". The count must be at
    // least 1.
    return count == 1 ? std::to_string(first)
                      : std::to_string(first) + " to " + std::to_string(first + count - 1);
}

// "frame 4", "frames 5 to 29", "frames 0 to 9 and 15 to 29": ranges given as (first, count).
std::string framesText(const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
    // Singular or plural depends on the frames in all ranges together, not on the number of
    // ranges: (0, 1) and (29, 1) total 2 and read "frames 0 and 29".
    std::int64_t total = 0;
    std::string text;
    for (const auto& [first, count] : ranges) {
        text += (text.empty() ? "" : " and ") + rangeText(first, count);
        total += count;
    }
    return (total == 1 ? "frame " : "frames ") + text;
}

// A clip compared with a part of another (a trim with its source) passes on the frames they share; a backup
// that lost frames must not read as a plain match, so a difference in length is always put in words.
std::string lengthsText(const QorLib::Input::ComparedFrames& frames, const std::string& pathA,
                        const std::string& pathB) {
    // Expects clips of different lengths; comparePair calls it only when comparedFramesEntry found
    // them so.
    const std::string a = quotedPath(pathA), b = quotedPath(pathB);
    std::string text = "The clips differ in length: " + a + " holds " + std::to_string(frames.framesA) +
                       (frames.framesA == 1 ? " frame, " : " frames, ") + b + " holds " +
                       std::to_string(frames.framesB) + ". ";
    // Without nesting there is no common stretch to describe, and the first positions used below
    // are not read.
    if (!frames.nested)
        return text +
               "The frames of the shorter one do not lie within the longer one; no frames were compared.";
    const bool aIsLonger = frames.framesA > frames.framesB;
    const std::string& longer = aIsLonger ? a : b;
    const std::string& shorter = aIsLonger ? b : a;
    // Positions are told in the longer clip's own counting. With 30 frames in A, 15 in B, firstA
    // 10 and count 15, the text says that frames 10 to 24 of A were compared with all 15 frames of
    // B.
    const std::int64_t first = aIsLonger ? frames.firstA : frames.firstB;
    const std::int64_t length = aIsLonger ? frames.framesA : frames.framesB;
    std::vector<std::pair<std::int64_t, std::int64_t>> left;
    // What lies before and after the compared stretch. In the same example these are (0, 10) and
    // (25, 5), since 30 - 10 - 15 = 5, read as "frames 0 to 9 and 25 to 29". A stretch at either
    // end of the longer clip leaves one range.
    if (first > 0)
        left.emplace_back(0, first);
    if (first + frames.count < length)
        left.emplace_back(first + frames.count, length - first - frames.count);
    const bool one = frames.count == 1;
    return text + "Only " + framesText({{first, frames.count}}) + " of " + longer + (one ? " was" : " were") +
           " compared, with " + (one ? "the one frame" : "all " + std::to_string(frames.count) + " frames") +
           " of " + shorter + "; " + framesText(left) + " of " + longer +
           (left.size() == 1 && left[0].second == 1 ? " was" : " were") + " not compared.";
}

// The report's record of a comparison of clips of different lengths; null when they are as long.
json comparedFramesEntry(const QorLib::Input::ComparedFrames& frames) {
    if (frames.framesA == frames.framesB)
        return nullptr;
    json entry{{"count", frames.count}};
    // The starting positions are written only for nested clips; otherwise the record holds the
    // count and both lengths.
    if (frames.nested) {
        entry["firstOfClipA"] = frames.firstA;
        entry["firstOfClipB"] = frames.firstB;
    }
    entry["framesOfClipA"] = frames.framesA;
    entry["framesOfClipB"] = frames.framesB;
    return entry;
}

} // namespace

// Reasons gather over the whole run, and one already contained in the text is not added again: ten
// clips that fail alike leave one line. A text that is part of an earlier one is dropped too.
void Processor::addFailure(const std::string& text) {
    if (errorExitReason.find(text) == std::string::npos)
        errorExitReason += text;
}

// The verdict travels two ways: a failure goes into errorExitReason, and the details come back as
// the report entry. Without a report the entry is null even for a failed clip, so callers must not
// read null as a pass in that case.
json Processor::verifyClip(QorLib::Input::IClipSource& source, bool writeReport) {
    QorLib::Input::FrameDiffMap diffs;
    std::string entry;
    // A clip that copy could not write does not pass: it goes through copy's writer, which here writes
    // nothing. What that writer cannot hold of a sound clip (more sound channels than its files take) is no
    // damage: the clip passes on its own checks, and the run says that copy cannot carry it.
    const auto copyCheck = QorLib::Output::MxfWriter::checkingOnly();
    std::string copyLimit;
    const auto [passed, possible] = QorLib::Input::validateChecksums(
        source, diffs, writeReport ? &entry : nullptr, copyCheck.get(), &copyLimit);
    // Logged as information only; it adds no failure.
    if (!copyLimit.empty())
        logInfo("Copy cannot write " + quotedPath(source.path()) +
                " (a limit of its MXF output, not a fault of the clip): " + copyLimit);
    // Asked before `passed`, so that missing checksums get their own reason instead of the general
    // one.
    if (!possible)
        addFailure("Verification was not possible because of missing checksums.\n");
    else if (!passed)
        addFailure(kNotPassed);
    logInfo("\nChecksum differences:\n" + frameListing(diffs));
    return parsedEntry(entry);
}

// Works like verifyClip for two sources: failures go to errorExitReason, details into the returned
// entry, which is null without a report. The recipe's skip flags limit what is compared.
json Processor::verifyClipPair(QorLib::Input::IClipSource& a, QorLib::Input::IClipSource& b,
                               bool writeReport) {
    std::vector<std::string> staticDiffs;
    QorLib::Input::FrameDiffMap frameDiffs;
    std::string entry;
    const auto [passed, overlap] =
        QorLib::Input::compareClips(a, b, staticDiffs, frameDiffs, writeReport ? &entry : nullptr,
                                    recipe.skipMetadata, recipe.skipVideo, recipe.skipAudio);
    // Clips that share no frames are reported as not comparable, whatever `passed` says.
    if (!overlap)
        addFailure("Verification was not possible because of no overlapping frames.\n");
    else if (!passed)
        addFailure(kNotPassed);

    std::string message = "\nStatic metadata differences:\n";
    for (const std::string& diff : staticDiffs)
        message += "  " + diff + "\n";
    if (staticDiffs.empty())
        message += "  none\n";
    logInfo(message + "Dynamic metadata differences:\n" + frameListing(frameDiffs));
    return parsedEntry(entry);
}

// Empty means that nothing was noted for this path. The lookup goes by the exact path text, so a
// clip must be noted under the same spelling that its source returns.
std::string Processor::incompleteReason(const QorLib::Input::IClipSource& source) const {
    const auto found = incompleteClips.find(source.path());
    return found == incompleteClips.end() ? std::string() : found->second;
}

void Processor::checkOneClip(const SourcePtr& source, bool writeReport, bool inBatch, Entries& entries) {
    const std::string path(source->path());
    logInfo("verifying video data checksums of " + path);
    // A clip noted as incomplete is recorded as a read error, and its checksums are not looked at.
    if (const std::string reason = incompleteReason(*source); !reason.empty()) {
        logFailure("Verifying clip container '" + path + "' failed: " + reason);
        // The empty second path marks a record of a single clip; the report turns it into a null
        // clipB.
        readErrors.push_back({{path, ""}, reason});
        return;
    }
    try {
        checkSourceForUnknownMxfLabels(source.get());
        json entry = verifyClip(*source, writeReport);
        // `second` holds the failed entries and `first` the passed ones. Without a report the
        // entry is empty, and neither list grows.
        if (!isEmptyEntry(entry))
            append(entries.second, std::move(entry));
        else if (writeReport)
            append(entries.first, json{{"clipA", safe(path)}, {"clipB", nullptr}});
    } catch (const std::exception& e) {
        // A clip without checksum records was read, it just cannot be checked.
        const auto* value = dynamic_cast<const QorLib::ErrorValue*>(&e);
        // Decides the wording only; the clip is recorded in readErrors either way. NOT_FOUND here
        // means that the clip could be opened and read.
        const bool read = value && value->errorCode() == ErrorCode::NOT_FOUND;
        // "Not readable" is said only of a single clip with another error than NOT_FOUND. In a
        // batch the error's own text is used for every clip that throws.
        logFailure(inBatch || read ? "Verifying clip container '" + path + "' failed with: " + e.what()
                                   : "Clip container '" + path + "' not readable: " + e.what());
        readErrors.push_back({{path, ""}, inBatch || read ? std::string(e.what()) : "not readable as clip"});
    }
}

void Processor::comparePair(const SourcePtr& a, const SourcePtr& b, bool writeReport, Entries& entries) {
    const std::string pathA(a->path());
    const std::string pathB(b->path());
    logInfo("verifying " + pathA + " against " + pathB);
    const std::string reasonA = incompleteReason(*a);
    const std::string reasonB = incompleteReason(*b);
    // One incomplete side is enough to leave the pair uncompared. If both are incomplete, the
    // reason of clipA is the one given.
    if (!reasonA.empty() || !reasonB.empty()) {
        const std::string reason = !reasonA.empty() ? "clipA: " + reasonA : "clipB: " + reasonB;
        logFailure("Verifying clip containers '" + pathA + "' vs '" + pathB + "' failed: " + reason);
        readErrors.push_back({{pathA, pathB}, reason});
        return;
    }
    try {
        checkSourceForUnknownMxfLabels(a.get());
        checkSourceForUnknownMxfLabels(b.get());
        const QorLib::Input::ComparedFrames frames = QorLib::Input::comparedFrames(*a, *b);
        json entry = verifyClipPair(*a, *b, writeReport);
        const json compared = comparedFramesEntry(frames);
        // Warned about even when the pair passes, with or without a report.
        if (!compared.is_null())
            logWarning(lengthsText(frames, pathA, pathB));
        // Settled before anything is added to the entry: the names and the compared frames written
        // below would make a passed pair look like a failed one.
        const bool failed = !isEmptyEntry(entry);
        if (!failed && writeReport)
            entry = json{{"clipA", safe(pathA)}, {"clipB", safe(pathB)}};
        // Added to failed and passed records alike, so a pass on part of a clip can be told from a
        // full match in the report.
        if (!compared.is_null() && (failed || writeReport))
            entry["comparedFrames"] = compared;
        if (failed)
            append(entries.second, std::move(entry));
        else if (writeReport)
            append(entries.first, std::move(entry));
    } catch (const std::exception& e) {
        // The failure stays with this pair: it is recorded with both paths, and a batch goes on to
        // the next one.
        logFailure("Verifying clip containers '" + pathA + "' vs '" + pathB + "' failed with: " + e.what());
        readErrors.push_back({{pathA, pathB}, e.what()});
    }
}

Processor::Entries Processor::verifyBatch(bool writeReport) {
    // Sorts the member itself, so the clips are checked, logged and listed in the report in this
    // order.
    sortDescendingBySource(sourceSinkPairs);
    Entries entries;
    for (const auto& pair : sourceSinkPairs)
        checkOneClip(pair.first, writeReport, true, entries);
    return entries;
}

Processor::Entries Processor::verifyBatchPair(const std::vector<std::string>& inputs, bool writeReport) {
    // The roots are made canonical first, because the walks work out relative paths from them; a
    // root spelled with ".." or through a link would not match otherwise. `at` throws if an input
    // is lacking.
    const std::string rootA = fs::weakly_canonical(inputs.at(0)).string();
    const std::string rootB = fs::weakly_canonical(inputs.at(1)).string();
    // Both trees are checked for entries the other lacks, so clips missing from either side are noticed
    // whichever input is the copy.
    std::set<FileIdentity> walked;
    // This walk goes from B to A and opens no clips. The next one goes from A to B and checks the
    // other direction while it fills sourcePairs.
    checkTreeCovered(rootB, rootB, rootA, walked);
    recurseFilesystemAndSetupSourcePairs(rootA, rootA, rootB);
    // Pairs are ordered by the path of their A side.
    sortDescendingBySource(sourcePairs);
    Entries entries;
    for (const auto& [a, b] : sourcePairs)
        comparePair(a, b, writeReport, entries);
    return entries;
}

// True only when a pair was added. On false the caller goes on into the entry if it is a folder.
bool Processor::tryAddSourcePair(const std::string& pathA, const std::string& pathB) {
    // `notFile` says why a clip-named side is no file to open (a FIFO, a device): the pair's one report
    // entry names both sides and that reason.
    auto open = [this](const std::string& path, std::string& notFile) -> SourcePtr {
        // The extension decides how loud a refusal is: a file named like a clip that does not open
        // is logged as a failure, while any other entry just gives null.
        const bool clipNamed = QorLib::isKnownInExt(QorLib::getExtension(path));
        if (const std::string why = notClipFileReason(path); !why.empty()) {
            logPassOver(path, why, clipNamed);
            if (clipNamed)
                notFile = why;
            return nullptr;
        }
        try {
            return SourcePtr(QorLib::Input::ClipSourceFactory::instance().open(path));
        } catch (const std::exception& e) {
            if (clipNamed)
                logFailure("Clip container '" + path + "' not readable. " + errorText(e));
            return nullptr;
        }
    };
    std::string notFileA, notFileB;
    // Both sides are opened before either result is judged, so that one record can name both
    // paths.
    SourcePtr a = open(pathA, notFileA);
    SourcePtr b = open(pathB, notFileB);
    // A side that did not open is null, and the cast of null gives null, so it is passed over.
    // This looks at the sources as the factory made them, before createOverrider is given the
    // pointers.
    for (const SourcePtr& source : {a, b})
        if (auto* mxf = dynamic_cast<QorLib::Input::MxfSource*>(source.get()))
            noteIncompleteClip(*mxf);
    const std::string notFile = !notFileA.empty()   ? "clipA: " + notFileA
                                : !notFileB.empty() ? "clipB: " + notFileB
                                                    : std::string();
    if (!a && !b) {
        if (!notFile.empty())
            readErrors.push_back({{pathA, pathB}, notFile});
        return false;
    }
    if (!a || !b) {
        // The reason that a side is no file to open comes before the general wording, because it
        // says more. Otherwise the side that is null is named; only one can be here.
        readErrors.push_back({{pathA, pathB},
                              !notFile.empty() ? notFile
                              : !a             ? "clipA not readable as clip"
                                               : "clipB not readable as clip"});
        return false;
    }
    createOverrider(a);
    createOverrider(b);
    // Moved into the list, so `a` and `b` must not be used after this.
    sourcePairs.emplace_back(std::move(a), std::move(b));
    return true;
}

// Handles one entry of tree A and its counterpart in B, then calls itself for the entries of a
// folder. The roots stay the same on the way down, so relative paths are measured from the top at
// every depth.
void Processor::recurseFilesystemAndSetupSourcePairs(const std::string& current, const std::string& rootA,
                                                     const std::string& rootB) {
    const std::string relative = QorLib::getPathRelToRoot(current, rootA);
    const std::string counterpart = rootB + "/" + relative;
    // An entry on either side that cannot be examined (a link loop) is named and passed over.
    const bool clipNamed = QorLib::isKnownInExt(QorLib::getExtension(current));
    std::error_code error;
    for (const std::string& path : {current, counterpart}) {
        // A missing counterpart has the type `not_found` and passes this test; the structure check
        // below deals with it. The message is taken at once, before `error` is used again.
        if (fs::status(path, error).type() == fs::file_type::none) {
            passOver(path, error.message(), clipNamed);
            return;
        }
    }
    if (!fs::exists(counterpart, error) && !isHiddenName(current) && !isHiddenName(counterpart))
        throwStructureMismatch(relative, rootA, rootB);
    const bool folder = fs::is_directory(current, error);
    // A folder met again through a link is walked once.
    if (folder && !firstMeeting(current))
        return;
    // The entry is tried as a clip before it is entered, so a folder that opens as a clip becomes
    // one pair and its contents are not walked.
    if (tryAddSourcePair(current, counterpart) || !folder)
        return;
    walkFolder(current, [&](const fs::path& entry) {
        recurseFilesystemAndSetupSourcePairs(entry.string(), rootA, rootB);
    });
}

void Processor::verify(std::string_view logPath, std::string_view verbosity) {
    const auto started = std::chrono::steady_clock::now();
    const bool writeReport = !job.output.empty();
    std::string reportPath;
    json report = json::object();
    if (writeReport) {
        // An existing folder gets the default name, so "out" gives "out/verify_results.json". The
        // folder test comes first, so a folder whose own name ends in .json is still used as a
        // folder.
        if (fs::is_directory(job.output))
            reportPath = job.output + "/" + kReportName;
        else if (QorLib::getExtension(job.output) == ".json")
            reportPath = job.output;
        else
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "When specifying '--output' for 'verify' mode it must "
                                                      "be a .json file or a directory (where a "
                                                      "verify_results.json file will be created).");
        // Refused before anything is verified; the report is put in place without replacing anything.
        if (const std::string clash = logFileClash(reportPath, "verify report"); !clash.empty())
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, clash);
        std::error_code error;
        // The link itself is examined, not its target, so a dangling link at this path also counts
        // as existing.
        if (fs::exists(fs::symlink_status(reportPath, error)))
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "The verify report " << quotedPath(reportPath)
                                              << " already exists; it is not replaced. Name a file that does "
                                                 "not exist yet or a folder without a "
                                              << kReportName << ".");
        report["timestamp"] = QorLib::getCurrentTimeStamp(true, true);
    }
    // The report's path is known now and is not the log file.
    startLogFile();

    Entries entries;
    std::error_code error;
    // The order of these cases matters. One folder holding two clips is a batch of single checks,
    // not a comparison of the two; one folder holding a single clip falls through to the single
    // check and gets its messages.
    if (inputs.size() == 1 && fs::is_directory(inputs[0], error) && sourceSinkPairs.size() > 1) {
        entries = verifyBatch(writeReport);
    } else if (inputs.size() == 2 && fs::is_directory(inputs[0], error) &&
               fs::is_directory(inputs[1], error)) {
        entries = verifyBatchPair(inputs, writeReport);
    } else if (sourceSinkPairs.size() == 1) {
        checkOneClip(sourceSinkPairs[0].first, writeReport, false, entries);
    } else if (sourceSinkPairs.size() == 2) {
        // Reached with two clips when the inputs are not both folders. The first in the list
        // becomes clipA.
        comparePair(sourceSinkPairs[0].first, sourceSinkPairs[1].first, writeReport, entries);
    } else {
        logFailure("Verification only possible with one or two input clips, one directory or two "
                   "structurally identical directories.");
    }
    if (!writeReport)
        return;

    auto& [passed, failed] = entries;
    // Whole seconds, cut off: 59.9 seconds are written as 59.
    report["durationSeconds"] =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    report["qorCmdVersion"] = "1.0.0";
    report["hostID"] = QorLib::getHostName();
    report["logLevel"] = verbosity;
    // Made absolute and tidied by text alone, without following links: "logs/../run.log" started
    // in /work gives "/work/run.log".
    report["logPath"] =
        logPath.empty() ? json(nullptr) : json(safe(fs::absolute(logPath).lexically_normal().string()));
    report["skippedMetadata"] = recipe.skipMetadata;
    report["skippedVideo"] = recipe.skipVideo;
    report["skippedAudio"] = recipe.skipAudio;
    report["inputA"] = safe(job.input.at(0));
    report["inputB"] = job.input.size() == 2 ? json(safe(job.input[1])) : json(nullptr);
    // Clips that could not be checked join the failed ones here, before the counting. With 3
    // differing clips, 1 read error and 6 passed, the report says 10 processed and 4 failed.
    for (const auto& [paths, reason] : readErrors)
        append(failed, json{{"clipA", safe(paths[0])},
                            {"clipB", paths[1].empty() ? json(nullptr) : json(safe(paths[1]))},
                            {"readError", safe(reason)}});
    const std::size_t failedCount = failed.is_null() ? 0 : failed.size();
    const std::size_t passedCount = passed.is_null() ? 0 : passed.size();
    report["clipsProcessed"] = failedCount + passedCount;
    report["failedClipsCount"] = failedCount;
    report["failedClips"] = failed;
    report["passedClips"] = passed;

    // Bytes that are not UTF-8 are replaced while writing; by default the dump would throw on them
    // and the report would be lost.
    const std::string text = report.dump(4, ' ', false, json::error_handler_t::replace);
    // Checks the very text that is to be written, before a staged file exists.
    validateJson(text, verifyReportSchemaJson);
    // A report that did not reach the disk must not pass for a written one: it is staged like every
    // output and put in place only when whole, never over a file that appeared meanwhile.
    const std::string staged = staging.stage(reportPath, false);
    // Zero means written. Otherwise the staged file is discarded before the throw, so a partial
    // report does not stay behind.
    if (const int error = QorLib::writeNewFile(staged, text); error != 0) {
        staging.discard(staged);
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "Could not write the verify report "
                                                   << reportPath << ": " << QorLib::systemErrorText(error));
    }
    // Only now does the report appear under its final name.
    staging.commit(staged);
}

} // namespace QorCmd
