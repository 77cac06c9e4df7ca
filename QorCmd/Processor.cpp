// A job's clips found, opened and paired with their outputs; the job's run and its failure.
#include "QorCmd/Processor.h"

#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Input/MetadataOverriderDecorator.h"
#include "Input/MxfSource.h"
#include "Input/ReadFile.h"
#include "Metadata/EnumText.h"
#include "Metadata/MetadataUtils.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "QorCmd/ClipRun.h"
#include "QorCmd/Logger.h"
#include "Result.h"
#include "Utils/IoUtils.h"
#include "Utils/StagingFolder.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

namespace QorCmd {

namespace fs = std::filesystem;
using QorLib::ErrorCode;

namespace {

bool isClipInputExtension(std::string_view path) {
    return QorLib::isKnownInExt(QorLib::getExtension(path));
}

bool hasOutputExtension(std::string_view path) {
    return QorLib::isKnownOutExt(QorLib::getExtension(path));
}

std::string normalAbsolute(const std::string& path) {
    return fs::absolute(path).lexically_normal().string();
}

// The path with its links resolved as far as they resolve; a path that cannot be resolved (a link
// loop) stays as written, made normal.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path).lexically_normal() : result;
}

// The path with the links it names followed, also a link to a file that does not exist yet: a log file made
// through such a link is made at its target.
fs::path throughLinks(fs::path path) {
    std::error_code error;
    path = fs::absolute(path, error);
    for (int hops = 0; hops < 40 && fs::is_symlink(path, error); ++hops) {
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return resolved(path);
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// "frame 3", "frames 3 and 4", "frames 3 to 5, 9 and 12": frame numbers in order, runs of three or more as
// ranges.
std::string framesText(const std::vector<std::uint64_t>& frames) {
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < frames.size();) {
        std::size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1)
            ++j;
        if (j >= i + 2) {
            runs.push_back(std::to_string(frames[i]) + " to " + std::to_string(frames[j]));
            i = j + 1;
        } else {
            runs.push_back(std::to_string(frames[i++]));
        }
    }
    std::string text = frames.size() == 1 ? "frame " : "frames ";
    for (std::size_t r = 0; r < runs.size(); ++r)
        text += (r == 0 ? "" : r + 1 == runs.size() ? " and " : ", ") + runs[r];
    return text;
}

// What a bad block on the card took from a clip: its frames that do not read whole.
std::string damageText(const std::vector<std::uint64_t>& damaged) {
    const bool one = damaged.size() == 1;
    return framesText(damaged) + (one ? " does" : " do") + " not read whole (" + (one ? "its" : "their") +
           " content package" + (one ? " is" : "s are") + " not whole, or " + (one ? "its" : "their") +
           " frame metadata does not read)";
}

// A length of 2^63 frames or more is none a clip has: a clip read with it cannot be read at all.
bool unreadableLength(std::uint64_t frames) {
    return frames > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// What the header of a clip says of its length against the frames it is read with.
std::string lengthText(const QorLib::Input::MxfLengthDisagreement& lengths) {
    const auto count = [](std::uint64_t frames) {
        return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    };
    return lengths.indexed ? "its header says it holds " + count(lengths.header) + ", but its index places " +
                                 std::to_string(lengths.frames)
                           : "its header gives its length as " + count(lengths.header) +
                                 " in one place and " + std::to_string(lengths.frames) + " in another";
}

// The recipe's codec words in the order the help lists them, with the codec texts of the sink registry.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kVideoCodecs{{
    {"prores422lt", "Apple ProRes 422 LT"},
    {"prores422", "Apple ProRes 422"},
    {"prores422hq", "Apple ProRes 422 HQ"},
    {"prores4444", "Apple ProRes 4444"},
    {"prores4444xq", "Apple ProRes 4444 XQ"},
}};
// The sample types the EXR writer stores.
constexpr std::array<std::string_view, 2> kExrDataTypes{"f16", "f32"};

