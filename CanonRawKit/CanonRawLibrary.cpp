// The Canon RAW kit: ExifTool, ffprobe and MediaInfo runs merged field by field, and the embedded
// preview pulled out by ExifTool into a temporary file.
#include "CanonRawKit/CanonRawLibrary.h"

#include "GenericRawKit/ChildProcess.h"
#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/KitToolRuns.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "GenericRawKit/SystemColors.h"
#include "GenericRawKit/TextDecoding.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QUuid>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

namespace kb {

using namespace kittext;

namespace {

constexpr double kToolTimeoutSeconds = KitToolRuns::toolTimeoutSeconds;
// The longest wait for pipe activity in one pass of the loop, and so roughly how late an exit or
// the deadline can be noticed while the tool is silent.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// The fields copied into rawPayload, looked up under the same names in the output of all three
// tools. The array size must follow the list: too small does not compile, too large leaves empty
// names at the end.
constexpr std::array<std::string_view, 32> kPayloadKeys{"Make",
                                                        "Model",
                                                        "CanonModelID",
                                                        "FileType",
                                                        "MIMEType",
                                                        "MajorBrand",
                                                        "RecordMode",
                                                        "Quality",
                                                        "CompressorID",
                                                        "ImageWidth",
                                                        "ImageHeight",
                                                        "VideoFrameRate",
                                                        "Duration",
                                                        "timecode",
                                                        "TimeCode_FirstFrame",
                                                        "ISO",
                                                        "RecommendedExposureIndex",
                                                        "ColorTemperature",
                                                        "WhiteBalance",
                                                        "ShutterSpeed",
                                                        "ExposureTime",
                                                        "NDFilter",
                                                        "LensModel",
                                                        "FocalLength",
                                                        "Format",
                                                        "CodecID",
                                                        "Width",
                                                        "Height",
                                                        "FrameRate",
                                                        "OriginalFrameRate",
                                                        "ImageDescription",
                                                        "UserID"};

// Naming the tags limits ExifTool's output to them, so a tag has to be listed here before a lookup
// in its map can find it. "-j" asks for JSON, and "-G3" puts the document a tag belongs to before
// its name, which is where the "main" prefix tried in candidate comes from.
const std::vector<std::string> kExifToolTags{"-G3",
                                             "-j",
                                             "-FileType",
                                             "-MIMEType",
                                             "-MajorBrand",
                                             "-CompressorVersion",
                                             "-Make",
                                             "-Model",
                                             "-CanonModelID",
                                             "-CanonImageType",
                                             "-RecordMode",
                                             "-Quality",
                                             "-CompressorID",
                                             "-ImageWidth",
                                             "-ImageHeight",
                                             "-ExifImageWidth",
                                             "-ExifImageHeight",
                                             "-VideoFrameRate",
                                             "-PlaybackFrameRate",
                                             "-Duration",
                                             "-TimeCode",
                                             "-FrameRate",
                                             "-OriginalFrameRate",
                                             "-ImageDescription",
                                             "-UserID",
                                             "-ISO",
                                             "-RecommendedExposureIndex",
                                             "-SensitivityType",
                                             "-ColorTemperature",
                                             "-WhiteBalance",
                                             "-WBShiftAB",
                                             "-WBShiftGM",
                                             "-ExposureTime",
                                             "-ShutterSpeed",
                                             "-ShutterSpeedValue",
                                             "-NDFilter",
                                             "-FNumber",
                                             "-Aperture",
                                             "-LensModel",
                                             "-Lens",
                                             "-FocalLength",
                                             "-PictureStyle",
                                             "-ColorSpace",
                                             "-HDR-PQ"};

// The prefix keeps the sources apart in one map: a duration found by all three tools is stored as
// "Duration", "ffprobe.Duration" and "mediaInfo.Duration". Names without a value add no entry.
void addSelectedPayload(const RawMetadataFields& fields, const std::string& prefix,
                        std::map<std::string, std::string>& payload) {
    for (std::string_view name : kPayloadKeys)
        if (auto v = RawMetadataParser::value(fields, {name}))
            payload[prefix + std::string(name)] = *v;
}

// The candidate of one map: per alias, "main"+key, key, then the alias lookup.
std::optional<std::string> candidate(const RawMetadataFields& map,
                                     const std::vector<std::string_view>& aliases) {
    // Each alias is tried in all its forms before the next one, so the order of the aliases counts
    // for more than the form a key is stored in.
    for (std::string_view alias : aliases) {
        const std::string key = RawMetadataParser::normalize(alias);
        // The main document's own value goes before one stored without that prefix, and an empty
        // string counts as not found.
        for (const std::string& k : {"main" + key, key})
            if (auto it = map.find(k); it != map.end() && !it->second.empty())
                return it->second;
        if (auto v = RawMetadataParser::value(map, {alias}))
            return v;
    }
    return std::nullopt;
}

// Reads a number out of text with units: "24000/1001" goes through slashFraction to about 23.976,
// and "29.97 fps" is reduced to "29.97". A slash that gives no fraction falls through to the same
// filtering, which keeps digits and dots and drops all else, signs included.
std::optional<double> canonNumber(const std::string& text) {
    if (text.find('/') != std::string::npos)
        if (auto f = slashFraction(text))
            return f;
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.')
            kept += c;
    return strictDouble(kept);
}

std::optional<std::string> gammaOf(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    const std::string t = lower(*value);
    // The numbered curves must be tested before plain "canon log", which their names contain;
    // otherwise "Canon Log 3" would come out as "Canon Log".
    if (containsAny(t, {"canon log 3", "c-log3"}))
        return "Canon Log 3";
    if (containsAny(t, {"canon log 2", "c-log2"}))
        return "Canon Log 2";
    if (containsAny(t, {"canon log", "c-log"}))
        return "Canon Log";
    if (contains(t, "pq"))
        return "PQ";
    if (contains(t, "hlg"))
        return "HLG";
    // Unknown text gives no gamma instead of being passed on, and extractMetadata then adds its
    // warning about values that were not explicit.
    return std::nullopt;
}

// Like gammaOf, this accepts known names only, so a colour space such as "sRGB" leaves the gamut
// empty.
std::optional<std::string> gamutOf(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    const std::string t = lower(*value);
    if (contains(t, "cinema gamut"))
        return "Canon Cinema Gamut";
    if (containsAny(t, {"bt.2020", "bt2020"}))
        return "BT.2020";
    if (containsAny(t, {"bt.709", "bt709"}))
        return "BT.709";
    return std::nullopt;
}

std::optional<std::string> codecVariantOf(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    const std::string t = lower(*value);
    // Tested first because "Cinema RAW Light" also contains "raw" and would otherwise be reported
    // as CRAW.
    if (contains(t, "light"))
        return "Cinema RAW Light";
    if (containsAny(t, {"craw", "raw"}))
        return "CRAW";
    // Unlike the gamma and gamut helpers, unknown text is kept unchanged, so another codec name
    // still reaches the record.
    return value;
}

// Closes the descriptor at the end of the scope, also when an exception passes through; a negative
// value is left alone. It must not be copied, since both copies would close the same descriptor.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Runs `executable` with its standard output going to a new temporary file and returns what it
// wrote. Not through the shared runner: no limiter permit is taken. Standard error is drained
// while the tool runs, so a chatty tool cannot block on a full pipe and look like a time-out.
std::vector<std::uint8_t> runBinaryToolToTemporaryFile(const std::filesystem::path& executable,
                                                       const std::vector<std::string>& arguments,
                                                       double timeoutSeconds) {
    const std::filesystem::path output =
        std::filesystem::path(QDir::tempPath().toStdString()) /
        ("CanonRawKit-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() +
         ".jpg");
    // O_EXCL refuses a path that already exists, a symbolic link included, and mode 0600 gives
    // access to the owner alone. O_CLOEXEC keeps the descriptor from being inherited by the
    // program started below.
    const int outFd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (outFd < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot create " + output.string());
    // Created right after the file is opened, so each later return or throw closes the descriptor
    // and deletes the file. The contents therefore have to be in memory before the function
    // returns.
    struct Cleanup {
        int fd;
        std::filesystem::path path;
        ~Cleanup() {
            ::close(fd);
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } cleanup{outFd, output};

    // The tool writes to pipes, not to the file: the loop below copies standard output into the
    // file and collects standard error for the failure message.
    ChildProcess child = ChildProcess::spawn(executable, arguments);
    std::string stderrText;
    bool outOpen = true;
    bool errOpen = true;
    // The steady clock is used so that a change of the system time neither shortens nor extends
    // the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::array<char, 65536> buffer{};
    std::optional<int64_t> status;
    while (true) {
        // The value is replaced on each pass, so the loop relies on tryReap giving the status
        // again after the child has exited.
        status = child.tryReap();
        // Exit alone is not enough, because the pipes can still hold unread output, and closed
        // pipes alone are not enough, because the exit status is needed afterwards.
        if (status && !outOpen && !errOpen)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (status)
                break; // exited, but a helper of it still holds the pipes open
            child.abandon();
            // There is no exit status for a tool that was still running at the deadline, so the
            // error carries none and has the time-out message instead.
            throw RawProcessError(executable.filename().string(), std::nullopt,
                                  RawProcessRunner::timeoutMessage(timeoutSeconds));
        }
        // A finished stream is passed as -1, which poll ignores. Left in, a closed pipe would
        // report a hang-up at once on each pass and the loop would spin. With both streams
        // finished, the call simply waits out the interval until the exit is seen.
        std::array<pollfd, 2> fds{pollfd{outOpen ? child.stdoutFd() : -1, POLLIN, 0},
                                  pollfd{errOpen ? child.stderrFd() : -1, POLLIN, 0}};
        ::poll(fds.data(), fds.size(), int(kPollInterval.count()));
        // Index 0 is standard output and index 1 standard error, in the order of the array above.
        // Each gets at most one read per pass, so a flood on one cannot starve the other.
        for (int i = 0; i < 2; ++i) {
            // Hang-up and error count as readiness too, because it takes a read to fetch what is
            // left and to find the end of the stream.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            // Zero is the end of the stream. A read error other than an interruption closes the
            // stream in the same way, without failing the run by itself.
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            if (i == 1) {
                stderrText.append(buffer.data(), size_t(n));
                continue;
            }
            // A write may accept fewer bytes than offered, so the rest is offered again: if 40000
            // of 65536 bytes are taken, the next call starts at offset 40000 with 25536 left.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(outFd, buffer.data() + done, size_t(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0) {
                    // Saved first, because abandoning the child can make system calls that
                    // overwrite errno.
                    const int error = errno;
                    child.abandon();
                    throw std::system_error(error, std::generic_category(),
                                            "Cannot write " + output.string());
                }
                done += w;
            }
        }
    }
    child.collect();
    // Both ways out of the loop require a status, so it can be dereferenced here. A non-zero exit
    // discards what was written to the file and reports the collected standard error.
    if (*status != 0)
        throw RawProcessError(executable.filename().string(), *status, decodeUtf8Replacing(stderrText));

