// Colour metadata detection. The words "raw", "lut", "709" and "pq" are tested as whole
// words: as plain substrings "resolution" announced an embedded LUT and any word holding
// "raw" made a clip RAW.
#include "Services/Pipeline/ColorMetadataDetector.h"

#include "GenericRawKit/MediaExtensions.h"
#include "GenericRawKit/MediaFormatNames.h"
#include "Services/Tools/MetadataText.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace kb::ColorMetadataDetector {

namespace {

namespace mt = metatext;
using Pair = std::pair<std::string_view, std::string_view>;

constexpr std::array<Pair, 20> kLogFormats{{
    {"s-log3", "Sony S-Log3"},
    {"slog3", "Sony S-Log3"},
    {"s log3", "Sony S-Log3"},
    {"s-log2", "Sony S-Log2"},
    {"slog2", "Sony S-Log2"},
    {"s log2", "Sony S-Log2"},
    {"canon log 3", "Canon Log 3"},
    {"canon log", "Canon Log"},
    {"c-log3", "Canon Log 3"},
    {"c-log", "Canon Log"},
    {"v-log", "Panasonic V-Log"},
    {"vlog", "Panasonic V-Log"},
    {"f-log2", "Fujifilm F-Log2"},
    {"f-log", "Fujifilm F-Log"},
    {"kurv4", "ZORV Kurv4"},
    {"kurv3", "ZORV Kurv3"},
    {"kur v", "ZORV Kurv"},
    {"blackmagic design film", "Blackmagic Design Film"},
    {"bmd film", "Blackmagic Design Film"},
    {"davinci wide gamut", "DaVinci Wide Gamut"},
}};

constexpr std::array<Pair, 16> kColorSpaces{{
    {"s-gamut3.cine", "Sony S-Gamut3.Cine"},
    {"sgamut3cine", "Sony S-Gamut3.Cine"},
    {"s gamut3 cine", "Sony S-Gamut3.Cine"},
    {"s-gamut3", "Sony S-Gamut3"},
    {"sgamut3", "Sony S-Gamut3"},
    {"s gamut3", "Sony S-Gamut3"},
    {"s-gamut", "Sony S-Gamut"},
    {"blackmagic design film", "Blackmagic Design Film"},
    {"davinci wide gamut", "DaVinci Wide Gamut"},
    {"zorv wide gamut 4", "ZORV Wide Gamut 4"},
    {"zorv wide gamut", "ZORV Wide Gamut"},
    {"redwidegamutrgb", "REDWideGamutRGB"},
    {"red wide gamut", "REDWideGamutRGB"},
    {"rec.709", "Rec.709"},
    {"rec 709", "Rec.709"},
    {"bt.709", "Rec.709"},
}};

std::optional<std::string> rawLogFormatName(const std::string& ext) {
    if (ext == mediaext::braw)
        return "Blackmagic Design Film";
    if (ext == mediaext::r3d)
        return "RED Log3G10";
    if (ext == "cvr")
        return "ZORV Kurv";
    return std::nullopt;
}

std::vector<std::string> present(std::initializer_list<const std::optional<std::string>*> values) {
    std::vector<std::string> out;
    for (const auto* v : values)
        if (*v)
            out.push_back(**v);
    return out;
}

std::string displayColorSpace(VideoSignalType signal, const std::optional<std::string>& p,
                              const std::optional<std::string>& t, const std::optional<std::string>& m) {
    if (signal == VideoSignalType::rec709)
        return "Rec.709";
    auto tags = present({&p, &t, &m});
    if (!tags.empty())
        return mt::join(tags, " / ");
    return std::string(rawValue(signal));
}

std::optional<std::string> knownCamera(const std::string& text) {
    if (mt::contains(text, "fx30"))
        return "Sony FX30";
    if (mt::contains(text, "sony"))
        return "Sony";
    return std::nullopt;
}

// FFmpeg's colour enumerations spelled as the media framework's tag values, so that the
// same normalisation and rules apply.
std::optional<std::string> primariesText(AVColorPrimaries v) {
    switch (v) {
    case AVCOL_PRI_UNSPECIFIED:
    case AVCOL_PRI_RESERVED:
    case AVCOL_PRI_RESERVED0:
        return std::nullopt;
    case AVCOL_PRI_BT709:
        return "ITU_R_709_2";
    case AVCOL_PRI_BT2020:
        return "ITU_R_2020";
    case AVCOL_PRI_SMPTE170M:
        return "SMPTE_C";
    case AVCOL_PRI_SMPTE431:
        return "DCI_P3";
    case AVCOL_PRI_SMPTE432:
        return "P3_D65";
    case AVCOL_PRI_EBU3213:
        return "EBU_3213";
    default: {
        const char* n = av_color_primaries_name(v);
        return n ? std::optional<std::string>(n) : std::nullopt;
    }
    }
}

std::optional<std::string> transferText(AVColorTransferCharacteristic v) {
    switch (v) {
    case AVCOL_TRC_UNSPECIFIED:
    case AVCOL_TRC_RESERVED:
    case AVCOL_TRC_RESERVED0:
        return std::nullopt;
    case AVCOL_TRC_BT709:
        return "ITU_R_709_2";
    case AVCOL_TRC_SMPTE2084:
        return "SMPTE_ST_2084_PQ";
    case AVCOL_TRC_ARIB_STD_B67:
        return "ITU_R_2100_HLG";
    case AVCOL_TRC_SMPTE240M:
        return "SMPTE_240M_1995";
    case AVCOL_TRC_LINEAR:
        return "Linear";
    case AVCOL_TRC_IEC61966_2_1:
        return "IEC_sRGB";
    default: {
        const char* n = av_color_transfer_name(v);
        return n ? std::optional<std::string>(n) : std::nullopt;
    }
    }
}

std::optional<std::string> matrixText(AVColorSpace v) {
    switch (v) {
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED:
        return std::nullopt;
    case AVCOL_SPC_BT709:
        return "ITU_R_709_2";
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return "ITU_R_2020";
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG:
        return "ITU_R_601_4";
    case AVCOL_SPC_SMPTE240M:
        return "SMPTE_240M_1995";
    default: {
        const char* n = av_color_space_name(v);
        return n ? std::optional<std::string>(n) : std::nullopt;
    }
    }
}

struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// `probe` reads into the streams as well; colour tags of raw elementary streams are only
// known after that, while container metadata is known once the header is read.
Input openInput(const std::filesystem::path& file, bool probe) {
    AVDictionary* options = nullptr;
    // Exposes QuickTime user-data atoms and XMP text as metadata entries.
    av_dict_set(&options, "export_all", "1", 0);
    av_dict_set(&options, "export_xmp", "1", 0);
    AVFormatContext* ctx = nullptr;
    int rc = avformat_open_input(&ctx, file.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return nullptr;
    Input input(ctx);
    if (probe && avformat_find_stream_info(ctx, nullptr) < 0)
        return nullptr;
    return input;
}

void appendItems(std::vector<std::string>& parts, const AVDictionary* dict, const char* keySpace) {
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = e->key ? e->key : "";
        std::string value = e->value ? e->value : "";
        if (!value.empty())
            parts.push_back(value);
        parts.push_back(key);
        parts.push_back(keySpace);
        parts.push_back(std::string(keySpace) + "/" + key);
        parts.push_back(value);
    }
}

} // namespace