bool isExrCodec(std::string_view codec) {
    const std::size_t slash = codec.find('/');
    if (slash == std::string_view::npos)
        return false;
    const auto& compressions = QorLib::exrCompressionMap();
    const std::string_view compression = codec.substr(0, slash);
    return std::any_of(compressions.begin(), compressions.end(),
                       [&](const auto& entry) { return entry.first == compression; }) &&
           std::find(kExrDataTypes.begin(), kExrDataTypes.end(), codec.substr(slash + 1)) !=
               kExrDataTypes.end();
}

bool isProResCodec(std::string_view codec) {
    try {
        return QorLib::imageEssenceType(QorLib::fromString<QorLib::Clip::VideoCodec>(codec)) ==
               QorLib::ImageEssenceType::ProRes;
    } catch (const std::exception&) {
        return false;
    }
}

// The entry of kVideoCodecs for a recipe's codec word, or null.
const std::pair<std::string_view, std::string_view>* findVideoCodec(std::string_view codec) {
    const auto found = std::find_if(kVideoCodecs.begin(), kVideoCodecs.end(),
                                    [&](const auto& entry) { return entry.first == codec; });
    return found == kVideoCodecs.end() ? nullptr : &*found;
}

bool isKnownVideoCodec(std::string_view codec) {
    return codec.empty() || findVideoCodec(codec) || isProResCodec(codec) || isExrCodec(codec);
}

std::string acceptedVideoCodecs() {
    std::string text = "Accepted video codecs: for .mxf output ";
    for (const auto& [word, codec] : kVideoCodecs)
        text.append(word).append(word == kVideoCodecs.back().first ? "; " : ", ");
    text += "for .exr output exr_<compression>/f16 or exr_<compression>/f32, where <compression> is one of ";
    const auto& compressions = QorLib::exrCompressionMap();
    for (const auto& [word, compression] : compressions)
        text.append(word.substr(word.find('_') + 1))
            .append(word == compressions.back().first ? " (e.g. exr_piz/f16)." : ", ");
    return text;
}

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Visible entries only: a folder holding nothing but hidden files counts as empty.
bool hasVisibleEntry(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string stem = entry.path().stem().string();
        if (stem.empty() || stem.front() != '.')
            return true;
    }
    return false;
}

// A job refused as a whole before anything is written.
class JobRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The path a clip is read from: the folder of a frame pattern, else the file or folder itself.
fs::path clipLocation(std::string_view path) {
    fs::path location = resolved(fs::path(path));
    if (location.filename().string().find('%') != std::string::npos)
        location = location.parent_path();
    return location;
}

// `inner` lies strictly inside the folder `outer` (both normal absolute paths).
bool isWithin(const fs::path& inner, const fs::path& outer) {
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// Same file by text, or (when both exist) by device and inode: a symlinked folder or a hard link
// must not let an output overwrite the clip being read.
bool samePath(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    std::error_code error;
    return fs::equivalent(fs::path(a), fs::path(b), error) && !error;
}

} // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::string logFileClash(const std::string& path, std::string_view role) {
    const std::string& log = logFilePath();
    if (log.empty())
        return {};
    const auto logIdentity = identityOf(log);
    const auto identity = identityOf(path);
    const bool same =
        logIdentity || identity ? logIdentity == identity : throughLinks(log) == resolved(fs::absolute(path));
    if (!same)
        return {};
    // The run is refused: its lines held for the log file are not written there, nor is the file made.
    refuseLogFile();
    return "The log path " + quotedPath(log) + " names the " + std::string(role) + " " + quotedPath(path) +
           " of this run; the run is refused. Give a --logpath of its own.";
}

std::string notClipFileReason(const std::string& path) {
    // Folders are walked; the other kinds that are no regular file are named.
    const char* kind = QorLib::Input::notRegularFileKind(path);
    return kind && std::string_view(kind) != "a folder" ? std::string("it is ") + kind + ", not a clip file"
                                                        : std::string();
}

