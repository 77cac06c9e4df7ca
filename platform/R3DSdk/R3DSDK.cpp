// Static part of the R3D SDK stand-in: start-up (loading REDR3D.so at run time),
// reading our clip files and handing decode requests to the decoder library.
#include "R3DSDK.h"
#include "DecoderLibrary.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace R3DSDK {

namespace {

struct SdkState {
    std::mutex mutex;
    void* handle = nullptr;
    R3DStandinDecodeFn decode = nullptr;
    R3DStandinVersionFn version = nullptr;
};

SdkState& sdk() {
    static SdkState state;
    return state;
}

constexpr const char* kStaticPartVersion = "standin-9.0";
constexpr std::string_view kMagic = "R3DSDK-STANDIN-CLIP 1";

// Undoes the text escapes of the clip format. Returns nothing on a bad escape.
std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out.push_back('\\');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 'x': {
            if (i + 2 >= text.size())
                return std::nullopt;
            unsigned value = 0;
            auto r = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            if (r.ec != std::errc() || r.ptr != text.data() + i + 3)
                return std::nullopt;
            out.push_back(static_cast<char>(value));
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

template <typename T> bool readNumber(std::string_view text, T& value) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Locale-free; "nan" and "inf" read too, so fixtures can hold non-finite rates.
bool readFloat(std::string_view text, float& value) {
    return readNumber(text, value);
}

} // namespace

struct ClipData {
    std::size_t width = 0, height = 0, frames = 0, tracks = 1;
    float fps = 0, timecodeFps = 0;
    std::optional<std::string> absoluteTimecode, edgeTimecode, rmdPath;
    bool rmdPresent = false;
    ColorVersion minimumColorVersion = ColorVersion1, defaultColorVersion = ColorVersionIPP2;
    ImageProcessingSettings clipSettings, defaultSettings;
    std::set<std::size_t> failingFrames;
    std::vector<std::pair<std::string, std::string>> metadata;
};

namespace {

bool readSettings(std::string_view text, ImageProcessingSettings& s) {
    std::istringstream in{std::string(text)};
    std::string parts[6];
    for (auto& p : parts)
        if (!(in >> p))
            return false;
    int cv = 0, gamma = 0, space = 0;
    if (!readNumber(parts[0], cv) || !readNumber(parts[1], gamma) || !readNumber(parts[2], space) ||
        !readNumber(parts[3], s.ISO) || !readFloat(parts[4], s.Kelvin) || !readFloat(parts[5], s.Tint))
        return false;
    s.ColorVersion = static_cast<ColorVersion>(cv);
    s.GammaCurve = static_cast<ImageGammaCurve>(gamma);
    s.ColorSpace = static_cast<ImageColorSpace>(space);
    return true;
}

int parseClip(std::istream& in, ClipData& clip) {
    std::string line;
    if (!std::getline(in, line) || line != kMagic)
        return LSNotAnR3DFile;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        auto space = line.find(' ');
        std::string_view key = std::string_view(line).substr(0, space);
        std::string_view value =
            space == std::string::npos ? std::string_view() : std::string_view(line).substr(space + 1);
        bool ok = true;
        int number = 0;
        if (key == "width")
            ok = readNumber(value, clip.width);
        else if (key == "height")
            ok = readNumber(value, clip.height);
        else if (key == "frames")
            ok = readNumber(value, clip.frames);
        else if (key == "tracks")
            ok = readNumber(value, clip.tracks);
        else if (key == "fps")
            ok = readFloat(value, clip.fps);
        else if (key == "timecode-fps")
            ok = readFloat(value, clip.timecodeFps);
        else if (key == "absolute-timecode")
            ok = (clip.absoluteTimecode = unescape(value)).has_value();
        else if (key == "edge-timecode")
            ok = (clip.edgeTimecode = unescape(value)).has_value();
        else if (key == "rmd-path")
            ok = (clip.rmdPath = unescape(value)).has_value();
        else if (key == "rmd-present") {
            ok = readNumber(value, number);
            clip.rmdPresent = number != 0;
        } else if (key == "minimum-color-version") {
            ok = readNumber(value, number);
            clip.minimumColorVersion = static_cast<ColorVersion>(number);
        } else if (key == "default-color-version") {
            ok = readNumber(value, number);
            clip.defaultColorVersion = static_cast<ColorVersion>(number);
        } else if (key == "clip-settings")
            ok = readSettings(value, clip.clipSettings);
        else if (key == "default-settings")
            ok = readSettings(value, clip.defaultSettings);
        else if (key == "fail-decode-at") {
            std::size_t f = 0;
            ok = readNumber(value, f);
            clip.failingFrames.insert(f);
        } else if (key == "meta") {
            auto tab = value.find('\t');
            if (tab == std::string_view::npos) {
                ok = false;
            } else {
                auto k = unescape(value.substr(0, tab));
                auto v = unescape(value.substr(tab + 1));
                ok = k && v;
                if (ok)
                    clip.metadata.emplace_back(*k, *v);
            }
        }
        if (!ok)
            return LSMalformedFile;
    }
    return LSClipLoaded;
}

} // namespace

