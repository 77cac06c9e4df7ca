// Stills of Sony MXF clips through ffmpeg, or Sony posters.
#include "Services/Stills/SonyMXFStills.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "GenericRawKit/SystemColors.h"
#include "Services/Stills/FFmpegVideoStills.h"
#include "Services/Stills/MetadataPosters.h"
#include "Services/Stills/PreviewImageNormalizer.h"
#include "Services/Stills/StillError.h"
#include "Services/Stills/StillFiles.h"
#include "Services/Stills/ThumbnailGenerator.h"
#include "Services/Tools/FFprobePayload.h"
#include "Services/Tools/FFprobePreviewStreamSelector.h"
#include "Services/Tools/FFprobeTechnicalMetadata.h"
#include "Services/Tools/MediaInfoAdapter.h"
#include "Services/Tools/MediaInfoMetadataParser.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace kb::SonyMXFStills {

namespace {

// Decides whether an MXF clip is a Sony recording and makes JPEG stills of it, one ffmpeg run per
// try. generate drives the rest: it finds the tools, lets isSonyMXFProbe judge the ffprobe report,
// picks a stream and hands the lists built by arguments to attempt. forcedInputCodec names a
// decoder for the second try at a time, and generatePosters steps in when there is no stream or no
// still could be made. An empty result means that the clip does not belong here, while a missing
// tool is thrown.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Short tokens count only as whole words: "f5" is in most hexadecimal identifiers ffprobe prints
// for MXF, and "avc" inside longer names, so a plain substring test would call almost any MXF Sony.
bool containsWord(const std::string& text, const std::string& word) {
    // The search resumes one character after a rejected hit, so a bad hit does not hide a good
    // one: in "af5 f5" the hit at 1 fails because of the "a" before it, and the one at 4 passes.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || !isWordChar(text[at - 1]);
        const size_t end = at + word.size();
        const bool after = end >= text.size() || !isWordChar(text[end]);
        if (before && after)
            return true;
    }
    return false;
}

// Success is judged by the file, not by the result of the run: there must be a regular file that
// the normalizer can rewrite. Every exception becomes false, so that the caller can go on to its
// next try.
bool attempt(const std::string& ffmpeg, const std::vector<std::string>& args,
             const std::filesystem::path& out) {
    // A still left by an earlier run would otherwise pass the file check below and count as this
    // attempt's picture.
    StillFiles::removeQuietly(out);
    try {
        RawProcessRunner::runResult(ffmpeg, args, std::nullopt, StillFiles::kFFmpegTimeoutSeconds);
    } catch (const std::exception&) {
        // A run that was broken off may have left part of a picture behind.
        StillFiles::removeQuietly(out);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(out, ec))
        return false;
    try {
        PreviewImageNormalizer::rewriteImage(out, StillFiles::kJpegQuality);
        return true;
    } catch (const std::exception&) {
        StillFiles::removeQuietly(out);
        return false;
    }
}

} // namespace

// The space between name and report keeps the end of one and the start of the other from forming a
// token together. One hit is enough. "A001_F5.MXF" matches the word "f5", since "_" and "." are
// not word characters, while "avc1" does not match "avc".
bool isSonyMXFProbe(const std::string& json, const std::filesystem::path& clip) {
    const std::string text = kittext::asciiLower(clip.filename().string() + " " + json);
    for (const char* token : {"sony", "venice", "burano", "f55", "mpc-", "x-ocn", "xocn", "sony raw", "xavc"})
        if (text.find(token) != std::string::npos)
            return true;
    for (const char* word : {"f5", "avc", "h264"})
        if (containsWord(text, word))
            return true;
    return false;
}