std::string translateVideoCodec(std::string_view codec) {
    const auto* found = findVideoCodec(codec);
    return std::string(found ? found->second : codec);
}

Processor::Processor(const Job& job_) : job(job_), recipe(job_.recipe.value_or(Recipe{})) {
    checkVideoCodec();
    parseOverrides();

    outputRoot = job.output.empty() ? (fs::current_path() / to_json(job.mode).get<std::string>()).string()
                                    : normalAbsolute(job.output);

    // Every input read once, however it is spelled; none that would block or never end is opened.
    std::map<std::string, std::string> named; // as given, by device and inode or by resolved path
    for (const std::string& input : job.input) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(input, error)) && input.find('%') == std::string::npos) {
            // Only a path that is not there is missing: one in a folder that may not be searched is not.
            if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
                QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                             "Could not read the input " << quotedPath(input) << ": " << error.message());
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "No such file: " << quotedPath(input));
        }
        const std::string path = fs::weakly_canonical(input, error).string();
        if (error) {
            passOver(input, error.message(), true);
            continue;
        }
        if (const std::string why = notClipFileReason(path); !why.empty()) {
            passOver(input, why, true);
            continue;
        }
        // By device and inode where the path exists, else (a frame pattern) by its resolved text.
        const auto identity = identityOf(path);
        const std::string key =
            identity ? std::to_string(identity->device) + ":" + std::to_string(identity->inode) : "/" + path;
        const auto [first, isNew] = named.emplace(key, input);
        if (!isNew) {
            logWarning("The input " + quotedPath(input) +
                       (input == first->second
                            ? std::string(" is given more than once")
                            : " names the same " + std::string(isFolder(path) ? "folder" : "file") +
                                  " as the input " + quotedPath(first->second)) +
                       "; it is read once.");
            continue;
        }
        inputs.push_back(path);
    }

    // Two trees compared: the verify mode pairs them itself.
    if (job.mode == Mode::verify && inputs.size() == 2 && isFolder(inputs[0]) && isFolder(inputs[1]))
        return;

    const std::string root = inputs.empty() ? std::string() : QorLib::getCommonRootPath(inputs);
    for (const std::string& input : inputs)
        recurseFilesystemAndSetupSourceSinkPairs(input, root, outputRoot);
    for (auto& [input, output] : candidates)
        tryAddSourceSinkPair(input, std::move(output));
    candidates.clear();

    checkOutputsAgainstInputs();
    // Where clips failed, their reasons say why nothing is left to do; the hint is for inputs that
    // named nothing to read.
    if (sourceSinkPairs.empty() && !errorExitReason.empty())
        throw jobFailure(errorExitReason);
    if (sourceSinkPairs.empty())
        QORLIB_THROW(
            ErrorCode::INVALID_ARGUMENT,
            "Couldn't configure anything from the given arguments. Please check the '--input' argument(s) "
            "and for preceeding warnings logged.");
}

const std::pair<SourcePtr, WriterPtr>& Processor::getSrcSnkPair(std::size_t index) const {
    return sourceSinkPairs.at(index);
}

void Processor::checkVideoCodec() const {
    if (!recipe.videoCodec || recipe.videoCodec->empty())
        return;
    // Copy mode refuses the codec itself; verify reads no codec.
    if (job.mode == Mode::exportData)
        QORLIB_THROW(
            ErrorCode::INVALID_ARGUMENT,
            "The 'video-codec' argument is not supported in 'export' mode. Use 'process' mode instead.");
    if (job.mode == Mode::process && !isKnownVideoCodec(*recipe.videoCodec))
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Unknown video codec '" << *recipe.videoCodec << "'. " << acceptedVideoCodecs());
}

void Processor::logFailure(const std::string& message) {
    logError(message);
    errorExitReason += message + "\n";
}