std::optional<std::string> normalizedColorValue(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    std::string s = *value;
    for (std::string_view drop :
         {"kCMFormatDescription", "Extension_", "ColorPrimaries_", "TransferFunction_", "YCbCrMatrix_"})
        s = mt::replaceAll(s, drop, "");
    s = mt::replaceAll(s, "ITU_R_", "ITU-R ");
    s = mt::replaceAll(s, "_", " ");
    s = mt::trim(s);
    if (s.empty())
        return std::nullopt;
    return s;
}

std::optional<std::string> knownLogFormat(const std::string& tags, const std::string& metadata) {
    auto text = mt::lower(tags + " " + metadata);
    for (const auto& [needle, result] : kLogFormats)
        if (mt::contains(text, needle))
            return std::string(result);
    return std::nullopt;
}

std::optional<std::string> knownColorSpace(const std::string& text) {
    for (const auto& [needle, result] : kColorSpaces)
        if (mt::contains(text, needle))
            return std::string(result);
    return std::nullopt;
}

VideoSignalType classifySignalType(const std::string&, const std::optional<std::string>& primaries,
                                   const std::optional<std::string>& transfer,
                                   const std::optional<std::string>& matrix, const std::string& metadataText,
                                   const std::optional<std::string>& logFormat) {
    std::vector<std::string> lowered;
    for (const auto& t : present({&primaries, &transfer, &matrix}))
        lowered.push_back(mt::lower(t));
    const auto tags = mt::join(lowered, " ");
    const auto metadata = mt::lower(metadataText);
    if (logFormat)
        return VideoSignalType::log;
    if (mt::containsWord(metadata, "raw"))
        return VideoSignalType::raw;
    if (mt::contains(tags, "prores raw"))
        return VideoSignalType::raw;
    if (mt::contains(tags, "2084") || mt::containsWord(tags, "pq") || mt::contains(metadata, "st 2084") ||
        mt::contains(tags, "hlg") || mt::contains(metadata, "hybrid log gamma"))
        return VideoSignalType::hdr;
    if (mt::containsWord(tags, "709") && !mt::containsAny(tags, {"log", "kurv"}))
        return VideoSignalType::rec709;
    return VideoSignalType::unknown;
}

DetectionConfidence detectionConfidence(bool cameraColorKnown, bool anyColorTag, VideoSignalType signal) {
    if (cameraColorKnown)
        return DetectionConfidence::high;
    if (anyColorTag)
        return signal == VideoSignalType::unknown ? DetectionConfidence::medium : DetectionConfidence::high;
    return DetectionConfidence::unknown;
}

