// The ZORVRAW kit: claims files by extension, name or a leading-bytes signature, reads ExifTool's
// metadata and infers the maker's curve, gamut and recording format from the words it holds.
#include "ZORVRAWKit/ZORVRAWLibrary.h"

#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/RawMetadataParser.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "GenericRawKit/SystemColors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kb {

using namespace kittext;

namespace {

constexpr double kToolTimeoutSeconds = 20;
constexpr double kDefaultGrabSeconds = 0.2;

// Closes its descriptor when the scope ends, so each early return of the signature scan releases
// it. It must hold an open descriptor and must not be copied, since both copies would close the
// same number.
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

// All values of the map in its order, joined by single spaces.
std::string joinedValues(const RawMetadataFields& fields) {
    // Keys are left out, so a word in a key does not count in searches over this text. The space
    // keeps neighbouring values from fusing, yet a phrase can still match across two of them:
    // "Wide Gamut" followed by "4" reads as "wide gamut 4" once lowered.
    std::string text;
    for (const auto& [key, value] : fields) {
        if (!text.empty())
            text += ' ';
        text += value;
    }
    return text;
}

// Counts the non-empty pieces between colons and appends a zero field when there are exactly
// three: "10:20:30" becomes "10:20:30:00", while "10:20:30:12" and an empty text stay as they are.
std::string startTimecode(const std::string& value) {
    int pieces = 0;
    size_t start = 0;
    while (start <= value.size()) {
        // Without a further colon, find() gives npos; the cap at the size lets the last piece
        // count, and start then passes the end and stops the loop.
        const size_t colon = std::min(value.find(':', start), value.size());
        if (colon > start)
            ++pieces;
        start = colon + 1;
    }
    return pieces == 3 ? value + ":00" : value;
}

// One value is looked up and must parse as a number. If it does not, the rate stays absent; no
// second lookup follows.
std::optional<double> strictRate(const RawMetadataFields& fields,
                                 std::initializer_list<std::string_view> aliases) {
    const auto text = RawMetadataParser::value(fields, aliases);
    return text ? strictDouble(*text) : std::nullopt;
}

// The order of the tests decides. A .cvx is HDE whatever its text says, and the HDE words outrank
// the other extensions, so a .cvr whose metadata says "ZORVRAW HDE" is not reported as plain
// "ZORVRAW".
std::string recordingFormat(const std::string& ext, const std::string& formatText,
                            const RawMetadataFields& fields) {
    if (ext == "cvx")
        return "ZORVRAW HDE";
    if (containsAny(formatText, {"zorvraw hde", "zorv hde"}))
        return "ZORVRAW HDE";
    if (ext == "cvr")
        return "ZORVRAW";
    if (ext == "mxf")
        return "ZORV MXF";
    if (ext == "mov" && containsAny(formatText, {"prores", "ap4", "apch", "apcn"}))
        return ZORVRAWLibrary::zorvProResFormat(formatText);
    // An .mxf has returned by now; this serves .ale and .xml files and a .mov without the ProRes
    // words above.
    const auto supplier = RawMetadataParser::value(fields, {"Application Supplier Name"});
    if (supplier && contains(lower(*supplier), "zorv"))
        return "ZORV MXF";
    return "ZORV metadata";
}

} // namespace

// The finder is kept, not its answer: availability() and extractMetadata() each call it anew.
ZORVRAWLibrary::ZORVRAWLibrary(KitToolFinder findTool) : findTool_(std::move(findTool)) {}

RawLibraryAvailability ZORVRAWLibrary::availability() const {
    return findTool_("exiftool") ? RawLibraryAvailability::available : RawLibraryAvailability::notInstalled;
}

bool ZORVRAWLibrary::canHandle(const std::filesystem::path& file) const {
    const std::string ext = lowerExtension(file);
    if (ext == "cvr" || ext == "cvx" || ext == "ale")
        return true;
    if (ext != "mxf" && ext != "mov" && ext != "xml")
        return false;
    // The name costs no file access, so it is tested first; only a file whose name tells nothing
    // is opened and read.
    const std::string name = lower(fileName(file));
    if (containsAny(name, {"zorv", "corven"}))
        return true;
    return fileContainsZORVSignature(file);
}

bool ZORVRAWLibrary::fileContainsZORVSignature(const std::filesystem::path& file) {
    // Non-blocking open and a regular-file check: a FIFO or device named like a clip must not
    // stall the scan that asks.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    FileCloser closer{fd};
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the one read below even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    // The bytes are searched as bytes, in chunks that stay in the processor's cache. This equals
    // lower-casing their UTF-8 (or Latin-1) text, except for the Kelvin sign U+212A, whose lower
    // case is "k": such a "Kurv" spelling is not recognised.
    static constexpr std::array<std::string_view, 3> needles{"zorv", "corven", "kurv"};
    constexpr size_t kChunk = 64 * 1024;
    constexpr size_t kCarry = 5; // longest needle less one: matches across chunk borders
    std::vector<char> buffer(kCarry + kChunk);
    size_t kept = 0;
    size_t total = 0;
    // The limit counts bytes read from the file, not the carried ones. With full reads, 30 chunks
    // make 1,966,080 bytes and the last request is for 33,920.
    while (total < signatureScanLength) {
        const size_t want = std::min(kChunk, signatureScanLength - total);
        const ssize_t got = ::read(fd, buffer.data() + kept, want);
        // An interrupted read delivered nothing, so it is repeated with the same state. End of
        // file and any other error end the search without a match.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += size_t(got);
        const std::string_view window(buffer.data(), kept + size_t(got));
        for (std::string_view needle : needles)
            if (containsAsciiNoCase(window, needle))
                return true;
        // The tail moves to the front and the next read lands behind it, so "cor" at the end of
        // one chunk and "ven" at the start of the next are seen as one word. The two ranges can
        // overlap after a short read, hence memmove.
        kept = std::min(kCarry, window.size());
        std::memmove(buffer.data(), window.data() + window.size() - kept, kept);
    }
    return false;
}