    std::vector<std::uint8_t> bytes;
    // Opened again by name because the first descriptor is write-only and stands at the end of the
    // data. The new one starts at the beginning.
    const int inFd = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFd < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot read " + output.string());
    FdCloser inCloser{inFd};
    while (true) {
        const ssize_t n = ::read(inFd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "Cannot read " + output.string());
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
    }
    // A tool that succeeds without writing anything gives an empty vector, not an error;
    // generatePreview treats that as having no preview.
    return bytes;
}

} // namespace

CanonRawLibrary::CanonRawLibrary(KitToolFinder findTool) : findTool_(std::move(findTool)) {}

// ExifTool alone decides. A missing ffprobe or MediaInfo does not make the kit unavailable, since
// extractMetadata can work without them.
RawLibraryAvailability CanonRawLibrary::availability() const {
    return findTool_("exiftool") ? RawLibraryAvailability::available : RawLibraryAvailability::notInstalled;
}

bool CanonRawLibrary::canHandle(const std::filesystem::path& file) const {
    const std::string ext = lowerExtension(file);
    if (ext == "crm" || ext == "rmf")
        return true;
    // MXF holds footage of many makes, so the extension is not enough and the file name must give
    // a hint: "A001_Canon.mxf" is accepted and "A001.mxf" is not. The contents are not examined.
    if (ext != "mxf")
        return false;
    return containsAny(lower(fileName(file)), {"canon", "crm", "craw"});
}

