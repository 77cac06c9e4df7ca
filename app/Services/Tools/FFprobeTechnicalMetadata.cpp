// Duration, size, frame rate, codec, timecode, audio tracks and desqueeze from an ffprobe report.
#include "Services/Tools/FFprobeTechnicalMetadata.h"

#include "GenericRawKit/TextDecoding.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/FFprobeAdapter.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kb {
namespace {

// Created once on the first call and kept for the life of the process; every number read shares
// it, so a comma-decimal user locale cannot change the result.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// The pointer leads into the payload's own map and is valid only as long as that map is. Keys
// match exactly, including case.
const std::string* tag(const std::optional<FFprobeTags>& tags, const char* key) {
    if (!tags)
        return nullptr;
    auto it = tags->find(key);
    return it == tags->end() ? nullptr : &it->second;
}

// Trimming is used only for the test; the chosen text is returned with its spaces.
std::optional<std::string> firstNonEmpty(std::initializer_list<std::optional<std::string>> values) {
    for (const auto& v : values)
        if (v && !trimWhitespace(*v).empty())
            return v;
    return std::nullopt;
}

std::optional<std::string> fromTag(const std::string* value) {
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

} // namespace

std::optional<double> ffprobeReadReal(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(text.front());
    // strtod skips leading white space by itself, so such text is turned away first to keep the
    // whole-text rule.
    if (first == ' ' || (first >= 0x09 && first <= 0x0D))
        return std::nullopt;
    // A string_view need not end in a null character, which strtod relies on to stop.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    // Trailing text ("25fps") and text without a number ("N/A") both fail here. "inf", "nan" and
    // overflowing numbers do pass, so callers that need a finite value must test for it.
    if (end != copy.c_str() + copy.size() || end == copy.c_str())
        return std::nullopt;
    return value;
}

std::optional<int64_t> ffprobeReadInteger(std::string_view text) {
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a plus. One sign is
    // allowed: in "+-5" the second one fails the digit test.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Read with the sign so that the most negative value still fits.
    const std::string digits = (negative ? "-" : "") + std::string(text);
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A value outside 64 bits gives nothing: 9223372036854775808 is refused, but the same digits
    // with a minus fit.
    if (ec != std::errc() || ptr != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<double> ffprobeParseRate(const std::optional<std::string>& text) {
    if (!text || text->empty() || *text == "0/0")
        return std::nullopt;
    // Empty pieces are dropped, so "25/" yields one piece and then fails the whole-text read at
    // the end.
    std::vector<std::string_view> pieces;
    std::string_view rest(*text);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (!piece.empty())
            pieces.push_back(piece);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    // "30000/1001" divides to about 29.97. "25/0" skips the division and, not being a number as a
    // whole, ends up absent; "25" has a single piece and is read directly.
    if (pieces.size() == 2) {
        const auto numerator = ffprobeReadReal(pieces[0]);
        const auto denominator = ffprobeReadReal(pieces[1]);
        if (numerator && denominator && *denominator != 0)
            return *numerator / *denominator;
    }
    return ffprobeReadReal(*text);
}

// Names are compared exactly, so a codec tag such as "avc1" or an upper-case "H264" passes through
// as it is.
std::optional<std::string> ffprobeReadableVideoCodec(const std::optional<std::string>& codec) {
    if (!codec || codec->empty())
        return std::nullopt;
    if (*codec == "brst")
        return "Blackmagic RAW";
    if (*codec == "h264")
        return "H.264";
    if (*codec == "hevc")
        return "HEVC";
    return codec;
}

std::optional<std::string> ffprobeReadableAudioCodec(const std::optional<std::string>& codec) {
    if (!codec || codec->empty())
        return std::nullopt;
    // Big-endian and other PCM names are not in this list and keep ffprobe's spelling.
    for (const char* pcm : {"pcm_s16le", "pcm_s24le", "pcm_s32le", "pcm_f32le", "pcm_f64le"})
        if (*codec == pcm)
            return "Linear PCM";
    return codec;
}

std::optional<double> ffprobeParseDesqueeze(const std::optional<std::string>& text) {
    if (!text || trimWhitespace(*text).empty())
        return std::nullopt;
    std::string cleaned;
    // Every x is dropped wherever it stands. Trimming comes afterwards because "1.33 x" leaves a
    // trailing space that ffprobeReadReal would refuse.
    for (char c : *text) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != 'x')
            cleaned.push_back(lower);
    }
    return ffprobeReadReal(trimWhitespace(cleaned));
}

FFprobeTechnicalMetadata technicalMetadata(const FFprobePayload& payload) {
    // Gives the reference below an empty list to bind to when the report has no streams, without
    // copying the list when it has.
    static const std::vector<FFprobeStream> noStreams;
    const auto& streams = payload.streams ? *payload.streams : noStreams;

    // Cover art is no picture of the clip: an audio file with one reads as audio.
    const FFprobeStream* video = payload.firstVideoStream();
    // Pointers into the payload in report order; the first supplies the fallback duration and
    // codec, and positions become track numbers.
    std::vector<const FFprobeStream*> audio;
    for (const auto& s : streams)
        if (s.codecType == "audio")
            audio.push_back(&s);
    const FFprobeStream* firstAudio = audio.empty() ? nullptr : audio.front();
    const std::optional<FFprobeTags> noTags;
    const auto& formatTags = payload.format ? payload.format->tags : noTags;
    const auto& videoTags = video ? video->tags : noTags;

    FFprobeTechnicalMetadata m;
    // Sources are tried in the order video, first audio, container. With a video duration of
    // "0.000000" and a container duration of "12.5", the result is 12.5.
    for (const std::optional<std::string>* d :
         {video ? &video->duration : nullptr, firstAudio ? &firstAudio->duration : nullptr,
          payload.format ? &payload.format->duration : nullptr}) {
        // A stream without a duration of its own reads as 0 (some AVIs): the container's counts then.
        if (d && *d) {
            if (auto seconds = ffprobeReadReal(**d); seconds && std::isfinite(*seconds) && *seconds > 0) {
                m.durationSeconds = seconds;
                break;
            }
        }
    }
    if (video) {
        // ffprobe prints 0 for a size it could not read (some DPX files).
        if (video->width > 0)
            m.width = video->width;
        // An absent optional compares as less than any number, so this test also covers a missing
        // height.
        if (video->height > 0)
            m.height = video->height;
        // For a still the frame rate stays absent, so the demuxer's invented rate is not shown.
        if (!(payload.format && payload.format->isStillImage())) {
            // An average of "0/0" reads as absent and lets r_frame_rate stand in.
            m.frameRate = ffprobeParseRate(video->avgFrameRate);
            if (!m.frameRate)
                m.frameRate = ffprobeParseRate(video->rFrameRate);
        }
        // The codec tag is a substitute only when the codec name is absent.
        m.codec = ffprobeReadableVideoCodec(video->codecName ? video->codecName : video->codecTagString);
    } else if (firstAudio) {
        m.codec = ffprobeReadableAudioCodec(firstAudio->codecName ? firstAudio->codecName
                                                                  : firstAudio->codecTagString);
    }

    // Only the first stream that carries a timecode tag stands in the third place.
    std::optional<std::string> streamTimecode;
    for (const auto& s : streams)
        if (const std::string* t = tag(s.tags, "timecode")) {
            streamTimecode = *t;
            break;
        }
    // The choice is made before the timecode check below, so a non-blank video tag that fails it
    // leaves the timecode absent; the other sources are not tried again.
    m.timecode = firstNonEmpty(
        {fromTag(tag(videoTags, "timecode")), fromTag(tag(formatTags, "timecode")), streamTimecode});
    // ffprobe passes the container's text through ("00:00:00:0" from some MXF writers).
    if (m.timecode && !interp::isTimecodeText(*m.timecode))
        m.timecode.reset();

    int64_t channelSum = 0;
    bool sumOverflowed = false;
    for (size_t p = 0; p < audio.size(); ++p) {
        const FFprobeStream& s = *audio[p];
        AudioTrackMetadata track;
        track.id = Uuid::random();
        // Counts audio streams from 1, independent of ffprobe's stream index: audio at indexes 1
        // and 2 behind a video stream become tracks 1 and 2.
        track.trackIndex = static_cast<int64_t>(p) + 1;
        track.format = ffprobeReadableAudioCodec(s.codecName ? s.codecName : s.codecTagString);
        track.channelCount = s.channels;
        if (s.sampleRate)
            track.sampleRate = ffprobeReadReal(*s.sampleRate);
        // The two fields differ in type: bits_per_sample is a JSON number, bits_per_raw_sample is
        // text that must be converted and is used only when the first is absent.
        if (s.bitsPerSample)
            track.bitDepth = s.bitsPerSample;
        else if (s.bitsPerRawSample)
            track.bitDepth = ffprobeReadInteger(*s.bitsPerRawSample);
        track.layout = s.channelLayout;
        // Counts come from the file; a total past 64 bits means nothing and must not wrap.
        if (track.channelCount && __builtin_add_overflow(channelSum, *track.channelCount, &channelSum))
            sumOverflowed = true;
        m.audioTracks.push_back(std::move(track));
    }
    // A file without audio or without channel counts leaves the sum at 0, which is reported as
    // absent.
    if (channelSum > 0 && !sumOverflowed)
        m.audioChannels = channelSum;

    // The container's tag decides by being present: if its text does not convert, the video
    // stream's tag is not consulted.
    if (const std::string* formatAnamorphic = tag(formatTags, "anamorphic"))
        m.desqueezeFactor = ffprobeParseDesqueeze(*formatAnamorphic);
    else
        m.desqueezeFactor = ffprobeParseDesqueeze(fromTag(tag(videoTags, "anamorphic")));
    return m;
}

std::optional<FFprobeTechnicalMetadata>
FFprobeTechnicalMetadataAdapter::metadata(const std::filesystem::path& file) const {
    const std::optional<std::string> ffprobe = locator_.path(ExternalTool::ffprobe);
    if (!ffprobe)
        return std::nullopt;
    // Both the run and the decode sit inside the try, so a failed process and an unreadable report
    // look the same to the caller.
    try {
        const FFprobeAdapter adapter{*ffprobe, 30.0, FFprobeScanMode::quick};
        return technicalMetadata(FFprobePayload::decode(adapter.probeJSON(file)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

FFprobeTechnicalMetadata FFprobeTechnicalMetadataAdapter::metadataFromJSON(std::string_view json) {
    return technicalMetadata(FFprobePayload::decode(json));
}

} // namespace kb