std::string ZORVRAWLibrary::zorvProResFormat(std::string_view text) {
    struct Flavour {
        std::string_view word;
        std::string_view fourcc;
        std::string_view name;
    };
    // The first matching row wins, so a longer word must stand before the one it contains: with
    // "422" ahead of "422 hq", an HQ clip would be named plain 422.
    static constexpr std::array<Flavour, 6> flavours{{
        {"4444 xq", "ap4x", "ZORV ProRes 4444 XQ"},
        {"4444", "ap4h", "ZORV ProRes 4444"},
        {"422 hq", "apch", "ZORV ProRes 422 HQ"},
        {"422 lt", "apcs", "ZORV ProRes 422 LT"},
        {"422 proxy", "apco", "ZORV ProRes 422 Proxy"},
        {"422", "apcn", "ZORV ProRes 422"},
    }};
    for (const auto& f : flavours)
        if (contains(text, f.word) || contains(text, f.fourcc))
            return std::string(f.name);
    return "ZORV ProRes";
}

kit::RawClipMetadata ZORVRAWLibrary::extractMetadata(const std::filesystem::path& file) const {
    kit::RawClipMetadata record;
    const auto exiftool = findTool_("exiftool");
    if (!exiftool) {
        record.rawFormat = "ZORV metadata";
        record.warnings = {"ExifTool unavailable; ZORV SDK not installed"};
        return record;
    }
    const auto output =
        RawProcessRunner::runResult(*exiftool, {"-G3", "-j", RawProcessRunner::absolutePathArgument(file)},
                                    std::nullopt, kToolTimeoutSeconds);
    const RawMetadataFields fields = RawMetadataParser::normalizedJSONFields(output.stdoutText);

    const std::string colorText = lower(joinedValues(fields));
    // The file name counts for the format but not for the colour: "clip_kurv3.mov" leaves the
    // curve alone, while "clip_prores_422.mov" gives "ZORV ProRes 422" even without metadata.
    const std::string formatText = lower(joinedValues(fields) + (fields.empty() ? "" : " ") + fileName(file));

    // Curve and gamut are chosen separately, each starting from a general name that stays when no
    // word matches. Version 4 is tested first and wins when both versions occur; "corven 47"
    // selects it for both.
    std::string gamma = "Kurv";
    if (containsAny(colorText, {"corven 47", "kurv4"}))
        gamma = "Kurv4";
    else if (contains(colorText, "kurv3"))
        gamma = "Kurv3";
    std::string gamut = "ZORV Wide Gamut";
    if (containsAny(colorText, {"corven 47", "gmx4", "wide gamut 4"}))
        gamut = "ZORV Wide Gamut 4";
    else if (containsAny(colorText, {"gmx3", "wide gamut 3"}))
        gamut = "ZORV Wide Gamut 3";

    record.cameraManufacturer = "ZORV";
    record.cameraModel = RawMetadataParser::value(fields, {"Application Name", "Product Name", "Model"});
    record.rawFormat = recordingFormat(lowerExtension(file), formatText, fields);
    record.clipName = fileStem(file);
    if (const auto tc = RawMetadataParser::value(fields, {"Start Timecode", "Timecode"}))
        record.startTimecode = startTimecode(*tc);
    // The rounded timebase is accepted for the timecode only, so a clip can count timecode at 24
    // and play at 23.976.
    record.timecodeFPS = strictRate(fields, {"Rounded Timecode Timebase", "Edit Rate", "Sample Rate"});
    record.playbackFPS = strictRate(fields, {"Edit Rate", "Sample Rate"});
    record.captureGamma = gamma;
    record.captureGamut = gamut;
    record.decodeGamma = gamma;
    record.decodeGamut = gamut;
    record.colorScience = gamma == "Kurv4" ? "ZORV VERIDIA / Kurv4" : "ZORV Kurv";
    record.rawPayload = fields;
    return record;
}

RawPreviewImage ZORVRAWLibrary::generatePreview(const std::filesystem::path& file,
                                                const RawPreviewOptions& options) const {
    // The finder given to the constructor is not passed on here; it governs only metadata and
    // availability.
    if (auto frame = KitPreview::grabbedFrame(file, options, kDefaultGrabSeconds, id()))
        return *frame;
    // Frame files, ALE/XML and damaged clips have no picture here; the poster says so.
    return KitPreview::poster("ZORV", "ZORVRAWKit metadata preview", fileName(file), SystemColors::blue,
                              options, id(), {"ZORV decoder unavailable; generated metadata poster preview"});
}

} // namespace kb
