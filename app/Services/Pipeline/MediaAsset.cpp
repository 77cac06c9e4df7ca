// Media asset facts from libavformat: the media framework's view of a file, on Linux.
#include "Services/Pipeline/MediaAsset.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/MediaExtensions.h"
#include "Support/NativeFiles.h"

#include <QString>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <memory>

namespace kb {

namespace {

// Opens a movie or sound file with libavformat and condenses its streams into one MediaAsset.
// MediaAsset::open does the reading and walks the streams once; the stateless helpers turn codec
// tags, codec ids and channel layouts into the codes and names it stores. Codes are packed with
// the first character in the highest byte, so 'avc1' is 0x61766331, and fourCharCode turns such a
// number back into text. Errors reported by libavformat leave as MediaAssetError through fail.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 |
           std::uint32_t(std::uint8_t(c)) << 8 | std::uint32_t(std::uint8_t(d));
}

// FFmpeg keeps codec tags little-endian: the first character in the lowest byte.
std::uint32_t fromTag(std::uint32_t tag) {
    // The tag 0x31637661 holds 'a' in its lowest byte and comes out as 0x61766331, 'avc1'.
    return fourcc(char(tag & 0xff), char(tag >> 8 & 0xff), char(tag >> 16 & 0xff), char(tag >> 24 & 0xff));
}

std::uint32_t videoSubtype(const AVCodecParameters* par) {
    // The file's own tag wins because it is finer than the codec id: 'apch' stays 'apch', while
    // the table below gives 'apcn' for any ProRes. A tag whose lowest byte is no letter or digit,
    // such as 0x1b, falls through to the table.
    if (par->codec_tag && std::isalnum(int(par->codec_tag & 0xff)))
        return fromTag(par->codec_tag);
    switch (par->codec_id) {
    case AV_CODEC_ID_H264:
        return fourcc('a', 'v', 'c', '1');
    case AV_CODEC_ID_HEVC:
        return fourcc('h', 'v', 'c', '1');
    case AV_CODEC_ID_PRORES:
        return fourcc('a', 'p', 'c', 'n');
    case AV_CODEC_ID_MPEG2VIDEO:
        return fourcc('m', '2', 'v', '1');
    case AV_CODEC_ID_MJPEG:
        return fourcc('j', 'p', 'e', 'g');
    case AV_CODEC_ID_DNXHD:
        return fourcc('A', 'V', 'd', 'n');
    default:
        return 0;
    }
}

bool isPcm(AVCodecID id) {
    // Leans on the order of FFmpeg's enum, where the PCM ids fill the range from the first audio
    // id up to the first ADPCM id.
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

std::uint32_t audioFormatID(const AVCodecParameters* par) {
    if (isPcm(par->codec_id))
        return fourcc('l', 'p', 'c', 'm');
    switch (par->codec_id) {
    case AV_CODEC_ID_AAC:
        return fourcc('a', 'a', 'c', ' ');
    case AV_CODEC_ID_AC3:
        return fourcc('a', 'c', '-', '3');
    case AV_CODEC_ID_EAC3:
        return fourcc('e', 'c', '-', '3');
    case AV_CODEC_ID_ALAC:
        return fourcc('a', 'l', 'a', 'c');
    default:
        // Values up to 0xffff are two-byte WAVE format numbers, not four characters; 0x55 would
        // turn into 'U' and three zero bytes.
        return par->codec_tag > 0xffff ? fromTag(par->codec_tag) : 0;
    }
}

std::optional<std::string> layoutName(const AVChannelLayout& layout) {
    // A plain WAV header names no channel positions; one or two channels are still mono or stereo.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC && layout.nb_channels == 1)
        return "Mono";
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC && layout.nb_channels == 2)
        return "Stereo";
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return "Discrete";
    // The mask shares a union with other layout data and is meaningful only for native order, so
    // this check must come before the switch.
    if (layout.order != AV_CHANNEL_ORDER_NATIVE)
        return std::nullopt;
    switch (layout.u.mask) {
    case AV_CH_LAYOUT_MONO:
        return "Mono";
    case AV_CH_LAYOUT_STEREO:
        return "Stereo";
    // The two masks differ only in whether the surround pair sits at the side or the back.
    case AV_CH_LAYOUT_5POINT1:
    case AV_CH_LAYOUT_5POINT1_BACK:
        return "5.1";
    case AV_CH_LAYOUT_7POINT1:
        return "7.1";
    default:
        return std::nullopt;
    }
}

struct InputCloser {
    // Closes the file as well as freeing the context; the call nulls only this local copy of the
    // pointer.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

// What failed and for which file, then the library's own text: FFmpeg's alone ("Invalid data
// found when processing input") does not tell a user which step or which file.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw MediaAssetError(what + " " + NativeFiles::displayName(file.filename()) + ": " + text);
}

} // namespace