int InitializeSdk(const char* libraryFolder, unsigned /*optionalComponents*/) {
    auto& s = sdk();
    std::lock_guard lock(s.mutex);
    if (s.handle)
        return ISInitializeOK;
    if (!libraryFolder || !*libraryFolder)
        return ISLibraryNotFound;
    std::string path = std::string(libraryFolder) + "/" + kDecoderLibraryName;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return ISLibraryNotFound;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return ISLibraryNotLoaded;
    auto decode = reinterpret_cast<R3DStandinDecodeFn>(::dlsym(handle, kDecodeSymbol));
    auto version = reinterpret_cast<R3DStandinVersionFn>(::dlsym(handle, kVersionSymbol));
    if (!decode || !version) {
        ::dlclose(handle);
        return ISInvalidLibrary;
    }
    s.handle = handle;
    s.decode = decode;
    s.version = version;
    return ISInitializeOK;
}

void FinalizeSdk() {
    auto& s = sdk();
    std::lock_guard lock(s.mutex);
    if (s.handle)
        ::dlclose(s.handle);
    s.handle = nullptr;
    s.decode = nullptr;
    s.version = nullptr;
}

const char* GetSdkVersion() {
    auto& s = sdk();
    std::lock_guard lock(s.mutex);
    return s.version ? s.version() : kStaticPartVersion;
}

Clip::Clip() = default;
Clip::~Clip() = default;

int Clip::LoadFrom(const char* path) {
    data_.reset();
    {
        auto& s = sdk();
        std::lock_guard lock(s.mutex);
        if (!s.handle)
            return LSSdkNotInitialized;
    }
    if (!path)
        return LSFileNotFound;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return LSFileNotFound;
    auto clip = std::make_unique<ClipData>();
    int status = parseClip(in, *clip);
    if (status == LSClipLoaded)
        data_ = std::move(clip);
    return status;
}

std::size_t Clip::Width() const {
    return data_ ? data_->width : 0;
}
std::size_t Clip::Height() const {
    return data_ ? data_->height : 0;
}
std::size_t Clip::VideoFrameCount() const {
    return data_ ? data_->frames : 0;
}
std::size_t Clip::VideoTrackCount() const {
    return data_ ? data_->tracks : 0;
}
float Clip::VideoAudioFramerate() const {
    return data_ ? data_->fps : 0.0f;
}
float Clip::TimecodeFramerate() const {
    return data_ ? data_->timecodeFps : 0.0f;
}

const char* Clip::AbsoluteTimecode(std::size_t frame) const {
    return data_ && data_->absoluteTimecode && frame < data_->frames ? data_->absoluteTimecode->c_str()
                                                                     : nullptr;
}
const char* Clip::EdgeTimecode(std::size_t frame) const {
    return data_ && data_->edgeTimecode && frame < data_->frames ? data_->edgeTimecode->c_str() : nullptr;
}
const char* Clip::GetRmdPath() const {
    return data_ && data_->rmdPath ? data_->rmdPath->c_str() : nullptr;
}
bool Clip::RmdSidecarPresent() const {
    return data_ && data_->rmdPresent;
}
ColorVersion Clip::MinimumColorVersion() const {
    return data_ ? data_->minimumColorVersion : ColorVersion1;
}
ColorVersion Clip::DefaultColorVersion() const {
    return data_ ? data_->defaultColorVersion : ColorVersion1;
}

bool Clip::GetClipImageProcessingSettings(ImageProcessingSettings& settings) const {
    if (!data_)
        return false;
    settings = data_->clipSettings;
    return true;
}

bool Clip::GetDefaultImageProcessingSettings(ImageProcessingSettings& settings) const {
    if (!data_)
        return false;
    settings = data_->defaultSettings;
    return true;
}

std::size_t Clip::MetadataCount() const {
    return data_ ? data_->metadata.size() : 0;
}
std::string Clip::MetadataItemKey(std::size_t i) const {
    return data_ && i < data_->metadata.size() ? data_->metadata[i].first : std::string();
}
std::string Clip::MetadataItemAsString(std::size_t i) const {
    return data_ && i < data_->metadata.size() ? data_->metadata[i].second : std::string();
}

int Clip::DecodeVideoFrame(std::size_t frame, const VideoDecodeJob& job) const {
    R3DStandinDecodeFn decode;
    {
        auto& s = sdk();
        std::lock_guard lock(s.mutex);
        decode = s.decode;
    }
    if (!decode || !data_)
        return DSSdkNotInitialized;
    if (job.Mode != DECODE_EIGHT_RES_GOOD || job.PixelType != PixelType_8Bit_BGRA_Interleaved)
        return DSUnsupportedMode;
    if (frame >= data_->frames)
        return DSRequestOutOfRange;
    // Eighth size, a remainder counting as one more pixel, at least one pixel.
    std::uint64_t w = std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(data_->width) + 7) >> 3);
    std::uint64_t h = std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(data_->height) + 7) >> 3);
    if (!job.OutputBuffer || w > (job.OutputBufferSize / 4) / h)
        return DSOutputBufferInvalid;
    if (data_->failingFrames.count(frame))
        return DSDecodeFailed;
    return decode(static_cast<std::uint8_t*>(job.OutputBuffer), w, h, frame) == 0 ? DSDecodeOK
                                                                                  : DSDecodeFailed;
}

} // namespace R3DSDK
