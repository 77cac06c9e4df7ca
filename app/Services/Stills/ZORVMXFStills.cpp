// Stills of the camera maker's MXF clips through ffmpeg, then qor-cmd.
#include "Services/Stills/ZORVMXFStills.h"

#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Stills/FFmpegVideoStills.h"
#include "Services/Stills/PreviewImageNormalizer.h"
#include "Services/Stills/QormarkToolStills.h"
#include "Services/Stills/StillFiles.h"
#include "Services/Stills/ThumbnailGenerator.h"
#include "Services/Tools/FFprobePayload.h"
#include "Services/Tools/FFprobeTechnicalMetadata.h"

#include <algorithm>

namespace kb::ZORVMXFStills {

namespace {

// Makes JPEG stills of an MXF clip with ffmpeg, one run per try, and turns to qor-cmd when that
// yields none. generate probes the clip for duration and frame rate, derives the still times and
// calls extractPreview for each; that tries the plain arguments first, then the colour filter. A
// try counts only if ffmpeg ran without an error, a file exists and the image writer could rewrite
// it.
bool attempt(const std::string& ffmpeg, const std::filesystem::path& clip, double seconds,
             const std::filesystem::path& destination, bool colourFilter) {
    // A still left by an earlier run would pass the file check below even if ffmpeg wrote nothing
    // this time.
    StillFiles::removeQuietly(destination);
    try {
        RawProcessRunner::runResult(ffmpeg, arguments(clip, seconds, destination, colourFilter), std::nullopt,
                                    StillFiles::kFFmpegTimeoutSeconds);
    } catch (const std::exception&) {
        StillFiles::removeQuietly(destination);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(destination, ec))
        return false;
    try {
        PreviewImageNormalizer::rewriteImage(destination, StillFiles::kJpegQuality);
        return true;
    } catch (const std::exception&) {
        StillFiles::removeQuietly(destination);
        return false;
    }
}

} // namespace

std::vector<std::string> arguments(const std::filesystem::path& clip, double seconds,
                                   const std::filesystem::path& destination, bool colourFilter) {
    // Placed before -i, -ss seeks in the input, so ffmpeg need not decode everything up to that
    // time.
    std::vector<std::string> args{"-v",        "error",
                                  "-ss",       StillFiles::secondsText(seconds),
                                  "-i",        RawProcessRunner::absolutePathArgument(clip),
                                  "-map",      "0:v:0",
                                  "-frames:v", "1"};
    // setparams only relabels the frames as BT.709 and converts no pixels. The -2 keeps the aspect
    // ratio and rounds the height to an even number, as yuv420p needs: 2048x1080 becomes 640x338.
    if (colourFilter) {
        args.push_back("-vf");
        args.push_back("setparams=colorspace=bt709:color_primaries=bt709:color_trc=bt709,"
                       "scale=640:-2:flags=lanczos,format=yuv420p");
    }
    for (const char* a : {"-q:v", "2", "-y"})
        args.push_back(a);
    StillFiles::appendFFmpegOutput(args, destination);
    return args;
}

bool extractPreview(const std::string& ffmpeg, const std::filesystem::path& clip, double seconds,
                    const std::filesystem::path& destination) {
    return attempt(ffmpeg, clip, seconds, destination, false) ||
           attempt(ffmpeg, clip, seconds, destination, true);
}

std::vector<std::filesystem::path> generate(const StillEnvironment& env, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count,
                                            double outerOffsetSeconds) {
    if (StillFiles::lowerExtension(clip) != "mxf")
        return {};
    const auto ffprobe = env.toolPath(ExternalTool::ffprobe);
    if (!ffprobe)
        return {};
    const auto ffmpeg = env.toolPath(ExternalTool::ffmpeg);
    if (!ffmpeg)
        return {};
    const auto json = FFmpegVideoStills::cachedPreviewFFprobeJSON(env, *ffprobe, clip);
    std::optional<FFprobeTechnicalMetadata> technical;
    // Only the decoding is guarded: unreadable JSON leaves technical empty and the defaults below
    // apply, while a failing probe above still reaches the caller.
    try {
        technical = technicalMetadata(FFprobePayload::decode(json));
    } catch (const std::exception&) {
    }
    // A probed 0.04 s is raised to 0.1 s; without a duration, 1 s is assumed.
    const double duration =
        technical && technical->durationSeconds ? std::max(*technical->durationSeconds, 0.1) : 1.0;
    const auto times =
        ThumbnailGenerator::stillTimes(duration, StillFiles::clampedCount(count), outerOffsetSeconds);
    StillFiles::createFolder(into);
    const auto base = StillFiles::baseName(clip);
    const auto nameFor = [&](int n) { return into / (base + "-zorv-mxf-" + std::to_string(n) + ".jpg"); };
    std::vector<std::filesystem::path> stills;
    std::vector<bool> made;
    for (size_t i = 0; i < times.size(); ++i) {
        const auto destination = nameFor(int(i) + 1);
        // The frame rate is passed on only beside a probed duration, not beside the assumed 1 s.
        const auto rate = technical && technical->durationSeconds ? technical->frameRate : std::nullopt;
        bool ok = extractPreview(*ffmpeg, clip, StillFiles::lastFrameSeekTime(times[i], duration, rate),
                                 destination);
        // A still at 0 s is not retried, as the same two runs would repeat; a later one can cost
        // four runs.
        if (!ok && times[i] > 0)
            ok = extractPreview(*ffmpeg, clip, 0, destination);
        // One flag per still time, failures included: if the second of three fails, made is true,
        // false, true and stills holds two paths.
        made.push_back(ok);
        if (ok)
            stills.push_back(destination);
    }
    stills = StillFiles::fillUp(std::move(stills), made, nameFor);
    if (!stills.empty())
        return stills;
    const auto qorCmd = QormarkToolStills::toolPath(env);
    if (!qorCmd)
        return {};
    // Unlike the seek above, this uses a probed rate even when the duration is missing.
    const double rate = technical && technical->frameRate ? *technical->frameRate : 24.0;
    return QormarkToolStills::generate(*qorCmd, clip, into, times, rate);
}

} // namespace kb::ZORVMXFStills
