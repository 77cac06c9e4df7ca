// r3d-bridge: answers one request about a RED clip (version, metadata or preview)
// with exactly one JSON line on standard output; previews are written as BMP files.
// Nothing is ever written to standard error.
#include "R3DSDK.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "usage: r3d-bridge <version|metadata|preview> <sdk-library-dir> [file] [frame] [output-bmp]";

// The largest picture side a clip may claim: four times the widest sensor recording today (8K).
constexpr std::size_t kMaxFrameSide = 32768;

// Writes the whole reply line; false when standard output did not take it.
bool emit(const std::string& line) {
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0;
}

// Length of a valid UTF-8 sequence starting at s[i], or 0 when the bytes there are not one.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    size_t need;
    std::uint32_t cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        cp = c & 0x07;
    } else
        return 0;
    if (i + need > s.size())
        return 0;
    for (size_t k = 1; k < need; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if ((need == 3 && cp < 0x800) || (need == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return need;
}

// Escapes a text for a JSON string. Control bytes are escaped; bytes that are not
// valid UTF-8 become U+FFFD, so camera metadata with stray bytes cannot make the
// whole reply unreadable.
std::string jsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 32) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else if (size_t n = utf8SequenceLength(text, i); n > 0) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            } else {
                out += "\xEF\xBF\xBD";
            }
        }
        ++i;
    }
    return out;
}

// One JSON object on one line, members in the order they are added.
class JsonLine {
public:
    JsonLine() : text_("{") {}

    void text(std::string_view key, std::string_view value) {
        member(key);
        text_ += '"';
        text_ += jsonEscape(value);
        text_ += '"';
    }
    void integer(std::string_view key, std::uint64_t value) {
        member(key);
        text_ += std::to_string(value);
    }
    // A 32-bit real widened to double, in the stream's default notation (6 significant
    // digits). JSON has no NaN or infinity: such a value leaves its key out.
    void real(std::string_view key, float value) {
        if (!std::isfinite(value))
            return;
        std::ostringstream s;
        s.imbue(std::locale::classic());
        s << static_cast<double>(value);
        member(key);
        text_ += s.str();
    }
    void object(std::string_view key, const JsonLine& nested) {
        member(key);
        text_ += nested.finished();
    }
    std::string finished() const { return text_ + "}"; }

private:
    void member(std::string_view key) {
        if (!first_)
            text_ += ',';
        first_ = false;
        text_ += '"';
        text_ += jsonEscape(key);
        text_ += "\":";
    }
    std::string text_;
    bool first_ = true;
};

void fail(const std::string& message) {
    emit("{\"ok\":false,\"error\":\"" + jsonEscape(message) + "\"}\n");
}

const char* colorVersionName(int value) {
    switch (value) {
    case 1:
        return "Legacy ColorVersion1";
    case 2:
        return "Legacy ColorVersion2";
    case 3:
        return "IPP2";
    case 4:
        return "Broadcast";
    default:
        return "Unknown";
    }
}

const char* gammaName(int value) {
    switch (value) {
    case 1:
        return "Rec.709";
    case 7:
        return "REDgamma";
    case 8:
        return "sRGB";
    case 9:
        return "REDlogFilm";
    case 10:
        return "REDgamma2";
    case 11:
        return "REDgamma3";
    case 12:
        return "REDgamma4";
    case 14:
        return "PQ";
    case 15:
        return "BT.1886";
    case 16:
        return "Log3G12";
    case 18:
        return "Log3G10";
    case 19:
        return "HLG";
    default:
        return "Unknown";
    }
}

const char* gamutName(int value) {
    switch (value) {
    case 1:
        return "Rec.709";
    case 2:
        return "REDspace";
    case 3:
        return "REDcolor";
    case 4:
        return "sRGB";
    case 6:
        return "REDcolor2";
    case 8:
        return "REDcolor3";
    case 9:
        return "DragonColor";
    case 11:
        return "REDcolor4";
    case 12:
        return "DragonColor2";
    case 13:
        return "Rec.2020";
    case 15:
        return "REDWideGamutRGB";
    case 16:
        return "DCI-P3";
    case 18:
        return "DCI-P3 D65";
    default:
        return "Unknown";
    }
}