void Processor::logPassOver(const std::string& path, const std::string& why, bool failsJob) {
    const std::string message = "SKIPPING " + quotedPath(path) + ": " + why;
    if (failsJob)
        logFailure(message);
    else
        logWarning(message);
}

void Processor::passOver(const std::string& path, const std::string& why, bool failsJob) {
    logPassOver(path, why, failsJob);
    if (failsJob)
        readErrors.push_back({{path, ""}, why});
}

void Processor::walkFolder(const std::string& folder, const std::function<void(const fs::path&)>& visit) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        passOver(folder, "the folder cannot be read: " + error.message(), false);
        return;
    }
    for (const fs::directory_iterator end; !error && entries != end; entries.increment(error))
        visit(entries->path());
    if (error)
        passOver(folder, "the folder cannot be read to its end: " + error.message(), false);
}

bool Processor::firstMeeting(const std::string& path) {
    const auto identity = identityOf(path);
    if (!identity)
        return true;
    const auto [first, isNew] = met.emplace(*identity, path);
    if (!isNew) {
        const bool folder = isFolder(path);
        const std::string taken = folder ? "already walked" : "already taken";
        logWarning("SKIPPING " + quotedPath(path) +
                   (first->second == path ? ": " + taken
                                          : ": the same " + std::string(folder ? "folder" : "file") + " as " +
                                                quotedPath(first->second) + ", " + taken));
    }
    return isNew;
}

void Processor::parseOverrides() {
    if (!recipe.metadataOverrides)
        return;
    const std::string& path = *recipe.metadataOverrides;
    try {
        overrides = QorLib::Input::overridesFromJson(QorLib::Input::readFile(path));
    } catch (const QorLib::ErrorValue& e) {
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Couldn't parse JSON overrides from " << path << ": " << e.msg());
    }
}

void Processor::createOverrider(SourcePtr& source) const {
    if (!overrides)
        return;
    auto decorator = std::make_shared<QorLib::Input::MetadataOverriderDecorator<>>(source);
    decorator->overrider().setOverrides(*overrides);
    source = std::move(decorator);
}

bool Processor::recurseFilesystemAndSetupSourceSinkPairs(const std::string& input, const std::string& root,
                                                         const std::string& outputRoot) {
    std::error_code error;
    const fs::file_status status = fs::status(input, error);
    // An entry that cannot be examined (a link loop, no permission) or that is no file and no folder
    // (a FIFO would block the reader) is passed over, named; the rest of the folder is still walked.
    const bool clipNamed = isClipInputExtension(input);
    if (status.type() == fs::file_type::none) {
        passOver(input, error.message(), clipNamed);
        return true;
    }
    if (const std::string why = notClipFileReason(input); !why.empty()) {
        passOver(input, why, clipNamed);
        return true;
    }

    if (fs::is_directory(status)) {
        // A folder met again (a link back up the tree, two links to one folder) is walked once.
        if (!firstMeeting(input))
            return true;
        bool holdsSequence = false;
        const fs::path outputResolved = resolved(outputRoot);
        walkFolder(input, [&](const fs::path& entry) {
            const std::string path = entry.string();
            // The outputs of this job and of earlier runs into the same folder are not inputs.
            if (QorLib::isStagingName(entry) || samePath(normalAbsolute(path), outputRoot) ||
                samePath(resolved(entry).string(), outputResolved.string()))
                return;
            const bool singleFrame = QorLib::isKnownSingleFrameExt(QorLib::getExtension(path));
            holdsSequence = holdsSequence || singleFrame;
            recurseFilesystemAndSetupSourceSinkPairs(path, singleFrame && input == root ? path : root,
                                                     outputRoot);
        });
        // A folder of frame files is its sequences, already paired; any other folder may itself be
        // a clip (a dump directory).
        if (!holdsSequence)
            candidates.emplace_back(input,
                                    QorLib::getOutPathForClipFileInPath(input + "/", root, outputRoot));
        return true;
    }

    if (fs::is_regular_file(status) && QorLib::isKnownSingleFrameExt(QorLib::getExtension(input))) {
        // The frame's own sequence, once; the rest of the folder is still listed, so clips and other
        // sequences beside it are not passed over.
        const auto [prefix, tail] = QorLib::getSingleFrameFilePattern(input);
        const std::string pattern = prefix + tail;
        if (std::find(pairedSequences.begin(), pairedSequences.end(), pattern) != pairedSequences.end())
            return true;
        pairedSequences.push_back(pattern);
        candidates.emplace_back(pattern, QorLib::getOutPathForFrameFileInPattern(input, root, outputRoot));
        return true;
    }

    if (fs::is_regular_file(status) && !firstMeeting(input))
        return true;
    std::string output = QorLib::getOutPathForClipFileInPath(input, root, outputRoot);
    if (job.mode == Mode::exportData && input == root && !output.empty() && output.back() == '/')
        output = fs::path(output).parent_path().parent_path().string();
    candidates.emplace_back(input, output);
    return true;
}

