// ffprobe colour classification. "pq" is tested as a whole word in the joined display names.
#include "Services/Tools/FFprobeColorProfile.h"

#include "GenericRawKit/RawProcessError.h"
#include "Services/Pipeline/ColorMetadataDetector.h"
#include "Services/Tools/FFprobeAdapter.h"
#include "Services/Tools/MetadataText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kb {

namespace {

namespace mt = metatext;
using Pair = std::pair<std::string_view, std::string_view>;

// Turns a decoded ffprobe report into a colour description, and merges one into a description the
// clip already has. Colour fields come from the first video stream, with gaps filled from the
// first frame. The joined lower-case tags are then searched with the two tables below, and the
// hits and display names together decide signal class and colour space. Needles must be lower
// case, and a specific one must stand before a general one it contains, because the first hit
// wins: "canon log 3" comes before "canon log".
constexpr std::array<Pair, 15> kLogFormats{{
    {"s-log3", "Sony S-Log3"},
    {"slog3", "Sony S-Log3"},
    {"s log3", "Sony S-Log3"},
    {"s-log2", "Sony S-Log2"},
    {"slog2", "Sony S-Log2"},
    {"canon log 3", "Canon Log 3"},
    {"c-log3", "Canon Log 3"},
    {"canon log", "Canon Log"},
    {"v-log", "Panasonic V-Log"},
    {"f-log2", "Fujifilm F-Log2"},
    {"f-log", "Fujifilm F-Log"},
    {"kurv4", "ZORV Kurv4"},
    {"kurv3", "ZORV Kurv3"},
    {"kur v", "ZORV Kurv"},
    {"log3g10", "RED Log3G10"},
}};

// With "s-gamut3" placed first, a tag holding "s-gamut3.cine" would be reported as plain Sony
// S-Gamut3. The same holds for "zorv wide gamut 4" and its shorter form.
constexpr std::array<Pair, 9> kGamuts{{
    {"s-gamut3.cine", "Sony S-Gamut3.Cine"},
    {"sgamut3cine", "Sony S-Gamut3.Cine"},
    {"s-gamut3", "Sony S-Gamut3"},
    {"sgamut3", "Sony S-Gamut3"},
    {"zorv wide gamut 4", "ZORV Wide Gamut 4"},
    {"zorv wide gamut", "ZORV Wide Gamut"},
    {"redwidegamutrgb", "REDWideGamutRGB"},
    {"red wide gamut", "REDWideGamutRGB"},
    {"davinci wide gamut", "DaVinci Wide Gamut"},
}};

template <std::size_t N>
std::optional<std::string> firstMatch(const std::array<Pair, N>& table, const std::string& t) {
    // The table's order decides, not the order of the tags: if the text holds "v-log" and later
    // "s-log3", the result is Sony S-Log3.
    for (const auto& [needle, result] : table)
        if (mt::contains(t, needle))
            return std::string(result);
    return std::nullopt;
}

VideoSignalType classify(const std::optional<std::string>& primaries,
                         const std::optional<std::string>& transfer, const std::optional<std::string>& matrix,
                         const std::string& tags, const std::optional<std::string>& logFormat) {
    // A camera log format outranks the colour fields: a clip tagged S-Log3 whose fields all say
    // bt709 is still classed as log.
    if (logFormat)
        return VideoSignalType::log;
    std::vector<std::string> names;
    for (const auto* v : {&primaries, &transfer, &matrix})
        if (*v)
            names.push_back(mt::lower(**v));
    // Example: bt2020, smpte2084 and bt2020nc arrive as display names and join to "rec.2020 smpte
    // st 2084 pq bt2020nc", which is HDR by both "pq" and "2084".
    auto joined = mt::join(names, " ");
    if (mt::containsWord(joined, "pq") || mt::containsAny(joined, {"2084", "hlg"}))
        return VideoSignalType::hdr;
    // Only tag text counts here. Mastering data reported as side data gives a warning in the
    // description but does not change the class.
    if (mt::containsAny(tags, {"mastering display", "maxcll"}))
        return VideoSignalType::hdr;
    // One Rec.709 name among the three is enough, unless a log curve is named too: bt709 primaries
    // with a "log100" transfer give unknown.
    if (mt::contains(joined, "rec.709"))
        return mt::containsAny(joined, {"log", "kurv"}) ? VideoSignalType::unknown : VideoSignalType::rec709;
    return VideoSignalType::unknown;
}

std::vector<std::string> hdrSideDataWarnings(const std::vector<FFprobeSideData>& list) {
    std::vector<std::string> out;
    // Each matching entry adds its own text, so a repeated entry repeats the warning;
    // appendMissing drops such repeats in a merge.
    for (const auto& entry : list) {
        if (!entry.sideDataType)
            continue;
        if (mt::containsIgnoringCase(*entry.sideDataType, "Mastering display"))
            out.push_back("HDR mastering display metadata present");
        else if (mt::containsIgnoringCase(*entry.sideDataType, "Content light"))
            out.push_back("HDR MaxCLL/MaxFALL metadata present");
    }
    return out;
}

void appendTags(std::vector<std::string>& parts, const std::optional<FFprobeTags>& tags) {
    if (!tags)
        return;
    // Key and value are joined into one text, so a needle can match in either of them.
    for (const auto& [k, v] : *tags)
        parts.push_back(k + "=" + v);
}

// Ranks confidence so that a merge can compare two levels; a value outside the three named ones
// ranks lowest and never replaces another.
int strength(DetectionConfidence c) {
    switch (c) {
    case DetectionConfidence::high:
        return 3;
    case DetectionConfidence::medium:
        return 2;
    case DetectionConfidence::low:
        return 1;
    default:
        return 0;
    }
}

// Keeps the order of both lists. Since `to` is searched again after each addition, duplicates
// within `from` are added once.
template <class T> void appendMissing(std::vector<T>& to, const std::vector<T>& from) {
    for (const auto& v : from)
        if (std::find(to.begin(), to.end(), v) == to.end())
            to.push_back(v);
}

} // namespace

