// Video stills made by the ffmpeg program, one run per still, and the cached ffprobe report.
#include "Services/Stills/FFmpegVideoStills.h"

#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Stills/StillFiles.h"
#include "Services/Stills/ThumbnailGenerator.h"
#include "Services/Tools/FFprobeAdapter.h"
#include "Services/Tools/FFprobePayload.h"
#include "Services/Tools/FFprobeTechnicalMetadata.h"

#include <algorithm>

namespace kb::FFmpegVideoStills {

// "-ss" stands before "-i" so that ffmpeg seeks in the input; placed after it, everything up to
// that time would be decoded and discarded. The height of -2 keeps the aspect ratio and rounds to
// an even number, as yuv420p needs: 1920x1080 becomes 640x360. "-y" overwrites without asking.
std::vector<std::string> arguments(const std::filesystem::path& clip, double seconds,
                                   const std::filesystem::path& destination) {
    std::vector<std::string> args{"-v",        "error",
                                  "-ss",       StillFiles::secondsText(seconds),
                                  "-i",        RawProcessRunner::absolutePathArgument(clip),
                                  "-frames:v", "1",
                                  "-vf",       "scale=640:-2:flags=lanczos,format=yuv420p",
                                  "-q:v",      "2",
                                  "-y"};
    StillFiles::appendFFmpegOutput(args, destination);
    return args;
}

bool extractPreview(const std::string& ffmpeg, const std::filesystem::path& clip, double seconds,
                    const std::filesystem::path& destination) {
    // The old file goes first, so that the check at the end can't mistake a still from an earlier
    // run for a new one.
    StillFiles::removeQuietly(destination);
    try {
        RawProcessRunner::runResult(ffmpeg, arguments(clip, seconds, destination), std::nullopt,
                                    StillFiles::kFFmpegTimeoutSeconds);
    } catch (const std::exception&) {
        // A run that failed or timed out may have left part of a picture behind.
        StillFiles::removeQuietly(destination);
        return false;
    }
    std::error_code ec;
    // ffmpeg can end without an error and yet write no frame, for instance when the seek time lies
    // past the last one, so success is judged by the file.
    return std::filesystem::is_regular_file(destination, ec);
}

// A missing ffprobe, a failed run and a report that can't be decoded all come back as nothing;
// callers can't tell them apart.
std::optional<FFprobeTechnicalMetadata> technicalMetadata(const StillEnvironment& env,
                                                          const std::filesystem::path& clip) {
    const auto ffprobe = env.toolPath(ExternalTool::ffprobe);
    if (!ffprobe)
        return std::nullopt;
    try {
        const FFprobeAdapter adapter{*ffprobe, StillFiles::kFFmpegTimeoutSeconds, FFprobeScanMode::quick};
        return kb::technicalMetadata(FFprobePayload::decode(adapter.probeJSON(clip)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> durationSeconds(const StillEnvironment& env, const std::filesystem::path& clip) {
    const auto technical = technicalMetadata(env, clip);
    return technical ? technical->durationSeconds : std::nullopt;
}

std::string cachedPreviewFFprobeJSON(const StillEnvironment& env, const std::string& ffprobe,
                                     const std::filesystem::path& clip) {
    const FFprobeAdapter adapter{ffprobe, StillFiles::kFFmpegTimeoutSeconds, FFprobeScanMode::quick};
    // The probe is handed over as a function, so it runs only if the cache calls it. The lambda
    // refers to locals of this call and must not be kept after it returns. Unlike
    // technicalMetadata, nothing is caught here.
    return env.cache->json("ffprobe", ffprobe, kProbeSignature, clip,
                           [&] { return adapter.probeJSON(clip); });
}

std::vector<std::filesystem::path> generate(const StillEnvironment& env, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count,
                                            double outerOffsetSeconds) {
    const auto ffmpeg = env.toolPath(ExternalTool::ffmpeg);
    if (!ffmpeg)
        return {};
    const auto technical = technicalMetadata(env, clip);
    const auto probed = technical ? technical->durationSeconds : std::nullopt;
    // An unknown duration counts as one second, and no duration goes below 0.1, so the still times
    // are worked out from a positive length.
    const double duration = std::max(probed.value_or(1.0), 0.1);
    // The frame rate is used only together with a probed duration; it would say nothing about the
    // last frame of a clip whose length is merely assumed.
    const auto rate = probed && technical ? technical->frameRate : std::nullopt;
    const auto times =
        ThumbnailGenerator::stillTimes(duration, StillFiles::clampedCount(count), outerOffsetSeconds);
    StillFiles::createFolder(into);
    const auto base = StillFiles::baseName(clip);
    const auto nameFor = [&](int n) { return into / (base + "-ffmpeg-" + std::to_string(n) + ".jpg"); };
    std::vector<std::filesystem::path> stills;
    std::vector<bool> made;
    for (size_t i = 0; i < times.size(); ++i) {
        const auto destination = nameFor(int(i) + 1);
        bool ok = extractPreview(*ffmpeg, clip, StillFiles::lastFrameSeekTime(times[i], duration, rate),
                                 destination);
        // A failed still is tried once more from the start of the clip, under the same name, so a
        // wrong duration need not leave a gap. A still meant for time 0 gets no second try.
        if (!ok && times[i] > 0)
            ok = extractPreview(*ffmpeg, clip, 0, destination);
        // made has one flag for each planned still, while stills lists only the successes. fillUp
        // gets both, and nameFor to turn a number, counted from 1, into its path.
        made.push_back(ok);
        if (ok)
            stills.push_back(destination);
    }
    return StillFiles::fillUp(std::move(stills), made, nameFor);
}

} // namespace kb::FFmpegVideoStills