bool Processor::tryAddSourceSinkPair(const std::string& input, std::string output) {
    SourcePtr source;
    try {
        source = QorLib::Input::ClipSourceFactory::instance().open(input);
        if (auto* mxf = dynamic_cast<QorLib::Input::MxfSource*>(source.get()); mxf) {
            if (job.mode == Mode::verify) {
                // Verify checks a clip as it lies on the card: one that needs recovery, or whose packages
                // are damaged, fails, whatever its remaining frames hold.
                noteIncompleteClip(*mxf);
            } else {
                if (mxf->needsRecovery()) {
                    logWarning("MXF file " + input +
                               " is not properly finished, attempting to perform recovery.");
                    mxf->performRecovery();
                }
                // The clip's length first: a header that cannot say it is what the user reads, not the
                // packages it would make the reader look for.
                checkClipLength(*mxf);
                // Copy, trim and recovery keep every frame whose package is whole, before and after what a
                // bad block took, and say which frames they leave out.
                if (job.mode == Mode::copy)
                    keepWholeFrames(*mxf);
            }
        }
    } catch (const std::exception& e) {
        // Files of other kinds met in a folder are passed over quietly; a clip container that cannot be
        // read is a failed clip, named with the reason, and so is a file named as an input (a clip saved
        // by a card-recovery tool as "clip.bin" says why it is not read).
        if (isClipInputExtension(input)) {
            logFailure("Clip container '" + input + "' not readable. " + errorText(e));
            readErrors.push_back({{input, ""}, "not readable as clip"});
        } else if (std::find(inputs.begin(), inputs.end(), input) != inputs.end() &&
                   fs::is_regular_file(input)) {
            passOver(input, errorText(e), true);
        }
        return false;
    }
    if (!source) {
        logWarning("SKIPPING " + quotedPath(input) + ": unsupported input clip container");
        return false;
    }
    if (const std::string clash = logFileClash(input, "input"); !clash.empty())
        throw JobRefused(clash);
    createOverrider(source);

    const std::string codec = recipe.videoCodec.value_or("");
    try {
        switch (job.mode) {
        case Mode::verify:
            sourceSinkPairs.emplace_back(source, nullptr);
            return true;
        case Mode::copy:
            if (!hasOutputExtension(output))
                output = fs::path(output).parent_path().string() + ".mxf";
            break;
        case Mode::process:
            if (!hasOutputExtension(output)) {
                if (codec.rfind("prores", 0) == 0) {
                    output = fs::path(output).parent_path().string() + ".mxf";
                } else {
                    if (fs::path(output).has_filename())
                        output += "/";
                    output += "%07d.exr";
                }
            }
            break;
        default:
            break;
        }

        // A folder output (dump directory) may exist empty; a file output may not exist. The frames of
        // a pattern may join others in their folder, but never replace one.
        const bool isFolder = !hasOutputExtension(output);
        const fs::path unit = OutputStaging::unitOf(output, isFolder);
        std::error_code error;
        if (isFolder) {
            if (fs::is_directory(unit, error) && hasVisibleEntry(unit)) {
                logWarning("SKIPPING " + quotedPath(input) + " to " + quotedPath(output) +
                           ": output directory not empty");
                return false;
            }
        } else if (const std::string clash = logFileClash(output, "output"); !clash.empty()) {
            throw JobRefused(clash);
        } else if (const std::string replaced = inputAt(unit); !replaced.empty()) {
            throw JobRefused("The output " + quotedPath(output) + " would overwrite the input " +
                             quotedPath(replaced) +
                             ". Nothing was written; choose an output outside the inputs.");
        } else if (output.find('%') == std::string::npos && fs::exists(fs::symlink_status(unit, error))) {
            logFailure("Output file " + quotedPath(output) +
                       " already exists; it is not replaced. Name a file that does not exist yet or an "
                       "empty folder.");
            return false;
        }

        const std::string staged = staging.stage(output, isFolder);
        WriterPtr writer;
        try {
            writer = QorLib::Output::ClipSinkFactory::instance().open(staged, translateVideoCodec(codec));
        } catch (const QorLib::ErrorValue& e) {
            // TYPE_NOT_SUPPORTED: no writer takes this output with this codec (the codec itself was checked).
            if (e.errorCode() != ErrorCode::TYPE_NOT_SUPPORTED) {
                staging.discard(staged);
                throw;
            }
        } catch (...) {
            staging.discard(staged);
            throw;
        }
        if (!writer) {
            staging.discard(staged);
            logFailure("SKIPPING " + quotedPath(input) + " to " + quotedPath(output) +
                       ": unsupported output clip container" +
                       (codec.empty() ? std::string(".")
                                      : " for the video codec '" + codec + "'. " + acceptedVideoCodecs()));
            return false;
        }
        sourceSinkPairs.emplace_back(std::move(source), std::move(writer));
        return true;
    } catch (const JobRefused&) {
        throw;
    } catch (const std::exception& e) {
        // An output that cannot be set up is a clip that is not copied: the job fails, and the message
        // says why in the names the user gave.
        logFailure("SKIPPING " + quotedPath(input) + " to " + quotedPath(output) + ": " +
                   staging.userText(errorText(e)));
        return false;
    }
}