std::optional<std::string> ffprobeReadableColor(const std::optional<std::string>& text) {
    // Placeholder values become absent here, so they neither count as a tag nor appear in the
    // colour space text.
    if (!text || text->empty() || *text == "unknown")
        return std::nullopt;
    static constexpr std::array<Pair, 8> names{{
        {"bt709", "Rec.709"},
        {"bt2020", "Rec.2020"},
        {"smpte2084", "SMPTE ST 2084 PQ"},
        {"arib-std-b67", "HLG"},
        {"smpte170m", "SMPTE 170M"},
        {"pc", "Full"},
        {"tv", "Limited"},
        {"mpeg", "Limited"},
    }};
    auto l = mt::lower(*text);
    for (const auto& [from, to] : names)
        if (l == from)
            return std::string(to);
    return text;
}

std::optional<ClipColorInfo> ffprobeColorInfo(const FFprobePayload& payload) {
    const FFprobeStream* video = payload.firstVideoStream();
    if (!video)
        return std::nullopt;
    // An empty frame list is treated like a missing one, because front() on an empty vector is
    // undefined.
    const FFprobeFrame* frame =
        payload.frames && !payload.frames->empty() ? &payload.frames->front() : nullptr;
    // The fallback works field by field: a stream with primaries but no transfer takes only the
    // transfer from the frame.
    auto pick = [&](const std::optional<std::string>& fromStream,
                    const std::optional<std::string> FFprobeFrame::*f) {
        return ffprobeReadableColor(fromStream ? fromStream : (frame ? frame->*f : std::nullopt));
    };
    auto primaries = pick(video->colorPrimaries, &FFprobeFrame::colorPrimaries);
    auto transfer = pick(video->colorTransfer, &FFprobeFrame::colorTransfer);
    auto matrix = pick(video->colorSpace, &FFprobeFrame::colorSpace);
    auto range = pick(video->colorRange, &FFprobeFrame::colorRange);

    std::vector<std::string> parts;
    appendTags(parts, video->tags);
    if (frame)
        appendTags(parts, frame->tags);
    if (payload.format)
        appendTags(parts, payload.format->tags);
    // The tables hold lower-case needles, so the text must be lowered before either search.
    const auto tags = mt::lower(mt::join(parts, " "));

    auto logFormat = firstMatch(kLogFormats, tags);
    auto gamut = firstMatch(kGamuts, tags);
    auto signal = classify(primaries, transfer, matrix, tags, logFormat);

    ClipColorInfo info;
    info.signalType = signal;
    // A camera gamut found in the tags is the most specific answer and wins over the class and the
    // display names.
    if (gamut) {
        info.colorSpace = *gamut;
    } else if (signal == VideoSignalType::rec709) {
        info.colorSpace = "Rec.709";
    } else {
        std::vector<std::string> names;
        // Without a gamut or the Rec.709 class, the present names are listed, for example
        // "Rec.2020 / HLG" when the matrix is absent. The range is left out, as it does not
        // describe a colour space.
        for (const auto* v : {&primaries, &transfer, &matrix})
            if (*v)
                names.push_back(**v);
        info.colorSpace = names.empty() ? "Unknown" : mt::join(names, " / ");
    }
    // The range does not count as a colour tag: a stream that states only "tv" leaves this false.
    const bool anyTag = primaries || transfer || matrix;
    info.confidence = ColorMetadataDetector::detectionConfidence(logFormat || gamut, anyTag, signal);
    info.colorPrimaries = primaries;
    info.transferFunction = transfer;
    info.ycbcrMatrix = matrix;
    info.colorRange = range;
    // The codec tag string is used only when the stream has no codec name.
    info.detectedCodec = video->codecName ? video->codecName : video->codecTagString;
    info.cameraGamut = gamut;
    info.cameraGamma = logFormat;
    info.logFormat = logFormat;
    info.detectionSources = {"ffprobe"};
    // A frame's list, even an empty one, takes the place of the stream's; the two are not
    // combined.
    if (frame && frame->sideDataList)
        info.colorWarnings = hdrSideDataWarnings(*frame->sideDataList);
    else if (video->sideDataList)
        info.colorWarnings = hdrSideDataWarnings(*video->sideDataList);
    return info;
}