std::optional<std::string> forcedInputCodec(const StillEnvironment& env, const std::filesystem::path& clip) {
    const auto mediainfo = env.toolPath(ExternalTool::mediaInfo);
    if (!mediainfo)
        return std::nullopt;
    // A failure of MediaInfo or its parser costs only the tries with a forced decoder; those with
    // ffmpeg's own choice still run.
    try {
        const MediaInfoAdapter adapter{*mediainfo, 20};
        const auto sony = MediaInfoMetadataParser::sonyXOCNMetadata(adapter.metadataJSON(clip));
        if (!sony.isSonyMXF)
            return std::nullopt;
        std::string text;
        // Without the space, two neighbouring values could run together into a spelling that
        // neither of them holds.
        const auto add = [&](const std::string& s) { text += (text.empty() ? "" : " ") + s; };
        if (sony.rawFormat)
            add(*sony.rawFormat);
        if (sony.codecVariant)
            add(*sony.codecVariant);
        for (const auto& [key, value] : sony.rawFields)
            add(value);
        text = kittext::asciiLower(text);
        for (const char* hevc : {"hevc", "h.265", "h265"})
            if (text.find(hevc) != std::string::npos)
                return "hevc";
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// ffmpeg applies options to the file that follows them, so the order matters: the seek and the
// decoder stand before "-i", the stream choice and picture options after it. For 2.5 s, stream 1
// and "hevc" the list reads -v error -ss 2.500 -c:v hevc -i clip -map 0:1 -frames:v 1 -q:v 2 -y
// out.
std::vector<std::string> arguments(const std::filesystem::path& clip, double seconds,
                                   std::int64_t streamIndex, const std::optional<std::string>& codec,
                                   const std::filesystem::path& destination) {
    std::vector<std::string> args{"-v", "error", "-ss", StillFiles::secondsText(seconds)};
    // Before "-i" this option picks the decoder; after it, the same option would pick the encoder.
    if (codec) {
        args.push_back("-c:v");
        args.push_back(*codec);
    }
    for (auto&& a : {std::string("-i"), RawProcessRunner::absolutePathArgument(clip), std::string("-map"),
                     "0:" + std::to_string(streamIndex), std::string("-frames:v"), std::string("1"),
                     std::string("-q:v"), std::string("2"), std::string("-y")})
        args.push_back(a);
    StillFiles::appendFFmpegOutput(args, destination);
    return args;
}

std::vector<std::filesystem::path> generatePosters(const std::filesystem::path& clip,
                                                   const std::filesystem::path& into, std::int64_t count,
                                                   const std::string& reason) {
    // Only the file name decides the title: an X-OCN clip whose name does not say so gets "Sony
    // MXF".
    const bool xocn = QString::fromStdString(clip.filename().string()).contains("x-ocn", Qt::CaseInsensitive);
    return MetadataPosters::generateNumberedPosters(
        clip, into, count, "-sony-metadata-", xocn ? "Sony X-OCN" : "Sony MXF", reason, SystemColors::indigo);
}

std::vector<std::filesystem::path> generate(const StillEnvironment& env, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count,
                                            double outerOffsetSeconds) {
    // Tested before the tool search, so that other clips cost nothing.
    if (StillFiles::lowerExtension(clip) != "mxf")
        return {};
    // One search serves both lookups below, because every call of availability searches anew.
    const auto tools = env.availability();
    const auto pathOf = [&](ExternalTool tool) -> std::optional<std::string> {
        for (const auto& t : tools)
            if (t.tool == tool)
                return t.path;
        return std::nullopt;
    };
    const auto ffprobe = pathOf(ExternalTool::ffprobe);
    if (!ffprobe)
        throw StillError(StillError::Code::executableNotLoadable,
                         "ffprobe not available for MXF preview fallback");
    // Checked before the probe, so without ffmpeg even an MXF clip that is not from Sony ends in
    // this error rather than in an empty list.
    const auto ffmpeg = pathOf(ExternalTool::ffmpeg);
    if (!ffmpeg)
        throw StillError(StillError::Code::executableNotLoadable,
                         "ffmpeg not available for MXF preview fallback");
    const auto json = FFmpegVideoStills::cachedPreviewFFprobeJSON(env, *ffprobe, clip);
    if (!isSonyMXFProbe(json, clip))
        return {};
    const auto stream = FFprobePreviewStreamSelector::selectPreviewStream(json);
    if (!stream)
        return generatePosters(clip, into, count, kNoStreamReason);
    const auto codec = forcedInputCodec(env, clip);
    // These values stay when the report has no duration or cannot be decoded. Three stills without
    // an outer offset then fall at 0.1, 0.55 and 1.0 s, and without a rate lastFrameSeekTime
    // leaves them as they are.
    double duration = 1.0;
    std::optional<double> rate;
    try {
        const auto technical = technicalMetadata(FFprobePayload::decode(json));
        if (auto d = technical.durationSeconds) {
            // NaN needs its own test, since std::max(NaN, 0.1) returns NaN.
            duration = std::isnan(*d) ? 0.1 : std::max(*d, 0.1);
            rate = technical.frameRate;
        }
    } catch (const std::exception&) {
    }
    const auto times =
        ThumbnailGenerator::stillTimes(duration, StillFiles::clampedCount(count), outerOffsetSeconds);
    StillFiles::createFolder(into);
    const auto base = StillFiles::baseName(clip);
    std::vector<std::filesystem::path> stills;
    for (size_t i = 0; i < times.size(); ++i) {
        const auto out = into / (base + "-sony-xocn-" + std::to_string(i + 1) + ".jpg");
        const double t = StillFiles::lastFrameSeekTime(times[i], duration, rate);
        // First the still's own time with ffmpeg's choice of decoder, then with the forced one,
        // and then the same pair at 0 s. Six stills with four runs each, all reaching the 30 s
        // limit, would take about 12 minutes.
        bool ok = attempt(*ffmpeg, arguments(clip, t, stream->index, std::nullopt, out), out);
        if (!ok && codec)
            ok = attempt(*ffmpeg, arguments(clip, t, stream->index, codec, out), out);
        // At 0 s the retry would only repeat the runs that have just failed.
        if (!ok && t > 0) {
            ok = attempt(*ffmpeg, arguments(clip, 0, stream->index, std::nullopt, out), out);
            if (!ok && codec)
                ok = attempt(*ffmpeg, arguments(clip, 0, stream->index, codec, out), out);
        }
        if (ok)
            stills.push_back(out);
    }
    // One still is enough to leave the posters out; positions that failed are not filled.
    if (!stills.empty())
        return stills;
    return generatePosters(clip, into, count, kUndecodableReason);
}

} // namespace kb::SonyMXFStills