void Processor::noteIncompleteClip(QorLib::Input::MxfSource& source) {
    if (!source.needsRecovery()) {
        // A header that gives the clip another length than its index, and packages a bad block took: both are
        // named. A clip whose packages cannot even be looked at fails in its verification, which says why.
        const auto lengths = source.lengthDisagreement();
        if (lengths && unreadableLength(lengths->frames)) {
            incompleteClips[std::string(source.path())] =
                "the duration of the clip cannot be read: " + lengthText(*lengths);
            return;
        }
        std::vector<std::uint64_t> damaged;
        try {
            damaged = source.damagedFrames();
        } catch (const std::exception&) {
        }
        if (!lengths && damaged.empty())
            return;
        std::string reason = "clip is damaged: ";
        if (lengths)
            reason += lengthText(*lengths) + "; ";
        if (!damaged.empty())
            reason += damageText(damaged) + "; ";
        incompleteClips[std::string(source.path())] =
            reason + std::to_string(source.frameCount() - damaged.size()) + " of " +
            std::to_string(source.frameCount()) + " frames readable";
        return;
    }
    std::uint64_t readable = 0;
    try {
        source.performRecovery();
        readable = source.frameCount() - source.damagedFrames().size();
    } catch (const std::exception& e) {
        logWarning("Recovery of " + quotedPath(source.path()) + " found no readable frame: " + e.what());
    }
    incompleteClips[std::string(source.path())] =
        "clip is incomplete: recovery needed; " + std::to_string(readable) + " frames readable";
}