ClipColorInfo colorInfo(const std::filesystem::path& file,
                        const std::optional<ColorFormatDescription>& description,
                        const std::string& assetMetadataText) {
    const auto ext = mt::lower(file.has_extension() ? file.extension().string().substr(1) : std::string());
    ClipColorInfo info;
    if (const auto rawFormat = mediaext::rawFormatName(ext)) {
        info.signalType = VideoSignalType::raw;
        info.colorSpace = std::string(*rawFormat);
        info.logFormat = rawLogFormatName(ext);
        info.confidence = DetectionConfidence::unknown;
        return info;
    }
    if (ext == "dpx" || ext == "exr") {
        info.signalType = VideoSignalType::unknown;
        info.colorSpace = std::string(*mediaext::fileFormatName(ext));
        info.confidence = DetectionConfidence::medium;
        info.detectionSources = {"extension"};
        return info;
    }
    if (mediaext::holds(mediaext::kAudioExtensions, ext)) {
        info.signalType = VideoSignalType::unknown;
        info.colorSpace = "Audio only";
        info.confidence = DetectionConfidence::high;
        info.detectionSources = {"extension"};
        return info;
    }
    std::optional<std::string> p, t, m;
    if (description) {
        p = normalizedColorValue(description->colorPrimaries);
        t = normalizedColorValue(description->transferFunction);
        m = normalizedColorValue(description->ycbcrMatrix);
    }
    const auto metadata = mt::lower(assetMetadataText);
    auto logFormat = knownLogFormat(mt::join(present({&p, &t, &m}), " "), metadata);
    auto knownSpace = knownColorSpace(metadata);
    auto signal = classifySignalType(ext, p, t, m, metadata, logFormat);
    info.signalType = signal;
    info.colorSpace = knownSpace ? *knownSpace : displayColorSpace(signal, p, t, m);
    info.colorPrimaries = p;
    info.transferFunction = t;
    info.ycbcrMatrix = m;
    info.detectedCamera = knownCamera(metadata);
    info.cameraGamut = knownSpace;
    info.cameraGamma = logFormat;
    info.logFormat = logFormat;
    if (mt::containsWord(metadata, "lut"))
        info.embeddedLUT = "metadata";
    const bool anyTag = p || t || m;
    info.confidence = detectionConfidence(knownSpace || logFormat, anyTag, signal);
    if (anyTag)
        info.detectionSources.push_back("FFmpeg stream description");
    if (knownSpace || logFormat)
        info.detectionSources.push_back("QuickTime/camera metadata");
    return info;
}

std::optional<ColorFormatDescription> formatDescription(const std::filesystem::path& file) {
    auto input = openInput(file, true);
    if (!input)
        return std::nullopt;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO ||
            (input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        ColorFormatDescription d;
        d.colorPrimaries = primariesText(par->color_primaries);
        d.transferFunction = transferText(par->color_trc);
        d.ycbcrMatrix = matrixText(par->color_space);
        return d;
    }
    return std::nullopt;
}

std::string assetMetadataText(const std::filesystem::path& file) {
    auto input = openInput(file, false);
    if (!input)
        return {};
    std::vector<std::string> parts;
    appendItems(parts, input->metadata, "mdta");
    for (unsigned i = 0; i < input->nb_streams; ++i)
        appendItems(parts, input->streams[i]->metadata, "udta");
    return mt::join(parts, " ");
}

std::optional<std::string> conversionLabel(const ClipColorInfo& info, const std::string& setting) {
    const bool rawLogHdr = info.signalType == VideoSignalType::raw ||
                           info.signalType == VideoSignalType::log || info.signalType == VideoSignalType::hdr;
    if (setting == "Auto") {
        const bool braw = std::find(info.detectionSources.begin(), info.detectionSources.end(),
                                    "Blackmagic RAW SDK") != info.detectionSources.end() ||
                          info.cameraGamma == std::optional<std::string>("Blackmagic Design Film") ||
                          mt::containsIgnoringCase(info.colorSpace, "Blackmagic");
        if (braw)
            return info.embeddedLUT ? "Auto: BRAW to Extended Video (" + *info.embeddedLUT + ")"
                                    : std::string("Auto: BRAW to Extended Video");
        if (info.embeddedLUT)
            return "Auto: embedded LUT (" + *info.embeddedLUT + ")";
        if (info.logFormat)
            return "Auto: " + *info.logFormat + " to Rec.709";
        if (info.signalType == VideoSignalType::rec709)
            return "None: already Rec.709";
        if (info.signalType == VideoSignalType::raw)
            return "Auto: RAW to Rec.709";
        return std::nullopt;
    }
    if (setting == "RAW to Rec.709")
        return rawLogHdr ? std::optional<std::string>("RAW/Log to Rec.709") : std::nullopt;
    if (setting == "Custom LUT")
        return rawLogHdr ? std::optional<std::string>("Custom LUT") : std::nullopt;
    return std::nullopt;
}

} // namespace kb::ColorMetadataDetector