void putLE(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool writeAll(int fd, const std::uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the 54-byte header and the pixels. The file counts as written only when every
// byte reached the file and closing it succeeded. A regular file (or a path not yet
// there) is written under a temporary name in the same folder and renamed over the
// path, so a failed write never leaves a truncated BMP behind; anything else (a device,
// a pipe) is written in place.
bool writeBMP(const std::string& path, const std::uint8_t* pixels, std::uint32_t w, std::uint32_t h) {
    const std::uint32_t imageSize = w * h * 4;
    std::uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    putLE(header + 2, imageSize + 54, 4);
    putLE(header + 10, 54, 4);
    putLE(header + 14, 40, 4);
    putLE(header + 18, w, 4);
    putLE(header + 22, static_cast<std::uint32_t>(-static_cast<std::int64_t>(h)), 4);
    putLE(header + 26, 1, 2);
    putLE(header + 28, 32, 2);
    putLE(header + 34, imageSize, 4);
    putLE(header + 38, 2835, 4);
    putLE(header + 42, 2835, 4);

    struct stat st {};
    const bool replaceByRename = ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
    std::string target = path;
    int fd;
    if (replaceByRename) {
        target = path + ".tmp-XXXXXX";
        fd = ::mkstemp(target.data());
        if (fd >= 0)
            ::fchmod(fd, 0644);
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, header, sizeof header) && writeAll(fd, pixels, imageSize);
    ok = (::close(fd) == 0) && ok;
    if (replaceByRename) {
        if (ok)
            ok = ::rename(target.c_str(), path.c_str()) == 0;
        if (!ok)
            ::unlink(target.c_str());
    }
    return ok;
}

struct SdkSession {
    ~SdkSession() { R3DSDK::FinalizeSdk(); }
};

int metadataReply(const R3DSDK::Clip& clip) {
    // Both settings records are read before the first byte of the reply.
    R3DSDK::ImageProcessingSettings clipSettings, defaultSettings;
    clip.GetClipImageProcessingSettings(clipSettings);
    clip.GetDefaultImageProcessingSettings(defaultSettings);

    JsonLine reply;
    reply.text("ok", "true");
    reply.text("sdkVersion", R3DSDK::GetSdkVersion());
    reply.integer("width", clip.Width());
    reply.integer("height", clip.Height());
    reply.integer("videoFrameCount", clip.VideoFrameCount());
    reply.integer("videoTrackCount", clip.VideoTrackCount());
    reply.real("recordingFPS", clip.VideoAudioFramerate());
    reply.real("timecodeFPS", clip.TimecodeFramerate());
    if (const char* tc = clip.AbsoluteTimecode(0))
        reply.text("absoluteTimecode", tc);
    if (const char* tc = clip.EdgeTimecode(0))
        reply.text("edgeTimecode", tc);
    reply.text("rmdSidecarPresent", clip.RmdSidecarPresent() ? "true" : "false");
    if (const char* rmd = clip.GetRmdPath())
        reply.text("rmdPath", rmd);
    reply.text("minimumColorVersion", colorVersionName(clip.MinimumColorVersion()));
    reply.text("defaultColorVersion", colorVersionName(clip.DefaultColorVersion()));
    reply.text("clipColorVersion", colorVersionName(clipSettings.ColorVersion));
    reply.text("clipGamma", gammaName(clipSettings.GammaCurve));
    reply.text("clipGamut", gamutName(clipSettings.ColorSpace));
    reply.integer("clipISO", clipSettings.ISO);
    reply.real("clipKelvin", clipSettings.Kelvin);
    reply.real("clipTint", clipSettings.Tint);
    reply.text("defaultGamma", gammaName(defaultSettings.GammaCurve));
    reply.text("defaultGamut", gamutName(defaultSettings.ColorSpace));
    reply.integer("defaultISO", defaultSettings.ISO);
    reply.real("defaultKelvin", defaultSettings.Kelvin);
    reply.real("defaultTint", defaultSettings.Tint);
    JsonLine items;
    for (size_t i = 0; i < clip.MetadataCount(); ++i) {
        std::string key = clip.MetadataItemKey(i);
        std::string value = clip.MetadataItemAsString(i);
        if (!key.empty() && !value.empty())
            items.text(key, value);
    }
    reply.object("metadata", items);
    return emit(reply.finished() + "\n") ? 0 : 1;
}

int previewReply(const R3DSDK::Clip& clip, const char* frameArg, const std::string& output) {
    // Standard unsigned reading: no leading digits reads as 0, a minus sign wraps.
    unsigned long long frame = std::strtoull(frameArg, nullptr, 10);
    const size_t count = clip.VideoFrameCount();
    if (count == 0) {
        fail("R3D clip has no video frames");
        return 1;
    }
    if (frame > count - 1)
        frame = count - 1;

    // The clip's header states the picture size. A side beyond any camera's sensor is a
    // damaged header, refused before the preview buffer is sized by it (which also keeps
    // the BMP's 32-bit size fields from wrapping).
    if (clip.Width() > kMaxFrameSide || clip.Height() > kMaxFrameSide) {
        fail("R3D clip frame size " + std::to_string(clip.Width()) + "x" + std::to_string(clip.Height()) +
             " is larger than any camera records");
        return 1;
    }
    const std::uint32_t width = static_cast<std::uint32_t>(clip.Width());
    const std::uint32_t height = static_cast<std::uint32_t>(clip.Height());
    const std::uint32_t w = std::max<std::uint32_t>(1, (width + 7) >> 3);
    const std::uint32_t h = std::max<std::uint32_t>(1, (height + 7) >> 3);
    const std::uint64_t bytes = std::uint64_t(w) * h * 4;
    std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(std::aligned_alloc(16, (bytes + 15) / 16 * 16)), &std::free);
    if (!buffer) {
        fail("failed to allocate preview buffer");
        return 1;
    }

    R3DSDK::VideoDecodeJob job;
    job.Mode = R3DSDK::DECODE_EIGHT_RES_GOOD;
    job.PixelType = R3DSDK::PixelType_8Bit_BGRA_Interleaved;
    job.OutputBuffer = buffer.get();
    job.OutputBufferSize = bytes;
    if (int status = clip.DecodeVideoFrame(frame, job); status != 0) {
        fail("R3D preview decode failed: " + std::to_string(status));
        return 3;
    }
    if (!writeBMP(output, buffer.get(), w, h)) {
        fail("failed to write preview BMP");
        return 4;
    }
    buffer.reset();

    JsonLine reply;
    reply.text("ok", "true");
    reply.text("sdkVersion", R3DSDK::GetSdkVersion());
    reply.integer("width", w);
    reply.integer("height", h);
    reply.integer("frame", frame);
    reply.text("output", output);
    return emit(reply.finished() + "\n") ? 0 : 1;
}

int run(int argc, char** argv) {
    if (argc < 3) {
        fail(kUsage);
        return 1;
    }
    const std::string command = argv[1];
    SdkSession session; // shuts the SDK down on every path after the start was tried
    if (int status = R3DSDK::InitializeSdk(argv[2], 0); status != 0) {
        fail("R3D SDK initialization failed: " + std::to_string(status));
        return 1;
    }
    if (command == "version") {
        return emit(std::string("{\"ok\":true,\"version\":\"") + jsonEscape(R3DSDK::GetSdkVersion()) +
                    "\"}\n")
                   ? 0
                   : 1;
    }
    if (argc == 3) {
        fail("missing R3D file path");
        return 1;
    }
    // The clip is released before the SDK shuts down (it is destroyed first).
    R3DSDK::Clip clip;
    if (int status = clip.LoadFrom(argv[3]); status != 0) {
        fail("R3D clip load failed: " + std::to_string(status));
        return 2;
    }
    if (command == "metadata")
        return metadataReply(clip);
    if (command == "preview") {
        if (argc < 6) {
            fail("missing preview frame/output path");
            return 1;
        }
        return previewReply(clip, argv[4], argv[5]);
    }
    fail("unknown command: " + command);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