void Processor::checkClipLength(const QorLib::Input::MxfSource& source) {
    const auto lengths = source.lengthDisagreement();
    if (!lengths)
        return;
    // Whatever the header says, a finished clip is read with the frames its index places; only a clip
    // without such a count that would be read with a length no clip has is refused.
    if (unreadableLength(lengths->frames))
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "The duration of " << source.path() << " cannot be read: its header says it holds "
                                        << lengths->header << " frames.");
    logWarning("MXF file " + std::string(source.path()) + " is damaged: " + lengthText(*lengths) + "; the " +
               std::to_string(lengths->frames) + (lengths->indexed ? " frames the index places" : " frames") +
               " are read.");
}

void Processor::sayDamage(QorLib::Input::IClipSource& source) {
    const QorLib::Input::MxfSource* mxf = mxfSourceOf(&source);
    if (mxf == nullptr)
        return;
    std::vector<std::uint64_t> damaged;
    try {
        damaged = mxf->damagedFrames();
    } catch (const std::exception&) {
    }
    if (damaged.empty())
        return;
    const std::string message = "MXF file " + std::string(mxf->path()) +
                                " is damaged: " + damageText(damaged) +
                                "; export and process read every frame, while copy and mxf-recovery keep the "
                                "whole frames in a clip of their own.";
    logError(message);
    errorExitReason += message + "\n";
}

void Processor::keepWholeFrames(QorLib::Input::MxfSource& source) {
    const std::uint64_t frames = source.frameCount();
    const std::vector<std::uint64_t> left = source.keepWholeFrames();
    if (left.empty())
        return;
    // The copy holds its frames one after another, so a whole frame behind a hole takes an earlier
    // place on the copy's timecode than it had in the source: the warning says from where and by how much.
    std::string shift;
    for (std::uint64_t i = 0; i < left.size(); ++i) {
        if (left[i] + 1 >= frames || (i + 1 < left.size() && left[i + 1] == left[i] + 1))
            continue;
        const std::uint64_t behind = i + 1;
        const std::string count = std::to_string(behind) + (behind == 1 ? " frame" : " frames");
        const std::string from = "from frame " + std::to_string(left[i] + 1) + " on";
        shift += shift.empty() ? " The frames after a gap follow on without it: " + from +
                                     ", the copy's timecode runs " + count + " behind the source's"
                               : ", " + from + " " + count;
    }
    if (!shift.empty())
        shift += ".";
    logWarning("MXF file " + std::string(source.path()) + " is damaged: " + damageText(left) + "; " +
               (left.size() == 1 ? "that frame is" : "those frames are") + " left out, " +
               std::to_string(frames - left.size()) + " of " + std::to_string(frames) +
               " frames are copied." + shift);
}

std::string Processor::inputAt(const fs::path& output) const {
    for (const auto& [input, candidateOutput] : candidates)
        if (samePath(normalAbsolute(input), output.string()))
            return input;
    for (const std::string& input : job.input)
        if (samePath(normalAbsolute(input), output.string()))
            return input;
    return {};
}

std::string Processor::outputPath(const WriterPtr& writer) const {
    return writer ? staging.finalPath(std::string(writer->path())) : std::string();
}

void Processor::checkOutputsAgainstInputs() const {
    // What the job reads: every clip (a file, or the folder of a frame sequence or dump directory)
    // and every input named that is not a folder.
    std::vector<fs::path> reads;
    for (const auto& [source, writer] : sourceSinkPairs)
        reads.push_back(clipLocation(source->path()));
    for (const std::string& input : inputs)
        if (!isFolder(input))
            reads.push_back(clipLocation(input));

    for (const auto& [source, writer] : sourceSinkPairs) {
        if (!writer)
            continue;
        const std::string output = outputPath(writer);
        const fs::path unit = resolved(OutputStaging::unitOf(output, !hasOutputExtension(output)));
        for (const fs::path& read : reads) {
            if (samePath(unit.string(), read.string()) || isWithin(unit, read) || isWithin(read, unit))
                throw JobRefused("The output " + quotedPath(output) + " would overwrite the input " +
                                 quotedPath(read.string()) +
                                 ". Nothing was written; choose an output outside the inputs.");
        }
    }
}