ClipColorInfo mergedWithFFprobe(const ClipColorInfo& e, const ClipColorInfo& f) {
    // Trust is judged on `e` before anything is filled in, so a log format or gamut that comes
    // from ffprobe cannot make the existing description count as trusted.
    const bool trusted = std::find(e.detectionSources.begin(), e.detectionSources.end(),
                                   "Blackmagic RAW SDK") != e.detectionSources.end() ||
                         e.logFormat || e.cameraGamut || e.cameraGamma;
    ClipColorInfo r = e;
    // Only absent fields are filled, whether or not `e` is trusted; a value already present stays
    // even when ffprobe reports another.
    auto fill = [](std::optional<std::string>& mine, const std::optional<std::string>& theirs) {
        if (!mine)
            mine = theirs;
    };
    fill(r.colorPrimaries, f.colorPrimaries);
    fill(r.transferFunction, f.transferFunction);
    fill(r.ycbcrMatrix, f.ycbcrMatrix);
    fill(r.colorRange, f.colorRange);
    fill(r.detectedCamera, f.detectedCamera);
    fill(r.detectedCodec, f.detectedCodec);
    fill(r.cameraGamut, f.cameraGamut);
    fill(r.cameraGamma, f.cameraGamma);
    fill(r.colorScience, f.colorScience);
    fill(r.logFormat, f.logFormat);
    if (trusted) {
        // The warning needs two known classes that differ, such as log against rec709. The search
        // for an earlier one keeps repeated merges from stacking it.
        if (e.signalType != VideoSignalType::unknown && f.signalType != VideoSignalType::unknown &&
            e.signalType != f.signalType &&
            std::none_of(r.colorWarnings.begin(), r.colorWarnings.end(),
                         [](const std::string& w) { return mt::contains(w, "ffprobe disagrees"); }))
            r.colorWarnings.push_back("ffprobe disagrees with camera/SDK signal classification: " +
                                      std::string(rawValue(f.signalType)));
    } else {
        // Signal, colour space and confidence are decided separately: a known signal stays while
        // an "Unknown" colour space beside it is still replaced.
        if (e.signalType == VideoSignalType::unknown)
            r.signalType = f.signalType;
        if ((e.colorSpace.empty() || e.colorSpace == "Unknown") && f.colorSpace != "Unknown")
            r.colorSpace = f.colorSpace;
        // Confidence only rises: low gives way to medium, but equal or weaker levels change
        // nothing.
        if (strength(f.confidence) > strength(e.confidence))
            r.confidence = f.confidence;
    }
    appendMissing(r.detectionSources, f.detectionSources);
    appendMissing(r.colorWarnings, f.colorWarnings);
    return r;
}

std::optional<ClipColorInfo> FFprobeColorProfileAdapter::colorInfoFromJSON(std::string_view json) {
    return ffprobeColorInfo(FFprobePayload::decode(json));
}

std::optional<ClipColorInfo> FFprobeColorProfileAdapter::colorInfo(const std::filesystem::path& file) const {
    const std::optional<std::string> ffprobe = locator_.path(ExternalTool::ffprobe);
    // A missing tool is not a failure, so no warning is produced for it.
    if (!ffprobe)
        return std::nullopt;
    // In a merge the unknown signal, "Unknown" colour space and lowest confidence built here
    // replace nothing, so the clip's own classification survives and the warning is added.
    auto failure = [](const std::string& description) {
        ClipColorInfo info;
        info.signalType = VideoSignalType::unknown;
        info.colorSpace = "Unknown";
        info.confidence = DetectionConfidence::unknown;
        info.detectionSources = {"ffprobe"};
        info.colorWarnings = {"ffprobe failed: " + description};
        return info;
    };
    try {
        // Quick mode requests no frames, so on this path the colour fields come from the stream
        // alone.
        const FFprobeAdapter adapter{*ffprobe, 30.0, FFprobeScanMode::quick};
        return ffprobeColorInfo(FFprobePayload::decode(adapter.probeJSON(file)));
    } catch (const RawProcessError& e) {
        // Process errors carry their own description, so they are handled before the general case
        // that uses what().
        return failure(e.errorDescription());
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

} // namespace kb