std::optional<std::string> CanonRawLibrary::firstValue(const std::vector<const RawMetadataFields*>& maps,
                                                       const std::vector<std::string_view>& aliases) {
    // The order of the maps outranks that of the aliases: a later alias found in the first map
    // wins over the first alias in the second map. If a map's candidate is blank, the search goes
    // on with the next map, not with that map's other aliases.
    for (const RawMetadataFields* map : maps)
        if (auto c = candidate(*map, aliases); c && nilIfBlank(*c))
            return c;
    return std::nullopt;
}

std::optional<double> CanonRawLibrary::firstDouble(const std::vector<const RawMetadataFields*>& maps,
                                                   const std::vector<std::string_view>& aliases) {
    // The text is chosen before it is converted, so one that is no number gives an empty result
    // without trying the remaining maps.
    const auto text = firstValue(maps, aliases);
    return text ? canonNumber(*text) : std::nullopt;
}

// Accepts a timecode either as written groups or as one decimal number with a group packed into
// each of its four bytes. Blank input gives nothing, and text that fits neither form is returned
// as it is.
std::optional<std::string> CanonRawLibrary::normalizedCanonTimecode(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const auto trimmed = nilIfBlank(*text);
    if (!trimmed)
        return std::nullopt;
    // Counts groups as separators plus one, with ";" included because drop-frame timecodes use it.
    // "01:02:03;04" has four groups and is returned untouched.
    size_t pieces = 1;
    for (char c : *trimmed)
        pieces += (c == ':' || c == ';') ? 1 : 0;
    if (pieces > 3)
        return trimmed;
    std::string_view digits(*trimmed);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    // Ten digits is the length of 4294967295, the largest 32-bit value, and is also short enough
    // that the conversion below cannot overflow.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return trimmed;
    const unsigned long long value = std::stoull(std::string(digits));
    // Ten digits can still exceed 32 bits, as 9999999999 does. Such a number cannot be four packed
    // bytes and is returned as text.
    if (value > std::numeric_limits<uint32_t>::max())
        return trimmed;
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // Goes from the highest byte to the lowest and writes each as two hexadecimal digits, which
    // read directly as the group's decimal digits. 593058084 is 0x23595924 and becomes
    // "23:59:59:24"; leading zeros are kept, so 16909060 gives "01:02:03:04".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned byte = unsigned(value >> shift) & 0xFFu;
        if (!out.empty())
            out += ':';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

kit::RawClipMetadata CanonRawLibrary::extractMetadata(const std::filesystem::path& file) const {
    if (!canHandle(file))
        throw RawKitError(RawKitError::Kind::unsupportedFile, "CanonRawKit cannot handle " + fileName(file));
    kit::RawClipMetadata record;
    record.cameraManufacturer = "Canon";
    record.rawFormat = "Canon Cinema RAW Light";
    const auto exiftool = findTool_("exiftool");
    // Without ExifTool the other two tools are not run either. The caller gets a record with the
    // fixed Canon fields, the file name and a warning, not an exception.
    if (!exiftool) {
        record.rawPayload = {{"fileName", fileName(file)}};
        record.warnings = {"ExifTool unavailable; Canon RAW metadata fallback could not run"};
        return record;
    }
    // Has to be set before the ffprobe and MediaInfo calls, which are handed this list; assigning
    // it afterwards would lose whatever they had put there.
    record.warnings = {"Canon RAW decoder unavailable; using embedded metadata and preview image fallback"};
    const std::string path = RawProcessRunner::absolutePathArgument(file);
    // A copy of the shared tag list, since the clip's path is added at the end for this run only.
    std::vector<std::string> arguments = kExifToolTags;
    arguments.push_back(path);
    // This run is not guarded: if it throws, the exception leaves extractMetadata, while the two
    // tools that follow can fail without ending it.
    const auto exif = RawMetadataParser::normalizedJSONFields(
        RawProcessRunner::runResult(*exiftool, arguments, std::nullopt, kToolTimeoutSeconds).stdoutText);
    // ffprobe and MediaInfo only top up: missing, failing or unreadable output is an empty map.
    const auto probe =
        KitToolRuns::ffprobeFields(findTool_, file, record.warnings).value_or(RawMetadataFields{});
    const auto media =
        KitToolRuns::mediaInfoFields(findTool_, file, record.warnings).value_or(RawMetadataFields{});
    addSelectedPayload(exif, "", record.rawPayload);
    addSelectedPayload(probe, "ffprobe.", record.rawPayload);
    addSelectedPayload(media, "mediaInfo.", record.rawPayload);

    // ExifTool's fields come before MediaInfo's, and ffprobe is not asked for gamma or gamut. Only
    // the first text found is classified, so one that gammaOf does not know leaves the gamma
    // empty.
    const auto gamma = gammaOf(
        firstValue({&exif, &media}, {"CanonLog", "Gamma", "TransferFunction", "PictureStyle", "HDR-PQ"}));
    const auto gamut = gamutOf(
        firstValue({&exif, &media}, {"CinemaGamut", "ColorSpace", "ColorPrimaries", "colour_primaries"}));
    // Here the media tools come before ExifTool. A fraction such as "24000/1001" is turned into
    // about 23.976 by canonNumber, and the result serves as timecode, recording and playback rate
    // alike.
    const auto rate = firstDouble({&media, &probe, &exif}, {"FrameRate", "VideoFrameRate", "avg_frame_rate"});

    record.cameraModel = firstValue({&exif}, {"Model", "CanonModelID", "CanonImageType"});
    record.codecVariant = codecVariantOf(
        firstValue({&exif, &probe, &media}, {"Quality", "CompressorID", "Video.Format", "CodecID"}));
    record.clipName = fileStem(file);
    // Normalized because the value found may be a packed number instead of written groups.
    record.startTimecode = normalizedCanonTimecode(
        firstValue({&probe, &media, &exif}, {"timecode", "TimeCode_FirstFrame", "StartTimecode"}));
    record.timecodeFPS = rate;
    record.duration = firstDouble({&media, &probe, &exif}, {"Duration", "format.duration"});
    record.recordingFPS = rate;
    record.playbackFPS = rate;
    record.captureGamma = gamma;
    record.captureGamut = gamut;
    // One of the two is enough to name the colour science, while the warning further down appears
    // as soon as one is missing. A clip with only a gamma therefore gets both.
    if (gamma || gamut)
        record.colorScience = "Canon";
    // The same two tags are read in opposite order for iso and ei. With ISO 800 and an exposure
    // index of 1600 the fields differ; with only one tag present, both fields take its value.
    record.iso = firstValue({&exif}, {"ISO", "RecommendedExposureIndex"});
    record.ei = firstValue({&exif}, {"RecommendedExposureIndex", "ISO"});
    record.whiteBalance = firstValue({&exif}, {"ColorTemperature", "WhiteBalance"});
    record.shutter = firstValue({&exif}, {"ShutterSpeed", "ExposureTime"});
    record.aperture = firstValue({&exif}, {"FNumber", "Aperture"});
    // An infinite or zero f-number is taken as no aperture at all. The zero must be the whole
    // text, so "0.95" is kept.
    if (record.aperture && (contains(lower(*record.aperture), "inf") || *record.aperture == "0"))
        record.aperture.reset();
    record.nd = firstValue({&exif}, {"NDFilter"});
    // The focal length stands in when there is no lens model, so this field does not necessarily
    // hold a name.
    record.lensModel = firstValue({&exif}, {"LensModel", "FocalLength", "Lens"});
    if (record.lensModel) {
        const std::string lens = lower(*record.lensModel);
        // These texts stand for no usable lens data, so the field is emptied; the other lens tags
        // are not tried again after that.
        if (contains(lens, "-65535") || lens == "0mm f/0")
            record.lensModel.reset();
    }
    if (!gamma || !gamut)
        record.warnings.push_back("Canon Log/Gamut metadata was not explicit in this CRM file");
    return record;
}

// The embedded image is returned at its own size and compression. The requested frame and the size
// limits have no effect on it, and the result carries no frame number; from the options it takes
// the output colour space alone.
RawPreviewImage CanonRawLibrary::generatePreview(const std::filesystem::path& file,
                                                 const RawPreviewOptions& options) const {
    const auto exiftool = findTool_("exiftool");
    if (!exiftool)
        return KitPreview::poster(
            "Canon RAW", "ExifTool unavailable", fileName(file), SystemColors::red, options, id(),
            {"ExifTool unavailable; embedded Canon preview image could not be extracted"});
    std::vector<std::uint8_t> bytes;
    // Failures caught here leave no bytes and so lead to the poster below; the cause of the
    // failure does not appear in its warning.
    try {
        // "-b" makes ExifTool write the tag's raw bytes, which is why the output is handled as
        // binary data instead of text.
        bytes = runBinaryToolToTemporaryFile(
            *exiftool, {"-b", "-PreviewImage", RawProcessRunner::absolutePathArgument(file)},
            kToolTimeoutSeconds);
    } catch (const std::exception&) {
        bytes.clear();
    }
    // Bytes that are no readable image are not passed on as a JPEG still: the poster stands in.
    QSize size;
    if (!bytes.empty()) {
        // This constructor copies the bytes, so the vector can still be moved into the result
        // later. The buffer refers to this array and the reader to the buffer, so they have to be
        // declared in this order.
        QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Asks the reader for the dimensions without decoding the whole picture. Data in no format
        // Qt recognizes gives an invalid size.
        size = reader.canRead() ? reader.size() : QSize();
    }
    if (bytes.empty() || !size.isValid() || size.isEmpty()) {
        const std::string title = lowerExtension(file) == "rmf" ? "Canon RAW Movie" : "Canon RAW";
        return KitPreview::poster(title, "Embedded preview unavailable", fileName(file), SystemColors::red,
                                  options, id(),
                                  {"Embedded Canon PreviewImage unavailable; generated metadata poster"});
    }
    RawPreviewImage image;
    // The extracted bytes are passed on as they are, with no second encoding, and the size comes
    // from the reader above.
    image.imageData = std::move(bytes);
    image.imageFormat = RawPreviewImageFormat::jpeg;
    image.width = size.width();
    image.height = size.height();
    image.sourceLibrary = id();
    image.outputColorSpace = options.outputColorSpace;
    image.warnings = {"Preview extracted from embedded Canon PreviewImage; CRAW payload was not decoded"};
    return image;
}

} // namespace kb