std::string MediaAsset::fourCharCode(std::uint32_t code) {
    const char bytes[4] = {char(code >> 24), char(code >> 16 & 0xff), char(code >> 8 & 0xff),
                           char(code & 0xff)};
    // The length is passed because the array has no terminating zero.
    const QString text = QString::fromUtf8(bytes, 4);
    // Trimming serves the test only, so 'aac ' keeps its trailing space. Four spaces, 0x20202020,
    // give "538976288".
    if (text.trimmed().isEmpty())
        return std::to_string(code);
    return text.toStdString();
}

MediaAsset MediaAsset::open(const std::filesystem::path& file) {
    // Allocated by hand so that the probing limits can be set before the file is opened.
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw MediaAssetError("Out of memory");
    const std::string ext = kittext::lowerExtension(file);
    // A QuickTime header describes every track, so reading frames to learn more only costs time.
    if (mediaext::holds(mediaext::kQuickTimeExtensions, ext)) {
        raw->probesize = 1 << 20;
        raw->max_analyze_duration = 0;
    }
    // Through the file protocol only: a name with a colon must not pick a network protocol, and a
    // playlist posing as a movie must not make FFmpeg fetch anything.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + std::filesystem::absolute(file).string();
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    // FFmpeg leaves unused options in the dictionary, so it is freed before the check, on success
    // and failure alike.
    av_dict_free(&options);
    if (opened < 0)
        fail("Cannot open the media file", file, opened); // avformat frees the context on failure
    // From here the context has an owner, and a later throw or the return closes it.
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (const int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0)
        fail("Cannot read the streams of", file, rc);

    MediaAsset asset;
    // The duration counts microseconds: 12500000 becomes 12.5. An unknown one stays absent,
    // whereas zero is kept as zero.
    if (input->duration != AV_NOPTS_VALUE && input->duration >= 0) {
        const double seconds = double(input->duration) / AV_TIME_BASE;
        if (std::isfinite(seconds))
            asset.durationSeconds = seconds;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // Tested before the codec type, since timecode tracks are data streams. The tag is still
        // in FFmpeg's byte order, hence MKTAG and not fourcc.
        if (par->codec_tag == MKTAG('t', 'm', 'c', 'd')) {
            ++asset.timecodeTrackCount;
        } else if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
                   !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            // Cover art arrives as a video stream flagged as an attached picture; skipping it
            // keeps a song with artwork from showing a video track.
            VideoTrack track;
            double a = 1, b = 0, c = 0, d = 1;
            if (const auto* m = reinterpret_cast<const int32_t*>(
                    av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
                // The matrix is 3 by 3 in 16.16 fixed point, so 65536 is 1.0. Only these four
                // entries turn or scale; the translation does not affect size.
                a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
            }
            const double w = par->width, h = par->height;
            // For a 1920x1080 track turned by 90 degrees, a and d are 0 and b and c are 1 and -1,
            // giving 1080x1920. fabs drops the sign that a turn or flip brings in.
            track.width = std::llround(std::fabs(a * w + c * h));
            track.height = std::llround(std::fabs(b * w + d * h));
            const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            if (rate.num > 0 && rate.den > 0)
                track.nominalFrameRate = float(av_q2d(rate));
            track.mediaSubtype = videoSubtype(par);
            asset.videoTracks.push_back(track);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            AudioDescription audio;
            // The subtype keeps the file's own tag while formatID folds PCM together: 'sowt' sound
            // has subtype 'sowt' and format 'lpcm'.
            audio.mediaSubtype = par->codec_tag > 0xffff ? fromTag(par->codec_tag) : audioFormatID(par);
            audio.formatID = audioFormatID(par);
            audio.hasBasicDescription = true;
            audio.sampleRate = par->sample_rate;
            audio.channels = par->ch_layout.nb_channels;
            if (isPcm(par->codec_id))
                audio.bitsPerChannel = par->bits_per_coded_sample;
            audio.layout = layoutName(par->ch_layout);
            asset.audioDescriptions.push_back(audio);
        }
    }
    return asset;
}

} // namespace kb