void Processor::finishOutput(WriterPtr& writer, const std::string& staged, bool complete) {
    writer.reset();
    if (!complete) {
        staging.discard(staged);
        return;
    }
    try {
        staging.commit(staged);
    } catch (const std::exception& e) {
        logFailure("Output not put in place: " + errorText(e));
    }
}

void process(const Job& job, QorLib::Platform platform, std::int32_t device, std::string_view logPath,
             std::string_view verbosity) {
    if (!job.output.empty()) {
        const std::string output = withoutTrailingSeparators(normalAbsolute(job.output));
        const std::string current = withoutTrailingSeparators(fs::current_path().lexically_normal().string());
        if (output == current)
            QORLIB_THROW(
                ErrorCode::INVALID_ARGUMENT,
                "Output to current directory '.' not allowed. The 'output' argument must point to a yet "
                "non-existing filename or directory or to an existing empty directory.");
    }

    Processor processor(job);
    // Every input and output is known now and none is the log file; verify knows its report first.
    if (job.mode != Mode::verify)
        startLogFile();
    switch (job.mode) {
    case Mode::verify:
        processor.verify(logPath, verbosity);
        break;
    case Mode::copy:
        processor.copy();
        break;
    case Mode::process:
        processor.process(platform, device);
        break;
    case Mode::exportData:
        processor.dump();
        break;
    default:
        break;
    }
    if (!processor.getErrorExitReason().empty())
        throw jobFailure(processor.getErrorExitReason());
}

std::runtime_error jobFailure(const std::string& reasons) {
    return std::runtime_error("\nExiting with error code 1, because:\n" + reasons);
}

bool tryGetStartAndDuration(QorLib::StaticMetadata& metadata, std::uint64_t& start, std::uint64_t& duration,
                            const Recipe& recipe, std::string_view sourcePath, std::string_view sinkPath) {
    if (recipe.start < 0)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Invalid start frame " << recipe.start << " for " << sourcePath);
    auto& clip = metadata.clipInfo;
    // A length no clip has is a damaged header, not a start past the end: the clip is refused, never skipped.
    if (clip.clipDuration < 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "The duration of " << sourcePath << " cannot be read: its header says it holds "
                                        << static_cast<std::uint64_t>(clip.clipDuration) << " frames.");
    const std::int64_t remaining = clip.clipDuration - recipe.start;
    if (remaining <= 0) {
        // Frames are counted from 0: a start equal to the clip's length is already past its last frame.
        const std::string frames = std::to_string(clip.clipDuration);
        logWarning("SKIPPING " + std::string(sourcePath) + ": start frame " + std::to_string(recipe.start) +
                   " defined in recipe is at or past the end of the clip, which holds " + frames +
                   (clip.clipDuration == 1 ? " frame" : " frames") +
                   (clip.clipDuration > 0 ? " (0 to " + std::to_string(clip.clipDuration - 1) + ")" : "") +
                   "; nothing is written for it.");
        return false;
    }
    clip.clipStartFrameNumber += recipe.start;
    clip.clipDuration = remaining;
    if (recipe.duration > 0) {
        if (recipe.duration > remaining)
            logWarning("The input clip " + std::string(sourcePath) + " has only " +
                       std::to_string(remaining) + " frames duration after start frame " +
                       std::to_string(recipe.start) + ". The output clip " + std::string(sinkPath) +
                       " will be created, but has only " + std::to_string(remaining) +
                       " frames duration instead of " + std::to_string(recipe.duration) +
                       " as defined in the recipe.");
        else
            clip.clipDuration = recipe.duration;
    }
    start = static_cast<std::uint64_t>(recipe.start);
    duration = static_cast<std::uint64_t>(clip.clipDuration);
    return true;
}

} // namespace QorCmd
